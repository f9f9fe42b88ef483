// The program natively on KWin (the headless one of scripts/test, on its virtual backend): with the
// build's desktop entry among KWin's, the wallpaper video is hidden beneath a maximized or fullscreen
// window, by KWin's window management, and shown again once the window is back to normal; without
// the entry KWin keeps its window list from the program, which is left to its frame callbacks.

#include "TestClients.h"
#include "WaylandSession.h"

#include "Session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace e2e;

namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& log, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        ++count;
    return count;
}

class KWinPlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = RedAndGreenClips(); }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override
    {
        if (!testsupport::TestKWinDisplay() || !testsupport::TestKWinApplications())
            GTEST_SKIP() << "no headless KWin (LOOPWALL_TEST_KWIN_DISPLAY, LOOPWALL_TEST_KWIN_APPLICATIONS)";
    }

    void TearDown() override
    {
        if (testsupport::TestKWinApplications())
            fs::remove(entry());
    }

    static fs::path entry() { return fs::path(testsupport::TestKWinApplications()) / "loopwall.desktop"; }

    /// The program playing red.mp4 on the desktop, its log read for the media's hidden state, once
    /// it tells that it learns of covering windows from source. KWin reads its entries again a moment
    /// after they change: a program started before that is started again.
    static std::unique_ptr<WaylandProgram> play(const std::string& source)
    {
        std::unique_ptr<WaylandProgram> program;
        const bool told = WaitUntil([&] {
            program = std::make_unique<WaylandProgram>(media->path().string(),
                std::map<std::string, std::string>{{"WAYLAND_DISPLAY", testsupport::TestKWinDisplay()},
                    {"QT_LOGGING_RULES", "loopwall.media=true;loopwall.wayland.info=true"}},
                std::vector<std::string>{"red.mp4"});
            WaitUntil([&] { return program->log().find("windows covering an output: ") != std::string::npos; });
            return program->log().find("windows covering an output: " + source) != std::string::npos;
        }, std::chrono::seconds(30));
        EXPECT_TRUE(told) << program->log();
        return told ? std::move(program) : nullptr;
    }

    static std::unique_ptr<testsupport::TempDir> media;
};

std::unique_ptr<testsupport::TempDir> KWinPlayTest::media;

struct CoverCase {
    const char* name;
    testclients::Window::State state;
    const char* told; // what the log says covers the output
};

TEST_F(KWinPlayTest, TheDesktopEntryLetsTheWallpaperVideoHideBeneathAMaximizedOrFullscreenWindow)
{
    // Renamed into place: KService looks again only where a folder has changed.
    fs::copy_file(LOOPWALL_DESKTOP_ENTRY, entry().string() + ".new", fs::copy_options::overwrite_existing);
    fs::rename(entry().string() + ".new", entry());
    const std::unique_ptr<WaylandProgram> program = play("learnt from KWin's window management");
    ASSERT_TRUE(program);

    const CoverCase cases[] = {
        {"maximized", testclients::Window::State::Maximized, "a maximized window"},
        {"fullscreen", testclients::Window::State::Fullscreen, "a fullscreen window"},
    };
    using Sizing = testclients::Window::Sizing;
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t hidden = Count(program->log(), "picture hidden: "), shown = Count(program->log(), "picture visible");
        testclients::Window cover(testsupport::TestKWinDisplay(), 300, 200, 0x0000ff, Sizing::AsConfigured);
        cover.request(c.state);
        EXPECT_TRUE(WaitUntil([&] { return Count(program->log(), std::string("picture hidden: ") + c.told) > 0
                                        && Count(program->log(), "picture hidden: ") == hidden + 1; }))
            << program->log();
        cover.request(testclients::Window::State::Normal);
        EXPECT_TRUE(WaitUntil([&] { return Count(program->log(), "picture visible") == shown + 1; })) << program->log();
    }
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
}

TEST_F(KWinPlayTest, WithoutTheEntryTheFrameCallbacksAloneTell)
{
    fs::remove(entry());
    const std::unique_ptr<WaylandProgram> program = play("the compositor tells nothing of them");
    ASSERT_TRUE(program);
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
}

} // namespace

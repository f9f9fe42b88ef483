// The window manager dies under the wallpaper video: until another one starts, the picture stays
// beneath the program's window and beneath windows mapped after it. Runs on a server of its own that
// starts without a manager (see CMakeLists.txt): the test starts openbox and ends it.

#include "Openbox.h"
#include "Session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <sstream>

using namespace e2e;
using testsupport::Dominant;
using testsupport::ScreenPixel;

namespace {

using namespace std::chrono_literals;

// Where the picture shows on the 1280 x 800 screen, away from the main window openbox centres.
constexpr int PictureX = 100, PictureY = 100;

class WindowManagerDies : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        media = std::make_unique<testsupport::TempDir>();
        // 16:9 on a 16:10 screen: the picture (1422 x 800) is wider than the screen. Red and lime by
        // turns, each for a second, to tell a picture that plays from one that stands still.
        testsupport::MakeClip(*media / "long.mp4",
                              {.colour = "red", .width = 640, .height = 360, .seconds = 120, .blink = "lime"});
    }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        x = std::make_unique<XSession>();
        ASSERT_FALSE(x->windowManagerRunning()) << "needs a server without a window manager";
        openbox.start();
        ASSERT_TRUE(WaitUntil([&] { return x->windowManagerRunning(); }, 30s)) << "openbox did not start";
        program = std::make_unique<Program>(std::map<std::string, std::string>{}, media->path().string());
        ASSERT_TRUE(WaitUntil([&] {
            for (Window w : x->windowsOf(program->pid()))
                if (x->title(w) == "Form1")
                    main = w;
            return main != 0;
        }, 30s)) << "no main window";
        AddFiles(*x, *program, main, "\"long.mp4\"");
        ASSERT_TRUE(WaitUntil([&] { return picture(PictureX, PictureY); }, 30s)) << "no picture on the desktop";
        surface = x->windowOfClass("loopwall-video");
        ASSERT_NE(surface, 0u) << "no picture window";
    }

    // True when the picture, red or lime, shows at (sx, sy).
    static bool picture(int sx, int sy)
    {
        const char c = Dominant(ScreenPixel(sx, sy));
        return c == 'r' || c == 'g';
    }

    // True when the picture shows both of its colours at (sx, sy) within the time.
    static bool plays(int sx, int sy, std::chrono::milliseconds limit)
    {
        bool red = false, green = false;
        return WaitUntil([&] {
            const char c = Dominant(ScreenPixel(sx, sy));
            red = red || c == 'r';
            green = green || c == 'g';
            return red && green;
        }, limit);
    }

    // True when the window's top-level one stacks above the picture's and none of the window's
    // pixels shows the picture.
    bool above(Window w)
    {
        const std::vector<Window> order = x->stacking();
        const auto at = [&](Window v) {
            return std::find(order.begin(), order.end(), x->topLevelOf(v)) - order.begin();
        };
        if (at(w) <= at(surface))
            return false;
        const Geometry g = x->clientGeometry(w);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (picture(g.x + 5 + i * (g.width - 10) / 3, g.y + 5 + j * (g.height - 10) / 3))
                    return false;
        return true;
    }

    // The root's children, bottom first, with the two of the test named, for a failure's message.
    std::string describeStacking(Window w)
    {
        std::ostringstream out;
        out << std::hex;
        for (Window v : x->stacking())
            out << " 0x" << v
                << (v == x->topLevelOf(surface) ? " (picture)" : v == x->topLevelOf(w) ? " (window)" : "");
        return out.str();
    }

    static std::unique_ptr<testsupport::TempDir> media;
    std::unique_ptr<XSession> x;
    testsupport::Openbox openbox;
    std::unique_ptr<Program> program;
    Window main = 0;
    Window surface = 0;
};

std::unique_ptr<testsupport::TempDir> WindowManagerDies::media;

TEST_P(WindowManagerDies, ThePictureStaysBeneathTheWindows)
{
    ASSERT_TRUE(WaitUntil([&] { return above(main); })) << "under openbox:" << describeStacking(main);

    // The server puts the windows openbox held back on the root, on top, in the order it took them.
    openbox.stop(GetParam());
    EXPECT_TRUE(WaitUntil([&] { return above(main); }, 20s)) << "the main window is covered:" << describeStacking(main);
    const Geometry g = x->clientGeometry(main);
    EXPECT_EQ(x->windowUnderPointer(g.x + g.width / 2, g.y + g.height / 2), main) << "the controls are out of reach";
    EXPECT_TRUE(plays(PictureX, PictureY, 20s)) << "the picture stands still or is gone";

    const Window later = x->makeTopLevel(60, 500, 200, 150, 0x0000ff);
    EXPECT_TRUE(WaitUntil([&] { return above(later) && Dominant(ScreenPixel(160, 575)) == 'b'; }, 20s))
        << "a window mapped later is covered:" << describeStacking(later);
    EXPECT_TRUE(above(main)) << "the main window is covered:" << describeStacking(main);
}

INSTANTIATE_TEST_SUITE_P(WindowManagerDies, WindowManagerDies, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) { return info.param == SIGKILL ? "Killed" : "Terminated"; });

} // namespace

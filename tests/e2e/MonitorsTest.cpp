// The wallpaper video on a screen of several RandR monitors: the primary's box is laid out by that
// monitor's own work area from its own top-left corner. Runs on the server of with-monitors.sh.

#include "Session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace e2e;
using testsupport::Dominant;
using testsupport::Rgb;
using testsupport::ScreenPixel;

namespace {

constexpr Rgb KeyColour{16, 0, 16};

struct Box {
    int x, y, width, height;
};

struct Layout {
    const char* name;
    std::vector<std::vector<std::string>> monitors; // xrandr --setmonitor arguments, in order
    Box primary;
    Box other;
};

const Layout layouts[] = {
    {"PrimaryOnTheLeft",
        {{"LEFT", "1280/339x800/212+0+0", "screen"}, {"RIGHT", "1024/271x768/203+1280+0", "none"}},
        {0, 0, 1280, 800}, {1280, 0, 1024, 768}},
    {"PrimaryOnTheRight",
        {{"RIGHT", "1024/271x768/203+0+0", "none"}, {"*LEFT", "1280/339x800/212+1024+0", "screen"}},
        {1024, 0, 1280, 800}, {0, 0, 1024, 768}},
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

int MonitorCount()
{
    int count = 0;
    FILE* list = popen("xrandr --listmonitors", "r");
    if (!list)
        return 0;
    char line[256];
    if (fgets(line, sizeof line, list))
        sscanf(line, "Monitors: %d", &count);
    pclose(list);
    return count;
}

class MonitorsTest : public ::testing::TestWithParam<Layout> {
protected:
    static void SetUpTestSuite()
    {
        media = std::make_unique<testsupport::TempDir>();
        // Red on the left half, blue on the right: where the halves meet shows where the box lies.
        testsupport::MakeClip(*media / "halves.mp4", {.colour = "red", .width = 640, .height = 360, .seconds = 2.0,
            .right = "blue"});
    }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override
    {
        if (!getenv("DISPLAY") || MonitorCount() < 2)
            GTEST_SKIP() << "needs an X display split into two monitors";
        x = std::make_unique<XSession>();
        for (const char* name : {"LEFT", "RIGHT"})
            testsupport::Run({"xrandr", "--delmonitor", name});
        for (const auto& monitor : GetParam().monitors) {
            std::vector<std::string> argv{"xrandr", "--setmonitor"};
            argv.insert(argv.end(), monitor.begin(), monitor.end());
            ASSERT_EQ(testsupport::Run(argv), 0);
        }
    }

    void TearDown() override
    {
        if (program) {
            program->signal(SIGTERM);
            EXPECT_EQ(program->waitExit(), std::optional<int>(0));
        }
        for (const char* name : {"LEFT", "RIGHT"})
            testsupport::Run({"xrandr", "--delmonitor", name});
        for (const auto& monitor : layouts[0].monitors)
            testsupport::Run({"xrandr", "--setmonitor", monitor[0], monitor[1], monitor[2]});
    }

    char at(int px, int py) { return Dominant(ScreenPixel(px, py)); }

    static inline std::unique_ptr<testsupport::TempDir> media;
    std::unique_ptr<XSession> x;
    std::unique_ptr<Program> program;
};

TEST_P(MonitorsTest, ThePrimaryMonitorsBoxCoversItFromItsOwnCorner)
{
    program = std::make_unique<Program>(std::vector<std::string>{(*media / "halves.mp4").string()},
        std::map<std::string, std::string>{}, media->path().string());
    const Box p = GetParam().primary;
    const int middle = p.x + p.width / 2;
    ASSERT_TRUE(WaitUntil([&] { return at(p.x + 2, p.y + 2) == 'r'; }, std::chrono::seconds(20))) << "no picture";
    // Every corner of the monitor covered, the halves meeting at its middle (above the main
    // window, which opens there): a box laid out by the whole screen's width met elsewhere and
    // left the bottom uncovered.
    EXPECT_TRUE(WaitUntil([&] {
        return at(p.x + 2, p.y + p.height - 3) == 'r' && at(p.x + p.width - 3, p.y + 2) == 'b'
            && at(p.x + p.width - 3, p.y + p.height - 3) == 'b' && at(middle - 3, p.y + 40) == 'r'
            && at(middle + 2, p.y + 40) == 'b';
    }));
    const Box o = GetParam().other;
    // The far side of the other monitor is never the primary's overhang.
    const int far = o.x < p.x ? o.x + 2 : o.x + o.width - 3;
    EXPECT_EQ(ScreenPixel(far, o.y + o.height / 2), KeyColour);
}

INSTANTIATE_TEST_SUITE_P(Monitors, MonitorsTest, ::testing::ValuesIn(layouts),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The screen's mode changes while the wallpaper video plays (xrandr on a server started at
// 1920x1080): the picture's box is laid out again for each new work area, the file playing on.
// Runs on a server of its own (e2e_mode_change).

#include "Session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

using namespace e2e;
using testsupport::Dominant;
using testsupport::ScreenPixel;

namespace {

bool Xrandr(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::Run(argv) == 0;
}

TEST(ModeChange, ThePictureFollowsTheScreensNewSize)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    {
        XSession x;
        if (DisplayWidth(x.display(), 0) != 1920 || DisplayHeight(x.display(), 0) != 1080)
            GTEST_SKIP() << "needs a server started at 1920x1080";
    }
    ASSERT_TRUE(Xrandr({"--newmode", "1280x800", "83.5", "1280", "1352", "1480", "1680", "800", "803", "809", "831",
        "-hsync", "+vsync"}));
    ASSERT_TRUE(Xrandr({"--addmode", "screen", "1280x800"}));
    ASSERT_TRUE(Xrandr({"--output", "screen", "--mode", "1280x800", "--fb", "1280x800"}));

    testsupport::TempDir media;
    // Red on the left quarter, blue on the rest: where they meet shows the box.
    ASSERT_EQ(testsupport::Run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "color=c=red:s=160x360:r=25:d=2[l];color=c=blue:s=480x360:r=25:d=2[r];[l][r]hstack", "-c:v",
                  "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", (media / "quarter.mp4").string()}),
        0);
    Program program(std::vector<std::string>{(media / "quarter.mp4").string()}, {}, media.path().string());
    const auto at = [](int x, int y) { return Dominant(ScreenPixel(x, y)); };
    // 1280x800: a box of 1422x800 from -71; 1920x1080: the screen itself.
    const struct {
        const char* mode;
        int width, height, quarter;
    } modes[] = {{"1280x800", 1280, 800, 284}, {"1920x1080", 1920, 1080, 480}, {"1280x800", 1280, 800, 284}};
    for (const auto& m : modes) {
        ASSERT_TRUE(Xrandr({"--output", "screen", "--mode", m.mode, "--fb", m.mode}));
        EXPECT_TRUE(WaitUntil([&] {
            return at(2, 2) == 'r' && at(2, m.height - 3) == 'r' && at(m.width - 3, 2) == 'b'
                && at(m.width - 3, m.height - 3) == 'b' && at(m.quarter - 4, 40) == 'r' && at(m.quarter + 4, 40) == 'b';
        }, std::chrono::seconds(20))) << m.mode;
    }
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(), std::optional<int>(0));
}

} // namespace

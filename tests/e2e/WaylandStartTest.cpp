// The program natively on a wlroots compositor (the headless sway, swaybg as the user's wallpaper):
// no X display at all, its window a Wayland one, the desktop left alone, and an orderly end.

#include "WaylandSession.h"

#include "Session.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace e2e;
using testsupport::Rgb;

namespace {

constexpr Rgb Wallpaper{0x20, 0x40, 0x80}; // scripts/test's swaybg colour
constexpr Rgb KeyColour{16, 0, 16};

class WaylandStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::TestWaylandDisplay() || !testsupport::TestSwaySocket())
            GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY)";
    }

    static bool ScreenShows(const std::function<bool(const testsupport::Screenshot&)>& wanted)
    {
        return WaitUntil([&] {
            const testsupport::Screenshot shot = testsupport::WaylandScreenshot();
            return !shot.empty() && wanted(shot);
        }, std::chrono::seconds(5));
    }
};

TEST_F(WaylandStartTest, StartsNativelyWithoutAnXDisplayAndLeavesTheDesktopAlone)
{
    WaylandProgram program;
    const std::optional<SwayWindow> main = program.waitForMainWindow();
    ASSERT_TRUE(main) << program.log();
    EXPECT_EQ(main->shell, "xdg_shell");
    EXPECT_EQ(main->width, 371);
    EXPECT_EQ(main->height, 257);
    EXPECT_EQ(SwayWindowsOf(program.pid()).size(), 1u) << "a second window mapped";
    const std::string log = program.log();
    EXPECT_NE(log.find("display: Wayland natively: the compositor offers zwlr_layer_shell_v1"), std::string::npos) << log;
    EXPECT_NE(log.find("desktop: a session-only Wayland desktop"), std::string::npos) << log;

    // Panel3 in the key colour; the wallpaper beside the window untouched.
    const int cx = main->x + 185, cy = main->y + 120;
    EXPECT_TRUE(ScreenShows([&](const auto& shot) { return shot.at(cx, cy) == KeyColour; }));
    EXPECT_TRUE(ScreenShows([](const auto& shot) {
        return shot.at(0, 0) == Wallpaper && shot.at(1023, 767) == Wallpaper;
    })) << "the desktop was touched";

    EXPECT_TRUE(Swaymsg("[pid=" + std::to_string(program.pid()) + "] kill"));
    EXPECT_EQ(program.waitExit(), std::optional<int>(0)) << program.log();
}

TEST_F(WaylandStartTest, EndsInOrderOnTermination)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        WaylandProgram program;
        ASSERT_TRUE(program.waitForMainWindow()) << program.log();
        program.signal(sig);
        EXPECT_EQ(program.waitExit(), std::optional<int>(0)) << "signal " << sig << "\n" << program.log();
    }
}

} // namespace

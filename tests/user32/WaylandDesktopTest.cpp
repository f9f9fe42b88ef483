// The session-only desktop of a compositor without background settings, on the headless sway with
// swaybg as the user's wallpaper client. Looks at the screen, never at the backend's memory.

#include "user32/DesktopBackend.h"
#include "user32/memory/MemoryDesktop.h"
#include "user32/wayland/WaylandDesktop.h"

#include "Screen.h"
#include "TestClients.h"
#include "wayland/Connection.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace user32;
using testsupport::Rgb;
using waylandtest::Everywhere;
using waylandtest::ScreenShows;

namespace {

constexpr Rgb Wallpaper{0x20, 0x40, 0x80}; // scripts/test's swaybg colour
// COLORREF holds red in its lowest byte, then green, then blue: 0x00100010 is red 0x10, green 0,
// blue 0x10, the same colour as Key below.
constexpr COLORREF KeyColor = 0x00100010;
constexpr Rgb Key{16, 0, 16};

// The call's result is not checked: the buffer starts zeroed, so a failed read that writes nothing
// also gives "".
std::string ReadWallpaper()
{
    char buffer[MAX_PATH + 1] = {};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0);
    return buffer;
}

// c_str() is never null, so an empty path reaches the call as empty text, which asks for removal,
// and not as a null pointer. The cast is needed because the parameter is not const.
void WriteWallpaper(const std::string& path, BOOL expected)
{
    EXPECT_EQ(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), 0), expected) << path;
}

void WriteColour(COLORREF colour)
{
    const int element = COLOR_BACKGROUND;
    EXPECT_EQ(SetSysColors(1, &element, &colour), TRUE);
}

class WaylandDesktopTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs.
    // The screen check makes each test start from the user's wallpaper, so a layer left over from
    // an earlier test fails here and not in the middle of the body.
    void SetUp() override
    {
        if (!testsupport::TestWaylandDisplay())
            GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY)";
        UseDesktopBackend(std::make_unique<WaylandDesktop>());
        ASSERT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); }));
    }
    // Lets go of the layer, as the end of the process would.
    void TearDown() override { UseDesktopBackend(std::make_unique<MemoryDesktop>()); }
};

// The takeover and restore exactly as the program makes them.
TEST_F(WaylandDesktopTest, TheKeyColourCoversTheWallpaperBeneathWindowsAndTheRestoreBringsTheWallpaperBack)
{
    // The second round shows that a restore leaves the backend able to take the desktop over
    // again.
    for (int round = 0; round < 2; ++round) {
        const std::string savedWallpaper = ReadWallpaper();
        const COLORREF savedColour = GetSysColor(COLOR_BACKGROUND);
        EXPECT_EQ(savedWallpaper, "") << "the wallpaper client cannot be read";
        WriteWallpaper("", TRUE);
        WriteColour(KeyColor);
        EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Key); })) << "round " << round;
        EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), KeyColor);
        {
            // The block closes the window before the restore; left open, it would break the check
            // that the wallpaper shows everywhere. The point (512, 384) is the centre of the 1024
            // x 768 screen and must show the window, while (10, 10) lies outside it.
            testclients::Window window(testsupport::TestWaylandDisplay(), 200, 100, 0x00ff00);
            EXPECT_TRUE(ScreenShows([](const auto& shot) {
                return shot.at(512, 384) == (Rgb{0, 255, 0}) && shot.at(10, 10) == Key;
            })) << "a window above the key colour";
        }
        // The saved text is empty, so this is the same call as in the takeover; the colour written
        // next is what differs.
        WriteWallpaper(savedWallpaper, TRUE);
        WriteColour(savedColour);
        EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); })) << "round " << round;
        EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), savedColour);
    }
}

TEST_F(WaylandDesktopTest, NothingPersistentIsWrittenSoAWallpaperFileIsRefused)
{
    testsupport::TempDir dir;
    WriteWallpaper((dir / "picture.png").string(), FALSE);
    EXPECT_EQ(ReadWallpaper(), "");
    // The picture was never created, so the folder must still be empty after the refused call.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); }));
}

TEST_F(WaylandDesktopTest, TheWorkAreaIsWhatPanelsLeaveFreeFromTheOutputsOrigin)
{
    const auto workArea = [] {
        RECT r{-1, -1, -1, -1};
        EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0), TRUE);
        return r;
    };
    const RECT whole = workArea();
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.right, 1024);
    EXPECT_EQ(whole.bottom, 768);
    // Lives until the end of the test, so the second reading is taken with the panel in place: 768
    // - 40 = 728.
    testclients::Panel panel(testsupport::TestWaylandDisplay(), 40);
    const RECT free = workArea();
    EXPECT_EQ(free.left, 0);
    EXPECT_EQ(free.top, 0);
    EXPECT_EQ(free.right, 1024);
    EXPECT_EQ(free.bottom, 728);
}

// The output scaled by 2: sway lays out 512 x 384 logical pixels; the work area is in device pixels,
// as on the other desktops, and the key colour still covers every device pixel.
TEST_F(WaylandDesktopTest, OnAScaledOutputTheWorkAreaIsInDevicePixelsAndTheColourCoversIt)
{
    const char* sway = testsupport::TestSwaySocket();
    if (!sway)
        GTEST_SKIP() << "no sway socket (LOOPWALL_TEST_SWAYSOCK)";
    // Success is judged by the output: a reply containing "error" counts as failure.
    const auto swaymsg = [&](const std::string& command) {
        return testsupport::RunCapture({"swaymsg", "-s", sway, command}).find("error") == std::string::npos;
    };
    ASSERT_TRUE(swaymsg("output HEADLESS-1 scale 2"));
    // Sets the scale back on every way out of the test, including an ASSERT that returns early.
    // The compositor is shared, and later tests count on 1024 x 768 at scale 1.
    struct Unscale {
        std::function<bool(const std::string&)> run;
        ~Unscale() { run("output HEADLESS-1 scale 1"); }
    } unscale{swaymsg};
    const auto workArea = [] {
        RECT r{-1, -1, -1, -1};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
        return r;
    };
    const wayland::Connection* connection = wayland::Connection::Shared();
    ASSERT_TRUE(connection);
    QElapsedTimer elapsed;
    elapsed.start();
    // The new scale reaches this process as an event, so the event loop has to run until it
    // arrives, for at most about five seconds. Without the wait the work area could still be
    // worked out from the old scale.
    while (connection->output("")->scale != 2 && elapsed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(connection->output("")->scale, 2);
    EXPECT_EQ(connection->output("")->width, 512) << "logical pixels";
    const RECT whole = workArea();
    EXPECT_EQ(whole.right, 1024);
    EXPECT_EQ(whole.bottom, 768);
    {
        testclients::Panel panel(testsupport::TestWaylandDisplay(), 40);
        const RECT free = workArea();
        EXPECT_EQ(free.right, 1024);
        // The panel's 40 are logical pixels: 384 - 40 = 344 remain, which is 688 device pixels.
        // The block removes the panel before the colour is checked over the whole screen.
        EXPECT_EQ(free.bottom, 2 * (384 - 40));
    }
    WriteColour(KeyColor);
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Key); }));
    // Writing this value as the background colour uncovers the user's wallpaper again, with no
    // wallpaper call needed.
    WriteColour(WaylandDesktop::UserColor);
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); }));
}

} // namespace

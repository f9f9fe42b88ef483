// A list of two files as wallpaper video, watched where the user sees it while one file hands over
// to the next: on the X server alone, under a compositing manager (scripts run this once more under
// picom), and through Xwayland under GNOME Shell, whose own screenshot call reads its screen. A
// compositor shows a window mapped anew only once it has drawn it: nothing may show between the
// two pictures, neither the desktop, its key colour, black nor the compositor's empty screen.

#include "GnomeScreen.h"
#include "Session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

using namespace e2e;
using testsupport::Dominant;
using testsupport::Rgb;

namespace {

using Env = std::map<std::string, std::string>;

// Pictures watched: eight hand-overs, four each way (under picom one in two or three showed its
// empty screen).
constexpr std::size_t kPictures = 9;

// Where the screen is read, and what the program needs to show there.
struct Screen {
    const char* name;
    // The program's environment, and a reader of the screen; false: not here (the test skips).
    std::function<bool(Env& env, std::function<bool(Rgb&)>& read, std::string& why)> open;
};

void PrintTo(const Screen& s, std::ostream* out)
{
    *out << s.name;
}

// The X server of DISPLAY, read on a connection of the test's own, far from the main window.
bool OpenX11(Env&, std::function<bool(Rgb&)>& read, std::string& why)
{
    if (!std::getenv("DISPLAY")) {
        why = "needs an X display";
        return false;
    }
    auto x = std::make_shared<XSession>();
    read = [x](Rgb& colour) {
        XImage* image = XGetImage(x->display(), x->root(), 1000, 740, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long p = XGetPixel(image, 0, 0);
        colour = {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
        XDestroyImage(image);
        return true;
    };
    return true;
}

// The GNOME Shell session that scripts/test started: LOOPWALL_TEST_GNOME_ENV names a file of the
// variables a client of that session runs with (KEY=VALUE lines, Xwayland's DISPLAY among them).
bool OpenGnome(Env& env, std::function<bool(Rgb&)>& read, std::string& why)
{
    const char* file = std::getenv("LOOPWALL_TEST_GNOME_ENV");
    std::ifstream in(file ? file : "");
    for (std::string line; std::getline(in, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            env[line.substr(0, equals)] = line.substr(equals + 1);
    if (!env.count("DISPLAY") || !env.count("DBUS_SESSION_BUS_ADDRESS")) {
        why = "no headless GNOME Shell (LOOPWALL_TEST_GNOME_ENV)";
        return false;
    }
    env["QT_QPA_PLATFORM"] = "xcb"; // the X11 client it is, not a Wayland one of the session's socket
    auto screen = std::make_shared<testsupport::GnomeScreen>(env["DBUS_SESSION_BUS_ADDRESS"]);
    // Its virtual monitor is 1280 x 720; the main window comes up near the top-left corner.
    read = [screen](Rgb& colour) { return screen->pixel(1200, 650, colour); };
    return screen->connected();
}

class HandOver : public ::testing::TestWithParam<Screen> {
protected:
    static void SetUpTestSuite() { media = RedAndGreenClips(); }
    static void TearDownTestSuite() { media.reset(); }

    static std::unique_ptr<testsupport::TempDir> media;
};

std::unique_ptr<testsupport::TempDir> HandOver::media;

TEST_P(HandOver, ShowsNothingBetweenThePictures)
{
    Env env;
    std::function<bool(Rgb&)> read;
    std::string why;
    if (!GetParam().open(env, read, why))
        GTEST_SKIP() << why;
    Program program({"red.mp4", "green.mp4"}, env, media->path().string());

    const auto picture = [](char c) { return c == 'r' || c == 'g'; };
    Rgb colour;
    ASSERT_TRUE(WaitUntil([&] { return read(colour) && picture(Dominant(colour)); }, std::chrono::seconds(30)))
        << "no picture on the desktop";
    std::string seen(1, Dominant(colour));
    std::vector<Rgb> between;
    int samples = 0;
    // As fast as the screen answers: what shows between two pictures lasts a frame or two.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (seen.size() < kPictures && std::chrono::steady_clock::now() < deadline) {
        if (!read(colour))
            continue;
        ++samples;
        const char c = Dominant(colour);
        if (!picture(c))
            between.push_back(colour);
        else if (seen.back() != c)
            seen += c;
    }
    std::string alternating;
    for (std::size_t i = 0; i < kPictures; ++i)
        alternating += (i % 2 == 0) == (seen[0] == 'r') ? 'r' : 'g';
    EXPECT_EQ(seen, alternating);
    std::string shown;
    for (std::size_t i = 0; i < between.size() && i < 10; ++i)
        shown += " (" + std::to_string(between[i].r) + "," + std::to_string(between[i].g) + ","
            + std::to_string(between[i].b) + ")";
    EXPECT_TRUE(between.empty()) << between.size() << " of " << samples << " samples showed neither picture:" << shown;

    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(On, HandOver, ::testing::Values(Screen{"X11", OpenX11}, Screen{"GnomeShell", OpenGnome}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

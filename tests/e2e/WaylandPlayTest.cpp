// Playing natively on a wlroots compositor as a user does: files chosen in the real dialog by
// keyboard, the picture over the wallpaper (swaybg) and beneath every window and panel, clicks
// passing to the desktop, window mode and back, the list looping, and the desktop given back.

#include "WaylandSession.h"

// Qt (through our connection) before Xlib (Session.h), whose macros clash with Qt's names.
#include "TestClients.h"

#include "Session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace e2e;
using testsupport::Dominant;
using testsupport::Rgb;

namespace {

constexpr Rgb Wallpaper{0x20, 0x40, 0x80}; // scripts/test's swaybg colour
constexpr Rgb KeyColour{16, 0, 16};
constexpr Rgb PanelColour{0x40, 0x40, 0x40};
constexpr int PanelHeight = 40;

std::string Describe(const testsupport::Screenshot& shot)
{
    std::string text = std::to_string(shot.width) + "x" + std::to_string(shot.height);
    for (const auto& [x, y] : {std::pair{100, 10}, {100, 100}, {1000, 700}, {100, 760}}) {
        const Rgb c = shot.at(x, y);
        text += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(c.r) + ","
            + std::to_string(c.g) + "," + std::to_string(c.b);
    }
    return text;
}

Rgb PixelAt(int x, int y)
{
    return testsupport::WaylandScreenshot().at(x, y);
}

// CPU seconds a process has used so far, user and system.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stoull(field);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class WaylandPlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = RedAndGreenClips();
        // Quarters (red, blue / green, black) 240 x 320 as shown, stored turned back a quarter with a
        // flag that asks for the turn, as a phone records upright; ffmpeg's tag 270 is mpv's 90.
        const std::string quarter = "s=120x160:r=25:d=1";
        const std::string stored = (*media / "stored.mp4").string();
        testsupport::Run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "color=c=red:" + quarter + "[a];color=c=blue:" + quarter + "[b];color=c=0x00ff00:" + quarter
                + "[c];color=c=black:" + quarter + "[d];[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack,transpose=cclock",
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", stored});
        testsupport::Run({"ffmpeg", "-loglevel", "error", "-y", "-i", stored, "-c", "copy", "-metadata:s:v:0",
            "rotate=270", (*media / "turned.mp4").string()});
    }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override
    {
        if (!testsupport::TestWaylandDisplay() || !testsupport::TestSwaySocket())
            GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY)";
        // A panel along the top: the work area is 1024 x 728.
        panel = std::make_unique<testclients::Panel>(testsupport::TestWaylandDisplay(), PanelHeight, 0x404040);
        program = std::make_unique<WaylandProgram>(media->path().string());
        const std::optional<SwayWindow> found = program->waitForMainWindow();
        ASSERT_TRUE(found) << program->log();
        main = *found;
    }

    SwayWindow window()
    {
        for (const SwayWindow& w : SwayWindowsOf(program->pid()))
            if (w.title == "Form1")
                return w;
        return {};
    }

    /// "追加" by keyboard (the list has the focus at start), the names typed into the dialog.
    void addFiles(const std::string& typed)
    {
        // wtype's keyboard appears afresh each run; the pause lets the program take it first.
        ASSERT_TRUE(Wtype({"-s", "300", "-k", "Tab", "-k", "space"}));
        ASSERT_TRUE(WaitUntil([&] { return SwayWindowsOf(program->pid()).size() == 2; })) << "no dialog";
        ASSERT_TRUE(Wtype({"-s", "300", typed, "-k", "Return"}));
        ASSERT_TRUE(WaitUntil([&] { return SwayWindowsOf(program->pid()).size() == 1; })) << "the dialog stayed";
    }

    /// Ticks or unticks "壁紙ビデオ": after the dialog the focus is on "追加", two steps before it.
    void toggleWallpaperVideo(int tabs)
    {
        std::vector<std::string> keys = {"-s", "300"};
        for (int i = 0; i < tabs; ++i)
            keys.insert(keys.end(), {"-k", "Tab"});
        keys.insert(keys.end(), {"-k", "space"});
        ASSERT_TRUE(Wtype(keys));
    }

    char dominantAt(int x, int y) { return Dominant(PixelAt(x, y)); }

    static std::unique_ptr<testsupport::TempDir> media;
    std::unique_ptr<testclients::Panel> panel;
    std::unique_ptr<WaylandProgram> program;
    SwayWindow main;
};

std::unique_ptr<testsupport::TempDir> WaylandPlayTest::media;

TEST_F(WaylandPlayTest, WallpaperVideoCoversTheDesktopBeneathWindowsLoopsAndMovesIntoThePanelAndBack)
{
    // The pointer first: the seat has one to hand out only once a device exists.
    testclients::Pointer pointer(testsupport::TestWaylandDisplay());
    testclients::DesktopCatcher beneath(testsupport::TestWaylandDisplay());
    addFiles("\"red.mp4\" \"green.mp4\"");

    // 320 x 240 on a 1024 x 728 work area: (0, -20, 1024, 768) from the output's origin, so the
    // last 20 rows stay uncovered and show the key colour; the panel stays above.
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(100, 100) == 'r'; })) << "no picture on the desktop\n" << program->log();
    const testsupport::Screenshot shot = testsupport::WaylandScreenshot();
    EXPECT_EQ(Dominant(shot.at(1000, 700)), 'r');
    EXPECT_EQ(shot.at(100, 760), KeyColour) << "beneath the picture's bottom edge";
    EXPECT_EQ(shot.at(100, 10), PanelColour) << "the panel stays above the picture";
    const SwayWindow w = window();
    EXPECT_EQ(shot.at(w.x + 185, w.y + 120), KeyColour) << "the panel stays empty in wallpaper mode";
    EXPECT_NE(Dominant(shot.at(w.x + 340, w.y + 242)), 'r') << "the window stays above the picture";
    pointer.click(100, 300);
    EXPECT_EQ(beneath.clicks(), 1) << "clicks reach the desktop";
    pointer.park();

    // The second file follows the first and the list wraps, with no frame between them of
    // anything but a picture; from the second time round each file was loaded beforehand.
    std::string seen;
    int blank = 0;
    WaitUntil([&] {
        const char c = dominantAt(100, 300);
        if (c != 'r' && c != 'g')
            ++blank;
        else if (seen.empty() || seen.back() != c)
            seen += c;
        return seen.size() >= 5;
    }, std::chrono::seconds(8));
    EXPECT_EQ(seen.substr(0, 5), "rgrgr");
    EXPECT_EQ(blank, 0) << "a frame without a picture between files";

    // Unticking: the wallpaper comes back, the picture moves into the panel, the window follows it.
    toggleWallpaperVideo(2);
    ASSERT_TRUE(WaitUntil([&] { return PixelAt(100, 300) == Wallpaper; })) << "desktop not restored";
    EXPECT_TRUE(WaitUntil([&] { return window().height == 328; })) << window().height;
    const SwayWindow h = window();
    EXPECT_EQ(h.width, 371);
    EXPECT_TRUE(WaitUntil([&] {
        const char c = dominantAt(h.x + 185, h.y + 160);
        return c == 'r' || c == 'g';
    })) << "no picture in the panel";
    EXPECT_EQ(PixelAt(100, 760), Wallpaper) << "the key colour left on the desktop";

    // Ticking again: back on the desktop.
    toggleWallpaperVideo(0);
    EXPECT_TRUE(WaitUntil([&] {
        const char c = dominantAt(100, 300);
        return c == 'r' || c == 'g';
    })) << "not back on the desktop";
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(100, 760) == KeyColour; }));

    EXPECT_TRUE(Swaymsg("[pid=" + std::to_string(program->pid()) + "] kill"));
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(100, 300) == Wallpaper && PixelAt(100, 760) == Wallpaper; }));
}

// A file recorded turned, with a flag for the turn, as wallpaper video: upright, and covering the
// work area as the tall picture it is shown as, reaching past the output's bottom edge, where a
// picture taken for a wide one would end short of it.
TEST_F(WaylandPlayTest, ATurnedFileShowsUprightAsWallpaperVideo)
{
    addFiles("\"turned.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(100, 100) == 'r'; })) << "no picture on the desktop\n"
                                                                          << program->log();
    const testsupport::Screenshot shot = testsupport::WaylandScreenshot();
    EXPECT_EQ(Dominant(shot.at(900, 100)), 'b') << Describe(shot);
    EXPECT_EQ(Dominant(shot.at(100, 700)), 'g') << Describe(shot);
    EXPECT_EQ(shot.at(900, 700), (Rgb{0, 0, 0})) << Describe(shot);
    EXPECT_EQ(Dominant(shot.at(100, 760)), 'g') << Describe(shot);
}

// The output's mode changed while a file plays: the picture covers the new work area at once, laid
// out as the program lays out the next file, which it then places the same, the key colour nowhere.
TEST_F(WaylandPlayTest, AModeChangeWhilePlayingIsFollowedAtOnceAsTheNextFileIsPlaced)
{
    testsupport::MakeClip(*media / "halves15.mp4", {.colour = "red", .seconds = 15.0, .right = "blue"});
    testsupport::MakeClip(*media / "green10.mp4", {.colour = "lime", .seconds = 10.0});
    struct Restore {
        ~Restore()
        {
            Swaymsg("output HEADLESS-1 resolution 1024x768");
            WaitUntil([] { return testsupport::WaylandScreenshot().width == 1024; });
        }
    } restore;
    addFiles("\"halves15.mp4\" \"green10.mp4\"");
    // (0, -20, 1024, 768) on the 1024 x 728 work area: the halves meet at 512 (looked at beneath
    // the main window).
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(490, 650) == 'r' && dominantAt(534, 650) == 'b'; }))
        << "no picture on the desktop: " << Describe(testsupport::WaylandScreenshot()) << "\n" << program->log();
    ASSERT_TRUE(Swaymsg("output HEADLESS-1 resolution 1280x800"));
    // (0, -100, 1280, 960) on 1280 x 760, while the first file still plays: the halves meet at 640,
    // the picture reaches past the bottom edge.
    const auto covers = [&](char left, char right) {
        const testsupport::Screenshot shot = testsupport::WaylandScreenshot();
        return shot.width == 1280 && Dominant(shot.at(620, 700)) == left && Dominant(shot.at(660, 700)) == right
            && Dominant(shot.at(2, 797)) == left && Dominant(shot.at(1277, 797)) == right
            && shot.at(100, 10) == PanelColour;
    };
    // Short of the first file's end: the next time round it would be placed afresh.
    EXPECT_TRUE(WaitUntil([&] { return covers('r', 'b'); }, std::chrono::seconds(12)))
        << "the picture did not follow the mode: " << Describe(testsupport::WaylandScreenshot()) << "\n"
        << program->log();
    EXPECT_TRUE(WaitUntil([&] { return covers('g', 'g'); }, std::chrono::seconds(25)))
        << "the next file: " << Describe(testsupport::WaylandScreenshot()) << "\n" << program->log();
}

TEST_F(WaylandPlayTest, TerminationWhileTheDesktopIsTakenOverRestoresIt)
{
    addFiles("\"green.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return PixelAt(100, 760) == KeyColour; })) << "no takeover\n" << program->log();
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(100, 760) == Wallpaper; }));
    EXPECT_EQ(PixelAt(100, 300), Wallpaper) << "picture left behind";
}

// The picture's form, chosen at start: OpenGL on EGL where a GPU renders it or LOOPWALL_GL=1 forces
// it, else software frames; a player whose EGL fails draws software frames instead. Each shows the
// picture on the desktop, and the log says which it is.
class WaylandVideoOutputTest : public WaylandPlayTest {
protected:
    void SetUp() override
    {
        if (!testsupport::TestWaylandDisplay() || !testsupport::TestSwaySocket())
            GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY)";
    }
};

TEST_F(WaylandVideoOutputTest, ThePictureShowsInTheFormChosenAtStartOrInSoftwareFramesWhereEglFails)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        const char* chosen;   // in the start's log line
        bool fallsBack;       // the player's EGL fails, it says so and draws software frames
    };
    const Case cases[] = {
        {"software frames forced", {{"LOOPWALL_GL", "0"}}, "vo=libmpv (software frames; LOOPWALL_GL=0)", false},
        {"OpenGL forced", {{"LOOPWALL_GL", "1"}}, "vo=libmpv (OpenGL on EGL: LOOPWALL_GL=1)", false},
        // No EGL vendor library at all: EGL has no display to give.
        {"OpenGL forced, EGL broken", {{"LOOPWALL_GL", "1"}, {"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json"}},
            "vo=libmpv (OpenGL on EGL: LOOPWALL_GL=1)", true},
        {"chosen by the machine", {{"LOOPWALL_GL", "auto"}},
            std::filesystem::exists("/dev/dri") ? "vo=libmpv (" : "vo=libmpv (software frames; no GL renderer here)",
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program = std::make_unique<WaylandProgram>(media->path().string(), c.env);
        ASSERT_TRUE(program->waitForMainWindow()) << program->log();
        addFiles("\"red.mp4\"");
        EXPECT_TRUE(WaitUntil([&] { return dominantAt(100, 300) == 'r'; })) << "no picture\n" << program->log();
        const std::string log = program->log();
        EXPECT_NE(log.find(c.chosen), std::string::npos) << log;
        EXPECT_EQ(log.find("OpenGL on EGL failed for this player") != std::string::npos, c.fallsBack) << log;
        program->signal(SIGTERM);
        EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
        EXPECT_TRUE(WaitUntil([&] { return PixelAt(100, 300) == Wallpaper; })) << "picture left behind";
    }
}

// Two instances: sway 1.7 draws the later one's desktop beneath the earlier one's, yet the one
// that took the desktop last shows, and the first one's picture again once it has ended.
TEST_F(WaylandPlayTest, TheInstanceThatTookTheDesktopLastShowsItsPictureAndTheFirstOneAgainOnceItEnds)
{
    addFiles("\"red.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(100, 300) == 'r'; })) << "no picture on the desktop\n" << program->log();
    auto first = std::move(program);
    program = std::make_unique<WaylandProgram>(media->path().string());
    ASSERT_TRUE(program->waitForMainWindow()) << program->log();
    ASSERT_TRUE(Swaymsg("[pid=" + std::to_string(program->pid()) + "] focus"));
    addFiles("\"green.mp4\"");
    EXPECT_TRUE(WaitUntil([&] { return dominantAt(100, 300) == 'g'; }))
        << "the second instance's picture does not show\n" << program->log() << "\n" << first->log();
    EXPECT_NE(first->log().find("ours gives way"), std::string::npos) << first->log();
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
    EXPECT_TRUE(WaitUntil([&] { return dominantAt(100, 300) == 'r' && PixelAt(100, 760) == KeyColour; }))
        << "the first instance's picture does not show again\n" << first->log();
    program = std::move(first);
}

// sway 1.7 can neither disable nor unplug a headless output, but a nested sway's outputs are
// windows of the test sway: closing one unplugs it, and create_output plugs a new one in.
class NestedSwayTest : public WaylandPlayTest {
protected:
    static void SetUpTestSuite()
    {
        WaylandPlayTest::SetUpTestSuite();
        // Long enough for a change of file to fall well inside an outage, and for the second file
        // to play on well past its end, however slow the machine; with sound, the picture track
        // goes off while hidden.
        testsupport::MakeClip(*media / "red4.mp4", {.colour = "red", .seconds = 4.0});
        testsupport::MakeClip(*media / "green8.mp4", {.colour = "lime", .seconds = 8.0});
        testsupport::MakeClip(*media / "red4s.mp4", {.colour = "red", .seconds = 4.0, .audio = true});
        testsupport::MakeClip(*media / "green8s.mp4", {.colour = "lime", .seconds = 8.0, .audio = true});
    }

    void SetUp() override
    {
        if (!testsupport::TestWaylandDisplay() || !testsupport::TestSwaySocket())
            GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY)";
        outerDisplay = testsupport::TestWaylandDisplay();
        outerSocket = testsupport::TestSwaySocket();
        const auto run = dir.path() / "run";
        std::filesystem::create_directory(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        {
            std::ofstream config(dir.path() / "config");
            config << "xwayland disable\noutput * mode 1024x768 bg #204080 solid_color\n"
                      "for_window [app_id=\".*\"] floating enable\ndefault_border none\ndefault_floating_border none\n";
        }
        const std::string command = "env -u DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR=" + run.string() + " WAYLAND_DISPLAY="
            + outerDisplay + " WLR_BACKENDS=wayland WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman"
            " unshare --user --map-user=1000 --map-group=1000 sway -c " + (dir.path() / "config").string() + " >"
            + (dir.path() / "sway.log").string() + " 2>&1 & echo $! >" + (dir.path() / "pid").string();
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream(dir.path() / "pid") >> swayPid;
        std::string display, socket;
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& entry : std::filesystem::directory_iterator(run)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_socket() && name.rfind("wayland-", 0) == 0)
                    display = entry.path().string();
                if (entry.is_socket() && name.rfind("sway-ipc.", 0) == 0)
                    socket = entry.path().string();
            }
            return !display.empty() && !socket.empty();
        })) << "the nested sway did not start";
        setenv("LOOPWALL_TEST_WAYLAND_DISPLAY", display.c_str(), 1);
        setenv("LOOPWALL_TEST_SWAYSOCK", socket.c_str(), 1);
        ASSERT_TRUE(WaitUntil([] { return PixelAt(10, 10) == Wallpaper; })) << "no wallpaper on the nested sway";
        WaylandPlayTest::SetUp();
    }

    void TearDown() override
    {
        program.reset();
        panel.reset();
        // Not our child (the shell that started it has gone): waited for until it is gone.
        if (swayPid > 0 && kill(swayPid, SIGTERM) == 0) {
            EXPECT_TRUE(WaitUntil([&] { return kill(swayPid, 0) != 0; })) << "the nested sway stays";
        }
        if (!outerDisplay.empty()) {
            setenv("LOOPWALL_TEST_WAYLAND_DISPLAY", outerDisplay.c_str(), 1);
            setenv("LOOPWALL_TEST_SWAYSOCK", outerSocket.c_str(), 1);
        }
    }

    /// Closes the window that is this output on the test sway.
    bool unplug(const std::string& output)
    {
        const std::string command = "SWAYSOCK=" + outerSocket + " swaymsg '[title=\"wlroots - " + output
            + "\"] kill' >/dev/null";
        return std::system(command.c_str()) == 0;
    }

    testsupport::TempDir dir;
    std::string outerDisplay;
    std::string outerSocket;
    pid_t swayPid = -1;
};

TEST_F(NestedSwayTest, TheDesktopComesBackOnAnOutputPluggedInAfterItsOwnWasUnplugged)
{
    addFiles("\"red.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(100, 100) == 'r' && PixelAt(100, 760) == KeyColour; }))
        << "no picture on the desktop\n" << program->log();

    ASSERT_TRUE(Swaymsg("create_output"));
    ASSERT_TRUE(unplug("WL-1"));
    ASSERT_TRUE(WaitUntil([&] { return program->log().find("output WL-1 removed") != std::string::npos; }))
        << program->log();
    // The program runs on, its window moved to the output there is.
    EXPECT_FALSE(program->waitExit(std::chrono::seconds(1))) << program->log();

    // The panel went with its output: the picture covers the whole new one.
    EXPECT_TRUE(WaitUntil([&] {
        const testsupport::Screenshot shot = testsupport::WaylandScreenshot();
        return Dominant(shot.at(100, 10)) == 'r' && Dominant(shot.at(1000, 760)) == 'r';
    })) << "no picture on the new output: " << Describe(testsupport::WaylandScreenshot()) << "\n" << program->log();
    // A panel there: from the next time round (0, -20, 1024, 768) again, the key colour beneath.
    panel = std::make_unique<testclients::Panel>(testsupport::TestWaylandDisplay(), PanelHeight, 0x404040);
    EXPECT_TRUE(WaitUntil([&] {
        const testsupport::Screenshot shot = testsupport::WaylandScreenshot();
        return Dominant(shot.at(100, 100)) == 'r' && Dominant(shot.at(1000, 700)) == 'r'
            && shot.at(100, 760) == KeyColour && shot.at(100, 10) == PanelColour;
    })) << "the desktop did not follow the work area: " << Describe(testsupport::WaylandScreenshot()) << "\n"
        << program->log();

    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(100, 760) == Wallpaper && PixelAt(100, 300) == Wallpaper; }));
}

// Another output shows a copy of the picture; unplugged, it takes nothing of ours along, and the
// desktop's own output is left as it was; one plugged in next shows a copy again.
TEST_F(NestedSwayTest, AnOtherOutputUnpluggedWhilePlayingLeavesNothingOfOursAndTheNextShowsACopy)
{
    addFiles("\"red4.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(100, 100) == 'r' && PixelAt(100, 760) == KeyColour; }))
        << "no picture on the desktop\n" << program->log();
    const auto copyOn = [](const std::string& output) {
        const testsupport::Screenshot shot = testsupport::WaylandScreenshot(output);
        return Dominant(shot.at(100, 100)) == 'r' && Dominant(shot.at(1000, 760)) == 'r';
    };
    ASSERT_TRUE(Swaymsg("create_output"));
    EXPECT_TRUE(WaitUntil([&] { return copyOn("WL-2"); }))
        << Describe(testsupport::WaylandScreenshot("WL-2")) << "\n" << program->log();

    ASSERT_TRUE(unplug("WL-2"));
    ASSERT_TRUE(WaitUntil([&] { return program->log().find("output WL-2 removed") != std::string::npos; }));
    EXPECT_TRUE(WaitUntil([&] { return program->log().find("desktop layer on WL-2 removed") != std::string::npos; }))
        << "our layer on it stays\n" << program->log();
    EXPECT_EQ(program->log().find("desktop layer on WL-1\n", program->log().find("output WL-2 removed")),
        std::string::npos) << "a layer of the copy's made again on the desktop's output\n" << program->log();
    EXPECT_TRUE(WaitUntil([&] { return dominantAt(100, 100) == 'r' && PixelAt(100, 760) == KeyColour; }))
        << "the desktop's own output changed\n" << program->log();

    ASSERT_TRUE(Swaymsg("create_output"));
    EXPECT_TRUE(WaitUntil([&] { return copyOn("WL-3"); }))
        << Describe(testsupport::WaylandScreenshot("WL-3")) << "\n" << program->log();
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
}

// The desktop goes where it would go at the start: to the output of the main window, whichever
// output it was on before.
TEST_F(NestedSwayTest, TheDesktopGoesToTheMainWindowsOutputAtTheStartAndWhenItsOwnIsUnplugged)
{
    const std::string self = "[pid=" + std::to_string(program->pid()) + "] ";
    ASSERT_TRUE(Swaymsg("create_output"));
    ASSERT_TRUE(Swaymsg(self + "move container to output WL-2"));
    ASSERT_TRUE(Swaymsg(self + "focus"));
    testclients::Panel second(testsupport::TestWaylandDisplay(), PanelHeight, 0x404040, "WL-2");
    addFiles("\"red.mp4\"");
    // (0, -20, 1024, 768) on the second output: picture, key colour and panel there; the first
    // output shows a copy of the picture in a box of its own, without the key colour.
    const auto desktopOn = [&](const std::string& output) {
        const testsupport::Screenshot shot = testsupport::WaylandScreenshot(output);
        return Dominant(shot.at(100, 100)) == 'r' && shot.at(100, 760) == KeyColour && shot.at(100, 10) == PanelColour;
    };
    const auto copyOn = [&](const std::string& output) {
        const testsupport::Screenshot shot = testsupport::WaylandScreenshot(output);
        return Dominant(shot.at(100, 300)) == 'r' && shot.at(100, 760) != KeyColour;
    };
    EXPECT_TRUE(WaitUntil([&] { return desktopOn("WL-2"); }))
        << "not on the main window's output: " << Describe(testsupport::WaylandScreenshot("WL-2")) << "\n"
        << program->log();
    EXPECT_TRUE(WaitUntil([&] { return copyOn("WL-1"); })) << Describe(testsupport::WaylandScreenshot("WL-1"));

    // The main window moves on to a third output, and the desktop's own goes: it follows the
    // window, not the first output there is.
    ASSERT_TRUE(Swaymsg("create_output"));
    ASSERT_TRUE(Swaymsg(self + "move container to output WL-3"));
    auto third = std::make_unique<testclients::Panel>(testsupport::TestWaylandDisplay(), PanelHeight, 0x404040, "WL-3");
    // Only once the window knows where it went: a user unplugs long after the move.
    ASSERT_TRUE(WaitUntil([&] { return program->log().find("on output WL-3") != std::string::npos; }))
        << "the window never learnt it is on WL-3\n" << program->log();
    ASSERT_TRUE(unplug("WL-2"));
    EXPECT_TRUE(WaitUntil([&] { return desktopOn("WL-3"); }))
        << "not on the main window's output: " << Describe(testsupport::WaylandScreenshot("WL-3")) << "\n"
        << program->log();
    EXPECT_TRUE(WaitUntil([&] { return copyOn("WL-1"); })) << Describe(testsupport::WaylandScreenshot("WL-1"));

    // Another output coming leaves the desktop where it is, and shows a copy.
    ASSERT_TRUE(Swaymsg("create_output"));
    ASSERT_TRUE(WaitUntil([&] { return program->log().find("output WL-4 added") != std::string::npos; }));
    EXPECT_TRUE(WaitUntil([&] { return copyOn("WL-4"); }));
    EXPECT_TRUE(desktopOn("WL-3")) << Describe(testsupport::WaylandScreenshot("WL-3"));

    // The main window back on the first output, its panel still there, and the desktop's without
    // one: the next file fills the desktop's output, whose work area is now all of it.
    ASSERT_TRUE(Swaymsg(self + "move container to output WL-1"));
    third.reset();
    EXPECT_TRUE(WaitUntil([&] {
        const testsupport::Screenshot shot = testsupport::WaylandScreenshot("WL-3");
        return Dominant(shot.at(100, 10)) == 'r' && Dominant(shot.at(100, 760)) == 'r';
    })) << "not placed in the work area of the picture's output: " << Describe(testsupport::WaylandScreenshot("WL-3"));
    EXPECT_TRUE(WaitUntil([&] { return copyOn("WL-1"); })) << Describe(testsupport::WaylandScreenshot("WL-1"));

    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
    for (const char* output : {"WL-1", "WL-3", "WL-4"})
        EXPECT_TRUE(WaitUntil([&] { return testsupport::WaylandScreenshot(output).at(100, 760) == Wallpaper; }))
            << output;
}

struct OutageCase {
    const char* name;
    const char* files; // typed into the dialog: red, then green
};

void PrintTo(const OutageCase& c, std::ostream* out)
{
    *out << c.name;
}

// sway keeps no output that a client sees while none is plugged in.
class NoOutputTest : public NestedSwayTest, public ::testing::WithParamInterface<OutageCase> {};

INSTANTIATE_TEST_SUITE_P(Files, NoOutputTest,
    ::testing::Values(OutageCase{"PicturesAlone", "\"red4.mp4\" \"green8.mp4\""},
        OutageCase{"WithSound", "\"red4s.mp4\" \"green8s.mp4\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(NoOutputTest, PlaysOnWithNoOutputAtAllAndTheDesktopComesBackOnTheNextOne)
{
    addFiles(GetParam().files);
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(100, 100) == 'r' && PixelAt(100, 760) == KeyColour; }))
        << "no picture on the desktop\n" << program->log();

    ASSERT_TRUE(unplug("WL-1"));
    ASSERT_TRUE(WaitUntil([&] { return program->log().find("output WL-1 removed") != std::string::npos; }))
        << program->log();
    // Into the second file, which starts meanwhile. A loop that spun would take a whole CPU, all the
    // more on a busy machine; playing on takes a few per cent of one.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double before = CpuSeconds(program->pid());
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double spent = (CpuSeconds(program->pid()) - before)
                         / std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    EXPECT_LT(spent, 0.5) << "CPU seconds a second without an output\n" << program->log();
    ASSERT_FALSE(program->waitExit(std::chrono::milliseconds(0))) << program->log();

    // The list played on: the second file shows at once, where the first one was.
    ASSERT_TRUE(Swaymsg("create_output"));
    char first = '?';
    EXPECT_TRUE(WaitUntil([&] {
        first = dominantAt(100, 300);
        return first == 'r' || first == 'g';
    })) << "no picture on the new output: " << Describe(testsupport::WaylandScreenshot())
                                 << "\n" << program->log();
    EXPECT_EQ(first, 'g');
    EXPECT_EQ(PixelAt(100, 760), KeyColour) << Describe(testsupport::WaylandScreenshot());

    // A panel on the new output: from the next file on (0, -20, 1024, 768) of its work area.
    panel = std::make_unique<testclients::Panel>(testsupport::TestWaylandDisplay(), PanelHeight, 0x404040);
    EXPECT_TRUE(WaitUntil([&] {
        const testsupport::Screenshot shot = testsupport::WaylandScreenshot();
        return Dominant(shot.at(100, 300)) == 'r' && shot.at(100, 760) == KeyColour && shot.at(100, 10) == PanelColour;
    }, std::chrono::seconds(20))) << "the list did not go on: " << Describe(testsupport::WaylandScreenshot()) << "\n" << program->log();

    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(100, 760) == Wallpaper && PixelAt(100, 300) == Wallpaper; }));
}

TEST_F(NestedSwayTest, TerminationWithNoOutputAtAllEndsCleanlyAndLeavesNothingOnTheNextOutput)
{
    addFiles("\"red.mp4\" \"green.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(100, 100) == 'r' && PixelAt(100, 760) == KeyColour; }))
        << "no picture on the desktop\n" << program->log();
    ASSERT_TRUE(unplug("WL-1"));
    ASSERT_TRUE(WaitUntil([&] { return program->log().find("output WL-1 removed") != std::string::npos; }))
        << program->log();
    // A change of file or two meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0)) << program->log();
    ASSERT_TRUE(Swaymsg("create_output"));
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(100, 300) == Wallpaper && PixelAt(100, 760) == Wallpaper; }))
        << Describe(testsupport::WaylandScreenshot());
}

} // namespace

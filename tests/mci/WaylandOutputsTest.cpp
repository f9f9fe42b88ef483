// The desktop picture on a sway of two outputs (with-two-outputs.sh): HEADLESS-1, 1280 x 800, the
// primary one, and HEADLESS-2, 2048 x 1536 device pixels at scale 2. Each output shows the picture
// covering a box of its own size from its own top-left corner, centred where it overhangs, at its
// own device pixels; the same frame on both; outputs that change or come while a file plays, the
// primary one too, are followed without reopening it. Checked on grim's screenshots of each output.

#include "MciCalls.h"
#include "MediaLogLines.h"
#include "TestMedia.h"

#include "TestSupport.h"
#include "mci/CoverBox.h"
#include "mci/DisplayWindows.h"
#include "mci/MpvProbe.h"
#include "mci/RecordingDevices.h"
#include "wayland/Connection.h"
#include "wayland/DesktopLayer.h"

#include <QGuiApplication>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace mci;
using namespace mcitest;
using testsupport::Dominant;
using testsupport::Rgb;
using testsupport::Screenshot;
using testsupport::WaylandScreenshot;

namespace {

const Rgb kWallpaper{0x20, 0x40, 0x80};
const Rgb kKeyColour{0x10, 0x00, 0x10};

void Sway(const QString& command)
{
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-s", testsupport::TestSwaySocket(), command});
    swaymsg.waitForFinished(5000);
}

// An output in device pixels, as the connection knows it now.
struct Screen {
    std::string name;
    int width = 0;
    int height = 0;
    int scale = 1;
};

std::vector<Screen> Screens()
{
    std::vector<Screen> screens;
    if (const wayland::Connection* connection = wayland::Connection::Shared())
        for (const auto& output : connection->outputs())
            if (output->described)
                screens.push_back(
                    {output->name, output->width * output->scale, output->height * output->scale, output->scale});
    return screens;
}

// A point of the picture (in the video's pixels) and the colour it shows there: a dominant channel,
// or '?' for none (black, white); 'w' is the wallpaper, 'k' the key colour.
struct Spot {
    double x, y;
    char colour;
};

char Seen(const Screenshot& shot, int x, int y)
{
    const Rgb c = shot.at(x, y);
    return c == kWallpaper ? 'w' : c == kKeyColour ? 'k' : Dominant(c);
}

// Where a spot of a video of videoWidth by videoHeight lies on a screen its cover box fills.
std::pair<int, int> OnScreen(const Screen& screen, int videoWidth, int videoHeight, const Spot& spot)
{
    const CoverRect box = CoverBox(videoWidth, videoHeight, screen.width, screen.height);
    return {static_cast<int>(box.x + spot.x * box.width / videoWidth),
        static_cast<int>(box.y + spot.y * box.height / videoHeight)};
}

// What each screen shows at the spots, and at its four corners (which must show neither the
// wallpaper nor the key colour).
std::string Shows(const Screen& screen, int videoWidth, int videoHeight, const std::vector<Spot>& spots)
{
    const Screenshot shot = WaylandScreenshot(screen.name);
    std::string seen;
    for (const Spot& spot : spots) {
        const auto [x, y] = OnScreen(screen, videoWidth, videoHeight, spot);
        seen += Seen(shot, x, y);
    }
    for (const auto& [x, y] : {std::pair{2, 2}, {screen.width - 3, 2}, {2, screen.height - 3},
             {screen.width - 3, screen.height - 3}}) {
        const char corner = Seen(shot, x, y);
        seen += corner == 'w' || corner == 'k' ? corner : '.';
    }
    return seen;
}

std::string Expected(const std::vector<Spot>& spots)
{
    std::string expected;
    for (const Spot& spot : spots)
        expected += spot.colour;
    return expected + "....";
}

// The frame number the counting clip shows on a screen (its eight blocks across the top 60 lines).
int FrameOn(const Screen& screen, const Screenshot& shot)
{
    int frame = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const auto [x, y] = OnScreen(screen, 320, 240, {20.0 + 40 * bit, 30, '?'});
        if (shot.at(x, y).g > 128)
            frame |= 1 << bit;
    }
    return frame;
}

const testsupport::TempDir& Clips()
{
    static const testsupport::TempDir dir;
    static const bool made = [] {
        MakeCountingClip(dir / "count.mp4", 30.0, false);
        testsupport::MakeClip(dir / "halves.mp4", {.colour = "red", .width = 320, .height = 200, .seconds = 30.0,
            .right = "blue"});
        testsupport::MakeClip(dir / "wide.mp4", {.colour = "red", .width = 4096, .height = 2, .right = "blue"});
        testsupport::Run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "color=c=red:s=2x500:d=1[a];color=c=blue:s=2x500:d=1[b];[a][b]vstack", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", (dir / "tall.mp4").string()});
        return true;
    }();
    (void)made;
    return dir;
}

class WaylandOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::TestWaylandDisplay() || !testsupport::TestSwaySocket())
            GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY)";
        ASSERT_EQ(QGuiApplication::platformName(), "wayland");
        ASSERT_TRUE(RunUntil([] { return Screens().size() >= 2; }, 10000)) << "two outputs (with-two-outputs.sh)";
        UseProbedMpvDevices();
        hidden = RegisterDisplayWindow({DisplayWindow::Kind::HiddenTopLevel, {}, &hiddenWidget});
    }

    void TearDown() override
    {
        UseRecordingDevices();
        ForgetDisplayWindow(hidden);
        RunFor(100);
    }

    // Opens a clip on the desktop, placed on the primary output (HEADLESS-1, no panels) as the
    // program places it.
    MCIDEVICEID OnDesktop(const std::string& name, int videoWidth, int videoHeight)
    {
        MCIDEVICEID id = 0;
        const MCIERROR opened = Open((Clips() / name).string(), &id);
        EXPECT_EQ(opened, MMSYSERR_NOERROR) << ErrorText(opened);
        EXPECT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
        const Screen primary = Screens().front();
        const CoverRect box = CoverBox(videoWidth, videoHeight, primary.width, primary.height);
        EXPECT_EQ(Put(id, {static_cast<LONG>(box.x), static_cast<LONG>(box.y), static_cast<LONG>(box.width),
                             static_cast<LONG>(box.height)}),
            MMSYSERR_NOERROR);
        return id;
    }

    // Waits until every output shows the spots, then checks them.
    void ExpectOnEveryOutput(int videoWidth, int videoHeight, const std::vector<Spot>& spots)
    {
        const std::string expected = Expected(spots);
        RunUntil([&] {
            const auto screens = Screens();
            return std::all_of(screens.begin(), screens.end(),
                [&](const Screen& s) { return Shows(s, videoWidth, videoHeight, spots) == expected; });
        }, 10000);
        for (const Screen& screen : Screens())
            EXPECT_EQ(Shows(screen, videoWidth, videoHeight, spots), expected)
                << "on " << screen.name << " (" << screen.width << "x" << screen.height << ")";
    }

    QWidget hiddenWidget;
    HWND hidden = 0;
};

// The counting clip: its top 60 lines are blocks, black or white, red beneath; a box misplaced or
// squeezed on any output moves that edge, or brings the wallpaper in at a corner.
const std::vector<Spot> kCountingSpots = {
    {180, 20, '?'}, {180, 50, '?'}, {180, 70, 'r'}, {80, 200, 'r'}, {240, 200, 'r'}, {160, 120, 'r'}};

// The same, with the spots at the sides moved in: a portrait output shows only the middle of the
// clip's box.
const std::vector<Spot> kMiddleSpots = {
    {180, 20, '?'}, {180, 50, '?'}, {180, 70, 'r'}, {120, 200, 'r'}, {200, 200, 'r'}, {160, 120, 'r'}};

TEST_F(WaylandOutputs, EachOutputShowsTheBoxOfItsOwnSize)
{
    const MCIDEVICEID id = OnDesktop("count.mp4", 320, 240);
    ExpectOnEveryOutput(320, 240, kCountingSpots);
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
}

TEST_F(WaylandOutputs, BothShowTheSameFrame)
{
    NotifyLog log;
    const MCIDEVICEID id = OnDesktop("count.mp4", 320, 240);
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    const auto screens = Screens();
    // Both go on: frames past the first show on each.
    ASSERT_TRUE(RunUntil([&] {
        return std::all_of(screens.begin(), screens.end(), [](const Screen& s) { return FrameOn(s, WaylandScreenshot(s.name)) > 5; });
    }, 10000));
    ASSERT_EQ(Simple(id, MCI_PAUSE), MMSYSERR_NOERROR);
    // Paused, the last frame drawn is the one every output shows.
    int first = -1, second = -2;
    RunUntil([&] {
        first = FrameOn(screens[0], WaylandScreenshot(screens[0].name));
        second = FrameOn(screens[1], WaylandScreenshot(screens[1].name));
        return first == second;
    }, 10000);
    EXPECT_EQ(first, second);
    EXPECT_GT(first, 5);
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
}

// Extreme proportions: the boxes lie far beyond 32-bit window edges, and each output shows the part
// of its own box that lies on it, where the two colours meet at its middle (a pixel or two of the
// clip spread over the whole output; the spots keep clear of the colours' blend).
TEST_F(WaylandOutputs, ExtremeProportionsShowTheirPartOfEachBox)
{
    const struct {
        const char* clip;
        int width, height;
        std::vector<Spot> spots;
    } clips[] = {
        {"wide.mp4", 4096, 2, {{2046.8, 1, 'r'}, {2049.2, 1, 'b'}}},
        {"tall.mp4", 2, 1000, {{1, 499.5, 'r'}, {1, 500.5, 'b'}}},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.clip);
        const MCIDEVICEID id = OnDesktop(clip.clip, clip.width, clip.height);
        ExpectOnEveryOutput(clip.width, clip.height, clip.spots);
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    }
}

// A turn, a scale and a mode of the second output changed while a file plays: its box follows,
// at its new device pixels, and the play goes on.
TEST_F(WaylandOutputs, AnOutputChangedWhilePlayingIsFollowed)
{
    const struct {
        const char* command;
        int width, height; // HEADLESS-2 in device pixels afterwards
    } changes[] = {
        {"transform 90", 1536, 2048},
        {"scale 1", 2048, 1536},
        {"resolution 1600x1200 scale 1", 1600, 1200},
        {"resolution 1920x1080 scale 1", 1920, 1080},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.command);
        struct Restore {
            ~Restore() { Sway("output HEADLESS-2 resolution 2048x1536 position 1280 0 scale 2 transform normal"); }
        } restore;
        NotifyLog log;
        const MCIDEVICEID id = OnDesktop("count.mp4", 320, 240);
        ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
        ExpectOnEveryOutput(320, 240, kCountingSpots);
        Sway(QString("output HEADLESS-2 ") + change.command);
        ASSERT_TRUE(RunUntil([&] {
            const auto screens = Screens();
            return std::any_of(screens.begin(), screens.end(),
                [&](const Screen& s) { return s.width == change.width && s.height == change.height; });
        }, 10000));
        ExpectOnEveryOutput(320, 240, kCountingSpots);
        EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY) << "the file went on playing";
        EXPECT_TRUE(log.received().empty()) << "the play ended while the output changed";
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    }
}

// A mode, a scale and a turn of the primary output changed while a file plays: its box follows the
// output's new size, as the next file is placed there, with the key colour beneath shown nowhere;
// the file plays on from where it was.
TEST_F(WaylandOutputs, ThePrimaryOutputChangedWhilePlayingIsFollowed)
{
    const struct {
        const char* command;
        int width, height, scale; // HEADLESS-1 in device pixels afterwards
    } changes[] = {
        {"transform 90", 800, 1280, 1},
        {"resolution 1920x1080", 1920, 1080, 1},
        {"resolution 1024x768", 1024, 768, 1},
        {"scale 2", 1280, 800, 2},
    };
    const auto primaryIs = [](int width, int height, int scale) {
        return [=] {
            const Screen primary = Screens().front();
            return primary.width == width && primary.height == height && primary.scale == scale;
        };
    };
    // Out of the way of the primary grown: a screenshot of an output takes in what overlaps it.
    struct Aside {
        Aside() { Sway("output HEADLESS-2 position 2000 0"); }
        ~Aside() { Sway("output HEADLESS-2 position 1280 0"); }
    } aside;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.command);
        struct Restore {
            ~Restore() { Sway("output HEADLESS-1 resolution 1280x800 position 0 0 scale 1 transform normal"); }
        } restore;
        ASSERT_TRUE(RunUntil(primaryIs(1280, 800, 1), 10000));
        ASSERT_EQ(Screens().front().name, "HEADLESS-1");
        // The key colour as the program shows it, on the layer the picture lies on.
        const auto layer = wayland::DesktopLayer::Acquire();
        ASSERT_TRUE(layer);
        layer->setColor(0x100010);
        NotifyLog log;
        const MCIDEVICEID id = OnDesktop("count.mp4", 320, 240);
        ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
        ExpectOnEveryOutput(320, 240, kMiddleSpots);
        // Far enough into the file that one opened again would show.
        ASSERT_TRUE(RunUntil([&] { return Status(id, MCI_STATUS_POSITION) >= 1000; }, 10000));
        const DWORD_PTR before = Status(id, MCI_STATUS_POSITION);
        Sway(QString("output HEADLESS-1 ") + change.command);
        ASSERT_TRUE(RunUntil(primaryIs(change.width, change.height, change.scale), 10000));
        ExpectOnEveryOutput(320, 240, kMiddleSpots);
        EXPECT_GE(Status(id, MCI_STATUS_POSITION), before) << "the file went on from where it was";
        EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY) << "the file went on playing";
        EXPECT_TRUE(log.received().empty()) << "the play ended while the output changed";
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
        const MCIDEVICEID next = OnDesktop("count.mp4", 320, 240);
        ExpectOnEveryOutput(320, 240, kMiddleSpots);
        EXPECT_EQ(Simple(next, MCI_CLOSE), MMSYSERR_NOERROR);
        layer->setColor(std::nullopt);
    }
}

// The primary output's box is the whole picture at its own size, the largest: mpv draws into its
// buffers, and the smaller output's copy is made from its frame.
TEST_F(WaylandOutputs, ACopyMadeFromThePrimaryOutputsOwnFrameCoversItsBox)
{
    struct Restore {
        ~Restore() { Sway("output HEADLESS-2 resolution 2048x1536 position 1280 0 scale 2"); }
    } restore;
    Sway("output HEADLESS-2 resolution 640x400 position 1280 0 scale 1");
    ASSERT_TRUE(RunUntil([] {
        const auto screens = Screens();
        return std::any_of(screens.begin(), screens.end(), [](const Screen& s) { return s.width == 640; });
    }, 10000));
    NotifyLog log;
    const MCIDEVICEID id = OnDesktop("halves.mp4", 320, 200);
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    ExpectOnEveryOutput(320, 200, {{5, 5, 'r'}, {155, 100, 'r'}, {165, 100, 'b'}, {315, 195, 'b'}});
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
}

TEST_F(WaylandOutputs, PrimaryOnlyLeavesTheOtherOutputsTheirWallpaper)
{
    UseProbedMpvDevices(PictureMonitors::PrimaryOnly);
    MediaLogLines log;
    const MCIDEVICEID id = OnDesktop("count.mp4", 320, 240);
    const auto screens = Screens();
    ASSERT_EQ(screens[0].name, "HEADLESS-1");
    const std::string expected = Expected(kCountingSpots);
    const auto wallpaperOnly = [](const Screen& screen) {
        const Screenshot shot = WaylandScreenshot(screen.name);
        return Seen(shot, 2, 2) == 'w' && Seen(shot, screen.width / 2, screen.height / 2) == 'w'
            && Seen(shot, screen.width - 3, screen.height - 3) == 'w';
    };
    RunUntil([&] { return Shows(screens[0], 320, 240, kCountingSpots) == expected; }, 10000);
    EXPECT_EQ(Shows(screens[0], 320, 240, kCountingSpots), expected);
    // The pictures are placed with the rectangle: none went anywhere else.
    EXPECT_EQ(log.count("picture on the desktop layer of HEADLESS-1"), 1);
    EXPECT_EQ(log.count("picture on the desktop layer of HEADLESS-2"), 0);
    for (std::size_t i = 1; i < screens.size(); ++i)
        EXPECT_TRUE(wallpaperOnly(screens[i])) << "on " << screens[i].name;
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
}

// Last: an output that comes cannot be taken away again from a headless sway.
TEST_F(WaylandOutputs, AnOutputThatComesWhilePlayingShowsThePicture)
{
    NotifyLog log;
    const MCIDEVICEID id = OnDesktop("count.mp4", 320, 240);
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    ExpectOnEveryOutput(320, 240, kCountingSpots);
    Sway("create_output");
    ASSERT_TRUE(RunUntil([] { return Screens().size() >= 3; }, 10000));
    ExpectOnEveryOutput(320, 240, kCountingSpots);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY) << "the file went on playing";
    EXPECT_TRUE(log.received().empty()) << "the play ended while the output came";
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
}

} // namespace

// The picture through the render API on a Wayland desktop: on a layer surface beneath every window
// at the rectangle in output coordinates, inside a control's widget, moved between the two without
// reopening, from one file to the next without a black frame, also when the next file was loaded
// beforehand, and hidden where sway stops drawing it. Checked on screenshots of sway.

#include "MciCalls.h"
#include "MediaLogLines.h"
#include "PictureLead.h"
#include "TestMedia.h"

#include "TestSupport.h"
#include "mci/DisplayWindows.h"
#include "mci/MpvProbe.h"
#include "mci/RecordingDevices.h"
#include "wayland/Connection.h"
#include "wayland/DesktopLayer.h"

#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

using namespace mci;
using namespace mcitest;
using testsupport::Dominant;
using testsupport::Rgb;

namespace {

// The wallpaper colour scripts/test gives swaybg.
const Rgb kWallpaper{0x20, 0x40, 0x80};
// A key colour on the desktop layer, as the desktop settings show it while wallpaper mode is on.
const Rgb kKey{0x10, 0x00, 0x10};
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

struct Probe {
    int x, y;    // on the screen
    char colour; // the dominant channel expected; 'w' for the wallpaper's own colour, 'k' the key colour
};

// A part of the screen as sway shows it, through grim; any thread.
QImage Screenshot(int x = 0, int y = 0, int width = kScreenWidth, int height = kScreenHeight)
{
    const std::string command = "grim -g '" + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width)
        + "x" + std::to_string(height) + "' -t ppm - 2>/dev/null";
    FILE* grim = popen(command.c_str(), "r");
    if (!grim)
        return {};
    QByteArray data;
    char chunk[65536];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, grim)) > 0;)
        data.append(chunk, static_cast<qsizetype>(n));
    pclose(grim);
    QImage image;
    image.loadFromData(data, "PPM");
    return image;
}

Rgb At(const QImage& image, int x, int y)
{
    if (image.isNull() || !image.rect().contains(x, y))
        return {-1, -1, -1};
    const QRgb pixel = image.pixel(x, y);
    return {qRed(pixel), qGreen(pixel), qBlue(pixel)};
}

char Seen(const QImage& image, const Probe& p)
{
    const Rgb c = At(image, p.x, p.y);
    return c == kWallpaper ? 'w' : c == kKey ? 'k' : Dominant(c);
}

// Runs a sway command (swaymsg) on the test's sway.
void Sway(const QString& command)
{
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-s", testsupport::TestSwaySocket(), command});
    swaymsg.waitForFinished(5000);
}

class WaylandPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::TestWaylandDisplay() || !testsupport::TestSwaySocket())
            GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY)";
        ASSERT_EQ(QGuiApplication::platformName(), "wayland");
        UseProbedMpvDevices();
        // Form2's part: a top-level window that is never shown.
        hidden = RegisterDisplayWindow({DisplayWindow::Kind::HiddenTopLevel, {}, &hiddenWidget});
    }

    void TearDown() override
    {
        UseRecordingDevices(); // devices go before the test's windows
        ForgetDisplayWindow(hidden);
        ForgetDisplayWindow(panelWindow);
        RunFor(100);
    }

    MCIDEVICEID OpenOk(const std::string& name)
    {
        MCIDEVICEID id = 0;
        const MCIERROR result = Open(media / name, &id);
        EXPECT_EQ(result, MMSYSERR_NOERROR) << ErrorText(result);
        return id;
    }

    // A floating window of sway's at (600, 400), 400 by 300, without border, and a green panel in it
    // at (30, 40), 240 by 180: on the screen at (630, 440). Elsewhere at (x, y) in sway's logical
    // pixels on an output scaled by scale; the probes are in the screenshot's device pixels.
    void ShowWindowWithPanel(int x = 600, int y = 400, int scale = 1)
    {
        window = std::make_unique<QWidget>();
        window->setWindowTitle("loopwall-probe");
        window->resize(400, 300);
        QPalette grey;
        grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        window->setPalette(grey);
        window->setAutoFillBackground(true);
        auto* panel = new QWidget(window.get());
        QPalette green;
        green.setColor(QPalette::Window, QColor(0, 0xff, 0));
        panel->setPalette(green);
        panel->setAutoFillBackground(true);
        panel->setGeometry(30, 40, 240, 180);
        window->show();
        RunUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 5000);
        // Until sway has it in place: a command that comes before sway knows the title does nothing.
        RunUntil([&] {
            Sway(QString("[title=\"loopwall-probe\"] floating enable, border none, resize set 400 300, move position %1 %2")
                     .arg(x)
                     .arg(y));
            const QImage shot = Screenshot();
            return Seen(shot, {scale * (x + 40), scale * (y + 50), 'g'}) == 'g'
                && Seen(shot, {scale * (x + 20), scale * (y + 20), '?'}) == '?';
        }, 5000);
        panelWindow = RegisterDisplayWindow({DisplayWindow::Kind::Control, {}, panel});
        ExpectProbes({{scale * (x + 40), scale * (y + 50), 'g'}, {scale * (x + 20), scale * (y + 20), '?'}});
    }

    // Waits until every probe shows its colour on the screen, then checks them.
    void ExpectProbes(const std::vector<Probe>& probes)
    {
        QImage shot;
        RunUntil([&] {
            shot = Screenshot();
            return std::all_of(probes.begin(), probes.end(), [&](const Probe& p) { return Seen(shot, p) == p.colour; });
        }, 5000);
        for (const Probe& p : probes)
            EXPECT_EQ(Seen(shot, p), p.colour) << "at " << p.x << "," << p.y;
    }

    const TestMedia& media = TestMedia::get();
    QWidget hiddenWidget;
    HWND hidden = 0;
    std::unique_ptr<QWidget> window;
    HWND panelWindow = 0;
};

TEST_F(WaylandPicture, OnTheDesktopItSitsAtTheRectangleAboveTheWallpaper)
{
    const MCIDEVICEID id = OpenOk("halves.mp4"); // red left half, blue right half
    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {100, 120, 320, 240}), MMSYSERR_NOERROR);
    ExpectProbes({{103, 123, 'r'}, {250, 240, 'r'}, {270, 240, 'b'}, {416, 356, 'b'}, {96, 240, 'w'},
        {260, 364, 'w'}, {424, 240, 'w'}, {260, 116, 'w'}});
}

TEST_F(WaylandPicture, BeyondTheOutputItIsCutOffNotSqueezed)
{
    const MCIDEVICEID id = OpenOk("halves.mp4");
    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    // 1400 wide from -200: the halves meet at x = 500, where a squeezed picture would have them at 512.
    ASSERT_EQ(Put(id, {-200, -50, 1400, 868}), MMSYSERR_NOERROR);
    ExpectProbes({{1, 1, 'r'}, {490, 384, 'r'}, {510, 384, 'b'}, {1022, 766, 'b'}, {1, 766, 'r'}});
}

TEST_F(WaylandPicture, StaysBeneathAWindow)
{
    const MCIDEVICEID id = OpenOk("red.mp4");
    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, kScreenWidth, kScreenHeight}), MMSYSERR_NOERROR);
    ExpectProbes({{500, 300, 'r'}});
    ShowWindowWithPanel();
    ExpectProbes({{640, 450, 'g'}, {500, 300, 'r'}});
}

TEST_F(WaylandPicture, FillsTheRectangleInsideAControlAndMovesBetweenModesWithoutReopening)
{
    ShowWindowWithPanel();
    NotifyLog log;
    const MCIDEVICEID id = OpenOk("long.mp4"); // video only: a lost video track would end the file
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    ASSERT_EQ(SetWindow(id, panelWindow), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {20, 10, 200, 40}), MMSYSERR_NOERROR);
    ExpectProbes({{653, 453, 'r'}, {847, 487, 'r'}, {646, 470, 'g'}, {740, 500, 'g'}, {100, 100, 'w'}});

    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, 320, 240}), MMSYSERR_NOERROR);
    ExpectProbes({{100, 100, 'r'}, {653, 453, 'g'}});

    ASSERT_EQ(SetWindow(id, panelWindow), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, 240, 180}), MMSYSERR_NOERROR);
    ExpectProbes({{633, 443, 'r'}, {867, 617, 'r'}, {100, 100, 'w'}});
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY) << "the file went on playing";
    EXPECT_TRUE(log.received().empty()) << "the play ended while the picture moved";
}

// The output scaled by 2: sway lays out 512 x 384 logical pixels, and the picture, placed in device
// pixels, is drawn at them and lies where it lies unscaled.
TEST_F(WaylandPicture, OnAnOutputScaledBy2ItLiesAtTheSameDevicePixels)
{
    struct Unscale {
        ~Unscale() { Sway("output HEADLESS-1 scale 1"); }
    } unscale;
    Sway("output HEADLESS-1 scale 2");
    const wayland::Connection* connection = wayland::Connection::Shared();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(RunUntil([&] { return connection->output("") && connection->output("")->scale == 2; }, 5000));
    const MCIDEVICEID id = OpenOk("halves.mp4");
    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {100, 120, 320, 240}), MMSYSERR_NOERROR);
    // The whole output, at its scale: device pixels.
    const auto shoot = [] {
        FILE* grim = popen("grim -t ppm - 2>/dev/null", "r");
        QByteArray data;
        char chunk[65536];
        for (std::size_t n; grim && (n = fread(chunk, 1, sizeof chunk, grim)) > 0;)
            data.append(chunk, static_cast<qsizetype>(n));
        if (grim)
            pclose(grim);
        QImage image;
        image.loadFromData(data, "PPM");
        return image;
    };
    const std::vector<Probe> probes = {{103, 123, 'r'}, {250, 240, 'r'}, {270, 240, 'b'}, {416, 356, 'b'},
        {96, 240, 'w'}, {260, 364, 'w'}, {424, 240, 'w'}, {260, 116, 'w'}};
    QImage shot;
    RunUntil([&] {
        shot = shoot();
        return std::all_of(probes.begin(), probes.end(), [&](const Probe& p) { return Seen(shot, p) == p.colour; });
    }, 5000);
    EXPECT_EQ(shot.size(), QSize(kScreenWidth, kScreenHeight));
    for (const Probe& p : probes)
        EXPECT_EQ(Seen(shot, p), p.colour) << "at " << p.x << "," << p.y;
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
}

// In a control on the output scaled by 2 the rectangle is in device pixels too, and each new frame
// lands on it exactly: the panel is at (260, 180) on the screenshot, 480 by 360.
TEST_F(WaylandPicture, InsideAControlOnAScaledOutputItFillsTheRectangleInDevicePixels)
{
    Sway("output HEADLESS-1 scale 2");
    struct Unscale {
        ~Unscale() { Sway("output HEADLESS-1 scale 1"); }
    } unscale;
    ASSERT_TRUE(RunUntil([] { return QGuiApplication::primaryScreen()->devicePixelRatio() == 2; }, 5000));
    ShowWindowWithPanel(100, 50, 2);
    ASSERT_TRUE(RunUntil([&] { return window->devicePixelRatio() == 2; }, 5000));
    struct Case {
        const char* name;
        RECT rect;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"the whole panel", {0, 0, 480, 360}, {{262, 182, 'r'}, {490, 360, 'r'}, {510, 360, 'b'}, {738, 538, 'b'}}},
        {"a part of it", {40, 20, 400, 80},
            {{302, 202, 'r'}, {490, 240, 'r'}, {510, 240, 'b'}, {698, 278, 'b'}, {296, 240, 'g'}, {500, 196, 'g'},
                {500, 284, 'g'}, {704, 240, 'g'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MCIDEVICEID id = OpenOk("halves.mp4");
        ASSERT_EQ(SetWindow(id, panelWindow), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, c.rect), MMSYSERR_NOERROR);
        ASSERT_EQ(Play(id, 0), MMSYSERR_NOERROR);
        RunFor(500); // frames drawn while it plays, not only the first one
        ExpectProbes(c.probes);
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    }
}

// Upright wherever it is drawn: red above blue. A frame read back from a framebuffer the wrong way
// up would show blue on top.
TEST_F(WaylandPicture, IsUprightOnTheDesktopAndInAControl)
{
    struct Case {
        const char* name;
        bool inControl;
        RECT rect;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"desktop", false, {100, 100, 240, 320}, {{220, 110, 'r'}, {220, 250, 'r'}, {220, 270, 'b'}, {220, 410, 'b'}}},
        {"control", true, {0, 0, 240, 180}, {{750, 445, 'r'}, {750, 525, 'r'}, {750, 535, 'b'}, {750, 615, 'b'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inControl && !window)
            ShowWindowWithPanel();
        const MCIDEVICEID id = OpenOk("halves-turned.mp4");
        ASSERT_EQ(SetWindow(id, c.inControl ? panelWindow : hidden), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, c.rect), MMSYSERR_NOERROR);
        ExpectProbes(c.probes);
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    }
}

// A file whose stream asks for a turn shows turned upright, placed as one stored upright: every
// quarters file shows red and blue above green and black, whole, cut off at the output's edge, on
// an output scaled by 2 (device pixels) and in a control.
TEST_F(WaylandPicture, IsUprightWhateverTurnItIsStoredWith)
{
    struct Place {
        const char* name;
        bool inControl;
        int scale;
        RECT rect;
        std::vector<Probe> probes; // red, blue, green, black quarter; the wallpaper or control beside
    };
    const Place places[] = {
        {"desktop", false, 1, {100, 100, 240, 320},
            {{160, 180, 'r'}, {280, 180, 'b'}, {160, 340, 'g'}, {280, 340, '?'}, {96, 180, 'w'}, {344, 340, 'w'}}},
        {"desktop, cut off at the bottom and left", false, 1, {-100, 200, 480, 640},
            {{20, 360, 'r'}, {260, 360, 'b'}, {20, 680, 'g'}, {260, 680, '?'}, {384, 680, 'w'}}},
        {"desktop, output scaled by 2", false, 2, {100, 100, 240, 320},
            {{160, 180, 'r'}, {280, 180, 'b'}, {160, 340, 'g'}, {280, 340, '?'}, {96, 180, 'w'}, {344, 340, 'w'}}},
        {"control", true, 1, {0, 0, 240, 180},
            {{690, 485, 'r'}, {810, 485, 'b'}, {690, 575, 'g'}, {810, 575, '?'}, {100, 100, 'w'}}},
    };
    struct Unscale {
        ~Unscale() { Sway("output HEADLESS-1 scale 1"); }
    } unscale;
    const wayland::Connection* connection = wayland::Connection::Shared();
    ASSERT_TRUE(connection);
    for (const Place& place : places) {
        Sway(QString("output HEADLESS-1 scale %1").arg(place.scale));
        ASSERT_TRUE(RunUntil([&] { return connection->output("") && connection->output("")->scale == place.scale; },
            5000));
        if (place.inControl && !window)
            ShowWindowWithPanel();
        for (const char* file : {"quarters.mp4", "quarters-rotate90.mp4", "quarters-rotate180.mp4",
                                 "quarters-rotate270.mp4"}) {
            SCOPED_TRACE(std::string(place.name) + ", " + file);
            const MCIDEVICEID id = OpenOk(file);
            ASSERT_EQ(SetWindow(id, place.inControl ? panelWindow : hidden), MMSYSERR_NOERROR);
            ASSERT_EQ(Put(id, place.rect), MMSYSERR_NOERROR);
            // The whole output in its device pixels.
            QImage shot;
            RunUntil([&] {
                shot = Screenshot(0, 0, kScreenWidth / place.scale, kScreenHeight / place.scale);
                return std::all_of(place.probes.begin(), place.probes.end(),
                    [&](const Probe& p) { return Seen(shot, p) == p.colour; });
            }, 5000);
            for (const Probe& p : place.probes)
                EXPECT_EQ(Seen(shot, p), p.colour) << "at " << p.x << "," << p.y;
            EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
        }
    }
}

// The size a picture is shown at is turned with it, here where the frames are turned before they
// reach the output: for a player of its own and for one taken over from a file shown before.
TEST_F(WaylandPicture, TheNaturalSizeOfATurnedFileIsTurned)
{
    struct Case {
        const char* file;
        LONG width, height;
    };
    const Case cases[] = {{"quarters.mp4", 240, 320}, {"quarters-rotate90.mp4", 240, 320},
        {"quarters-rotate180.mp4", 240, 320}, {"red-rotate270.mp4", 240, 320}, {"sar2-rotate90.mp4", 240, 640},
        {"sar1-2-rotate270.mp4", 480, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const MCIDEVICEID fresh = OpenOk(c.file);
        EXPECT_EQ(Where(fresh), (RECT{0, 0, c.width, c.height})) << "a player of its own";
        ASSERT_EQ(Simple(fresh, MCI_CLOSE), MMSYSERR_NOERROR);
        const MCIDEVICEID before = OpenOk("red.mp4");
        ASSERT_EQ(SetWindow(before, hidden), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(before, {0, 0, 320, 240}), MMSYSERR_NOERROR);
        ASSERT_EQ(Simple(before, MCI_CLOSE), MMSYSERR_NOERROR);
        const MCIDEVICEID next = OpenOk(c.file);
        EXPECT_EQ(Where(next), (RECT{0, 0, c.width, c.height})) << "the player taken over";
        ASSERT_EQ(Simple(next, MCI_CLOSE), MMSYSERR_NOERROR);
    }
}

// The key colour shows wherever the picture leaves the output uncovered; beneath a picture that
// covers the output it is drawn nowhere, and it is back before the picture uncovers any of it.
TEST_F(WaylandPicture, TheKeyColourShowsOnlyWhereThePictureLeavesTheOutputUncovered)
{
    auto layer = wayland::DesktopLayer::Acquire("HEADLESS-1");
    ASSERT_TRUE(layer);
    layer->setColor(0x100010);
    const MCIDEVICEID id = OpenOk("halves.mp4");
    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    struct Case {
        const char* name;
        RECT rect;
        bool covers;
        std::vector<Probe> probes;
    };
    const std::vector<Probe> letterboxed = {{10, 40, 'k'}, {1010, 730, 'k'}, {10, 384, 'r'}, {1010, 384, 'b'}};
    const Case cases[] = {
        {"letterboxed", {0, 96, 1024, 576}, false, letterboxed},
        {"covering, partly off the output", {-200, -50, 1400, 868}, true,
            {{1, 1, 'r'}, {490, 384, 'r'}, {510, 384, 'b'}, {1022, 766, 'b'}}},
        {"covering exactly", {0, 0, 1024, 768}, true, {{1, 1, 'r'}, {1022, 766, 'b'}}},
        {"letterboxed again", {0, 96, 1024, 576}, false, letterboxed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Put(id, c.rect), MMSYSERR_NOERROR);
        ExpectProbes(c.probes);
        EXPECT_TRUE(RunUntil([&] { return layer->covered() == c.covers; }, 5000)) << "the colour drawn beneath";
    }
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    ExpectProbes({{10, 40, 'k'}, {512, 384, 'k'}, {1010, 730, 'k'}});
    layer->setColor(std::nullopt);
}

// The hand-over as the program does it, in one handler: close, open the next file (or the same
// one again: the wrap of a one-entry list), place it and play. Another thread watches one pixel
// meanwhile; what it saw in turn must be the one picture, then the other.
TEST_F(WaylandPicture, NoBlackOrEmptyFrameAtAHandOver)
{
    struct Case {
        const char* name;
        const char* first;
        const char* next;
        bool inControl;
        Probe probe;     // where the watcher looks, and the picture of the first file there
        std::string seen; // in turn (w: the wallpaper, g in a control: the control, ?: neither picture)
        RECT rect{0, 0, 320, 240};
        RECT nextRect = rect;
    };
    // In the control (at 630,440 on the screen) the right half of halves.mp4 is blue.
    const RECT panel{0, 0, 240, 180};
    const Case cases[] = {
        {"desktop, next file", "red.mp4", "green.mp4", false, {160, 120, 'r'}, "rg"},
        {"desktop, the same file again", "red.mp4", "red.mp4", false, {160, 120, 'r'}, "r"},
        // Both cut off at the output's edges; the next file's picture is taller than wide.
        {"desktop, next file of another shape", "red.mp4", "tall-green.mp4", false, {1000, 384, 'r'}, "rg",
            {-128, -96, 1280, 960}, {0, -299, 1024, 1365}},
        {"control, next file", "halves.mp4", "red.mp4", true, {800, 530, 'b'}, "br", panel},
        {"control, the same file again", "halves.mp4", "halves.mp4", true, {800, 530, 'b'}, "b", panel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inControl && !window)
            ShowWindowWithPanel();
        const HWND display = c.inControl ? panelWindow : hidden;
        NotifyLog log;
        MCIDEVICEID id = OpenOk(c.first);
        ASSERT_EQ(SetWindow(id, display), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, c.rect), MMSYSERR_NOERROR);
        ExpectProbes({c.probe});
        ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
        ASSERT_TRUE(RunUntil([&] { return !log.received().empty(); }, 5000));

        std::atomic<bool> watching{true};
        std::string seen;
        std::thread watcher([&] {
            while (watching) {
                const char colour = Seen(Screenshot(c.probe.x, c.probe.y, 1, 1), {0, 0, '?'});
                if (seen.empty() || seen.back() != colour)
                    seen += colour;
            }
        });
        ASSERT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
        id = OpenOk(c.next);
        ASSERT_EQ(SetWindow(id, display), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, c.nextRect), MMSYSERR_NOERROR);
        ASSERT_EQ(Play(id), MMSYSERR_NOERROR);
        RunFor(1000);
        watching = false;
        watcher.join();
        EXPECT_EQ(seen, c.seen) << "what the screen showed in turn";
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    }
}

// A list of two files gone round once: the next file is found loaded beforehand, and its first
// frame replaces the last one of the file before at once, in its place and at its size, also when
// it is placed elsewhere than last time or partly beyond the output. Another thread watches three
// pixels of one line meanwhile.
TEST_F(WaylandPicture, AFileLoadedBeforehandReplacesTheLastFrameWhereItIsPlaced)
{
    struct Case {
        const char* name;
        RECT rect;        // where the next file is placed this time
        int points[3];    // x of the pixels watched, left to right, at y = 240
        std::string seen; // what they showed in turn
    };
    // Every file is placed at first before; halves.mp4 is red on the left, blue on the right.
    const RECT first{100, 120, 320, 240};
    const Case cases[] = {
        {"where it was placed last time", first, {150, 380, 450}, "ggw rbw"},
        {"wider than last time", {100, 120, 400, 240}, {150, 380, 450}, "ggw rbb"},
        {"cut off by the output's edge", {700, 120, 400, 240}, {750, 880, 950}, "www rrb"},
    };
    constexpr int kLine = 240;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MCIDEVICEID id = 0;
        for (const char* name : {"green.mp4", "halves.mp4", "green.mp4"}) {
            if (id != 0) {
                ASSERT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
            }
            NotifyLog log;
            id = OpenOk(name);
            ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
            ASSERT_EQ(Put(id, first), MMSYSERR_NOERROR);
            ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
            ASSERT_TRUE(RunUntil([&] { return !log.received().empty(); }, 5000));
        }

        std::atomic<bool> watching{true};
        std::promise<void> looked;
        std::string seen;
        std::thread watcher([&] {
            std::string last;
            for (bool first = true; watching; first = false) {
                const QImage line = Screenshot(c.points[0], kLine, c.points[2] - c.points[0] + 1, 1);
                std::string now;
                for (const int x : c.points)
                    now += Seen(line, {x - c.points[0], 0, '?'});
                if (now != last)
                    seen += (seen.empty() ? "" : " ") + now;
                last = now;
                if (first)
                    looked.set_value();
            }
        });
        looked.get_future().wait(); // the last frame of the file before is on record
        ASSERT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
        bool preloaded = false;
        {
            const MediaLogLines opening;
            id = OpenOk("halves.mp4");
            preloaded = opening.count(media / "halves.mp4" + " was loaded beforehand") == 1;
        }
        ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, c.rect), MMSYSERR_NOERROR);
        ASSERT_EQ(Play(id), MMSYSERR_NOERROR);
        RunFor(1000);
        watching = false;
        watcher.join();
        EXPECT_TRUE(preloaded);
        EXPECT_EQ(seen, c.seen) << "what the screen showed in turn";
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    }
}

// The form the session chose draws every player's picture: OpenGL on EGL where LOOPWALL_GL=1
// forces it (llvmpipe here), software frames otherwise on a machine without a GPU.
TEST_F(WaylandPicture, IsDrawnInTheFormChosenAtStart)
{
    const char* forced = std::getenv("LOOPWALL_GL");
    const bool gl = forced && std::string(forced) == "1";
    if (!gl && std::filesystem::exists("/dev/dri"))
        GTEST_SKIP() << "a GPU may be here: either form is right";
    MediaLogLines log;
    const MCIDEVICEID id = OpenOk("red.mp4");
    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, 320, 240}), MMSYSERR_NOERROR);
    ExpectProbes({{160, 120, 'r'}});
    EXPECT_EQ(log.count("the player draws with OpenGL on EGL"), gl ? 1 : 0);
    EXPECT_EQ(log.count("software frames instead"), 0);
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
}

const testsupport::TempDir& CountingClips()
{
    static const testsupport::TempDir dir;
    static const bool made = [] {
        MakeCountingClip(dir / "count.mp4", 4.0, false);
        MakeCountingClip(dir / "count-sound.mp4", 4.0, true);
        MakeCountingClip(dir / "long-sound.mp4", 14.0, true);
        return true;
    }();
    (void)made;
    return dir;
}

constexpr int kCovered = -2; // a frame number: the cover window is there

// The frame number the counting clip shows with its top-left corner at the screen's origin; -1
// without its picture there.
int FrameShown()
{
    const QImage shot = Screenshot(0, 0, 320, 120);
    const Rgb below = At(shot, 160, 100);
    if (Dominant(below) != 'r')
        return Dominant(below) == 'b' ? kCovered : -1;
    int frame = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (At(shot, 20 + 40 * bit, 30).g > 128)
            frame |= 1 << bit;
    return frame;
}

// A window of ours in blue, not shown yet.
std::unique_ptr<QWidget> BlueWindow()
{
    auto cover = std::make_unique<QWidget>();
    cover->setWindowTitle("loopwall-cover");
    QPalette blue;
    blue.setColor(QPalette::Window, QColor(0, 0, 0xff));
    cover->setPalette(blue);
    cover->setAutoFillBackground(true);
    return cover;
}

// A window of ours that sway shows fullscreen, blue.
std::unique_ptr<QWidget> FullscreenWindow()
{
    auto cover = BlueWindow();
    cover->showFullScreen();
    return cover;
}

// A window of ours that sway tiles over its whole workspace (the test's sway floats every window
// until told), blue.
std::unique_ptr<QWidget> TiledWindow()
{
    auto cover = BlueWindow();
    cover->show();
    // A floating window lies in the middle, off the corner looked at.
    RunUntil([&] {
        Sway("[title=\"loopwall-cover\"] floating disable");
        return Dominant(At(Screenshot(0, 0, 320, 120), 160, 100)) == 'b';
    }, 5000);
    return cover;
}

bool PictureHidden(MCIDEVICEID id)
{
    return ProbeDevice(id).pictureHidden();
}

bool HiddenBecomes(MCIDEVICEID id, bool hidden)
{
    return RunUntil([&] { return PictureHidden(id) == hidden; }, 5000);
}

enum class Cover { FullscreenWindow, WindowOverPart, OtherWorkspace };

struct CoverCase {
    const char* name;
    bool inControl;
    Cover cover;
    bool hidden;
};

// Sway stops asking for frames of what it does not draw: everything beneath a fullscreen window,
// and windows on workspaces not shown. The desktop shows on every workspace.
TEST_F(WaylandPicture, IsHiddenWhereSwayStopsDrawingIt)
{
    const CoverCase cases[] = {
        {"desktop, a fullscreen window over it", false, Cover::FullscreenWindow, true},
        {"desktop, a window over part of it", false, Cover::WindowOverPart, false},
        {"desktop, another workspace shown", false, Cover::OtherWorkspace, false},
        {"control, a fullscreen window over its window", true, Cover::FullscreenWindow, true},
        {"control, its window on a workspace not shown", true, Cover::OtherWorkspace, true},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inControl && !window)
            ShowWindowWithPanel();
        MediaLogLines log;
        const MCIDEVICEID id = OpenOk((CountingClips() / "count.mp4").string());
        ASSERT_EQ(SetWindow(id, c.inControl ? panelWindow : hidden), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, c.inControl ? RECT{0, 0, 240, 180} : RECT{0, 0, kScreenWidth, kScreenHeight}),
            MMSYSERR_NOERROR);
        ASSERT_EQ(Play(id), MMSYSERR_NOERROR);
        ExpectProbes({c.inControl ? Probe{750, 600, 'r'} : Probe{500, 300, 'r'}});
        std::unique_ptr<QWidget> cover;
        if (c.cover == Cover::FullscreenWindow) {
            cover = FullscreenWindow();
        } else if (c.cover == Cover::WindowOverPart) {
            cover = std::make_unique<QWidget>();
            cover->resize(300, 200);
            cover->show();
        } else {
            Sway("workspace 2");
        }
        if (c.hidden) {
            EXPECT_TRUE(HiddenBecomes(id, true));
            EXPECT_EQ(log.count("picture hidden: "), 1) << "the log tells why";
            EXPECT_EQ(log.count("paused while hidden"), 1) << "a file without sound pauses";
        } else {
            // Past the wait after which an unanswered frame counts as hidden.
            RunFor(1500);
            EXPECT_FALSE(PictureHidden(id)) << "something of it can be seen";
        }
        cover.reset();
        Sway("workspace 1");
        EXPECT_TRUE(HiddenBecomes(id, false)) << "shows again when the cover goes";
        EXPECT_EQ(log.count("picture visible"), c.hidden ? 1 : 0);
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    }
}

enum class Over { Fullscreen, FullscreenElsewhere, Tiled, TwoTiled, TiledWithGaps };

struct TreeCase {
    const char* name;
    Over over;
    const char* why; // what the log says covers the output; null: not hidden
};

// Where sway's tree shows windows over the whole output, the picture is hidden, whether sway goes on
// asking for its frames (tiles) or not (a fullscreen window); a fullscreen window on a workspace not
// shown covers nothing, nor do tiles with gaps between them. Our own windows count as any other.
TEST_F(WaylandPicture, IsHiddenWhereSwaysTreeShowsWindowsOverAllOfIt)
{
    const TreeCase cases[] = {
        {"a fullscreen window", Over::Fullscreen, "a fullscreen window \"loopwall-cover\" covers output HEADLESS-1"},
        {"a fullscreen window on a workspace not shown", Over::FullscreenElsewhere, nullptr},
        {"a window tiled over the workspace", Over::Tiled, "windows over all of workspace \"1\""},
        {"two windows tiled side by side", Over::TwoTiled, "windows over all of workspace \"1\""},
        {"a window tiled with gaps around it", Over::TiledWithGaps, nullptr},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MediaLogLines log;
        const MCIDEVICEID id = OpenOk((CountingClips() / "count.mp4").string());
        ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, RECT{0, 0, kScreenWidth, kScreenHeight}), MMSYSERR_NOERROR);
        ASSERT_EQ(Play(id), MMSYSERR_NOERROR);
        ExpectProbes({Probe{500, 300, 'r'}});
        std::vector<std::unique_ptr<QWidget>> covers;
        if (c.over == Over::Fullscreen) {
            covers.push_back(FullscreenWindow());
        } else if (c.over == Over::FullscreenElsewhere) {
            Sway("workspace 2");
            covers.push_back(FullscreenWindow());
            RunUntil([&] { return covers.back()->windowHandle()->isExposed(); }, 5000);
            Sway("workspace 1");
        } else {
            if (c.over == Over::TiledWithGaps)
                Sway("gaps outer all set 20");
            covers.push_back(TiledWindow());
            if (c.over == Over::TwoTiled) {
                covers.push_back(BlueWindow());
                covers.back()->show();
                RunUntil([&] {
                    Sway("[title=\"loopwall-cover\"] floating disable");
                    return Dominant(At(Screenshot(), 1000, 700)) == 'b';
                }, 5000);
            }
        }
        if (c.why) {
            EXPECT_TRUE(HiddenBecomes(id, true));
            EXPECT_EQ(log.count(std::string("picture hidden: ") + c.why), 1) << "the log tells why";
            EXPECT_EQ(log.count("paused while hidden"), 1);
        } else {
            RunFor(1500);
            EXPECT_FALSE(PictureHidden(id)) << "something of it can be seen";
            ExpectProbes({Probe{10, 400, 'r'}});
        }
        covers.clear();
        Sway("gaps outer all set 0");
        EXPECT_TRUE(HiddenBecomes(id, false)) << "shows again when the cover goes";
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    }
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Covered {
    const char* file;
    Over over; // Fullscreen: sway stops asking for frames too; Tiled: only its tree tells
};

class UnderACover : public WaylandPicture, public ::testing::WithParamInterface<Covered> {
protected:
    static std::unique_ptr<QWidget> Cover() { return GetParam().over == Over::Tiled ? TiledWindow() : FullscreenWindow(); }
};

// The position, the end and its notification as if the picture were seen; uncovered, the frame the
// play has reached, and something of the file's picture all along. A file with sound plays its
// sound alone meanwhile, without a break, hidden and shown again.
TEST_P(UnderACover, PlaysOnAsIfSeenAndShowsTheRightFrameWhenUncovered)
{
    const bool sound = std::string(GetParam().file).find("sound") != std::string::npos;
    MediaLogLines mediaLog;
    const MCIDEVICEID id = OpenOk((CountingClips() / GetParam().file).string());
    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, 320, 240}), MMSYSERR_NOERROR);
    NotifyLog log;
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> soundAhead; // where the sound is less the time played, ms
    const auto hearSound = [&] {
        if (sound)
            soundAhead.push_back(ProbeDevice(id).soundPosition() * 1000.0 - Since(start));
    };
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    RunUntil([&] { return Since(start) >= 400; });
    const int seenFrame = FrameShown();
    ASSERT_GE(seenFrame, 0);
    const double offset = seenFrame - Since(start) * 0.03; // where the picture stands against the clock

    hearSound();
    std::unique_ptr<QWidget> cover = Cover();
    ASSERT_TRUE(HiddenBecomes(id, true));
    EXPECT_EQ(mediaLog.count(sound ? "picture track off while hidden" : "paused while hidden"), 1);
    while (Since(start) < 1500) {
        hearSound();
        RunFor(20);
    }
    const long long drift = static_cast<long long>(Status(id, MCI_STATUS_POSITION)) - std::llround(Since(start));
    EXPECT_LT(std::abs(drift), 150) << "the position runs with the clock";
    while (Since(start) < 2000) {
        hearSound();
        RunFor(20);
    }
    cover.reset();
    const auto uncovered = std::chrono::steady_clock::now();
    std::vector<std::pair<double, int>> samples; // ms since uncovering, frame
    while (Since(uncovered) < 600) {
        const int frame = FrameShown();
        if (frame != kCovered || !samples.empty()) // sway takes the window away a moment later
            samples.push_back({Since(uncovered), frame});
        hearSound();
        RunFor(5);
    }
    ASSERT_FALSE(samples.empty());
    double right = -1;
    for (const auto& [at, frame] : samples) {
        EXPECT_GE(frame, 0) << "no picture at " << at << " ms after uncovering";
        const double expected = (Since(start) - Since(uncovered) + at) * 0.03 + offset;
        if (right < 0 && std::abs(frame - expected) <= 2)
            right = at;
    }
    std::printf("[ MEASURE  ] %s: uncovered to the right frame %.0f ms\n", GetParam().file, right);
    EXPECT_GE(right, 0) << "the frame reached never showed";
    EXPECT_LT(right, 300);
    if (sound) {
        const auto [least, most] = std::minmax_element(soundAhead.begin(), soundAhead.end());
        EXPECT_LT(*most - *least, 80) << "the sound stalled or jumped (" << *least << " to " << *most << " ms)";
    }
    ASSERT_TRUE(RunUntil([&] { return !log.received().empty(); }));
    EXPECT_NEAR(Since(start), 4000, 200) << "the end comes when the file ends";
    EXPECT_EQ(log.received(), (std::vector<Notification>{{MCI_NOTIFY_SUCCESSFUL, id}}));
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), Status(id, MCI_STATUS_LENGTH));

    // The next file in the same player shows its own picture, running.
    ASSERT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    const MCIDEVICEID next = OpenOk((CountingClips() / "count.mp4").string());
    ASSERT_EQ(SetWindow(next, hidden), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(next, {0, 0, 320, 240}), MMSYSERR_NOERROR);
    const auto again = std::chrono::steady_clock::now();
    ASSERT_EQ(Play(next), MMSYSERR_NOERROR);
    RunUntil([&] { return Since(again) >= 400; });
    EXPECT_NEAR(FrameShown(), Since(again) * 0.03, 4) << "the next file's picture";
    EXPECT_EQ(Simple(next, MCI_CLOSE), MMSYSERR_NOERROR);
}

// Paused and played again after uncovering: the position and the picture stand where the pause
// came and run on together from there; a cover afterwards hides the picture again.
TEST_P(UnderACover, PausedAndPlayedWhenShownAgainKeepsThePictureWithThePosition)
{
    const MCIDEVICEID id = OpenOk((CountingClips() / GetParam().file).string());
    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, 320, 240}), MMSYSERR_NOERROR);
    NotifyLog log;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    RunUntil([&] { return Since(start) >= 400; });
    const double before = Status(id, MCI_STATUS_POSITION);
    const int seenFrame = FrameShown();
    ASSERT_GE(seenFrame, 0);
    // Where the picture stands against the position while seen; a paused picture is sought to the
    // frame at the position itself.
    const double offset = seenFrame - (before + Status(id, MCI_STATUS_POSITION)) / 2 * 0.03;
    // The position is read on both sides of the screenshot, which takes its time on a busy machine.
    const auto expectWithPosition = [&](const char* when) {
        const double position = Status(id, MCI_STATUS_POSITION);
        const int frame = FrameShown();
        const double after = Status(id, MCI_STATUS_POSITION);
        EXPECT_GE(frame, position * 0.03 + std::min(offset, 0.0) - 2.5) << when << " at " << position << " ms";
        EXPECT_LE(frame, after * 0.03 + std::max(offset, 0.0) + 2.5) << when << " at " << after << " ms";
        return frame;
    };

    std::unique_ptr<QWidget> cover = Cover();
    ASSERT_TRUE(HiddenBecomes(id, true));
    RunUntil([&] { return Since(start) >= 1200; });
    cover.reset();
    ASSERT_TRUE(HiddenBecomes(id, false));
    RunFor(500); // the picture is back and runs with the position

    ASSERT_EQ(Simple(id, MCI_PAUSE), MMSYSERR_NOERROR);
    const auto paused = std::chrono::steady_clock::now();
    const long long position = static_cast<long long>(Status(id, MCI_STATUS_POSITION));
    RunFor(300);
    const int still = expectWithPosition("paused");
    RunFor(300);
    EXPECT_EQ(FrameShown(), still) << "paused, the picture stands";
    EXPECT_NEAR(static_cast<double>(Status(id, MCI_STATUS_POSITION)), static_cast<double>(position), 5)
        << "paused, the position stands";
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PAUSE);

    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    const double pauseMs = Since(paused);
    RunFor(500);
    expectWithPosition("played again");
    EXPECT_GT(static_cast<long long>(Status(id, MCI_STATUS_POSITION)) - position, 400) << "it runs on from the pause";

    cover = Cover();
    EXPECT_TRUE(HiddenBecomes(id, true)) << "covered again";
    RunFor(300);
    cover.reset();
    EXPECT_TRUE(HiddenBecomes(id, false));
    RunFor(400);
    expectWithPosition("uncovered again");

    ASSERT_TRUE(RunUntil([&] { return log.received().size() == 2; }));
    EXPECT_EQ(log.received(), (std::vector<Notification>{{MCI_NOTIFY_ABORTED, id}, {MCI_NOTIFY_SUCCESSFUL, id}}));
    EXPECT_NEAR(Since(start) - pauseMs, 4000, 200) << "the end comes when the file ends, the pause left out";
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
}

INSTANTIATE_TEST_SUITE_P(Hidden, UnderACover,
    ::testing::Values(Covered{"count.mp4", Over::Fullscreen}, Covered{"count-sound.mp4", Over::Fullscreen},
        Covered{"count.mp4", Over::Tiled}, Covered{"count-sound.mp4", Over::Tiled}),
    [](const auto& info) {
        return std::string(std::string(info.param.file) == "count.mp4" ? "WithoutSound" : "WithSound")
            + (info.param.over == Over::Tiled ? "Tiled" : "Fullscreen");
    });

// Shown again through the render output, the second handle's picture keeps with a sound whose clock
// runs 1 % apart from the system's, within about a frame of where it stood against it.
TEST_F(WaylandPicture, TheSecondPictureKeepsWithASoundThatRunsOnAClockOfItsOwn)
{
    MediaLogLines mediaLog;
    const MCIDEVICEID id = OpenOk((CountingClips() / "long-sound.mp4").string());
    ASSERT_EQ(SetWindow(id, hidden), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, 320, 240}), MMSYSERR_NOERROR);
    ASSERT_EQ(Play(id), MMSYSERR_NOERROR);
    RunFor(500);
    std::unique_ptr<QWidget> cover = FullscreenWindow();
    ASSERT_TRUE(HiddenBecomes(id, true));
    RunFor(500);
    cover.reset();
    ASSERT_TRUE(HiddenBecomes(id, false));
    RunFor(1500); // in step
    const MpvDeviceProbe device = ProbeDevice(id);
    const auto lead = [&] { return PictureLead(device); };
    const double before = lead();
    device.setSoundSpeed(1.01);
    double most = 0;
    const auto from = std::chrono::steady_clock::now();
    while (Since(from) < 8000) {
        most = std::max(most, std::abs(lead() - before));
        RunFor(200);
    }
    std::printf("[ MEASURE  ] the picture at most %.0f ms from where it stood against the sound\n", most);
    EXPECT_LT(most, 55) << "8 s at 1 % apart is 80 ms";
    EXPECT_GE(mediaLog.count("the picture drifted"), 1);
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
}

} // namespace

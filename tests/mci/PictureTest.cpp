// Where the libmpv device shows its picture: inside a control, or on the desktop layer. Checked on
// the screen's own pixels.

#include "MciCalls.h"
#include "TestMedia.h"
#include "TestWindows.h"

#include "TestSupport.h"
#include "mci/MpvProbe.h"
#include "mci/RecordingDevices.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h> // after gtest, whose names Xlib's macros would take

#include <algorithm>

using namespace mci;
using namespace mcitest;
using testsupport::Dominant;
using testsupport::Rgb;
using testsupport::ScreenPixel;

namespace {

// IsClippedByItsControl compares this background with an exact Rgb of 0x80 in each channel, so the
// two must change together.
constexpr unsigned kGrey = 0x808080;
constexpr unsigned kGreen = 0x00ff00;

struct Probe {
    int x, y;   // relative to the window probed
    char colour; // the dominant channel expected there
};

class Picture : public ::testing::Test {
protected:
    void SetUp() override { UseProbedMpvDevices(); }
    void TearDown() override { UseRecordingDevices(); } // devices go before the test's windows

    // Uses EXPECT because ASSERT's bare return does not compile in a function that returns a
    // value. After a failed open the test therefore goes on with whatever id Open left, 0 if it
    // wrote none.
    MCIDEVICEID OpenOk(const std::string& name)
    {
        MCIDEVICEID id = 0;
        const MCIERROR result = Open(media / name, &id);
        EXPECT_EQ(result, MMSYSERR_NOERROR) << ErrorName(result);
        return id;
    }

    static MpvDeviceProbe Device(MCIDEVICEID id) { return ProbeDevice(id); }

    // Looks up the origin on each call, so the probe follows a window that the window manager has
    // moved. A control at (30, 40) in a form whose origin is (60, 60) starts at (90, 100), so
    // At(control, 23, 13) reads screen pixel (113, 113). Points outside the window, negative ones
    // too, read what lies around it.
    Rgb At(unsigned long window, int x, int y)
    {
        const auto [ox, oy] = windows.screenOrigin(window);
        return ScreenPixel(ox + x, oy + y);
    }

    // Waits until the pixel shows the colour; the colour seen last.
    char WaitFor(unsigned long window, int x, int y, char colour)
    {
        char seen = '?';
        // The result is dropped: after a time-out the caller compares the returned colour, so a
        // failure names what was seen.
        RunUntil([&] { return (seen = Dominant(At(window, x, y))) == colour; }, 5000);
        return seen;
    }

    // Waits until every probe shows its colour (the picture settles after a move), then checks them.
    void ExpectProbes(unsigned long window, const std::vector<Probe>& probes)
    {
        // All probes must match in the same pass. The outcome is ignored here because the loop
        // below reads each one again and reports every wrong point by its position.
        RunUntil([&] {
            return std::all_of(probes.begin(), probes.end(),
                               [&](const Probe& p) { return Dominant(At(window, p.x, p.y)) == p.colour; });
        }, 5000);
        for (const Probe& p : probes)
            EXPECT_EQ(Dominant(At(window, p.x, p.y)), p.colour) << "at " << p.x << "," << p.y;
    }

    const TestMedia& media = TestMedia::get();
    TestWindows windows;
    // Initialised from windows, so it must stay declared after it.
    unsigned long root = DefaultRootWindow(windows.display());
};

TEST_F(Picture, StretchesToTheRectangleInsideAControl)
{
    const unsigned long form = windows.topLevel(60, 60, 400, 300, kGrey);
    const unsigned long control = windows.child(form, 30, 40, 240, 180, kGreen);
    const MCIDEVICEID id = OpenOk("halves.mp4"); // red left half, blue right half
    ASSERT_EQ(SetWindow(id, control), MMSYSERR_NOERROR);
    // The rectangle is left, top, width, height: x 20 to 219, y 10 to 49, with red meeting blue at
    // x 120. A 4:3 picture that kept its shape would be about 53 pixels wide here, roughly x 93 to
    // 147, and the probes at 23 and 217 would show the green control.
    ASSERT_EQ(Put(id, {20, 10, 200, 40}), MMSYSERR_NOERROR);
    EXPECT_EQ(Device(id).placement(), X11Surface::Placement::Child);
    // Stretched, not letterboxed: both halves reach the rectangle's ends.
    ExpectProbes(control, {{23, 13, 'r'}, {23, 47, 'r'}, {100, 30, 'r'}, {140, 30, 'b'}, {217, 13, 'b'},
                           {217, 47, 'b'}, {16, 30, 'g'}, {224, 30, 'g'}, {120, 6, 'g'}, {120, 54, 'g'},
                           {40, 100, 'g'}});
}

// A window manager answers the requests of the picture's time on the desktop in its own time: an
// answer that comes once the picture is in a control does not take it out of its rectangle.
TEST_F(Picture, InAControlKeepsItsRectangleAgainstALateResize)
{
    const unsigned long form = windows.topLevel(60, 60, 400, 300, kGrey);
    const unsigned long control = windows.child(form, 30, 40, 240, 180, kGreen);
    const MCIDEVICEID id = OpenOk("halves.mp4");
    ASSERT_EQ(SetWindow(id, control), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {20, 10, 200, 40}), MMSYSERR_NOERROR);
    const std::vector<Probe> probes{{23, 13, 'r'}, {217, 47, 'b'}, {16, 30, 'g'}, {224, 30, 'g'}, {120, 54, 'g'},
                                    {120, 150, 'g'}};
    ExpectProbes(control, probes);
    XMoveResizeWindow(windows.display(), Device(id).surfaceWindow(), 0, 0, 480, 540);
    XSync(windows.display(), False);
    ExpectProbes(control, probes);
}

TEST_F(Picture, IsClippedByItsControl)
{
    const unsigned long form = windows.topLevel(60, 60, 400, 300, kGrey);
    const unsigned long control = windows.child(form, 30, 40, 240, 180, kGreen);
    const MCIDEVICEID id = OpenOk("halves.mp4");
    ASSERT_EQ(SetWindow(id, control), MMSYSERR_NOERROR);
    // Covers x -60 to 299 and y -50 to 229 of a 240 x 180 control. The colours still meet at x
    // 120, the middle of the whole rectangle, so the picture is cut off rather than shrunk to fit.
    ASSERT_EQ(Put(id, {-60, -50, 360, 280}), MMSYSERR_NOERROR); // overhangs the control on every side
    ExpectProbes(control, {{2, 2, 'r'}, {110, 90, 'r'}, {140, 90, 'b'}, {2, 177, 'r'}, {237, 2, 'b'}, {237, 177, 'b'}});
    // These points lie 4 to 5 pixels outside the control but inside the rectangle put, so a
    // picture that was not clipped would cover the form's grey. They mean something only once the
    // probes above have shown that the picture is up.
    for (const auto& [x, y] : {std::pair{-4, 90}, {244, 90}, {120, -4}, {120, 184}})
        EXPECT_EQ(At(control, x, y), (Rgb{0x80, 0x80, 0x80})) << "outside the control at " << x << "," << y;
}

TEST_F(Picture, OnTheDesktopLayerItSitsAtScreenCoordinatesBeneathOtherWindows)
{
    const unsigned long form2 = windows.hidden();
    const MCIDEVICEID id = OpenOk("red.mp4");
    ASSERT_EQ(SetWindow(id, form2), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {100, 120, 320, 240}), MMSYSERR_NOERROR);
    // The rectangle ends at x 419 and y 359, so the last probe is just inside its far corner. The
    // two reads below lie just outside the left and bottom edges; they only rule out red, since
    // the desktop's own colour is not known.
    ExpectProbes(root, {{103, 123, 'r'}, {260, 240, 'r'}, {416, 356, 'r'}});
    EXPECT_NE(Dominant(ScreenPixel(96, 240)), 'r');
    EXPECT_NE(Dominant(ScreenPixel(260, 364)), 'r');

    const unsigned long surface = Device(id).surfaceWindow();
    EXPECT_EQ(Device(id).placement(), windows.windowManager() ? X11Surface::Placement::DesktopManaged
                                                              : X11Surface::Placement::DesktopBare);
    EXPECT_EQ(windows.inputRectangles(surface), 0) << "input must pass through";
    // The window manager frames the surface and copies its input shape in its own time.
    EXPECT_TRUE(RunUntil([&] { return windows.windowUnderPointer(150, 150) == 0u; }, 5000))
        << "the pointer must reach the desktop";

    // Its centre is screen point (275, 250) if the position is kept, well inside the picture, so
    // red there would mean that the picture covers the window.
    const unsigned long above = windows.topLevel(200, 200, 150, 100, 0x0000ff);
    EXPECT_NE(WaitFor(above, 75, 50, 'b'), 'r');
    // Raised by someone else, it goes back beneath.
    windows.raise(surface);
    // Gives the device's event handling time to answer the restacking, which comes from another X
    // connection.
    RunFor(300);
    EXPECT_NE(Dominant(At(above, 75, 50)), 'r');
    // This point is in the picture but beside the blue window: going back beneath must not hide
    // the picture altogether.
    EXPECT_EQ(Dominant(ScreenPixel(150, 150)), 'r');
}

TEST_F(Picture, OnTheDesktopLayerItMayOverhangTheScreen)
{
    // The wallpaper placement covers the work area and overhangs it on one axis.
    const MCIDEVICEID id = OpenOk("halves.mp4");
    ASSERT_EQ(SetWindow(id, windows.hidden()), MMSYSERR_NOERROR);
    // Runs from x -40 to 1059, so the colours meet at x 510, between the probes at 500 and 520.
    // The far probes need a screen of at least 1022 x 766.
    ASSERT_EQ(Put(id, {-40, -30, 1100, 830}), MMSYSERR_NOERROR);
    ExpectProbes(root, {{2, 2, 'r'}, {500, 400, 'r'}, {520, 400, 'b'}, {1021, 765, 'b'}, {2, 765, 'r'}});
    ASSERT_EQ(Put(id, {-79, 0, 799, 480}), MMSYSERR_NOERROR);
    // x 725 was in the blue half of the old picture and is past the new right edge at 720. Waiting
    // for blue to leave shows that the new size is in effect before the single read below the
    // picture.
    ASSERT_TRUE(RunUntil([] { return Dominant(ScreenPixel(725, 240)) != 'b'; }, 5000)) << "still the old size";
    ExpectProbes(root, {{300, 240, 'r'}, {340, 240, 'b'}, {2, 470, 'r'}, {717, 470, 'b'}});
    EXPECT_NE(Dominant(ScreenPixel(300, 485)), 'r');
}

// A file whose stream asks for a turn shows turned upright, as one stored upright: red and blue
// above green and black, on the desktop (also cut off at the screen's edge) and in a control.
TEST_F(Picture, IsUprightWhateverTurnItIsStoredWith)
{
    const unsigned long form = windows.topLevel(500, 60, 400, 300, kGrey);
    const unsigned long control = windows.child(form, 30, 40, 240, 180, kGreen);
    struct Place {
        const char* name;
        unsigned long display, probed;
        RECT rect;
        std::vector<Probe> probes;
    };
    const Place places[] = {
        {"desktop", windows.hidden(), root, {100, 100, 240, 320},
            {{160, 180, 'r'}, {280, 180, 'b'}, {160, 340, 'g'}, {280, 340, '?'}}},
        {"desktop, cut off at the left", windows.hidden(), root, {-100, 200, 480, 540},
            {{20, 330, 'r'}, {260, 330, 'b'}, {20, 600, 'g'}, {260, 600, '?'}}},
        {"control", control, control, {0, 0, 240, 180}, {{60, 45, 'r'}, {180, 45, 'b'}, {60, 135, 'g'}, {180, 135, '?'}}},
    };
    for (const Place& place : places) {
        for (const char* file : {"quarters.mp4", "quarters-rotate90.mp4", "quarters-rotate180.mp4",
                                 "quarters-rotate270.mp4"}) {
            SCOPED_TRACE(std::string(place.name) + ", " + file);
            // On the desktop the picture before stays until the next one is placed, and it shows the
            // same quarters: first a picture of another look, so that only the file's own can pass.
            const MCIDEVICEID between = OpenOk("halves.mp4");
            ASSERT_EQ(SetWindow(between, place.display), MMSYSERR_NOERROR);
            ASSERT_EQ(Put(between, place.rect), MMSYSERR_NOERROR);
            ASSERT_EQ(WaitFor(place.probed, place.probes[2].x, place.probes[2].y, 'r'), 'r');
            EXPECT_EQ(Simple(between, MCI_CLOSE), MMSYSERR_NOERROR);
            const MCIDEVICEID id = OpenOk(file);
            ASSERT_EQ(SetWindow(id, place.display), MMSYSERR_NOERROR);
            ASSERT_EQ(Put(id, place.rect), MMSYSERR_NOERROR);
            ExpectProbes(place.probed, place.probes);
            EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
        }
    }
}

TEST_F(Picture, ClicksOnTheDesktopPicturePassThrough)
{
    if (windows.windowManager())
        GTEST_SKIP() << "the window manager takes the root window's clicks; the input shape test covers it";
    // X lets only one client at a time select button presses on a window, and a window manager
    // usually holds that for the root. A second selection would raise BadAccess, which ends the
    // process under Xlib's default handler.
    XSelectInput(windows.display(), root, ButtonPressMask);
    const MCIDEVICEID id = OpenOk("red.mp4");
    ASSERT_EQ(SetWindow(id, windows.hidden()), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {100, 120, 320, 240}), MMSYSERR_NOERROR);
    // The picture must be up before the click, or the click would reach the root with nothing in
    // its way.
    ASSERT_EQ(WaitFor(root, 150, 150, 'r'), 'r');
    ASSERT_EQ(testsupport::Run({"xdotool", "mousemove", "150", "150", "click", "1"}), 0);
    XEvent event{};
    ASSERT_TRUE(RunUntil([&] { return XCheckWindowEvent(windows.display(), root, ButtonPressMask, &event); }));
    // Receiving the event is not enough: a press on a child that does not select it travels up to
    // the root as well, with subwindow naming that child. None means that the pointer was directly
    // on the root.
    EXPECT_EQ(event.xbutton.subwindow, static_cast<Window>(None)) << "the click hit a window on the desktop";
}

TEST_F(Picture, MovesOneSurfaceBetweenAControlAndTheDesktop)
{
    const unsigned long form = windows.topLevel(60, 60, 400, 300, kGrey);
    const unsigned long control = windows.child(form, 30, 40, 240, 180, kGreen);
    const unsigned long form2 = windows.hidden();
    const MCIDEVICEID id = OpenOk("red.mp4");
    // The surface exists before any display window is set, so its id can be followed through each
    // move.
    const unsigned long surface = Device(id).surfaceWindow();
    const auto inControl = [&] { return windows.children(control) == std::vector<unsigned long>{surface}; };

    ASSERT_EQ(SetWindow(id, control), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, 240, 180}), MMSYSERR_NOERROR);
    ASSERT_EQ(WaitFor(control, 120, 90, 'r'), 'r');
    ASSERT_TRUE(inControl());
    // Kept for the comparison at the end: the same id after two moves shows that the surface was
    // reparented with mpv's window still inside it.
    const std::vector<unsigned long> output = windows.children(surface); // mpv's own window
    ASSERT_EQ(output.size(), 1u);

    ASSERT_EQ(SetWindow(id, form2), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {500, 400, 160, 120}), MMSYSERR_NOERROR);
    ASSERT_EQ(WaitFor(root, 580, 460, 'r'), 'r');
    EXPECT_TRUE(windows.children(control).empty());

    ASSERT_EQ(SetWindow(id, control), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, 240, 180}), MMSYSERR_NOERROR);
    EXPECT_TRUE(RunUntil(inControl, 5000));
    EXPECT_EQ(WaitFor(control, 120, 90, 'r'), 'r');
    EXPECT_NE(Dominant(ScreenPixel(580, 460)), 'r');
    EXPECT_EQ(windows.children(surface), output) << "the video output was made anew";
}

TEST_F(Picture, ShowsOnlyAPictureWithADisplayWindow)
{
    const unsigned long form = windows.topLevel(60, 60, 400, 300, kGrey);
    const unsigned long control = windows.child(form, 30, 40, 240, 180, kGreen);
    const MCIDEVICEID video = OpenOk("red.mp4");
    // Put succeeds without a display window, but the picture stays hidden.
    ASSERT_EQ(Put(video, {0, 0, 240, 180}), MMSYSERR_NOERROR);
    EXPECT_EQ(Device(video).placement(), X11Surface::Placement::Hidden);
    ASSERT_EQ(Simple(video, MCI_CLOSE), MMSYSERR_NOERROR);

    const MCIDEVICEID sound = OpenOk("cover.mp3");
    ASSERT_EQ(SetWindow(sound, control), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(sound, {0, 0, 240, 180}), MMSYSERR_NOERROR);
    EXPECT_EQ(Device(sound).placement(), X11Surface::Placement::Hidden);
    EXPECT_TRUE(windows.children(control).empty());

    // The same unknown window id gets two answers: a device without a picture accepts it, one with
    // a picture refuses it with MCIERR_NO_WINDOW.
    EXPECT_EQ(SetWindow(sound, 0x3fffffff), MMSYSERR_NOERROR) << "no picture: the window is only remembered";
    const MCIDEVICEID again = OpenOk("red.mp4");
    EXPECT_EQ(SetWindow(again, 0x3fffffff), MCIERR_NO_WINDOW);
}

// A close leaves the picture in its control for an open that follows in the same turn of the event
// loop; without one it goes then. A control whose window is about to go takes it at once, before
// the window goes and mpv's with it.
TEST_F(Picture, CloseTakesThePictureAway)
{
    for (const bool windowGoes : {false, true}) {
        SCOPED_TRACE(windowGoes ? "the control's window goes" : "nothing follows");
        const unsigned long form = windows.topLevel(60, 60, 400, 300, kGrey);
        const unsigned long control = windows.child(form, 30, 40, 240, 180, kGreen);
        const MCIDEVICEID id = OpenOk("red.mp4");
        ASSERT_EQ(SetWindow(id, control), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, {0, 0, 240, 180}), MMSYSERR_NOERROR);
        ASSERT_EQ(WaitFor(control, 120, 90, 'r'), 'r');
        ASSERT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
        if (windowGoes) {
            ForgetDisplayWindow(control);
            EXPECT_TRUE(windows.children(control).empty());
            windows.destroy(form);
            continue;
        }
        EXPECT_EQ(Dominant(At(control, 120, 90)), 'r') << "kept for an open that follows";
        EXPECT_TRUE(RunUntil([&] { return windows.children(control).empty(); }, 5000));
        EXPECT_EQ(WaitFor(control, 120, 90, 'g'), 'g');
        windows.destroy(form);
    }
    // What went with its window leaves nothing behind that the next picture would meet.
    const unsigned long other = windows.topLevel(60, 60, 300, 200, kGrey);
    const MCIDEVICEID next = OpenOk("red.mp4");
    ASSERT_EQ(SetWindow(next, other), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(next, {0, 0, 300, 200}), MMSYSERR_NOERROR);
    EXPECT_EQ(WaitFor(other, 150, 100, 'r'), 'r');
}

// The program's window may go before its player closes the device: at once, or after the event
// loop ran; mpv's window goes with it either way.
class DestroyedFirst : public Picture, public ::testing::WithParamInterface<int> {};

TEST_P(DestroyedFirst, TheDeviceStillClosesAndTheNextOneShows)
{
    const unsigned long form = windows.topLevel(60, 60, 400, 300, kGrey);
    const unsigned long control = windows.child(form, 30, 40, 240, 180, kGreen);
    // Lasts 2 s, so that playback is likely still running when the form is destroyed.
    const MCIDEVICEID id = OpenOk("long.mp4");
    ASSERT_EQ(SetWindow(id, control), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {0, 0, 240, 180}), MMSYSERR_NOERROR);
    ASSERT_EQ(Play(id), MMSYSERR_NOERROR);
    ASSERT_EQ(WaitFor(control, 120, 90, 'r'), 'r');
    // X destroys the whole subtree: the control, the device's surface in it and mpv's window go
    // too.
    windows.destroy(form);
    // The parameter is milliseconds of event handling. With 0 the close comes before the test has
    // run the loop; with 200 the device has had time to learn of the loss, and Put must report it.
    if (GetParam() > 0) {
        RunFor(GetParam());
        EXPECT_EQ(Put(id, {0, 0, 100, 100}), MCIERR_NO_WINDOW);
    }
    EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR); // a BadWindow here would end the process

    // A new window and device show that the loss left nothing behind that stops the next picture.
    const unsigned long other = windows.topLevel(60, 60, 300, 200, kGrey);
    const MCIDEVICEID next = OpenOk("red.mp4");
    ASSERT_EQ(SetWindow(next, other), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(next, {0, 0, 300, 200}), MMSYSERR_NOERROR);
    EXPECT_EQ(WaitFor(other, 150, 100, 'r'), 'r');
}

INSTANTIATE_TEST_SUITE_P(Picture, DestroyedFirst, ::testing::Values(0, 200),
                         [](const auto& info) { return info.param ? "AfterEvents" : "AtOnce"; });

} // namespace

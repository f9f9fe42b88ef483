// While nobody can see the picture: when the device counts it hidden, that playback looks the same
// to the program, and that the right picture is back at once when it shows again. Real windows
// under the test script's window manager.

#include "MciCalls.h"
#include "PictureLead.h"
#include "TestMedia.h"
#include "TestWindows.h"

#include "TestSupport.h"
#include "mci/MpvProbe.h"
#include "mci/RecordingDevices.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <X11/Xlib.h> // after gtest, whose names Xlib's macros would take
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#undef Status // the command of MciCalls.h

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace mci;
using namespace mcitest;
using Clock = std::chrono::steady_clock;

namespace {

const testsupport::TempDir& Clips()
{
    static const testsupport::TempDir dir;
    static const bool made = [] {
        MakeCountingClip(dir.path() / "count.mp4", 4.0, false);
        MakeCountingClip(dir.path() / "count-sound.mp4", 4.0, true);
        MakeCountingClip(dir.path() / "short.mp4", 1.5, false);
        MakeCountingClip(dir.path() / "short-sound.mp4", 1.5, true);
        MakeCountingClip(dir.path() / "heavy.mp4", 4.0, false, true);
        MakeCountingClip(dir.path() / "heavy-sound.mp4", 4.0, true, true);
        MakeCountingClip(dir.path() / "long-sound.mp4", 14.0, true);
        MakeCountingClip(dir.path() / "heavy-keys.mp4", 6.0, false, true, 90);
        return true;
    }();
    (void)made;
    return dir;
}

std::string Clip(const std::string& name)
{
    return (Clips().path() / name).string();
}

// What the media log said, for the reasons it gives.
std::vector<std::string>& MediaLog()
{
    static std::vector<std::string> lines;
    return lines;
}

void KeepMediaLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::string(context.category) == "loopwall.media")
        MediaLog().push_back(message.toStdString());
}

constexpr unsigned long kCover = 0x0000ff; // the covering windows' colour
constexpr int kCovered = -2;                 // a frame number: the cover is still there

class Hidden : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!windows.windowManager())
            GTEST_SKIP() << "needs the test script's window manager";
        UseProbedMpvDevices();
        QLoggingCategory::setFilterRules("loopwall.media.debug=true");
        m_previous = qInstallMessageHandler(KeepMediaLog);
        MediaLog().clear();
        testsupport::Run({"wmctrl", "-s", "0"});
    }
    void TearDown() override
    {
        UseRecordingDevices(); // devices go before the test's windows
        if (HasFailure())
            for (const std::string& line : MediaLog())
                std::printf("  media: %s\n", line.c_str());
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules("");
        testsupport::Run({"wmctrl", "-s", "0"});
    }

    MCIDEVICEID OpenOk(const std::string& path)
    {
        MCIDEVICEID id = 0;
        const MCIERROR result = Open(path, &id);
        EXPECT_EQ(result, MMSYSERR_NOERROR) << ErrorName(result);
        return id;
    }

    static MpvDeviceProbe Device(MCIDEVICEID id) { return ProbeDevice(id); }

    // The picture on the desktop layer at the screen's top-left corner, 1:1.
    MCIDEVICEID OnDesktop(const std::string& path)
    {
        const MCIDEVICEID id = OpenOk(path);
        EXPECT_EQ(SetWindow(id, windows.hidden()), MMSYSERR_NOERROR);
        EXPECT_EQ(Put(id, {0, 0, 320, 240}), MMSYSERR_NOERROR);
        return id;
    }

    bool HiddenBecomes(MCIDEVICEID id, bool hidden)
    {
        return RunUntil([&] { return Device(id).pictureHidden() == hidden; }, 10000);
    }

    // A managed window filling the work area; a compositor lets through what the opacity leaves.
    unsigned long Maximized(unsigned long opacity = 0xFFFFFFFFUL)
    {
        const unsigned long window = windows.topLevel(200, 200, 200, 150, kCover);
        if (opacity != 0xFFFFFFFFUL) {
            Display* display = windows.display();
            const long value = static_cast<long>(opacity);
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
            XSync(display, False);
        }
        testsupport::Run({"wmctrl", "-i", "-r", std::to_string(window), "-b", "add,maximized_vert,maximized_horz"});
        testsupport::Run({"wmctrl", "-i", "-a", std::to_string(window)});
        return window;
    }

    // An unmanaged window at exactly this place; a compositor lets through what the opacity leaves.
    unsigned long Unmanaged(int x, int y, int width, int height, unsigned long opacity = 0xFFFFFFFFUL)
    {
        Display* display = windows.display();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kCover;
        const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0,
                                            CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel, &attributes);
        if (opacity != 0xFFFFFFFFUL) {
            const long value = static_cast<long>(opacity);
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        }
        XMapRaised(display, window);
        XSync(display, False);
        return window;
    }

    // The frame number the counting clip shows at the screen's origin; -1 when the picture is not
    // there (no red beneath the blocks).
    int FrameShown()
    {
        Display* display = windows.display();
        XImage* image = XGetImage(display, root, 0, 0, 320, 120, AllPlanes, ZPixmap);
        if (!image)
            return -1;
        const unsigned long below = XGetPixel(image, 160, 100);
        int frame = (below & 0xFFFFFF) == kCover ? kCovered : -1;
        if (((below >> 16) & 0xff) > 150 && ((below >> 8) & 0xff) < 100) {
            frame = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const unsigned long pixel = XGetPixel(image, 20 + 40 * bit, 30);
                if (((pixel >> 8) & 0xff) > 128)
                    frame |= 1 << bit;
            }
        }
        XDestroyImage(image);
        return frame;
    }

    bool CompositorRunning()
    {
        Display* display = windows.display();
        const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
        return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
    }

    // How many lines of the media log hold text.
    static int Logged(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : MediaLog())
            count += line.find(text) != std::string::npos;
        return count;
    }

    TestWindows windows;
    unsigned long root = DefaultRootWindow(windows.display());
    QtMessageHandler m_previous = nullptr;
};

struct CoverCase {
    const char* name;
    bool windowMode;                                    // the picture in a control, not on the desktop
    std::function<std::function<void()>(Hidden&, unsigned long form)> cover; // returns the undo
    bool hidden;
    const char* reason; // in the log when hidden
    std::optional<bool> hiddenUnderCompositor = {}; // where that differs
};

void PrintTo(const CoverCase& c, std::ostream* os)
{
    *os << c.name;
}

class Covers : public Hidden, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(Covers, TellWhetherAnyPixelCanBeSeen)
{
    const CoverCase& c = GetParam();
    const unsigned long form = windows.topLevel(60, 60, 400, 300, 0x808080);
    const unsigned long control = windows.child(form, 30, 40, 320, 240, 0x00ff00);
    const MCIDEVICEID id = OpenOk(Clip("count.mp4"));
    if (c.windowMode) {
        ASSERT_EQ(SetWindow(id, control), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, {0, 0, 320, 240}), MMSYSERR_NOERROR);
    } else {
        windows.destroy(form);
        ASSERT_EQ(SetWindow(id, windows.hidden()), MMSYSERR_NOERROR);
        ASSERT_EQ(Put(id, {0, 0, 1024, 768}), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(HiddenBecomes(id, false)) << "placed and uncovered, it shows";
    // On the screen before the cover comes: a window manager that maps the desktop layer late
    // restacks it above windows it does not manage.
    const auto [x, y] = c.windowMode ? windows.screenOrigin(control) : std::pair{0, 0};
    ASSERT_TRUE(RunUntil([&, x = x, y = y] { return testsupport::Dominant(testsupport::ScreenPixel(x + 160, y + 200)) == 'r'; }));
    const std::function<void()> undo = c.cover(*this, form);
    if (CompositorRunning() ? c.hiddenUnderCompositor.value_or(c.hidden) : c.hidden) {
        EXPECT_TRUE(HiddenBecomes(id, true));
        // The first reason may be a passing one: openbox shrinks a window it minimizes before it
        // unmaps it, and the picture is clipped away meanwhile. The final one is what counts.
        EXPECT_TRUE(RunUntil([&] { return Logged(std::string("picture hidden: ") + c.reason) > 0; }, 10000))
            << "the log tells why";
        EXPECT_TRUE(Device(id).pictureHidden());
        MediaLog().clear();
        undo();
        EXPECT_TRUE(HiddenBecomes(id, false)) << "shows again when the cover goes";
        EXPECT_TRUE(Logged("picture visible"));
    } else {
        RunFor(300);
        EXPECT_FALSE(Device(id).pictureHidden());
        undo();
    }
}

INSTANTIATE_TEST_SUITE_P(Hidden, Covers, ::testing::Values(
    CoverCase{"MaximizedWindowOverTheWallpaper", false, [](Hidden& t, unsigned long) {
        const unsigned long w = t.Maximized();
        return std::function<void()>([&t, w] { t.windows.destroy(w); });
    }, true, "covered by other windows"},
    CoverCase{"AllButOnePixelStripOfTheWallpaper", false, [](Hidden& t, unsigned long) {
        const unsigned long w = t.Unmanaged(0, 0, 1023, 768);
        return std::function<void()>([&t, w] { t.windows.destroy(w); });
    }, false, ""},
    CoverCase{"EveryPixelOfTheWallpaperByUnmanagedWindows", false, [](Hidden& t, unsigned long) {
        const unsigned long a = t.Unmanaged(0, 0, 1023, 768), b = t.Unmanaged(1000, 0, 24, 768);
        return std::function<void()>([&t, a, b] { t.windows.destroy(a); t.windows.destroy(b); });
    }, true, "covered by other windows"},
    CoverCase{"WallpaperUnderAHalfOpaqueWindow", false, [](Hidden& t, unsigned long) {
        const unsigned long w = t.Unmanaged(0, 0, 1024, 768, 0x80000000UL);
        return std::function<void()>([&t, w] { t.windows.destroy(w); });
    }, true, "covered by other windows", false},
    CoverCase{"WallpaperUnderAManagedHalfOpaqueWindow", false, [](Hidden& t, unsigned long) {
        const unsigned long w = t.Maximized(0x80000000UL);
        return std::function<void()>([&t, w] { t.windows.destroy(w); });
    }, true, "covered by other windows", false},
    CoverCase{"WallpaperOnAnotherDesktop", false, [](Hidden&, unsigned long) {
        testsupport::Run({"wmctrl", "-s", "1"});
        RunFor(200);
        return std::function<void()>([] { testsupport::Run({"wmctrl", "-s", "0"}); });
    }, false, ""},
    CoverCase{"MinimizedMainWindow", true, [](Hidden& t, unsigned long form) {
        XIconifyWindow(t.windows.display(), form, DefaultScreen(t.windows.display()));
        XSync(t.windows.display(), False);
        return std::function<void()>([form] { testsupport::Run({"wmctrl", "-i", "-a", std::to_string(form)}); });
    }, true, "a window it is in is not mapped"},
    CoverCase{"MainWindowOnAnotherDesktop", true, [](Hidden& t, unsigned long form) {
        (void)t;
        testsupport::Run({"wmctrl", "-i", "-r", std::to_string(form), "-t", "1"});
        return std::function<void()>(
            [form] { testsupport::Run({"wmctrl", "-i", "-r", std::to_string(form), "-t", "0"}); });
    }, true, "a window it is in is not mapped"},
    CoverCase{"MaximizedWindowOverTheMainWindow", true, [](Hidden& t, unsigned long) {
        const unsigned long w = t.Maximized();
        return std::function<void()>([&t, w] { t.windows.destroy(w); });
    }, true, "covered by other windows"},
    CoverCase{"WindowOverHalfTheMainWindow", true, [](Hidden& t, unsigned long) {
        const unsigned long w = t.Unmanaged(0, 0, 250, 768);
        return std::function<void()>([&t, w] { t.windows.destroy(w); });
    }, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct ViewCase {
    const char* name;
    const char* clip; // 1.5 s
    bool covered;
};

void PrintTo(const ViewCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramsView : public Hidden, public ::testing::WithParamInterface<ViewCase> {};

// Position, the end notification and the next file come as if the picture were seen.
TEST_P(ProgramsView, IsTheSameWhileThePictureIsHidden)
{
    const ViewCase& c = GetParam();
    const MCIDEVICEID id = OnDesktop(Clip(c.clip));
    unsigned long cover = 0;
    if (c.covered) {
        cover = Maximized();
        ASSERT_TRUE(HiddenBecomes(id, true));
    }
    NotifyLog log;
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    std::vector<long long> positions;
    for (const double at : {500.0, 1000.0}) {
        RunUntil([&] { return Since(start) >= at; });
        positions.push_back(static_cast<long long>(Status(id, MCI_STATUS_POSITION)) - static_cast<long long>(at));
    }
    ASSERT_TRUE(RunUntil([&] { return !log.received().empty(); }));
    const double ended = Since(start);
    EXPECT_EQ(log.received(), (std::vector<Notification>{{MCI_NOTIFY_SUCCESSFUL, id}}));
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), Status(id, MCI_STATUS_LENGTH));
    std::printf("[ MEASURE  ] %s: position - elapsed at 0.5 s %lld ms, at 1.0 s %lld ms; end after %.0f ms\n", c.name,
                positions[0], positions[1], ended);
    for (const long long off : positions)
        EXPECT_LT(std::abs(off), 150) << "the position runs with the clock";
    EXPECT_NEAR(ended, 1500, 200) << "the end comes when the file ends";

    // The next file opens and plays as usual, its picture still hidden.
    ASSERT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    const MCIDEVICEID next = OnDesktop(Clip(c.clip));
    EXPECT_EQ(Status(next, MCI_STATUS_POSITION), 0u);
    log.clear();
    const Clock::time_point again = Clock::now();
    ASSERT_EQ(Play(next, log.window()), MMSYSERR_NOERROR);
    EXPECT_EQ(Device(next).pictureHidden(), c.covered);
    ASSERT_TRUE(RunUntil([&] { return !log.received().empty(); }));
    EXPECT_NEAR(Since(again), 1500, 200);
    EXPECT_EQ(log.received(), (std::vector<Notification>{{MCI_NOTIFY_SUCCESSFUL, next}}));
    if (c.covered) {
        const bool sound = std::string(c.clip).find("sound") != std::string::npos;
        // A file with sound plays its sound alone.
        EXPECT_EQ(Logged(sound ? "picture track off while hidden" : "paused while hidden"), 2)
            << "each file, the next one too";
        windows.destroy(cover);
    }
}

INSTANTIATE_TEST_SUITE_P(Hidden, ProgramsView, ::testing::Values(
    ViewCase{"WithoutSoundSeen", "short.mp4", false}, ViewCase{"WithoutSoundHidden", "short.mp4", true},
    ViewCase{"WithSoundSeen", "short-sound.mp4", false}, ViewCase{"WithSoundHidden", "short-sound.mp4", true}),
    [](const auto& info) { return std::string(info.param.name); });

class Uncovered : public Hidden, public ::testing::WithParamInterface<const char*> {};

// Uncovered, the picture is the frame the file has reached, and something of it shows all along;
// the sound plays on without a break, hidden and shown again.
TEST_P(Uncovered, ShowsTheFrameThePlayHasReached)
{
    const bool sound = std::string(GetParam()).find("sound") != std::string::npos;
    // A heavy clip's first seek decodes for 100 ms and more (several times that under load).
    const bool heavy = std::string(GetParam()).starts_with("heavy");
    const double watched = heavy ? 1000 : 600, limit = heavy ? 700 : 300; // ms
    const MCIDEVICEID id = OnDesktop(Clip(GetParam()));
    std::vector<double> soundAhead; // where the sound is less the time played, ms
    const auto hearSound = [&](Clock::time_point start) {
        if (sound)
            soundAhead.push_back(Device(id).soundPosition() * 1000.0 - Since(start));
    };
    NotifyLog log;
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    // Where the picture stands against the clock while it is seen.
    RunUntil([&] { return Since(start) >= 400; });
    const int seenFrame = FrameShown();
    const double offset = seenFrame - Since(start) * 0.03;
    ASSERT_GE(seenFrame, 0);

    hearSound(start);
    const unsigned long cover = Maximized();
    ASSERT_TRUE(HiddenBecomes(id, true));
    while (Since(start) < 2000) {
        hearSound(start);
        RunFor(20);
    }
    windows.destroy(cover);
    const Clock::time_point uncovered = Clock::now();
    std::vector<std::pair<double, int>> samples; // ms since uncovering, frame
    while (Since(uncovered) < watched) {
        const int frame = FrameShown();
        if (frame != kCovered || !samples.empty()) // the window manager takes its frame away a moment later
            samples.push_back({Since(uncovered), frame});
        hearSound(start);
        RunFor(5);
    }
    ASSERT_FALSE(samples.empty());
    double right = -1;
    for (const auto& [at, frame] : samples) {
        EXPECT_GE(frame, 0) << "no picture at " << at << " ms after uncovering";
        const double expected = (std::chrono::duration<double, std::milli>(uncovered - start).count() + at) * 0.03 + offset;
        if (right < 0 && std::abs(frame - expected) <= 2)
            right = at;
    }
    std::printf("[ MEASURE  ] %s: uncovered to the right frame %.0f ms\n", GetParam(), right);
    EXPECT_GE(right, 0) << "the frame reached never showed";
    EXPECT_LT(right, limit);
    const auto& [at, frame] = samples.back();
    const double expected = (std::chrono::duration<double, std::milli>(uncovered - start).count() + at) * 0.03 + offset;
    EXPECT_NEAR(frame, expected, 3) << "the picture runs on from there";
    if (sound) {
        const auto [least, most] = std::minmax_element(soundAhead.begin(), soundAhead.end());
        EXPECT_LT(*most - *least, 80) << "the sound stalled or jumped (" << *least << " to " << *most << " ms)";
    }
    ASSERT_TRUE(RunUntil([&] { return !log.received().empty(); }));
    EXPECT_NEAR(Since(start), 4000, 150) << "the end comes when the file ends, also after it was hidden";

    // The next file in the same player shows its own picture, running.
    ASSERT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    const MCIDEVICEID next = OnDesktop(Clip("short.mp4"));
    const Clock::time_point again = Clock::now();
    ASSERT_EQ(Play(next, log.window()), MMSYSERR_NOERROR);
    RunUntil([&] { return Since(again) >= 400; });
    EXPECT_NEAR(FrameShown(), Since(again) * 0.03, 4) << "the next file's picture";
}

// The heavy clips' seeks land behind the play, which then catches up.
INSTANTIATE_TEST_SUITE_P(Hidden, Uncovered, ::testing::Values("count.mp4", "count-sound.mp4", "heavy.mp4", "heavy-sound.mp4"),
                         [](const auto& info) {
                             const std::string clip = info.param;
                             return std::string(clip.starts_with("heavy") ? "Heavy" : "")
                                    + (clip.find("sound") != std::string::npos ? "WithSound" : "WithoutSound");
                         });

// The watch asks the server things while it takes in what happened; what the server sent it
// meanwhile comes in with the answer, and is taken in too with nothing more to come. Another
// connection holds the server while the watch asks, and the cover goes before the answer.
TEST_F(Hidden, WhatCameInWithAnAnswerIsTakenIn)
{
    const MCIDEVICEID id = OnDesktop(Clip("count.mp4"));
    ASSERT_TRUE(HiddenBecomes(id, false));
    const unsigned long cover = Unmanaged(0, 0, 1024, 768);
    ASSERT_TRUE(HiddenBecomes(id, true));
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window elsewhere = None;
    std::thread holder([&] {
        XGrabServer(other);
        // A window mapped elsewhere, which the watch asks about, and waits.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        elsewhere = XCreateWindow(other, DefaultRootWindow(other), 1000, 740, 4, 4, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(other, elsewhere);
        XSync(other, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        XDestroyWindow(other, cover);
        XUngrabServer(other);
        XSync(other, False);
    });
    const bool shown = HiddenBecomes(id, false);
    holder.join();
    XDestroyWindow(other, elsewhere); // only now: its events would wake the watch
    XCloseDisplay(other);
    EXPECT_TRUE(shown) << "the uncovering came in with an answer and was left lying";
}

// Shown again, the picture never shows a frame before the play has reached it. A seek takes as
// long as decoding from the key frame before its target, so a seek aimed ahead by what the last one
// took lands early when its key frame is nearer: here the first uncovering comes just before a key
// frame, the second just after it.
TEST_F(Hidden, ShownAgainNoFrameRunsAheadOfThePlay)
{
    const MCIDEVICEID id = OnDesktop(Clip("heavy-keys.mp4")); // a key frame every 3 s
    NotifyLog log;
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    RunUntil([&] { return Since(start) >= 400; });
    const int seenFrame = FrameShown();
    ASSERT_GE(seenFrame, 0);
    const double offset = seenFrame - Since(start) * 0.03;
    double furthest = -100; // frames ahead of the play, the most seen
    for (const double uncoverAt : {2800.0, 3300.0}) {
        const unsigned long cover = Maximized();
        ASSERT_TRUE(HiddenBecomes(id, true));
        RunUntil([&] { return Since(start) >= uncoverAt; });
        windows.destroy(cover);
        const Clock::time_point uncovered = Clock::now();
        while (Since(uncovered) < 400) {
            const int frame = FrameShown();
            if (frame >= 0)
                furthest = std::max(furthest, frame - (Since(start) * 0.03 + offset));
            RunFor(5);
        }
    }
    EXPECT_LT(furthest, 3) << "a frame showed before its time";
    EXPECT_GE(furthest, -3) << "the picture never got back to where the play is";
}

} // namespace

namespace {

struct PauseCase {
    const char* name;
    const char* clip; // 4 s
    bool atOnce;      // paused the moment it is uncovered, before its picture is back
    bool coverPaused; // covered and uncovered again while paused
    bool neverCovered = false; // the same, seen all along
};

void PrintTo(const PauseCase& c, std::ostream* os)
{
    *os << c.name;
}

class PausedWhenShownAgain : public Hidden, public ::testing::WithParamInterface<PauseCase> {};

// Paused and played after uncovering: the program reads what a seen file gives, the picture stands
// and runs on with the position (the sound's, where the file has sound), something of it shows all
// along, and a cover afterwards hides it again.
TEST_P(PausedWhenShownAgain, KeepsThePictureInStepWithThePosition)
{
    const PauseCase& c = GetParam();
    const MCIDEVICEID id = OnDesktop(Clip(c.clip));
    NotifyLog log;
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    RunUntil([&] { return Since(start) >= 400; });
    const double before = Status(id, MCI_STATUS_POSITION);
    const int seenFrame = FrameShown();
    const double offset = seenFrame - (before + Status(id, MCI_STATUS_POSITION)) / 2 * 0.03;
    ASSERT_GE(seenFrame, 0);

    struct Sample {
        double at; // ms since the watch began
        int frame;
        long long position;
    };
    const auto watch = [&](double ms) {
        std::vector<Sample> samples;
        const Clock::time_point from = Clock::now();
        while (Since(from) < ms) {
            const int frame = FrameShown();
            samples.push_back({Since(from), frame, static_cast<long long>(Status(id, MCI_STATUS_POSITION))});
            RunFor(5);
        }
        return samples;
    };
    // Frames within a frame or two of where the position says, once the picture has got there: from
    // where the picture stood against it while seen to the frame at the position itself (where a
    // paused picture is sought).
    const auto away = [&](const Sample& s) {
        const double at = s.position * 0.03;
        return s.frame < at + std::min(offset, 0.0) - 2.5 || s.frame > at + std::max(offset, 0.0) + 2.5;
    };
    const auto expectInStep = [&](const std::vector<Sample>& samples, const char* when) {
        int count = 0;
        for (const Sample& s : samples) {
            EXPECT_GE(s.frame, 0) << when << ": no picture at " << s.at << " ms";
            count += away(s);
        }
        EXPECT_LE(count, 2) << when << ": samples away from the position";
        const Sample& last = samples.back();
        EXPECT_FALSE(away(last)) << when << ": frame " << last.frame << " at the end of the watch, position "
                                 << last.position << " ms, " << offset << " frames from it while seen";
    };
    const auto uncover = [&](unsigned long cover) {
        windows.destroy(cover);
        RunUntil([&] { return FrameShown() != kCovered; }, 2000);
        EXPECT_TRUE(HiddenBecomes(id, false));
    };

    unsigned long cover = 0;
    if (!c.neverCovered) {
        cover = Maximized();
        ASSERT_TRUE(HiddenBecomes(id, true));
        RunUntil([&] { return Since(start) >= 1200; });
        uncover(cover);
    }
    if (!c.atOnce)
        RunFor(500); // the picture is back and runs with the sound
    ASSERT_EQ(Simple(id, MCI_PAUSE), MMSYSERR_NOERROR);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PAUSE);
    const long long paused = static_cast<long long>(Status(id, MCI_STATUS_POSITION));
    const Clock::time_point pausedAt = Clock::now();
    if (c.coverPaused) {
        cover = Maximized();
        ASSERT_TRUE(HiddenBecomes(id, true));
        RunFor(200);
        uncover(cover);
    }
    RunFor(300); // the picture settles where the pause came
    const std::vector<Sample> still = watch(300);
    for (const Sample& s : still)
        EXPECT_NEAR(s.position, paused, 5) << "paused, the position stands";
    EXPECT_EQ(still.front().frame, still.back().frame) << "paused, the picture stands";
    expectInStep(still, "paused");

    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    const double pauseMs = Since(pausedAt);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    const std::vector<Sample> running = watch(600);
    // A picture sought again on playing takes the time of that seek to get there.
    expectInStep({running.begin() + static_cast<long>(running.size() / 2), running.end()}, "played again");
    for (const Sample& s : running)
        EXPECT_GE(s.frame, 0) << "played again: no picture at " << s.at << " ms";
    EXPECT_GT(running.back().position - paused, 450) << "the position runs on from the pause";

    cover = Maximized();
    EXPECT_TRUE(HiddenBecomes(id, true)) << "covered again";
    RunFor(300);
    uncover(cover);
    RunFor(400);
    expectInStep(watch(200), "uncovered again");

    ASSERT_TRUE(RunUntil([&] { return log.received().size() == 2; }));
    EXPECT_EQ(log.received(),
              (std::vector<Notification>{{MCI_NOTIFY_ABORTED, id}, {MCI_NOTIFY_SUCCESSFUL, id}}));
    EXPECT_NEAR(Since(start) - pauseMs, 4000, 200) << "the end comes when the file ends, the pause left out";
    std::printf("[ MEASURE  ] %s: paused for %.0f ms; end %.0f ms after the start less the pause\n", c.name, pauseMs,
                Since(start) - pauseMs);
}

INSTANTIATE_TEST_SUITE_P(Hidden, PausedWhenShownAgain, ::testing::Values(
    PauseCase{"WithSound", "count-sound.mp4", false, false},
    PauseCase{"SeenWithSound", "count-sound.mp4", false, false, true},
    PauseCase{"WithSoundBeforeItsPictureIsBack", "count-sound.mp4", true, false},
    PauseCase{"WithSoundCoveredWhilePaused", "count-sound.mp4", false, true},
    PauseCase{"WithoutSound", "count.mp4", false, false},
    PauseCase{"WithoutSoundBeforeItsPictureIsBack", "count.mp4", true, false},
    PauseCase{"WithoutSoundCoveredWhilePaused", "count.mp4", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The sound plays on the audio device's clock and the second handle's picture on the system's,
// which run apart: with the sound's clock 1 % fast, the picture keeps within about a frame of where
// it stood against the sound once in step.
TEST_F(Hidden, TheSecondPictureKeepsWithASoundThatRunsOnAClockOfItsOwn)
{
    const MCIDEVICEID id = OnDesktop(Clip("long-sound.mp4"));
    ASSERT_EQ(Play(id), MMSYSERR_NOERROR);
    RunFor(500);
    const unsigned long cover = Maximized();
    ASSERT_TRUE(HiddenBecomes(id, true));
    RunFor(500);
    windows.destroy(cover);
    ASSERT_TRUE(HiddenBecomes(id, false));
    RunFor(1500); // in step
    const auto lead = [&] { return PictureLead(Device(id)); };
    const double before = lead();
    Device(id).setSoundSpeed(1.01);
    double most = 0;
    const Clock::time_point from = Clock::now();
    while (Since(from) < 8000) {
        most = std::max(most, std::abs(lead() - before));
        RunFor(200);
    }
    std::printf("[ MEASURE  ] the picture at most %.0f ms from where it stood against the sound\n", most);
    EXPECT_LT(most, 55) << "8 s at 1 % apart is 80 ms";
    EXPECT_GE(Logged("the picture drifted"), 1);
}

} // namespace

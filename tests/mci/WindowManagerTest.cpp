// The picture on the desktop layer while window managers die and start. Runs on a server of its own
// that starts without one (see CMakeLists.txt): the tests start and kill openbox themselves.

#include "MciCalls.h"
#include "TestMedia.h"
#include "TestWindows.h"

#include "Openbox.h"
#include "TestSupport.h"
#include "mci/MpvProbe.h"
#include "mci/RecordingDevices.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h> // after gtest, whose names Xlib's macros would take

#include <csignal>
#include <string>

using namespace mci;
using namespace mcitest;
using testsupport::Dominant;
using testsupport::ScreenPixel;
using Placement = X11Surface::Placement;

namespace {

class WindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(windows.windowManager()) << "needs a server without a window manager";
        UseProbedMpvDevices();
    }

    void TearDown() override
    {
        UseRecordingDevices();
        stopManager(SIGKILL);
    }

    // Starts openbox and waits until it has taken the screen.
    void startManager()
    {
        m_manager.start();
        ASSERT_TRUE(RunUntil([&] { return windows.windowManager(); }, 30000)) << "openbox did not start";
        RunFor(300); // the rest of its start-up
    }

    void stopManager(int signal) { m_manager.stop(signal); }

    MCIDEVICEID OpenOk(const std::string& name)
    {
        MCIDEVICEID id = 0;
        const MCIERROR result = Open(media / name, &id);
        EXPECT_EQ(result, MMSYSERR_NOERROR) << ErrorName(result);
        return id;
    }

    static MpvDeviceProbe Device(MCIDEVICEID id) { return ProbeDevice(id); }

    // The picture shows at (150, 150), beneath the blue window over (200, 200, 150, 100) and the
    // green one over (500, 300, 100, 100), and lets the pointer through.
    void ExpectBeneathAndVisible(MCIDEVICEID id, const char* when)
    {
        SCOPED_TRACE(when);
        // A restacked window shows what was there before until it is drawn again.
        RunFor(300);
        const unsigned long surface = Device(id).surfaceWindow();
        RunUntil([&] {
            return Dominant(ScreenPixel(150, 150)) == 'r' && Dominant(ScreenPixel(275, 250)) == 'b'
                && Dominant(ScreenPixel(550, 350)) == 'g' && windows.inputRectangles(surface) == 0
                && windows.windowUnderPointer(150, 150) == 0;
        }, 5000);
        EXPECT_EQ(Dominant(ScreenPixel(150, 150)), 'r') << "the picture";
        EXPECT_EQ(Dominant(ScreenPixel(275, 250)), 'b') << "the window over the picture";
        EXPECT_EQ(Dominant(ScreenPixel(550, 350)), 'g') << "the window over the picture";
        EXPECT_EQ(windows.inputRectangles(surface), 0) << "input must pass through";
        EXPECT_EQ(windows.windowUnderPointer(150, 150), 0u) << "the pointer must reach the desktop";
    }

    const TestMedia& media = TestMedia::get();
    TestWindows windows;

private:
    testsupport::Openbox m_manager;
};

class WindowManagerEnds : public WindowManager, public ::testing::WithParamInterface<int> {};

TEST_P(WindowManagerEnds, ThePictureFollowsItsEndAndTheNextOnesStart)
{
    startManager();
    windows.topLevel(200, 200, 150, 100, 0x0000ff);
    const MCIDEVICEID id = OpenOk("red.mp4");
    ASSERT_EQ(SetWindow(id, windows.hidden()), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {100, 120, 500, 400}), MMSYSERR_NOERROR);
    windows.topLevel(500, 300, 100, 100, 0x00ff00);
    EXPECT_EQ(Device(id).placement(), Placement::DesktopManaged);
    ExpectBeneathAndVisible(id, "under openbox");

    stopManager(GetParam());
    EXPECT_TRUE(RunUntil([&] { return Device(id).placement() == Placement::DesktopBare; }, 5000))
        << "still placed for a window manager that is gone";
    ExpectBeneathAndVisible(id, "openbox gone");
    windows.raise(Device(id).surfaceWindow());
    ExpectBeneathAndVisible(id, "raised while bare");

    startManager();
    EXPECT_TRUE(RunUntil([&] { return Device(id).placement() == Placement::DesktopManaged; }, 5000))
        << "not handed to the window manager that started";
    ExpectBeneathAndVisible(id, "under the next openbox");

    // The next file takes the picture over where it is and is placed as usual.
    ASSERT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    const MCIDEVICEID next = OpenOk("red.mp4");
    ASSERT_EQ(SetWindow(next, windows.hidden()), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(next, {100, 120, 500, 400}), MMSYSERR_NOERROR);
    EXPECT_EQ(Device(next).placement(), Placement::DesktopManaged);
    ExpectBeneathAndVisible(next, "the next file");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WindowManagerEnds, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) { return info.param == SIGKILL ? "Killed" : "Terminated"; });

TEST_F(WindowManager, ThePictureShowsOnAServerWhoseManagerDied)
{
    startManager();
    stopManager(SIGKILL);
    // What is left: the root still names the dead manager's check window.
    ASSERT_NE(testsupport::RunCapture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id"),
              std::string::npos);

    windows.topLevel(200, 200, 150, 100, 0x0000ff);
    windows.topLevel(500, 300, 100, 100, 0x00ff00);
    const MCIDEVICEID id = OpenOk("red.mp4");
    ASSERT_EQ(SetWindow(id, windows.hidden()), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(id, {100, 120, 500, 400}), MMSYSERR_NOERROR);
    EXPECT_EQ(Device(id).placement(), Placement::DesktopBare);
    ExpectBeneathAndVisible(id, "the dead manager's check window left");
}

} // namespace

// The monitors of the screen and what the panels leave of each: the struts cut only the monitor
// a panel is on, and on a real server split by RandR the primary comes first with its own area.

#include <gtest/gtest.h>

#include "x11/Monitor.h"

#include "x11/Properties.h"

#include "Connection.h"

#include <X11/Xatom.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

namespace x11 {
void PrintTo(const Area& a, std::ostream* out)
{
    *out << "{" << a.x << ", " << a.y << ", " << a.width << ", " << a.height << "}";
}
} // namespace x11

namespace {

using x11::Area;
using x11::Monitor;
using x11::Strut;

constexpr Area Left{0, 0, 1280, 800};
constexpr Area Right{1280, 0, 1024, 768};
constexpr int ScreenWidth = 2304, ScreenHeight = 800;

// A panel along the bottom of the right monitor, which ends 32 pixels above the screen's bottom.
constexpr Strut BottomOfRight{0, 0, 0, 62, 0, 0, 0, 0, 0, 0, 1280, 2303};

struct StrutCase {
    const char* what;
    Area monitor;
    std::vector<Strut> struts;
    Area area;
};

const StrutCase strutCases[] = {
    {"no panels: the whole monitor", Left, {}, Left},
    {"a panel at the bottom of the right monitor cuts it", Right, {BottomOfRight}, {1280, 0, 1024, 738}},
    {"... and leaves the left one whole", Left, {BottomOfRight}, Left},
    {"a dock on the left edge of the left monitor", Left, {{60, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}},
        {60, 0, 1220, 800}},
    {"a dock on the screen's right edge, the right monitor's height", Right,
        {{0, 40, 0, 0, 0, 0, 0, 767, 0, 0, 0, 0}}, {1280, 0, 984, 768}},
    {"a top panel across both cuts the left", Left, {{0, 0, 24, 0, 0, 0, 0, 0, 0, 2303, 0, 0}},
        {0, 24, 1280, 776}},
    {"... and the right", Right, {{0, 0, 24, 0, 0, 0, 0, 0, 0, 2303, 0, 0}}, {1280, 24, 1024, 744}},
    {"a top panel over the left only leaves the right", Right, {{0, 0, 24, 0, 0, 0, 0, 0, 0, 1279, 0, 0}},
        Right},
};

class LessStrutsTest : public ::testing::TestWithParam<StrutCase> {};

TEST_P(LessStrutsTest, CutsOnlyTheMonitorsThePanelIsOn)
{
    const StrutCase& c = GetParam();
    EXPECT_EQ(Monitor::LessStruts(c.monitor, c.struts, ScreenWidth, ScreenHeight), c.area) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Struts, LessStrutsTest, ::testing::ValuesIn(strutCases));

// On the server of with-monitors.sh: LEFT (primary, 1280x800 at 0,0) and RIGHT beside it, openbox.
class MonitorsOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_connection = x11test::Connect();
        m_display = m_connection.get();
        if (!m_display || Monitor::Read(m_display).size() < 2)
            GTEST_SKIP() << "needs an X display split into two monitors";
    }

    // Maps a dock with that strut and waits until the window manager lists it.
    Window mapDock(const Strut& strut, const Area& place)
    {
        const Window root = DefaultRootWindow(m_display);
        const Window dock = XCreateSimpleWindow(m_display, root, place.x, place.y, place.width, place.height, 0, 0, 0);
        x11::WriteLongs(m_display, dock, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
            {XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DOCK", False)});
        x11::WriteLongs(m_display, dock, XInternAtom(m_display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
            std::vector<unsigned long>(strut.begin(), strut.end()));
        XMapWindow(m_display, dock);
        XSync(m_display, False);
        const Atom list = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        for (int i = 0; i < 400; ++i) {
            for (const unsigned long w : x11::ReadLongs(m_display, root, list, XA_WINDOW))
                if (w == dock)
                    return dock;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the window manager never listed the dock";
        return dock;
    }

    x11test::Connection m_connection;
    Display* m_display = nullptr;
};

TEST_F(MonitorsOnScreen, ThePrimaryComesFirstAndEachKeepsWhatItsPanelsLeave)
{
    std::vector<Monitor> monitors = Monitor::Read(m_display);
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].name, "LEFT");
    EXPECT_EQ(monitors[0].bounds, Left);
    EXPECT_EQ(monitors[0].workArea, Left);
    EXPECT_EQ(monitors[1].bounds, Right);

    // The window manager's one work area shrinks for both; each monitor's own only for the right.
    const Window dock = mapDock(BottomOfRight, {1280, 738, 1024, 30});
    monitors = Monitor::Read(m_display);
    EXPECT_EQ(monitors[0].workArea, Left);
    EXPECT_EQ(monitors[1].workArea, (Area{1280, 0, 1024, 738}));
    XDestroyWindow(m_display, dock);
    XSync(m_display, False);
}

} // namespace

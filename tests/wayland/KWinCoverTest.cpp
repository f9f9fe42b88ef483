// What covers an output as KWin's window management tells: its windows laid over small layouts, then
// a real KWin (scripts/test's, on its virtual backend) with a window of our own on it, on the desktop
// shown and another, and KWin refusing the list to a program no desktop entry names.

#include "TestClients.h"

#include "wayland/Connection.h"
#include "wayland/CoverWatch.h"
#include "wayland/KWinCover.h"
#include "wayland/plasma-virtual-desktop-client-protocol.h"
#include "wayland/plasma-window-management-client-protocol.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using wayland::KWinCover;

constexpr std::uint32_t kFullscreen = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN;
constexpr std::uint32_t kMaximized = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED;
constexpr std::uint32_t kMinimized = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
constexpr std::uint32_t kEverywhere = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ON_ALL_DESKTOPS;

KWinCover::Window Window(const char* title, std::uint32_t state, int x, int y, int width, int height,
    std::set<std::string> desktops = {})
{
    return {title, {x, y, width, height}, state, std::move(desktops)};
}

struct LayoutCase {
    const char* name;
    std::vector<KWinCover::Window> windows;
    KWinCover::Desktop desktop;
    std::map<std::string, std::string> covered;
};

// Two outputs side by side in KWin's logical layout, the right one scaled 2 (960 x 540 logical) and
// lower down; windows in the same coordinates.
TEST(KWinWindows, CoverTheOutputTheyLieOnMost)
{
    const std::vector<KWinCover::Screen> screens = {{"LEFT", {0, 0, 1920, 1080}}, {"RIGHT", {1920, 200, 960, 540}}};
    const KWinCover::Desktop onOne{{"one"}, false};
    const LayoutCase cases[] = {
        {"nothing", {}, {}, {}},
        {"a fullscreen window", {Window("film", kFullscreen, 0, 0, 1920, 1080)}, {},
            {{"LEFT", "a fullscreen window \"film\""}}},
        {"a maximized window below a panel on the right",
            {Window("mail", kMaximized, 1920, 230, 960, 510)}, {}, {{"RIGHT", "a maximized window \"mail\""}}},
        {"a window as large as the output, neither", {Window("big", 0, 0, 0, 1920, 1080)}, {}, {}},
        {"a maximized window minimized", {Window("mail", kMaximized | kMinimized, 0, 0, 1920, 1080)}, {}, {}},
        {"a fullscreen window across both, mostly right",
            {Window("wide", kFullscreen, 1500, 200, 1380, 540)}, {}, {{"RIGHT", "a fullscreen window \"wide\""}}},
        {"a fullscreen window where no output is", {Window("lost", kFullscreen, 5000, 5000, 800, 600)}, {}, {}},
        {"one of each on either", {Window("a", kMaximized, 0, 0, 1920, 1050), Window("b", kFullscreen, 1920, 200, 960, 540)},
            {}, {{"LEFT", "a maximized window \"a\""}, {"RIGHT", "a fullscreen window \"b\""}}},
        {"on the virtual desktop shown", {Window("here", kMaximized, 0, 0, 1920, 1080, {"one"})}, onOne,
            {{"LEFT", "a maximized window \"here\""}}},
        {"on another virtual desktop", {Window("there", kMaximized, 0, 0, 1920, 1080, {"two"})}, onOne, {}},
        {"on another and the one shown", {Window("both", kMaximized, 0, 0, 1920, 1080, {"two", "one"})}, onOne,
            {{"LEFT", "a maximized window \"both\""}}},
        {"on every virtual desktop", {Window("pinned", kMaximized | kEverywhere, 0, 0, 1920, 1080, {"two"})}, onOne,
            {{"LEFT", "a maximized window \"pinned\""}}},
        {"on no desktop in particular", {Window("anywhere", kMaximized, 0, 0, 1920, 1080)}, onOne,
            {{"LEFT", "a maximized window \"anywhere\""}}},
        {"desktops not told", {Window("there", kMaximized, 0, 0, 1920, 1080, {"two"})}, {},
            {{"LEFT", "a maximized window \"there\""}}},
        {"the desktop shown over every window", {Window("film", kFullscreen, 0, 0, 1920, 1080)}, {{}, true}, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const KWinCover::Window*> windows;
        for (const KWinCover::Window& window : c.windows)
            windows.push_back(&window);
        EXPECT_EQ(KWinCover::CoveredOutputs(windows, screens, c.desktop), c.covered);
    }
}

#define REQUIRE_KWIN()                                                                                           \
    if (!testsupport::TestKWinDisplay() || !testsupport::TestKWinApplications())                                 \
    GTEST_SKIP() << "no headless KWin (LOOPWALL_TEST_KWIN_DISPLAY, LOOPWALL_TEST_KWIN_APPLICATIONS)"

// The desktop entry that names this test program for KWin, as the program's own entry names it.
enum class Entry { None, WithoutTheInterface, WithTheInterface };

void WriteEntry(Entry entry)
{
    const std::filesystem::path file = std::filesystem::path(testsupport::TestKWinApplications()) / "loopwall-test.desktop";
    if (entry == Entry::None) {
        std::filesystem::remove(file);
        return;
    }
    // Renamed into place: KService looks again only where a folder has changed.
    const std::filesystem::path written = file.string() + ".new";
    {
        std::ofstream out(written);
        out << "[Desktop Entry]\nType=Application\nName=loopwall test\nExec=\""
            << std::filesystem::read_symlink("/proc/self/exe").string() << "\" %F\n";
        if (entry == Entry::WithTheInterface)
            out << "X-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n";
    }
    std::filesystem::rename(written, file);
}

// KWin reads its desktop entries again a moment after they change, and decides once for each
// connection: connects anew until the list is offered or not, as wanted.
bool Offered(bool wanted)
{
    return testclients::RunUntil([&] {
        wayland::Connection connection(testsupport::TestKWinDisplay());
        return (connection.offered(org_kde_plasma_window_management_interface.name) != nullptr) == wanted;
    });
}

class KWinList : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_KWIN();
        WriteEntry(Entry::WithTheInterface);
        ASSERT_TRUE(Offered(true)) << "KWin does not offer its window management to this program";
    }
    void TearDown() override
    {
        if (testsupport::TestKWinDisplay())
            WriteEntry(Entry::None);
    }
};

// A window of our own, fullscreen, maximized, back, closed while maximized, minimized: told from the
// event loop, in KWin's coordinates matched to the output's.
TEST_F(KWinList, FollowsAWindowThroughItsStates)
{
    wayland::Connection connection(testsupport::TestKWinDisplay());
    const std::unique_ptr<KWinCover> watch = KWinCover::Create(connection);
    ASSERT_TRUE(watch);
    ASSERT_FALSE(connection.outputs().empty());
    const std::string output = connection.outputs().front()->name;
    int told = 0;
    watch->watch(&told, [&] { ++told; });
    const auto covered = [&] { return watch->coveredBy(output); };
    using State = testclients::Window::State;
    auto window = std::make_unique<testclients::Window>(testsupport::TestKWinDisplay(), 200, 100, 0xff0000,
        testclients::Window::Sizing::AsConfigured);
    EXPECT_TRUE(testclients::RunUntil([&] { return told > 0; })) << "a new window is told";
    EXPECT_EQ(covered(), "") << "an ordinary window covers part of the output";

    window->request(State::Fullscreen);
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().starts_with("a fullscreen window"); })) << covered();
    window->request(State::Normal);
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().empty(); })) << covered();
    window->request(State::Maximized);
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().starts_with("a maximized window"); })) << covered();
    EXPECT_EQ(watch->coveredBy("Virtual-9"), "") << "only on its own output";
    window->request(State::Normal);
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().empty(); })) << covered();

    window->request(State::Maximized);
    ASSERT_TRUE(testclients::RunUntil([&] { return !covered().empty(); }));
    told = 0;
    window.reset();
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().empty(); })) << "closed, it covers nothing";
    EXPECT_GT(told, 0);

    window = std::make_unique<testclients::Window>(testsupport::TestKWinDisplay(), 200, 100, 0x00ff00,
        testclients::Window::Sizing::AsConfigured);
    window->request(State::Maximized);
    ASSERT_TRUE(testclients::RunUntil([&] { return !covered().empty(); }));
    window->request(State::Minimized);
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().empty(); })) << "minimized, it covers nothing";
    watch->unwatch(&told);
}

// KWin's virtual desktops as a pager sees them, on a connection of its own: a second one made,
// shown, and removed again at the end.
class SecondDesktop {
public:
    SecondDesktop()
        : m_connection(testsupport::TestKWinDisplay())
    {
        const wayland::Connection::Global* global
            = m_connection.offered(org_kde_plasma_virtual_desktop_management_interface.name);
        if (!global)
            return;
        m_management = static_cast<org_kde_plasma_virtual_desktop_management*>(wl_registry_bind(
            m_connection.registry(), global->name, &org_kde_plasma_virtual_desktop_management_interface, 1));
        static const org_kde_plasma_virtual_desktop_management_listener listener = {
            [](void* data, org_kde_plasma_virtual_desktop_management*, const char* id, std::uint32_t) {
                static_cast<std::vector<std::string>*>(data)->push_back(id);
            },
            [](void*, org_kde_plasma_virtual_desktop_management*, const char*) {},
            [](void*, org_kde_plasma_virtual_desktop_management*) {},
            [](void*, org_kde_plasma_virtual_desktop_management*, std::uint32_t) {}};
        org_kde_plasma_virtual_desktop_management_add_listener(m_management, &listener, &m_ids);
        m_connection.roundtrip();
        if (m_ids.size() != 1)
            return; // another test's desktops
        org_kde_plasma_virtual_desktop_management_request_create_virtual_desktop(m_management, "second", 1);
        m_connection.flush();
        testclients::RunUntil([&] { return m_ids.size() >= 2; });
    }
    ~SecondDesktop()
    {
        if (!m_management)
            return;
        if (m_ids.size() >= 2) {
            show(0);
            org_kde_plasma_virtual_desktop_management_request_remove_virtual_desktop(m_management, m_ids.back().c_str());
        }
        org_kde_plasma_virtual_desktop_management_destroy(m_management);
        m_connection.roundtrip();
    }
    bool made() const { return m_ids.size() >= 2; }
    /// Asks KWin to show the first desktop (0) or the one made (1).
    void show(int which)
    {
        org_kde_plasma_virtual_desktop* desktop = org_kde_plasma_virtual_desktop_management_get_virtual_desktop(
            m_management, (which == 0 ? m_ids.front() : m_ids.back()).c_str());
        org_kde_plasma_virtual_desktop_request_activate(desktop);
        org_kde_plasma_virtual_desktop_destroy(desktop);
        m_connection.roundtrip();
    }

private:
    wayland::Connection m_connection;
    org_kde_plasma_virtual_desktop_management* m_management = nullptr;
    std::vector<std::string> m_ids;
};

// A maximized window on the desktop shown covers its output; shown another desktop, it covers nothing.
TEST_F(KWinList, KnowsTheVirtualDesktopShown)
{
    wayland::Connection connection(testsupport::TestKWinDisplay());
    const std::unique_ptr<KWinCover> watch = KWinCover::Create(connection);
    ASSERT_TRUE(watch);
    const std::string output = connection.outputs().front()->name;
    const auto covered = [&] { return watch->coveredBy(output); };
    SecondDesktop desktops;
    ASSERT_TRUE(desktops.made());
    testclients::Window window(testsupport::TestKWinDisplay(), 200, 100, 0xff0000,
        testclients::Window::Sizing::AsConfigured);
    window.request(testclients::Window::State::Maximized);
    ASSERT_TRUE(testclients::RunUntil([&] { return !covered().empty(); })) << "maximized on the desktop shown";
    desktops.show(1);
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().empty(); })) << covered();
    desktops.show(0);
    EXPECT_TRUE(testclients::RunUntil([&] { return !covered().empty(); })) << "shown again";
}

struct EntryCase {
    const char* name;
    Entry entry;
    const char* source; // what CoverWatch learns from; null: nothing
};

// KWin offers the list only to a program whose desktop entry names it by its path and lists the
// interface; to any other the watch is not made, and the frame callbacks are left to tell.
TEST(KWinEntry, DecidesWhetherTheListIsOurs)
{
    REQUIRE_KWIN();
    const EntryCase cases[] = {
        {"no entry", Entry::None, nullptr},
        {"an entry naming the interface", Entry::WithTheInterface, "KWin's window management"},
        {"an entry without it", Entry::WithoutTheInterface, nullptr},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEntry(c.entry);
        ASSERT_TRUE(Offered(c.source != nullptr));
        wayland::Connection connection(testsupport::TestKWinDisplay());
        const std::unique_ptr<wayland::CoverWatch> watch = wayland::CoverWatch::Create(connection);
        EXPECT_EQ(watch ? std::string(watch->source()) : std::string(), c.source ? c.source : "");
        EXPECT_FALSE(connection.broken());
    }
    WriteEntry(Entry::None);
}

} // namespace

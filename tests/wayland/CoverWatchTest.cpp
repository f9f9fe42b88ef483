// What covers an output, as the compositor tells: sway's tree read from small trees of its shape,
// and both watches against the headless sway with a real window on it.

#include "TestClients.h"

#include "wayland/Connection.h"
#include "wayland/CoverWatch.h"
#include "wayland/SwayCover.h"
#include "wayland/ToplevelCover.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace {

using wayland::SwayCover;

struct Place {
    int x, y, width, height;
};

std::string Rect(const Place& p)
{
    return "{\"x\": " + std::to_string(p.x) + ", \"y\": " + std::to_string(p.y) + ", \"width\": "
        + std::to_string(p.width) + ", \"height\": " + std::to_string(p.height) + "}";
}

// A window as sway's tree has it: shown or not, fullscreen on its workspace (1) or every output (2).
std::string Window(const char* name, const Place& place, int fullscreen = 0, bool visible = true,
    const char* type = "con")
{
    return std::string("{\"type\": \"") + type + "\", \"name\": \"" + name + "\", \"fullscreen_mode\": "
        + std::to_string(fullscreen) + ", \"visible\": " + (visible ? "true" : "false") + ", \"rect\": "
        + Rect(place) + ", \"nodes\": []}";
}

std::string Container(const char* layout, const Place& place, const std::string& children)
{
    return std::string("{\"type\": \"con\", \"name\": null, \"fullscreen_mode\": 0, \"layout\": \"") + layout
        + "\", \"rect\": " + Rect(place) + ", \"nodes\": [" + children + "]}";
}

// LEFT's free area: 1000 x 800 less a panel 20 high at the top.
constexpr Place kLeftFree{0, 20, 1000, 780};

// A tree as sway's get_tree gives it, with only the fields read: two outputs, LEFT (1000 x 800, its
// workspace "1" at leftArea) and RIGHT (800 x 600 beside it), and the scratchpad. leftWindows are
// the containers of LEFT's shown workspace, leftHidden those of a workspace "2" it does not show.
QJsonObject Tree(const std::string& leftWindows, const std::string& leftHidden = "",
    const std::string& rightWindows = "", const Place& leftArea = kLeftFree)
{
    const auto workspace = [](const char* name, const Place& area, const std::string& windows) {
        return std::string("{\"type\": \"workspace\", \"name\": \"") + name
            + "\", \"fullscreen_mode\": 1, \"layout\": \"splith\", \"rect\": " + Rect(area) + ", \"nodes\": ["
            + windows + "]}";
    };
    const std::string json = "{\"type\": \"root\", \"nodes\": ["
        "{\"type\": \"output\", \"name\": \"__i3\", \"nodes\": [" + workspace("__i3_scratch", {0, 0, 1000, 800},
            Window("stashed", {0, 0, 1000, 800}, 1, false, "floating_con")) + "]},"
        "{\"type\": \"output\", \"name\": \"LEFT\", \"current_workspace\": \"1\", \"rect\": " + Rect({0, 0, 1000, 800})
        + ", \"nodes\": [" + workspace("1", leftArea, leftWindows) + ", " + workspace("2", kLeftFree, leftHidden)
        + "]}, {\"type\": \"output\", \"name\": \"RIGHT\", \"current_workspace\": \"3\", \"rect\": "
        + Rect({1000, 0, 800, 600}) + ", \"nodes\": [" + workspace("3", {1000, 0, 800, 600}, rightWindows) + "]}]}";
    QJsonParseError error;
    const QJsonDocument tree = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return tree.object();
}

struct TreeCase {
    const char* name;
    QJsonObject tree;
    std::map<std::string, std::string> covered;
};

TEST(SwayTree, CoversAnOutputWhereItsWorkspaceShowsWindowsOverAllOfIt)
{
    const std::map<std::string, std::string> leftTiled = {{"LEFT", "windows over all of workspace \"1\""}};
    const std::string gapped = Window("editor", {10, 30, 980, 760});
    // Two tabs under a bar 25 high; the one shown fills the rest, or half of it.
    const Place belowBar{0, 45, 1000, 755};
    const std::string tabs = Container("tabbed", kLeftFree,
        Window("mail", belowBar, 0, false) + "," + Window("news", belowBar));
    const std::string tabsHalfFilled = Container("tabbed", kLeftFree,
        Window("mail", belowBar, 0, false) + "," + Container("splith", belowBar, Window("news", {0, 45, 500, 755})));
    const TreeCase cases[] = {
        {"nothing on it", Tree(""), {}},
        {"a fullscreen window", Tree(Window("film", {0, 0, 1000, 800}, 1)), {{"LEFT", "a fullscreen window \"film\""}}},
        {"a fullscreen window on a workspace not shown", Tree("", Window("film", {0, 0, 1000, 800}, 1)), {}},
        {"a window fullscreen on every output", Tree(Window("everywhere", {0, 0, 1800, 800}, 2)),
            {{"LEFT", "a window fullscreen on every output, \"everywhere\""},
                {"RIGHT", "a window fullscreen on every output, \"everywhere\""}}},
        {"one tile over the workspace, beside the panel", Tree(Window("editor", kLeftFree)), leftTiled},
        {"two tiles side by side", Tree(Window("a", {0, 20, 500, 780}) + "," + Window("b", {500, 20, 500, 780})),
            leftTiled},
        {"one tile of two", Tree(Window("a", {0, 20, 500, 780})), {}},
        {"a tile with gaps around it", Tree(gapped), {}},
        {"a tile over a workspace with outer gaps", Tree(gapped, "", "", {10, 30, 980, 760}), {}},
        {"a tile between panels at the top and the bottom",
            Tree(Window("editor", {0, 20, 1000, 760}), "", "", {0, 20, 1000, 760}), leftTiled},
        {"a floating window", Tree(Window("calculator", {100, 100, 300, 200}, 0, true, "floating_con")), {}},
        {"the tab shown and the tab bar", Tree(tabs), leftTiled},
        {"a tab half filled", Tree(tabsHalfFilled), {}},
        {"a window on the other output only", Tree("", "", Window("right", {1000, 0, 800, 600})),
            {{"RIGHT", "windows over all of workspace \"3\""}}},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SwayCover::CoveredOutputs(c.tree), c.covered);
    }
}

#define REQUIRE_SWAY()                                                                                           \
    if (!testsupport::TestWaylandDisplay() || !testsupport::TestSwaySocket())                                    \
    GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY, LOOPWALL_TEST_SWAYSOCK)"

void Sway(const char* command)
{
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-s", testsupport::TestSwaySocket(), command});
    swaymsg.waitForFinished(5000);
}

enum class Source { Toplevels, SwaysTree };

std::unique_ptr<wayland::CoverWatch> Watch(Source source, wayland::Connection& connection)
{
    if (source == Source::Toplevels)
        return wayland::ToplevelCover::Create(connection);
    return SwayCover::Create(connection, testsupport::TestSwaySocket());
}

class BothWatches : public ::testing::TestWithParam<Source> {};

// A window of another program made fullscreen and back, then closed while fullscreen: told from the
// event loop.
TEST_P(BothWatches, FollowAFullscreenWindowOfAnotherProgram)
{
    REQUIRE_SWAY();
    wayland::Connection connection(testsupport::TestWaylandDisplay());
    const std::unique_ptr<wayland::CoverWatch> watch = Watch(GetParam(), connection);
    ASSERT_TRUE(watch);
    int told = 0;
    watch->watch(&told, [&] { ++told; });
    const auto covered = [&] { return watch->coveredBy("HEADLESS-1"); };
    EXPECT_EQ(covered(), "");
    auto window = std::make_unique<testclients::Window>(testsupport::TestWaylandDisplay(), 200, 100, 0xff0000);
    testclients::RunUntil([&] { return told > 0; }, 500); // sway's tree tells only what changes the cover
    EXPECT_EQ(covered(), "") << "a floating window covers part of the output";

    Sway("[app_id=\"loopwall-test-window\"] fullscreen enable");
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().starts_with("a fullscreen window"); })) << covered();
    EXPECT_EQ(watch->coveredBy("HEADLESS-9"), "") << "only on its own output";
    Sway("[app_id=\"loopwall-test-window\"] fullscreen disable");
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().empty(); })) << covered();

    Sway("[app_id=\"loopwall-test-window\"] fullscreen enable");
    ASSERT_TRUE(testclients::RunUntil([&] { return !covered().empty(); }));
    told = 0;
    window.reset();
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().empty(); })) << "closed, it covers nothing";
    EXPECT_GT(told, 0);
    watch->unwatch(&told);
}

INSTANTIATE_TEST_SUITE_P(Cover, BothWatches, ::testing::Values(Source::Toplevels, Source::SwaysTree),
    [](const auto& info) { return info.param == Source::Toplevels ? "Toplevels" : "SwaysTree"; });

// Sway keeps a fullscreen window on a workspace not shown as fullscreen in its toplevel list; its
// tree tells that the workspace shown has nothing over it, and tiles that fill a workspace.
TEST(SwayTree, KnowsTheWorkspaceShownAndTheTilesOnIt)
{
    REQUIRE_SWAY();
    wayland::Connection connection(testsupport::TestWaylandDisplay());
    const std::unique_ptr<wayland::CoverWatch> watch = Watch(Source::SwaysTree, connection);
    ASSERT_TRUE(watch);
    const auto covered = [&] { return watch->coveredBy("HEADLESS-1"); };
    Sway("workspace 2");
    auto window = std::make_unique<testclients::Window>(testsupport::TestWaylandDisplay(), 200, 100, 0xff0000);
    Sway("[app_id=\"loopwall-test-window\"] fullscreen enable");
    ASSERT_TRUE(testclients::RunUntil([&] { return !covered().empty(); }));
    Sway("workspace 1");
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().empty(); })) << covered();
    Sway("[app_id=\"loopwall-test-window\"] fullscreen disable, move container to workspace 1, floating disable");
    EXPECT_TRUE(testclients::RunUntil([&] { return covered() == "windows over all of workspace \"1\""; })) << covered();
    window.reset();
    EXPECT_TRUE(testclients::RunUntil([&] { return covered().empty(); })) << covered();
}

// SWAYSOCK may lead to a sway that shows none of our outputs (a compositor nested in it), or nowhere:
// the toplevel list stands in.
TEST(CoverWatch, LearnsFromSwayOnlyWhereItIsTheCompositor)
{
    REQUIRE_SWAY();
    wayland::Connection connection(testsupport::TestWaylandDisplay());
    const char* before = std::getenv("SWAYSOCK");
    const std::string kept = before ? before : "";
    setenv("SWAYSOCK", testsupport::TestSwaySocket(), 1);
    EXPECT_STREQ(wayland::CoverWatch::Create(connection)->source(), "sway's tree");
    testsupport::TempDir dir;
    setenv("SWAYSOCK", (dir / "sway-ipc.nobody.sock").c_str(), 1);
    EXPECT_STREQ(wayland::CoverWatch::Create(connection)->source(), "the compositor's list of toplevel windows");
    if (before)
        setenv("SWAYSOCK", kept.c_str(), 1);
    else
        unsetenv("SWAYSOCK");
}

} // namespace

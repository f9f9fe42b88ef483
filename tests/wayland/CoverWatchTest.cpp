// What covers an output, as the compositor tells: sway's tree read from small trees of its shape,
// and both watches against the headless sway with a real window on it.

#include "TestClients.h"

#include "wayland/Connection.h"
#include "wayland/CoverWatch.h"
#include "wayland/SwayCover.h"
#include "wayland/ToplevelCover.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

// A tree as sway's get_tree gives it, with only the fields read: two outputs, LEFT (1000 x 800, a
// panel 20 high over its workspace "1", which lies at leftArea) and RIGHT, and the scratchpad.
// leftWindows are the containers of LEFT's shown workspace, leftHidden those of a workspace "2" it
// does not show.
QJsonObject Tree(const char* leftWindows, const char* leftHidden = "", const char* rightWindows = "",
    const char* leftArea = R"({"x": 0, "y": 20, "width": 1000, "height": 780})")
{
    const std::string json = std::string(R"({"type": "root", "nodes": [
        {"type": "output", "name": "__i3", "nodes": [{"type": "workspace", "name": "__i3_scratch",
            "rect": {"x": 0, "y": 0, "width": 1000, "height": 800}, "fullscreen_mode": 1, "nodes": [
            {"type": "floating_con", "name": "stashed", "fullscreen_mode": 1, "visible": false,
             "rect": {"x": 0, "y": 0, "width": 1000, "height": 800}, "nodes": []}]}]},
        {"type": "output", "name": "LEFT", "current_workspace": "1",
         "rect": {"x": 0, "y": 0, "width": 1000, "height": 800}, "nodes": [
            {"type": "workspace", "name": "1", "fullscreen_mode": 1, "layout": "splith",
             "rect": )") + leftArea + R"(, "nodes": [)" + leftWindows + R"(]},
            {"type": "workspace", "name": "2", "fullscreen_mode": 1, "layout": "splith",
             "rect": {"x": 0, "y": 20, "width": 1000, "height": 780}, "nodes": [)" + leftHidden + R"(]}]},
        {"type": "output", "name": "RIGHT", "current_workspace": "3",
         "rect": {"x": 1000, "y": 0, "width": 800, "height": 600}, "nodes": [
            {"type": "workspace", "name": "3", "fullscreen_mode": 1, "layout": "splith",
             "rect": {"x": 1000, "y": 0, "width": 800, "height": 600}, "nodes": [)" + rightWindows + R"(]}]}]})";
    QJsonParseError error;
    const QJsonDocument tree = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return tree.object();
}

// Leaves and containers, in LEFT's coordinates unless placed on RIGHT.
constexpr const char* kFullLeft = R"({"type": "con", "name": "film", "fullscreen_mode": 1, "visible": true,
    "rect": {"x": 0, "y": 0, "width": 1000, "height": 800}, "nodes": []})";
constexpr const char* kGlobal = R"({"type": "con", "name": "everywhere", "fullscreen_mode": 2, "visible": true,
    "rect": {"x": 0, "y": 0, "width": 1800, "height": 800}, "nodes": []})";
constexpr const char* kWholeTile = R"({"type": "con", "name": "editor", "fullscreen_mode": 0, "visible": true,
    "rect": {"x": 0, "y": 20, "width": 1000, "height": 780}, "nodes": []})";
constexpr const char* kLeftHalf = R"({"type": "con", "name": "a", "fullscreen_mode": 0, "visible": true,
    "rect": {"x": 0, "y": 20, "width": 500, "height": 780}, "nodes": []})";
constexpr const char* kRightHalf = R"({"type": "con", "name": "b", "fullscreen_mode": 0, "visible": true,
    "rect": {"x": 500, "y": 20, "width": 500, "height": 780}, "nodes": []})";
constexpr const char* kGappedTile = R"({"type": "con", "name": "editor", "fullscreen_mode": 0, "visible": true,
    "rect": {"x": 10, "y": 30, "width": 980, "height": 760}, "nodes": []})";
constexpr const char* kFloating = R"({"type": "floating_con", "name": "calculator", "fullscreen_mode": 0,
    "visible": true, "rect": {"x": 100, "y": 100, "width": 300, "height": 200}, "nodes": []})";
// Two tabs under a bar 25 high; the one shown covers the rest.
constexpr const char* kTabs = R"({"type": "con", "name": null, "fullscreen_mode": 0, "layout": "tabbed",
    "rect": {"x": 0, "y": 20, "width": 1000, "height": 780}, "nodes": [
    {"type": "con", "name": "mail", "fullscreen_mode": 0, "visible": false,
     "rect": {"x": 0, "y": 45, "width": 1000, "height": 755}, "nodes": []},
    {"type": "con", "name": "news", "fullscreen_mode": 0, "visible": true,
     "rect": {"x": 0, "y": 45, "width": 1000, "height": 755}, "nodes": []}]})";
// Tabs whose shown one is a split container, only half of it filled.
constexpr const char* kTabsHalfFilled = R"({"type": "con", "name": null, "fullscreen_mode": 0, "layout": "tabbed",
    "rect": {"x": 0, "y": 20, "width": 1000, "height": 780}, "nodes": [
    {"type": "con", "name": "mail", "fullscreen_mode": 0, "visible": false,
     "rect": {"x": 0, "y": 45, "width": 1000, "height": 755}, "nodes": []},
    {"type": "con", "name": null, "fullscreen_mode": 0, "layout": "splith",
     "rect": {"x": 0, "y": 45, "width": 1000, "height": 755}, "nodes": [
        {"type": "con", "name": "news", "fullscreen_mode": 0, "visible": true,
         "rect": {"x": 0, "y": 45, "width": 500, "height": 755}, "nodes": []}]}]})";

struct TreeCase {
    const char* name;
    QJsonObject tree;
    std::map<std::string, std::string> covered;
};

TEST(SwayTree, CoversAnOutputWhereItsWorkspaceShowsWindowsOverAllOfIt)
{
    const std::string comma = ",";
    const TreeCase cases[] = {
        {"nothing on it", Tree(""), {}},
        {"a fullscreen window", Tree(kFullLeft), {{"LEFT", "a fullscreen window \"film\""}}},
        {"a fullscreen window on a workspace not shown", Tree("", kFullLeft), {}},
        {"a window fullscreen on every output", Tree(kGlobal),
            {{"LEFT", "a window fullscreen on every output, \"everywhere\""},
                {"RIGHT", "a window fullscreen on every output, \"everywhere\""}}},
        {"one tile over the workspace, beside the panel", Tree(kWholeTile),
            {{"LEFT", "windows over all of workspace \"1\""}}},
        {"two tiles side by side", Tree((kLeftHalf + comma + kRightHalf).c_str()),
            {{"LEFT", "windows over all of workspace \"1\""}}},
        {"one tile of two", Tree(kLeftHalf), {}},
        {"a tile with gaps around it", Tree(kGappedTile), {}},
        {"a tile over a workspace with outer gaps", Tree(kGappedTile, "", "", R"({"x": 10, "y": 30, "width": 980,
            "height": 760})"), {}},
        {"a tile between panels at the top and the bottom", Tree(R"({"type": "con", "name": "editor",
            "fullscreen_mode": 0, "visible": true, "rect": {"x": 0, "y": 20, "width": 1000, "height": 760},
            "nodes": []})", "", "", R"({"x": 0, "y": 20, "width": 1000, "height": 760})"),
            {{"LEFT", "windows over all of workspace \"1\""}}},
        {"a floating window", Tree(kFloating), {}},
        {"the tab shown and the tab bar", Tree(kTabs), {{"LEFT", "windows over all of workspace \"1\""}}},
        {"a tab half filled", Tree(kTabsHalfFilled), {}},
        {"a window on the other output only", Tree("", "", R"({"type": "con", "name": "right", "fullscreen_mode": 0,
            "visible": true, "rect": {"x": 1000, "y": 0, "width": 800, "height": 600}, "nodes": []})"),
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

bool RunUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) {
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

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
    RunUntil([&] { return told > 0; }, 500); // sway's tree tells only what changes the cover
    EXPECT_EQ(covered(), "") << "a floating window covers part of the output";

    Sway("[app_id=\"loopwall-test-window\"] fullscreen enable");
    EXPECT_TRUE(RunUntil([&] { return covered().starts_with("a fullscreen window"); })) << covered();
    EXPECT_EQ(watch->coveredBy("HEADLESS-9"), "") << "only on its own output";
    Sway("[app_id=\"loopwall-test-window\"] fullscreen disable");
    EXPECT_TRUE(RunUntil([&] { return covered().empty(); })) << covered();

    Sway("[app_id=\"loopwall-test-window\"] fullscreen enable");
    ASSERT_TRUE(RunUntil([&] { return !covered().empty(); }));
    told = 0;
    window.reset();
    EXPECT_TRUE(RunUntil([&] { return covered().empty(); })) << "closed, it covers nothing";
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
    ASSERT_TRUE(RunUntil([&] { return !covered().empty(); }));
    Sway("workspace 1");
    EXPECT_TRUE(RunUntil([&] { return covered().empty(); })) << covered();
    Sway("[app_id=\"loopwall-test-window\"] fullscreen disable, move container to workspace 1, floating disable");
    EXPECT_TRUE(RunUntil([&] { return covered() == "windows over all of workspace \"1\""; })) << covered();
    window.reset();
    EXPECT_TRUE(RunUntil([&] { return covered().empty(); })) << covered();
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

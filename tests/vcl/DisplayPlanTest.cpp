// The start's decision from the session's display variables and what the compositor offers.

#include "vcl/DisplayPlan.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vcl;
using Action = DisplayPlan::Action;

namespace {

enum class Says { Nothing, NeedsX11, NeedsLayerOrX11, XWaylandNote, NoLayerNote, NoXDisplay, NoCompositor, Neither };

// What answered at WAYLAND_DISPLAY.
enum class Answer { Nobody, Compositor, LayerShell };

CompositorAnswer From(Answer answer, bool decorates = false)
{
    return {answer != Answer::Nobody, answer == Answer::LayerShell, decorates};
}

struct PlanCase {
    const char* wayland;
    const char* display;
    const char* platform;
    Answer compositor;
    bool xOpens;
    Action action;
    const char* setPlatform;
    Says says;
};

// Each message in both languages, or it does not count.
Says Kind(const std::string& message)
{
    const auto has = [&](const char* english, const char* japanese) {
        return message.find(english) != std::string::npos && message.find(japanese) != std::string::npos;
    };
    if (message.empty())
        return Says::Nothing;
    if (has("needs an X11 display (XWayland) or a Wayland compositor with the layer-shell protocol",
            "X11 のディスプレイ (XWayland) が必要です (または layer-shell プロトコル"))
        return Says::NeedsLayerOrX11;
    if (has("needs an X11 display (XWayland)", "X11 のディスプレイ (XWayland) が必要です"))
        return Says::NeedsX11;
    if (has("wallpaper mode needs an X11 desktop", "壁紙ビデオには X11 のデスクトップが必要"))
        return Says::XWaylandNote;
    if (has("the compositor offers no layer-shell protocol", "壁紙ビデオはウィンドウの下に表示できません"))
        return Says::NoLayerNote;
    if (has("loopwall cannot open ", "を開けません"))
        return Says::NoXDisplay;
    if (has("which QT_QPA_PLATFORM asks for", "QT_QPA_PLATFORM が求める Wayland コンポジタ"))
        return Says::NoCompositor;
    if (has("loopwall cannot reach the Wayland compositor", "に接続できず"))
        return Says::Neither;
    return Says::Nothing;
}

// One line per language: a message never says two things, as the start prints it whole.
bool TwoLines(const std::string& message)
{
    return message.empty() || std::count(message.begin(), message.end(), '\n') == 2;
}

TEST(DisplayPlan, WaylandNativelyWithTheLayerShellElseXWaylandElseARefusal)
{
    constexpr Answer Nobody = Answer::Nobody, Plain = Answer::Compositor, Layer = Answer::LayerShell;
    const PlanCase cases[] = {
        // No Wayland session: X11 as ever, when the display opens.
        {nullptr, ":0", nullptr, Nobody, true, Action::Run, "", Says::Nothing},
        {"", ":0", nullptr, Nobody, true, Action::Run, "", Says::Nothing},
        {nullptr, nullptr, nullptr, Nobody, false, Action::Refuse, "", Says::NoXDisplay},
        {nullptr, ":9", nullptr, Nobody, false, Action::Refuse, "", Says::NoXDisplay},
        // The layer shell: natively, with or without XWayland.
        {"wayland-0", nullptr, nullptr, Layer, false, Action::Run, "wayland", Says::Nothing},
        {"wayland-0", ":0", nullptr, Layer, true, Action::Run, "wayland", Says::Nothing},
        {"wayland-0", ":0", "", Layer, true, Action::Run, "wayland", Says::Nothing},
        {"wayland-0", ":0", "wayland", Layer, true, Action::Run, "", Says::Nothing},
        {"wayland-0", ":9", nullptr, Layer, false, Action::Run, "wayland", Says::Nothing},
        // No layer shell: XWayland, else the refusal.
        {"wayland-0", ":0", nullptr, Plain, true, Action::Run, "xcb", Says::XWaylandNote},
        {"wayland-0", ":0", "", Plain, true, Action::Run, "xcb", Says::XWaylandNote},
        {"wayland-0", nullptr, nullptr, Plain, false, Action::Refuse, "", Says::NeedsLayerOrX11},
        {"wayland-0", "", nullptr, Plain, false, Action::Refuse, "", Says::NeedsLayerOrX11},
        {"wayland-0", ":9", nullptr, Plain, false, Action::Refuse, "", Says::NoXDisplay},
        // No compositor answering: X11 without a word about XWayland, else what is missing of both.
        {"wayland-9", ":0", nullptr, Nobody, true, Action::Run, "xcb", Says::Nothing},
        {"wayland-9", nullptr, nullptr, Nobody, false, Action::Refuse, "", Says::Neither},
        {"wayland-9", ":9", nullptr, Nobody, false, Action::Refuse, "", Says::Neither},
        // The user's choice of Qt platform stands.
        {"wayland-0", ":0", "xcb", Layer, true, Action::Run, "", Says::XWaylandNote},
        {"wayland-0", ":0", "xcb", Plain, true, Action::Run, "", Says::XWaylandNote},
        {"wayland-0", nullptr, "xcb", Layer, false, Action::Refuse, "", Says::NeedsX11},
        {"wayland-0", ":9", "xcb", Layer, false, Action::Refuse, "", Says::NoXDisplay},
        {"wayland-9", ":0", "xcb", Nobody, true, Action::Run, "", Says::Nothing},
        {"wayland-9", nullptr, "xcb", Nobody, false, Action::Refuse, "", Says::NoXDisplay},
        {nullptr, nullptr, "xcb", Nobody, false, Action::Refuse, "", Says::NoXDisplay},
        {"wayland-0", ":0", "wayland", Plain, true, Action::Run, "", Says::NoLayerNote},
        {"wayland-0", nullptr, "wayland-egl", Plain, false, Action::Run, "", Says::NoLayerNote},
        {nullptr, nullptr, "wayland", Layer, false, Action::Run, "", Says::Nothing},
        {nullptr, nullptr, "wayland", Nobody, false, Action::Refuse, "", Says::NoCompositor},
        {"wayland-9", ":9", "wayland", Nobody, false, Action::Refuse, "", Says::NoCompositor},
        {"wayland-9", ":0", "wayland", Nobody, true, Action::Refuse, "", Says::NoCompositor},
        // A list: the first that cannot be had leaves the rest to Qt.
        {"wayland-9", ":0", "wayland;xcb", Nobody, true, Action::Run, "", Says::Nothing},
        {"wayland-0", ":0", "wayland;xcb", Layer, true, Action::Run, "", Says::Nothing},
        {"wayland-0", ":9", "xcb;wayland", Layer, false, Action::Run, "", Says::Nothing},
        // Headless platforms need no display, nor any other of Qt's own.
        {"wayland-0", nullptr, "offscreen", Nobody, false, Action::Run, "", Says::Nothing},
        {"wayland-0", ":0", "minimal", Nobody, false, Action::Run, "", Says::Nothing},
        {nullptr, nullptr, "eglfs", Nobody, false, Action::Run, "", Says::Nothing},
    };
    for (const PlanCase& c : cases) {
        int asked = 0;
        const DisplayPlan plan = PlanDisplay(c.wayland, c.display, c.platform, From(c.compositor), [&] {
            ++asked;
            return c.xOpens;
        });
        const std::string label = std::string(c.wayland ? c.wayland : "-") + " " + (c.display ? c.display : "-") + " "
            + (c.platform ? c.platform : "-") + " answer " + std::to_string(static_cast<int>(c.compositor))
            + (c.xOpens ? " X opens" : "");
        EXPECT_EQ(plan.action, c.action) << label;
        EXPECT_EQ(plan.platform, c.setPlatform) << label;
        EXPECT_EQ(Kind(plan.message), c.says) << label << "\n" << plan.message;
        EXPECT_TRUE(TwoLines(plan.message)) << label << "\n" << plan.message;
        EXPECT_FALSE(plan.reason.empty()) << label;
        // Opening the X display may start an XWayland on demand: never for a Wayland plan.
        if (plan.platform == "wayland" || (c.platform && std::string(c.platform).rfind("wayland", 0) == 0)) {
            EXPECT_EQ(asked, 0) << label;
        }
    }
}

// The names in the messages as given, but never a line break of their own.
TEST(DisplayPlan, NamesTheDisplaysItCannotReachInOneLineEach)
{
    const DisplayPlan plan = PlanDisplay("wayland-\n9", ":9\x1b", nullptr, From(Answer::Nobody), [] { return false; });
    EXPECT_NE(plan.message.find("\"wayland-\\x0a9\" (WAYLAND_DISPLAY)"), std::string::npos) << plan.message;
    EXPECT_NE(plan.message.find("\":9\\x1b\" (DISPLAY)"), std::string::npos) << plan.message;
    EXPECT_TRUE(TwoLines(plan.message)) << plan.message;
}

// Qt leaves the decorations to the compositor only where Qt runs on Wayland and the compositor
// draws them; elsewhere Qt decides as it always does.
TEST(DisplayPlan, LeavesWindowDecorationsToACompositorThatDrawsThem)
{
    struct Case {
        const char* display;
        const char* platform;
        bool layerShell;
        bool decorates;
        bool leftToCompositor;
    };
    const Case cases[] = {
        {":0", nullptr, true, true, true},
        {nullptr, "wayland", false, true, true},
        {":0", nullptr, true, false, false},
        {":0", nullptr, false, true, false},  // XWayland
        {":0", "xcb", true, true, false},     // the user's X11
        {":0", "offscreen", true, true, false},
        {nullptr, nullptr, false, true, false}, // refused
    };
    for (const Case& c : cases) {
        const DisplayPlan plan = PlanDisplay("wayland-0", c.display, c.platform,
            From(c.layerShell ? Answer::LayerShell : Answer::Compositor, c.decorates), [] { return true; });
        EXPECT_EQ(plan.compositorDecorates, c.leftToCompositor)
            << (c.display ? c.display : "-") << " " << (c.platform ? c.platform : "-")
            << (c.layerShell ? " layer-shell" : "") << (c.decorates ? " decorates" : "");
    }
}

} // namespace

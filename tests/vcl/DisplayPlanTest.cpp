// The start's decision from the session's display variables and what the compositor offers.

#include "vcl/DisplayPlan.h"

#include <gtest/gtest.h>

using namespace vcl;
using Action = DisplayPlan::Action;

namespace {

enum class Says { Nothing, NeedsX11, NeedsLayerOrX11, XWaylandNote, NoLayerNote };

struct PlanCase {
    const char* wayland;
    const char* display;
    const char* platform;
    bool layerShell;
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
    return Says::Nothing;
}

TEST(DisplayPlan, WaylandNativelyWithTheLayerShellElseXWaylandElseARefusal)
{
    const PlanCase cases[] = {
        // No Wayland session: X11 as ever (without DISPLAY Qt says it has no display).
        {nullptr, ":0", nullptr, false, Action::Run, "", Says::Nothing},
        {"", ":0", nullptr, false, Action::Run, "", Says::Nothing},
        {nullptr, nullptr, nullptr, false, Action::Run, "", Says::Nothing},
        // The layer shell: natively, with or without XWayland.
        {"wayland-0", nullptr, nullptr, true, Action::Run, "wayland", Says::Nothing},
        {"wayland-0", ":0", nullptr, true, Action::Run, "wayland", Says::Nothing},
        {"wayland-0", ":0", "", true, Action::Run, "wayland", Says::Nothing},
        {"wayland-0", ":0", "wayland", true, Action::Run, "", Says::Nothing},
        // No layer shell (or no compositor answering): XWayland, else the refusal.
        {"wayland-0", ":0", nullptr, false, Action::Run, "xcb", Says::XWaylandNote},
        {"wayland-0", ":0", "", false, Action::Run, "xcb", Says::XWaylandNote},
        {"wayland-0", nullptr, nullptr, false, Action::Refuse, "", Says::NeedsLayerOrX11},
        {"wayland-0", "", nullptr, false, Action::Refuse, "", Says::NeedsLayerOrX11},
        // The user's choice of Qt platform stands.
        {"wayland-0", ":0", "xcb", true, Action::Run, "", Says::XWaylandNote},
        {"wayland-0", ":0", "xcb", false, Action::Run, "", Says::XWaylandNote},
        {"wayland-0", nullptr, "xcb", true, Action::Refuse, "", Says::NeedsX11},
        {"wayland-0", ":0", "wayland", false, Action::Run, "", Says::NoLayerNote},
        {"wayland-0", nullptr, "wayland-egl", false, Action::Run, "", Says::NoLayerNote},
        // Headless platforms need no display.
        {"wayland-0", nullptr, "offscreen", false, Action::Run, "", Says::Nothing},
        {"wayland-0", ":0", "minimal", false, Action::Run, "", Says::Nothing},
    };
    for (const PlanCase& c : cases) {
        const DisplayPlan plan = PlanDisplay(c.wayland, c.display, c.platform, c.layerShell);
        const std::string label = std::string(c.wayland ? c.wayland : "-") + " " + (c.display ? c.display : "-") + " "
            + (c.platform ? c.platform : "-") + (c.layerShell ? " layer-shell" : "");
        EXPECT_EQ(plan.action, c.action) << label;
        EXPECT_EQ(plan.platform, c.setPlatform) << label;
        EXPECT_EQ(Kind(plan.message), c.says) << label;
        EXPECT_FALSE(plan.reason.empty()) << label;
    }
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
        const DisplayPlan plan = PlanDisplay("wayland-0", c.display, c.platform, c.layerShell, c.decorates);
        EXPECT_EQ(plan.compositorDecorates, c.leftToCompositor)
            << (c.display ? c.display : "-") << " " << (c.platform ? c.platform : "-")
            << (c.layerShell ? " layer-shell" : "") << (c.decorates ? " decorates" : "");
    }
}

} // namespace

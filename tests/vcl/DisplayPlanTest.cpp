// The start's decision from the session's display variables.

#include "vcl/DisplayPlan.h"

#include <gtest/gtest.h>

using namespace vcl;
using Action = DisplayPlan::Action;

namespace {

enum class Says { Nothing, NeedsX11, XWaylandNote };

struct PlanCase {
    const char* wayland;
    const char* display;
    const char* platform;
    Action action;
    bool forceXcb;
    Says says;
};

Says Kind(const std::string& message)
{
    if (message.empty())
        return Says::Nothing;
    const bool english = message.find("needs an X11 display (XWayland)") != std::string::npos;
    const bool japanese = message.find("X11 のディスプレイ (XWayland) が必要です") != std::string::npos;
    if (english && japanese)
        return Says::NeedsX11;
    if (message.find("wallpaper mode needs an X11 desktop") != std::string::npos
        && message.find("壁紙ビデオには X11 のデスクトップが必要") != std::string::npos)
        return Says::XWaylandNote;
    return Says::Nothing;
}

TEST(DisplayPlan, WaylandWithoutXWaylandIsRefusedAndXWaylandKeepsQtOnX11)
{
    const PlanCase cases[] = {
        {nullptr, ":0", nullptr, Action::Run, false, Says::Nothing},
        {"", ":0", nullptr, Action::Run, false, Says::Nothing},
        {nullptr, nullptr, nullptr, Action::Run, false, Says::Nothing}, // Qt says it has no display
        {"wayland-0", nullptr, nullptr, Action::Refuse, false, Says::NeedsX11},
        {"wayland-0", "", nullptr, Action::Refuse, false, Says::NeedsX11},
        {"wayland-0", nullptr, "xcb", Action::Refuse, false, Says::NeedsX11},
        {"wayland-0", nullptr, "wayland", Action::Refuse, false, Says::NeedsX11},
        {"wayland-0", ":0", nullptr, Action::Run, true, Says::XWaylandNote},
        {"wayland-0", ":0", "", Action::Run, true, Says::XWaylandNote},
        {"wayland-0", ":0", "xcb", Action::Run, false, Says::XWaylandNote},
        {"wayland-0", ":0", "wayland", Action::Run, false, Says::XWaylandNote}, // the user's choice stands
        {"wayland-0", nullptr, "offscreen", Action::Run, false, Says::Nothing},
        {"wayland-0", ":0", "minimal", Action::Run, false, Says::Nothing},
    };
    for (const PlanCase& c : cases) {
        const DisplayPlan plan = PlanDisplay(c.wayland, c.display, c.platform);
        const std::string label = std::string(c.wayland ? c.wayland : "-") + " " + (c.display ? c.display : "-") + " "
            + (c.platform ? c.platform : "-");
        EXPECT_EQ(plan.action, c.action) << label;
        EXPECT_EQ(plan.forceXcb, c.forceXcb) << label;
        EXPECT_EQ(Kind(plan.message), c.says) << label;
    }
}

} // namespace

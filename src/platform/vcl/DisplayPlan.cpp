#include "DisplayPlan.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vcl {

namespace {

bool Set(const char* value)
{
    return value && *value;
}

constexpr const char* kNoX11 =
    "loopwall needs an X11 display (XWayland). This is a Wayland session without one: DISPLAY is not "
    "set.\n"
    "loopwall には X11 のディスプレイ (XWayland) が必要です。この Wayland セッションにはありません "
    "(DISPLAY が設定されていません)。\n";

constexpr const char* kXWayland =
    "loopwall runs on XWayland: window mode works; wallpaper mode needs an X11 desktop and may not show "
    "beneath Wayland-native windows.\n"
    "loopwall は XWayland で動いています。ウィンドウでの再生はできますが、壁紙ビデオには X11 のデスクトップが"
    "必要で、Wayland のウィンドウの下には表示されないことがあります。\n";

} // namespace

DisplayPlan PlanDisplay(const char* waylandDisplay, const char* display, const char* qpaPlatform)
{
    DisplayPlan plan;
    const std::string_view platform = Set(qpaPlatform) ? qpaPlatform : "";
    // Platforms without any display (tests) need neither X11 nor Wayland.
    if (platform == "offscreen" || platform == "minimal")
        return plan;
    if (!Set(waylandDisplay))
        return plan;
    if (!Set(display)) {
        plan.action = DisplayPlan::Action::Refuse;
        plan.message = kNoX11;
        return plan;
    }
    plan.forceXcb = platform.empty();
    plan.message = kXWayland;
    return plan;
}

void UseSessionDisplay()
{
    const DisplayPlan plan = PlanDisplay(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"),
                                         std::getenv("QT_QPA_PLATFORM"));
    if (!plan.message.empty())
        std::fputs(plan.message.c_str(), stderr);
    if (plan.action == DisplayPlan::Action::Refuse)
        std::exit(1);
    if (plan.forceXcb)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

} // namespace vcl

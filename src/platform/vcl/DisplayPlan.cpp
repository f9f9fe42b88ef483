#include "DisplayPlan.h"

#include "Logging.h"

#include "wayland/Probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <xcb/xcb.h>

namespace vcl {

namespace {

bool Set(const char* value)
{
    // An empty variable counts the same as an unset one throughout the planning.
    return value && *value;
}

constexpr const char* kNoX11 =
    "loopwall needs an X11 display (XWayland). This is a Wayland session without one: DISPLAY is not "
    "set.\n"
    "loopwall には X11 のディスプレイ (XWayland) が必要です。この Wayland セッションにはありません "
    "(DISPLAY が設定されていません)。\n";

constexpr const char* kNoDesktopLayer =
    "loopwall needs an X11 display (XWayland) or a Wayland compositor with the layer-shell protocol "
    "(zwlr_layer_shell_v1). This Wayland session offers neither: DISPLAY is not set, and the compositor "
    "offers no layer shell.\n"
    "loopwall には X11 のディスプレイ (XWayland) が必要です (または layer-shell プロトコル "
    "(zwlr_layer_shell_v1) に対応した Wayland コンポジタ)。この Wayland セッションにはどちらもありません "
    "(DISPLAY が設定されておらず、コンポジタは layer-shell に対応していません)。\n";

constexpr const char* kXWayland =
    "loopwall runs on XWayland: window mode works; wallpaper mode needs an X11 desktop and may not show "
    "beneath Wayland-native windows.\n"
    "loopwall は XWayland で動いています。ウィンドウでの再生はできますが、壁紙ビデオには X11 のデスクトップが"
    "必要で、Wayland のウィンドウの下には表示されないことがあります。\n";

constexpr const char* kWaylandWithoutLayer =
    "loopwall runs on Wayland, but the compositor offers no layer-shell protocol: window mode works; "
    "wallpaper mode cannot show beneath the windows.\n"
    "loopwall は Wayland で動いていますが、コンポジタが layer-shell プロトコルに対応していません。"
    "ウィンドウでの再生はできますが、壁紙ビデオはウィンドウの下に表示できません。\n";

bool IsWayland(std::string_view platform)
{
    // Only the prefix is compared, so variants such as wayland-egl match as well.
    return platform.substr(0, 7) == "wayland";
}

bool IsX11(std::string_view platform)
{
    return platform.substr(0, 3) == "xcb";
}

// The user's first choice in QT_QPA_PLATFORM, a list that Qt tries in order.
std::string_view FirstPlatform(const char* qpaPlatform)
{
    const std::string_view list = Set(qpaPlatform) ? qpaPlatform : "";
    return list.substr(0, list.find(';'));
}

bool IsHeadless(std::string_view platform)
{
    return platform == "offscreen" || platform == "minimal";
}

// A name as given, its control characters escaped, so that each language stays one line.
std::string Printable(const char* name)
{
    std::string printable;
    for (const char* c = name; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            printable += escaped;
        } else {
            printable += *c;
        }
    }
    return printable;
}

// QT_QPA_PLATFORM asks for Wayland and nothing answers (libwayland tries "wayland-0" without a name).
std::string NoCompositorMessage(const char* waylandDisplay)
{
    if (!Set(waylandDisplay))
        return "loopwall cannot reach a Wayland compositor, which QT_QPA_PLATFORM asks for: WAYLAND_DISPLAY is not "
               "set.\n"
               "loopwall は QT_QPA_PLATFORM が求める Wayland コンポジタに接続できません。WAYLAND_DISPLAY が設定されて"
               "いません。\n";
    const std::string name = Printable(waylandDisplay);
    return "loopwall cannot reach the Wayland compositor \"" + name + "\" (WAYLAND_DISPLAY), which QT_QPA_PLATFORM asks "
           "for.\n"
           "loopwall は QT_QPA_PLATFORM が求める Wayland コンポジタ \"" + name + "\" (WAYLAND_DISPLAY) に接続できません。\n";
}

// WAYLAND_DISPLAY names a compositor that does not answer, and there is no X display either.
std::string NeitherMessage(const char* waylandDisplay, const char* display)
{
    const std::string compositor = "\"" + Printable(waylandDisplay) + "\" (WAYLAND_DISPLAY)";
    if (!Set(display))
        return "loopwall cannot reach the Wayland compositor " + compositor + ", and DISPLAY is not set.\n"
               "loopwall は Wayland コンポジタ " + compositor + " に接続できず、DISPLAY も設定されていません。\n";
    const std::string x = "\"" + Printable(display) + "\" (DISPLAY)";
    return "loopwall cannot reach the Wayland compositor " + compositor + " nor open the X display " + x + ".\n"
           "loopwall は Wayland コンポジタ " + compositor + " に接続できず、X のディスプレイ " + x + " も開けません。\n";
}

// A first choice of the user's that cannot be had: the refusal, unless QT_QPA_PLATFORM lists more
// platforms, which Qt then tries itself.
DisplayPlan Refusal(bool fallbacks, std::string message, std::string reason)
{
    DisplayPlan plan;
    if (fallbacks) {
        plan.reason = reason + "; Qt tries the rest of QT_QPA_PLATFORM";
        return plan;
    }
    plan.action = DisplayPlan::Action::Refuse;
    plan.message = std::move(message);
    plan.reason = "refused: " + reason;
    return plan;
}

DisplayPlan PlanWayland(const char* waylandDisplay, bool userChoice, bool fallbacks, const CompositorAnswer& compositor)
{
    if (!compositor.reached)
        return Refusal(fallbacks, NoCompositorMessage(waylandDisplay),
            "QT_QPA_PLATFORM asks for Wayland and no compositor answers");
    DisplayPlan plan;
    if (compositor.layerShell) {
        plan.reason = "Wayland natively: the compositor offers zwlr_layer_shell_v1";
    } else {
        plan.message = kWaylandWithoutLayer;
        plan.reason = "Wayland as QT_QPA_PLATFORM asks, though the compositor offers no layer shell";
    }
    plan.platform = userChoice ? "" : "wayland";
    plan.compositorDecorates = compositor.decorates;
    return plan;
}

// X11: the X display must open, or the refusal says what is missing, the compositor too where
// WAYLAND_DISPLAY named one that did not answer.
DisplayPlan PlanX11(const char* waylandDisplay, const char* display, bool userChoice, bool fallbacks,
    const CompositorAnswer& compositor, const std::function<bool()>& xOpens)
{
    const bool deadCompositor = Set(waylandDisplay) && !compositor.reached;
    if (!Set(display) || !xOpens()) {
        std::string message = NoXDisplayMessage(display);
        if (deadCompositor && !userChoice)
            message = NeitherMessage(waylandDisplay, display);
        else if (compositor.reached && !Set(display))
            message = userChoice ? kNoX11 : kNoDesktopLayer;
        return Refusal(fallbacks, std::move(message),
            Set(display) ? "the X display cannot be opened" : "DISPLAY is not set");
    }
    DisplayPlan plan;
    // Without WAYLAND_DISPLAY Qt takes X11 itself; with one it would try Wayland first.
    plan.platform = userChoice || !Set(waylandDisplay) ? "" : "xcb";
    if (compositor.reached) {
        plan.message = kXWayland;
        plan.reason = userChoice ? "X11 through XWayland as QT_QPA_PLATFORM asks"
                                 : "X11 through XWayland: the compositor offers no layer shell";
    } else {
        plan.reason = userChoice ? "X11 as QT_QPA_PLATFORM asks"
            : deadCompositor     ? "X11: no Wayland compositor answers at WAYLAND_DISPLAY"
                                 : "X11: WAYLAND_DISPLAY is not set";
    }
    return plan;
}

} // namespace

DisplayPlan PlanDisplay(const char* waylandDisplay, const char* display, const char* qpaPlatform,
    const CompositorAnswer& compositor, const std::function<bool()>& xOpens)
{
    // The user's first choice decides; Qt tries the others of a list itself.
    const std::string_view platform = FirstPlatform(qpaPlatform);
    const bool fallbacks = Set(qpaPlatform) && std::strchr(qpaPlatform, ';');
    const bool userChoice = !platform.empty();
    // Platforms without any display (tests) need neither X11 nor Wayland.
    if (IsHeadless(platform)) {
        DisplayPlan plan;
        plan.reason = "Qt platform " + std::string(platform) + ": no display";
        return plan;
    }
    if (IsWayland(platform) || (!userChoice && compositor.reached && compositor.layerShell))
        return PlanWayland(waylandDisplay, userChoice, fallbacks, compositor);
    if (userChoice && !IsX11(platform)) {
        DisplayPlan plan;
        plan.reason = "Qt platform " + std::string(platform) + " as QT_QPA_PLATFORM asks";
        return plan;
    }
    return PlanX11(waylandDisplay, display, userChoice, fallbacks, compositor, xOpens);
}

std::string NoXDisplayMessage(const char* display)
{
    if (!Set(display))
        return "loopwall cannot open an X display: DISPLAY is not set.\n"
               "loopwall は X のディスプレイを開けません。DISPLAY が設定されていません。\n";
    const std::string name = Printable(display);
    return "loopwall cannot open the X display \"" + name + "\" (DISPLAY).\n"
           "loopwall は X のディスプレイ \"" + name + "\" (DISPLAY) を開けません。\n";
}

void UseSessionDisplay()
{
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Qt's Wayland platform, when asked for, reaches "wayland-0" without WAYLAND_DISPLAY: so does the probe.
    const std::string_view first = FirstPlatform(platform);
    const bool ask = !IsHeadless(first) && (Set(waylandDisplay) || IsWayland(first));
    const wayland::Offers offers = ask ? wayland::AskCompositor(Set(waylandDisplay) ? waylandDisplay : nullptr)
                                       : wayland::Offers{};
    // Qt's X11 platform aborts when it cannot connect: the plan asks first, as Xlib's open would
    // (the connection and its screen), in the one round trip of the set-up where Xlib's makes six.
    const auto xOpens = [display] {
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(display, &screen);
        const bool opens = !xcb_connection_has_error(connection)
            && screen < xcb_setup_roots_length(xcb_get_setup(connection));
        xcb_disconnect(connection);
        return opens;
    };
    const DisplayPlan plan = PlanDisplay(waylandDisplay, display, platform,
        CompositorAnswer{offers.reached, offers.layerShell, offers.decoratesWindows}, xOpens);
    qCInfo(lcVcl, "display: %s", plan.reason.c_str());
    if (!plan.message.empty())
        std::fputs(plan.message.c_str(), stderr);
    if (plan.action == DisplayPlan::Action::Refuse)
        std::exit(1);
    if (!plan.platform.empty())
        setenv("QT_QPA_PLATFORM", plan.platform.c_str(), 1);
    // Read by Qt when its first window shows; a value of the user's own stands.
    if (plan.compositorDecorates && !std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION")) {
        qCInfo(lcVcl, "display: the compositor draws the windows' decorations");
        setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
    }
}

} // namespace vcl

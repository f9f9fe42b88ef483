/*
 * Chooses between X11, XWayland and native Wayland before Qt starts, and ends the process with a
 * readable message where no usable display exists. PlanDisplay makes the decision from its
 * arguments alone, without touching the environment; UseSessionDisplay gathers those arguments,
 * prints the outcome and carries it out through environment variables. Because Qt reads its
 * platform variable when the application object is constructed, UseSessionDisplay has to run
 * before that.
 */
#include "DisplayPlan.h"

#include "Logging.h"

#include "wayland/Probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <X11/Xlib.h> // last: its macros would take names from the headers above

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

// Whether Qt will use its X11 platform: asked for, or its default where no Wayland session is.
bool UsesX11(const DisplayPlan& plan, const char* qpaPlatform, const char* waylandDisplay)
{
    // The plan's platform comes first because it is about to replace the variable; the user's
    // value counts only when the plan leaves it alone.
    const std::string_view platform = !plan.platform.empty() ? std::string_view(plan.platform)
        : Set(qpaPlatform)                                   ? std::string_view(qpaPlatform)
                                                             : std::string_view();
    return platform.substr(0, 3) == "xcb" || (platform.empty() && !Set(waylandDisplay));
}

} // namespace

// The order of the tests decides: platforms without a display, then no Wayland session, then
// native Wayland, then refusal, and XWayland as what remains. With WAYLAND_DISPLAY and DISPLAY
// set, no platform chosen and no layer shell, the result is xcb along with the XWayland notice.
DisplayPlan PlanDisplay(const char* waylandDisplay, const char* display, const char* qpaPlatform, bool layerShell, bool decorates)
{
    DisplayPlan plan;
    const std::string_view platform = Set(qpaPlatform) ? qpaPlatform : "";
    // Platforms without any display (tests) need neither X11 nor Wayland.
    if (platform == "offscreen" || platform == "minimal") {
        plan.reason = "Qt platform " + std::string(platform) + ": no display";
        return plan;
    }
    // The platform stays empty here, so Qt's own choice or the user's stands, and DISPLAY isn't
    // examined yet; UseSessionDisplay tests the connection later.
    if (!Set(waylandDisplay)) {
        plan.reason = "X11: WAYLAND_DISPLAY is not set";
        return plan;
    }
    const bool userChoice = !platform.empty();
    // An explicit wish for Wayland is followed even without a layer shell, at the price of a
    // warning. Without a wish, Wayland is taken only when the layer shell is there.
    if (IsWayland(platform) || (!userChoice && layerShell)) {
        if (layerShell) {
            plan.reason = "Wayland natively: the compositor offers zwlr_layer_shell_v1";
        } else {
            plan.message = kWaylandWithoutLayer;
            plan.reason = "Wayland as QT_QPA_PLATFORM asks, though the compositor offers no layer shell";
        }
        // Empty means that the environment is left as it is, since the user's value already says
        // which platform to use.
        plan.platform = userChoice ? "" : "wayland";
        plan.compositorDecorates = decorates;
        return plan;
    }
    // Reached when the user asked for something other than Wayland, or when there is no layer
    // shell. The first case gets the shorter message, as a layer shell wouldn't have changed the
    // outcome.
    if (!Set(display)) {
        plan.action = DisplayPlan::Action::Refuse;
        plan.message = userChoice ? kNoX11 : kNoDesktopLayer;
        plan.reason = userChoice ? "refused: QT_QPA_PLATFORM asks for " + std::string(platform) + " and DISPLAY is not set"
                                 : "refused: no layer shell on the compositor and DISPLAY is not set";
        return plan;
    }
    plan.platform = userChoice ? "" : "xcb";
    plan.message = kXWayland;
    plan.reason = userChoice ? "X11 through XWayland as QT_QPA_PLATFORM asks"
                             : "X11 through XWayland: the compositor offers no layer shell";
    return plan;
}

std::string NoXDisplayMessage(const char* display)
{
    if (!Set(display))
        return "loopwall cannot open an X display: DISPLAY is not set.\n"
               "loopwall は X のディスプレイを開けません。DISPLAY が設定されていません。\n";
    // The name as given, its control characters escaped, so that each language stays one line.
    std::string name;
    for (const char* c = display; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        // An escape byte 0x1b is written as the four characters \x1b, so the name can't send
        // control sequences to the terminal. Bytes from 0x80 up pass unchanged, which keeps UTF-8
        // text intact.
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            name += escaped;
        } else {
            name += *c;
        }
    }
    return "loopwall cannot open the X display \"" + name + "\" (DISPLAY).\n"
           "loopwall は X のディスプレイ \"" + name + "\" (DISPLAY) を開けません。\n";
}

void UseSessionDisplay()
{
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool headless = platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0);
    // The compositor is asked only when a Wayland display is named and the platform isn't a
    // headless one; otherwise default offers go into the plan.
    const wayland::Offers offers = Set(waylandDisplay) && !headless ? wayland::AskCompositor(waylandDisplay) : wayland::Offers{};
    const DisplayPlan plan = PlanDisplay(waylandDisplay, std::getenv("DISPLAY"), platform, offers.layerShell,
        offers.decoratesWindows);
    qCInfo(lcVcl, "display: %s", plan.reason.c_str());
    // Printed before the refusal is acted on, because the same field carries both mere notices and
    // the reason for exiting.
    if (!plan.message.empty())
        std::fputs(plan.message.c_str(), stderr);
    if (plan.action == DisplayPlan::Action::Refuse)
        std::exit(1);
    // Qt's X11 platform aborts when it cannot connect: say which display could not be opened.
    if (UsesX11(plan, platform, waylandDisplay)) {
        const char* display = std::getenv("DISPLAY");
        // XOpenDisplay falls back to the DISPLAY variable when given null, so an unset or empty
        // name is treated as a failure without calling it.
        Display* connection = Set(display) ? XOpenDisplay(display) : nullptr;
        if (!connection) {
            qCInfo(lcVcl, "display: the X display cannot be opened");
            std::fputs(NoXDisplayMessage(display).c_str(), stderr);
            std::exit(1);
        }
        // This connection was only a test; Qt opens its own.
        XCloseDisplay(connection);
    }
    // A platform is planned only when the user's variable is unset or empty, so overwriting can't
    // discard a real choice. Overwriting is still needed to replace an empty value.
    if (!plan.platform.empty())
        setenv("QT_QPA_PLATFORM", plan.platform.c_str(), 1);
    // Read by Qt when its first window shows; a value of the user's own stands.
    if (plan.compositorDecorates && !std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION")) {
        qCInfo(lcVcl, "display: the compositor draws the windows' decorations");
        setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
    }
}

} // namespace vcl

#pragma once
// What the start makes of the session's display: Wayland natively where the compositor offers the
// layer shell (the picture can then sit beneath every window), else X11 (XWayland included), else
// a refusal that says why.

#include <functional>
#include <string>

namespace vcl {

/// The decision taken before any window exists.
struct DisplayPlan {
    /// Whether the program can run at all.
    enum class Action { Run, Refuse };
    Action action = Action::Run;
    /// The value QT_QPA_PLATFORM must get before the Qt application is made; empty: leave it as it is.
    std::string platform;
    /// What to print on stderr first (empty: nothing); English and Japanese.
    std::string message;
    /// The path taken and why, for the log.
    std::string reason;
    /// Qt is told to draw no window decorations of its own, as the compositor draws them: Qt 6.4
    /// would otherwise load the GL driver (tens of MiB) only to ask whether it may draw them.
    bool compositorDecorates = false;
};

/// What answered at the session's Wayland display, asked before the plan.
struct CompositorAnswer {
    /// A compositor answered.
    bool reached = false;
    /// It offers zwlr_layer_shell_v1.
    bool layerShell = false;
    /// It draws the decorations of ordinary windows itself.
    bool decorates = false;
};

/// The plan for these environment values (null or empty: unset) and what the compositor at
/// WAYLAND_DISPLAY answered; xOpens says whether the X display in DISPLAY opens, and is asked only
/// where Qt would use X11 (opening it may start an XWayland on demand).
DisplayPlan PlanDisplay(const char* waylandDisplay, const char* display, const char* qpaPlatform,
    const CompositorAnswer& compositor, const std::function<bool()>& xOpens);

/// Chooses the window system for this session's Qt application, before it exists: asks the
/// compositor (if any) over a short connection of its own and, where X11 is the way, whether the
/// X display opens; logs the path and why, prints the plan's message, and leaves with status 1,
/// without a single window, when the plan refuses.
void UseSessionDisplay();

/// What the start says when Qt's X11 platform would have no display: the name in DISPLAY (null or
/// empty: unset), in English and in Japanese, one line each.
std::string NoXDisplayMessage(const char* display);

} // namespace vcl

#pragma once
// What the start makes of the session's display: the program needs X11 window ids, so a Wayland
// session without XWayland is refused, and under XWayland Qt is kept on X11.

#include <string>

namespace vcl {

/// The decision taken from WAYLAND_DISPLAY, DISPLAY and QT_QPA_PLATFORM before any window exists.
struct DisplayPlan {
    /// Whether the program can run at all.
    enum class Action { Run, Refuse };
    Action action = Action::Run;
    /// Whether QT_QPA_PLATFORM must be set to xcb before the Qt application is made.
    bool forceXcb = false;
    /// What to print on stderr first (empty: nothing); English and Japanese.
    std::string message;
};

/// The plan for these environment values (null or empty: unset).
DisplayPlan PlanDisplay(const char* waylandDisplay, const char* display, const char* qpaPlatform);

/// Chooses the window system for this session's Qt application, before it exists: prints the
/// plan's message, and leaves with status 1, without a single window, when the plan refuses.
void UseSessionDisplay();

} // namespace vcl

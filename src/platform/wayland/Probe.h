#pragma once
// What a Wayland compositor offers, asked over a short connection of its own before any window exists.

namespace wayland {

/// What the compositor answered; everything false when it could not be reached.
struct Offers {
    /// A compositor answered at the display's name.
    bool reached = false;
    /// zwlr_layer_shell_v1.
    bool layerShell = false;
    /// It draws the title bar and frame of an ordinary window itself: xdg-decoration answers
    /// server-side for a toplevel that asks for no mode, as Qt's do.
    bool decoratesWindows = false;
};

/// Connects to the compositor at displayName (WAYLAND_DISPLAY when null, then "wayland-0"), lists the
/// globals once, asks how it would decorate a toplevel that is never mapped, and disconnects; no Qt
/// needed. A name relative to a runtime folder that XDG_RUNTIME_DIR does not give reaches nothing,
/// and nothing is said about it.
Offers AskCompositor(const char* displayName = nullptr);

} // namespace wayland

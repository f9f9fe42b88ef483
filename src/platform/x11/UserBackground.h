#pragma once
// The user's root background as a desktop takeover keeps it in the root's _LOOPWALL_SAVED
// (written by the X11 desktop backend), for the windows that show it where the root no longer does.

#include <X11/Xlib.h>

#include <optional>

namespace x11 {

/// The saved background: a pixel, or a pixmap the root tiled from its corner.
struct UserBackground {
    unsigned long pixel = 0;
    Pixmap pixmap = None; // None: the pixel

    /// The background saved on display's root; nullopt while no takeover keeps one.
    static std::optional<UserBackground> Read(Display* display);
};

} // namespace x11

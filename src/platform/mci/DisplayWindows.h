#pragma once
// Display windows: the component library describes each window it hands to a device, so that the
// picture output knows what it is given (a visible control, or a top-level window that is never
// shown) without reading it off a window system. HWND is only a token here.

#include "mci.h"

#include <functional>

class QObject;

namespace mci {

/// What a display window is, as its owner tells it.
struct DisplayWindow {
    /// How the picture shows for it.
    enum class Kind {
        Control,        // inside the window, clipped by it
        HiddenTopLevel, // a top-level window that is never shown: on the desktop, in screen coordinates
    };
    Kind kind = Kind::Control;
    /// The window's native X11 window, made on the first call; 0 where there is none.
    std::function<unsigned long()> x11Window;
    /// The toolkit's widget behind the window (a QWidget), or null.
    QObject* widget = nullptr;
};

/// A new token (never 0, never reused) for a window described as description.
HWND RegisterDisplayWindow(DisplayWindow description);
/// Describes window anew (or for the first time, under a token of the caller's).
void DescribeDisplayWindow(HWND window, DisplayWindow description);
/// Forgets a window, before its owner takes the window down: a device naming it from now on has no
/// window, and every watcher is told first.
void ForgetDisplayWindow(HWND window);
/// Has watcher called with each window forgotten from now on, for the rest of the process.
void WatchForgottenDisplayWindows(std::function<void(HWND window)> watcher);
/// The description of window, or null when it has none.
const DisplayWindow* FindDisplayWindow(HWND window);

} // namespace mci

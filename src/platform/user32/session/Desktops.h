#pragma once
// The choice of desktop backend: the running session's.


namespace user32 {

/// When the chosen desktop is made.
enum class DesktopMade {
    /// At once.
    Now,
    /// At the first call that needs it, or when CurrentDesktopBackend asks for it.
    WhenNeeded
};

/// Uses the desktop of the running session: the background settings on a GNOME-family session
/// (XDG_CURRENT_DESKTOP) whose schema is installed, else natively on Wayland a session-only desktop
/// of layer surfaces, else the X11 root window when DISPLAY is set, otherwise a desktop of the
/// process's own (nothing outside the process changes). Call it once the Qt application exists.
/// The choice is made (and logged) now. Making the desktop undoes a takeover that an earlier run
/// left, and has this run's put back should the display go away under it
/// (lifetime::EndForLostDisplay).
void UseSessionDesktop(DesktopMade made = DesktopMade::Now);

} // namespace user32

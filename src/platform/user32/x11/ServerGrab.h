#pragma once
// Holds every other client of the X server off, for the read-modify-write of the properties that
// instances share. Used inside the X11 backend only.

#include <X11/Xlib.h>

namespace user32 {

/// Grabs the server while alive. Nothing inside may wait for another connection (a new one
/// included): it would wait forever.
class ServerGrab {
public:
    explicit ServerGrab(Display* display)
        : m_display(display)
    {
        XGrabServer(m_display);
    }
    ~ServerGrab()
    {
        XUngrabServer(m_display);
        XFlush(m_display);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* m_display;
};

} // namespace user32

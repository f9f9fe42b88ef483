#pragma once
// Holds every other client of the X server off, for a read-modify-write of properties that other
// clients share.

#include <X11/Xlib.h>

namespace x11 {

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

} // namespace x11

#pragma once
// Catches the X errors of a stretch of requests, so that a window that vanished under us (a display
// window destroyed first) is a result to look at, not a reason to exit.

#include <X11/Xlib.h>

namespace mci {

/// While it lives, X errors are collected instead of reported; the previous handler comes back after.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    /// Waits for the replies so far; true when any request since the trap was set failed.
    bool failed();

private:
    Display* m_display;
    XErrorHandler m_previous;
    unsigned long m_firstSerial;
};

} // namespace mci

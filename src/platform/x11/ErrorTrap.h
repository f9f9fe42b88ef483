#pragma once
// Catches the X protocol errors of one connection for a stretch of requests, so that a window that
// vanished under us (a display window destroyed first, a holder whose client is gone) is a result
// to look at, not a reason for Xlib's default handler to end the process.

#include <X11/Xlib.h>

namespace x11 {

/// While it lives, the errors of its connection's requests are counted here instead of reported;
/// errors of other connections go to the handler the process has set. Traps of one connection
/// nest: an error belongs to the innermost trap set before its request was sent.
class ErrorTrap {
public:
    /// Starts counting; the errors of earlier requests that are still on their way are dropped
    /// (or counted by the trap around this one).
    explicit ErrorTrap(Display* display);
    /// Waits for the replies to its requests, then stops counting.
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    /// Waits for the replies so far; true when any request since the trap was set failed.
    bool failed();
    /// How many errors were counted so far, without waiting.
    int errors() const;

    /// Counts the error in the trap it belongs to; false when no trap watches its connection.
    /// Called by the process's error handler, on whichever thread met the error.
    static bool take(Display* display, const XErrorEvent& event);

private:
    Display* m_display;
    unsigned long m_firstSerial;
    int m_errors = 0;
};

} // namespace x11

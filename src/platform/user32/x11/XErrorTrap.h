#pragma once
// Catches the X protocol errors of one connection for a stretch of requests, instead of letting
// Xlib's default handler end the process. Used inside the X11 backend only.

#include <X11/Xlib.h>

namespace user32 {

/// While alive, errors on the given connection are recorded; errors on other connections go to the
/// handler that was installed before.
class XErrorTrap {
public:
    /// Starts recording (earlier requests of the connection are settled first).
    explicit XErrorTrap(Display* display);
    /// Puts the earlier handler back, unless someone replaced ours meanwhile.
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    /// Waits until every request so far is processed; true when none of them failed since the start.
    bool sync();
    /// How many errors were recorded so far (without waiting).
    int errors() const { return m_errors; }

private:
    static int Record(Display* display, XErrorEvent* event);

    Display* m_display;
    XErrorTrap* m_outer;
    XErrorHandler m_previous;
    int m_errors = 0;
};

} // namespace user32

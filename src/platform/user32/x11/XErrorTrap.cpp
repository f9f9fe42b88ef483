#include "user32/x11/XErrorTrap.h"

namespace user32 {

namespace {

// Traps live on the stack of the thread that drives the desktop; the innermost one is on top.
XErrorTrap* g_innermost = nullptr;

} // namespace

XErrorTrap::XErrorTrap(Display* display)
    : m_display(display)
    , m_outer(g_innermost)
    , m_previous(XSetErrorHandler(&XErrorTrap::Record))
{
    g_innermost = this;
    XSync(m_display, False);
    m_errors = 0;
}

XErrorTrap::~XErrorTrap()
{
    XSync(m_display, False);
    g_innermost = m_outer;
    // Another library (a video output, say) may have installed its handler meanwhile: keep it.
    const XErrorHandler current = XSetErrorHandler(m_previous);
    if (current != &XErrorTrap::Record)
        XSetErrorHandler(current);
}

bool XErrorTrap::sync()
{
    XSync(m_display, False);
    return m_errors == 0;
}

int XErrorTrap::Record(Display* display, XErrorEvent* event)
{
    for (XErrorTrap* trap = g_innermost; trap; trap = trap->m_outer) {
        if (trap->m_display == display) {
            ++trap->m_errors;
            return 0;
        }
    }
    XErrorTrap* outermost = g_innermost;
    while (outermost && outermost->m_outer)
        outermost = outermost->m_outer;
    if (outermost && outermost->m_previous)
        return outermost->m_previous(display, event);
    return 0;
}

} // namespace user32

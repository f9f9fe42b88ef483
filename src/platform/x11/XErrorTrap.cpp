#include "x11/XErrorTrap.h"

#include <atomic>

#include <dlfcn.h>

extern "C" int _XDefaultError(Display* display, XErrorEvent* event); // exported by libX11, not declared

namespace mci {

namespace {

// The handler is process-wide; the serial tells our errors from other connections' ones.
std::atomic<unsigned long> g_errorSerial{0};
std::atomic<Display*> g_errorDisplay{nullptr};

int CollectError(Display* display, XErrorEvent* event)
{
    if (display == g_errorDisplay.load())
        g_errorSerial.store(event->serial);
    return 0;
}

// Xlib's own handler, except that an error about a window that is gone is no reason to exit.
int TolerantDefault(Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow || event->error_code == BadDrawable)
        return 0;
    return _XDefaultError(display, event);
}

} // namespace

} // namespace mci

// mpv's video output puts Xlib's default handler back just before it closes its connection, and
// that handler ends the process on any error still on its way: the BadWindow of a window that was
// destroyed together with the display window, say. So a request for the default handler, from
// anyone in the process, gets the tolerant one.
extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler)
{
    using Setter = XErrorHandler (*)(XErrorHandler);
    static const auto real = reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    return real(handler ? handler : mci::TolerantDefault);
}

namespace mci {

XErrorTrap::XErrorTrap(Display* display)
    : m_display(display)
{
    // The handler goes in first: errors still on their way belong to earlier requests and are dropped.
    g_errorDisplay.store(m_display);
    m_previous = XSetErrorHandler(CollectError);
    XSync(m_display, False);
    m_firstSerial = NextRequest(m_display);
    g_errorSerial.store(0);
}

XErrorTrap::~XErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
    g_errorDisplay.store(nullptr);
}

bool XErrorTrap::failed()
{
    XSync(m_display, False);
    return g_errorSerial.load() >= m_firstSerial;
}

} // namespace mci

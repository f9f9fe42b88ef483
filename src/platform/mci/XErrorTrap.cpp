#include "XErrorTrap.h"

#include <atomic>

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

} // namespace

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

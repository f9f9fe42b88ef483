/*
 * Marks the start and end of each drawn frame by stepping an XSync counter through odd and even
 * values. supported() has to return true before begin() or end() is used, as it creates the
 * counters and names them on the window.
 */
#include "mci/x11/FrameCounter.h"

#include "x11/Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

#include <algorithm>
#include <vector>

namespace mci {

FrameCounter::FrameCounter(Display* display, XWindow window)
    : m_display(display)
    , m_window(window)
{
}

bool FrameCounter::supported()
{
    const std::vector<unsigned long> names = x11::ReadLongs(m_display, DefaultRootWindow(m_display),
        XInternAtom(m_display, "_NET_SUPPORTED", False), XA_ATOM);
    if (std::find(names.begin(), names.end(), XInternAtom(m_display, "_NET_WM_FRAME_DRAWN", False)) == names.end())
        return false;
    // Created once; later calls only read the root's list again, so the answer follows a change of
    // window manager.
    if (m_frameCounter == 0) {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XSyncQueryExtension(m_display, &event, &error) || !XSyncInitialize(m_display, &major, &minor))
            return false;
        XSyncValue zero;
        XSyncIntToValue(&zero, 0);
        m_syncCounter = XSyncCreateCounter(m_display, zero);
        m_frameCounter = XSyncCreateCounter(m_display, zero);
        m_frame = 0;
        const unsigned long counters[2] = {m_syncCounter, m_frameCounter};
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_SYNC_REQUEST_COUNTER", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(counters), 2);
    }
    return true;
}

void FrameCounter::begin()
{
    // Always lands on a higher odd value: 0 becomes 1, and a second begin() without end() takes 1
    // to 3.
    m_frame += m_frame % 2 == 0 ? 1 : 2;
    set();
}

void FrameCounter::end()
{
    // The next even value: 1 becomes 2, and without a begin() 2 becomes 4.
    m_frame += m_frame % 2 == 0 ? 2 : 1;
    set();
    // Otherwise the even value could wait in Xlib's buffer while the window is still held back.
    XFlush(m_display);
}

void FrameCounter::set()
{
    XSyncValue value;
    XSyncIntsToValue(&value, static_cast<unsigned>(m_frame & 0xffffffff), static_cast<int>(m_frame >> 32));
    XSyncSetCounter(m_display, m_frameCounter, value);
}

} // namespace mci

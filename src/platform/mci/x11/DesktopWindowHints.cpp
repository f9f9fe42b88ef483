/*
 * Sets up one window as a desktop layer, or turns it back, through its attributes, properties and
 * input shape. The functions keep no state of their own and only queue requests on the caller's
 * connection, so flushing and the order of calls rest with the caller.
 */
#include "mci/x11/DesktopWindowHints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace mci {

namespace {

Atom Intern(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

} // namespace

void SetOverrideRedirect(Display* display, XWindow window, bool on)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = on ? True : False;
    // The server consults this flag when the window is mapped, so a change on a mapped window
    // takes hold at its next mapping.
    XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
}

void SetDesktopHints(Display* display, XWindow window, int x, int y, unsigned width, unsigned height)
{
    const Atom type = Intern(display, "_NET_WM_WINDOW_TYPE_DESKTOP");
    // Format 32 means an array of C longs to Xlib, even where a long has 64 bits, so the Atom is
    // passed as it is.
    XChangeProperty(display, window, Intern(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    const Atom state = Intern(display, "_NET_WM_STATE_BELOW");
    XChangeProperty(display, window, Intern(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&state), 1);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(display, window, &hints);
    XSizeHints size{};
    size.flags = USPosition | USSize | PPosition | PSize;
    size.x = x;
    size.y = y;
    size.width = static_cast<int>(width);
    size.height = static_cast<int>(height);
    XSetWMNormalHints(display, window, &size);
}

void ClearDesktopHints(Display* display, XWindow window)
{
    XDeleteProperty(display, window, Intern(display, "_NET_WM_WINDOW_TYPE"));
    XDeleteProperty(display, window, Intern(display, "_NET_WM_STATE"));
}

void SetInputPassThrough(Display* display, XWindow window, bool passThrough)
{
    // An empty rectangle list leaves no input region, so clicks fall through; a mask of None
    // removes the region and restores the default one.
    if (passThrough)
        XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    else
        XShapeCombineMask(display, window, ShapeInput, 0, 0, None, ShapeSet);
}

} // namespace mci

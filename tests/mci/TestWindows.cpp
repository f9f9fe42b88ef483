/*
 * Creates plain X windows for tests, tells the media layer what each one is, and reads the window
 * tree, input shapes and pointer back from the server. The kind given at creation decides where a
 * picture goes: inside a control, or on the desktop for a hidden top-level window. Calls that
 * create, destroy or restack a window end with XSync, so the server has processed the request
 * before the device or a pixel read, on other connections, depends on it. Outside windowManager, X
 * errors go to the installed handler, which by default ends the process.
 */
#include "TestWindows.h"

#include "mci/DisplayWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <stdexcept>

namespace mcitest {

namespace {

// Waits for a window's MapNotify (under a window manager the map is carried out later).
void WaitMapped(Display* display, Window window)
{
    // Takes this window's structure events off the queue and discards them until MapNotify comes.
    // It blocks without a time limit, so the window must have selected StructureNotifyMask before
    // it was mapped.
    XEvent event;
    do
        XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
}

// Tells the media layer what the window is, as the component library does for its controls; the
// window's id is its token.
void Describe(unsigned long window, mci::DisplayWindow::Kind kind)
{
    mci::DescribeDisplayWindow(window, {kind, [window] { return window; }, nullptr});
}

} // namespace

TestWindows::TestWindows()
    : m_display(XOpenDisplay(nullptr))
{
    // A throwing constructor means that the destructor does not run, so XCloseDisplay never gets a
    // null connection.
    if (!m_display)
        throw std::runtime_error("no X display");
}

TestWindows::~TestWindows()
{
    XCloseDisplay(m_display);
}

unsigned long TestWindows::topLevel(int x, int y, int width, int height, unsigned rgb)
{
    XSetWindowAttributes attributes{};
    // The number is used directly as a pixel value, which gives the intended colour on a TrueColor
    // visual with eight bits per channel and red highest.
    attributes.background_pixel = rgb;
    // Selected at creation, so the MapNotify that WaitMapped needs cannot be missed.
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, width, height, 0,
                                        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                                        &attributes);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(m_display, window, &hints);
    XMapWindow(m_display, window);
    WaitMapped(m_display, window);
    XSync(m_display, False);
    Describe(window, mci::DisplayWindow::Kind::Control);
    return window;
}

unsigned long TestWindows::child(unsigned long parent, int x, int y, int width, int height, unsigned rgb)
{
    XSetWindowAttributes attributes{};
    attributes.background_pixel = rgb;
    const Window window = XCreateWindow(m_display, parent, x, y, width, height, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixel, &attributes);
    // No wait for MapNotify: a window manager redirects the mapping of top-level windows, not of
    // children inside them, so XSync is enough.
    XMapWindow(m_display, window);
    XSync(m_display, False);
    Describe(window, mci::DisplayWindow::Kind::Control);
    return window;
}

unsigned long TestWindows::hidden()
{
    const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSync(m_display, False);
    Describe(window, mci::DisplayWindow::Kind::HiddenTopLevel);
    return window;
}

void TestWindows::destroy(unsigned long window)
{
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
}

void TestWindows::raise(unsigned long window)
{
    // Also works on another client's window, such as the device's surface.
    XRaiseWindow(m_display, window);
    XSync(m_display, False);
}

std::pair<int, int> TestWindows::screenOrigin(unsigned long window)
{
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return {x, y};
}

unsigned long TestWindows::parent(unsigned long window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent;
}

std::vector<unsigned long> TestWindows::children(unsigned long window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> result;
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return result;
    // Without children the pointer is null and the count 0, which is a valid empty range.
    result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

bool TestWindows::overrideRedirect(unsigned long window)
{
    XWindowAttributes attributes;
    // IsViewable also requires every ancestor to be mapped. The attributes are read only if the
    // call filled them.
    return XGetWindowAttributes(m_display, window, &attributes) && attributes.override_redirect
        && attributes.map_state == IsViewable;
}

int TestWindows::inputRectangles(unsigned long window)
{
    int count = 0, ordering = 0;
    // A window without an input shape of its own answers with one rectangle, its whole area; 0
    // means that the shape is empty and the window takes no input.
    XRectangle* rectangles = XShapeGetRectangles(m_display, window, ShapeInput, &count, &ordering);
    if (rectangles)
        XFree(rectangles);
    return count;
}

unsigned long TestWindows::windowUnderPointer(int x, int y)
{
    const Window root = DefaultRootWindow(m_display);
    // Really moves the pointer, then asks which direct child of the root is under it. Under a
    // reparenting window manager that is the frame, not the window inside.
    XWarpPointer(m_display, None, root, 0, 0, 0, 0, x, y);
    XSync(m_display, False);
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(m_display, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    return child;
}

bool TestWindows::windowManager()
{
    // True asks only for an existing atom: if no client ever used the name, there is no manager to
    // look for.
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    // The root names the manager's check window, which names itself; a dead manager's is gone.
    const auto named = [&](Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window result = None;
        // Xlib hands format 32 items over as longs, so one can be read as a Window even where that
        // is 64 bits wide. A property that is absent or of another type gives count 0, and so
        // None.
        if (XGetWindowProperty(m_display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success
            && count == 1)
            result = *reinterpret_cast<Window*>(data);
        if (data)
            XFree(data);
        return result;
    };
    const Window manager = named(DefaultRootWindow(m_display));
    if (manager == None)
        return false;
    // Delivers errors of earlier requests to the old handler before the silent one takes over. The
    // handler is process-wide, so it stays in place only for this one query: a stale check window
    // raises BadWindow, and named then returns None, which differs from manager.
    XSync(m_display, False);
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool running = named(manager) == manager;
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return running;
}

} // namespace mcitest

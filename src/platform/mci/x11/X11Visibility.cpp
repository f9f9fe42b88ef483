#include "mci/x11/X11Visibility.h"

#include "mci/MediaLog.h"
#include "x11/ErrorTrap.h"
#include "x11/Properties.h"
#include "x11/XlibProcess.h"

#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <vector>

namespace mci {

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFF;

Atom Intern(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

// The window's parent; None when the server cannot tell.
Window Parent(Display* display, Window window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent;
}

// A window's rectangle on the screen (its inside, without the border).
bool OnScreen(Display* display, Window root, Window window, XRectangle& rect)
{
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = None;
    if (!XGetWindowAttributes(display, window, &attributes)
        || !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return false;
    rect = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(attributes.width),
            static_cast<unsigned short>(attributes.height)};
    return true;
}

// An opacity below full on a window at the top of the tree or on the client a window manager's
// frame holds: openbox copies it onto the frame, mutter does not. A frame of many windows (openbox
// draws its decorations with some fifty) is not searched.
bool Translucent(Display* display, Window window)
{
    const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    const auto below = [&](Window w) {
        const std::vector<unsigned long> value = x11::ReadLongs(display, w, opacity, XA_CARDINAL);
        return value.empty() ? -1 : value[0] != 0xFFFFFFFFUL ? 1 : 0;
    };
    if (const int own = below(window); own >= 0)
        return own == 1;
    if (x11::HasProperty(display, window, XInternAtom(display, "WM_STATE", False)))
        return false; // a client itself
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    bool translucent = false;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children && count <= 8)
        for (unsigned i = 0; i < count && !translucent; ++i)
            translucent = below(children[i]) == 1;
    if (children)
        XFree(children);
    return translucent;
}

// Whether the window shows surface's picture on a monitor of its own.
bool MirrorOf(Display* display, Window window, Window surface)
{
    const std::vector<unsigned long> mirrored
        = x11::ReadLongs(display, window, XInternAtom(display, "_LOOPWALL_MIRROR_OF", False), XA_WINDOW);
    return !mirrored.empty() && mirrored[0] == surface;
}

// Takes away from region what the window, a child of the root, hides beneath it: nothing where it
// is not drawn or may let the picture through (a translucent visual, an opacity set) or shows the
// surface's own picture (its mirror on a monitor), its shape where it has one.
void TakeCover(Display* display, Window window, Window surface, Region region)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable || a.c_class == InputOnly
        || a.depth == 32)
        return;
    if (MirrorOf(display, window, surface))
        return;
    const int outerWidth = a.width + 2 * a.border_width, outerHeight = a.height + 2 * a.border_width;
    XRectangle box;
    XClipBox(region, &box);
    if (a.x >= box.x + box.width || a.y >= box.y + box.height || a.x + outerWidth <= box.x
        || a.y + outerHeight <= box.y)
        return;
    if (Translucent(display, window))
        return;
    Region cover = XCreateRegion();
    Bool shaped = False, clipShaped = False;
    int bx = 0, by = 0, cx = 0, cy = 0;
    unsigned bw = 0, bh = 0, cw = 0, ch = 0;
    int event = 0, error = 0;
    if (XShapeQueryExtension(display, &event, &error)
        && XShapeQueryExtents(display, window, &shaped, &bx, &by, &bw, &bh, &clipShaped, &cx, &cy, &cw, &ch)
        && shaped) {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
        for (int i = 0; i < count; ++i) {
            XRectangle r = rects[i]; // from the inside's corner
            r.x = static_cast<short>(r.x + a.x + a.border_width);
            r.y = static_cast<short>(r.y + a.y + a.border_width);
            XUnionRectWithRegion(&r, cover, cover);
        }
        if (rects)
            XFree(rects);
    } else {
        XRectangle r{static_cast<short>(a.x), static_cast<short>(a.y), static_cast<unsigned short>(outerWidth),
                     static_cast<unsigned short>(outerHeight)};
        XUnionRectWithRegion(&r, cover, cover);
    }
    XSubtractRegion(region, cover, region);
    XDestroyRegion(cover);
}

} // namespace

std::unique_ptr<X11Visibility> X11Visibility::create(unsigned long surface)
{
    x11::PrepareXlib();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    auto visibility = std::unique_ptr<X11Visibility>(new X11Visibility(display, surface));
    visibility->evaluate();
    return visibility;
}

X11Visibility::X11Visibility(Display* display, unsigned long surface)
    : m_display(display)
    , m_root(DefaultRootWindow(display))
    , m_surface(surface)
    , m_notifier(std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read))
{
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { handleEvents(); });
}

X11Visibility::~X11Visibility()
{
    m_notifier.reset();
    XCloseDisplay(m_display); // its selections go with it
}

void X11Visibility::refresh(bool mapRequested)
{
    m_mapPending = mapRequested;
    XSync(m_display, False); // the events of what the other connection did are queued by now
    handleEvents();
    evaluate();
    takeQueued();
}

void X11Visibility::handleEvents()
{
    takeEvents();
    takeQueued();
}

void X11Visibility::takeQueued()
{
    // Each answer the server gives brings along the events it sent before it, into Xlib's queue,
    // where the socket no longer announces them: an uncovering that came in with the answer to
    // the compositor check was left lying until something else happened.
    while (XEventsQueued(m_display, QueuedAlready) > 0)
        takeEvents();
}

// One switch over the kinds of event, whole: which of them count depends on one another (a map
// clears the server's word on coverage, a restack counts only under a compositor).
void X11Visibility::takeEvents()
{
    const Atom wmState = Intern(m_display, "WM_STATE");
    const Atom netState = Intern(m_display, "_NET_WM_STATE");
    const Atom netDesktop = Intern(m_display, "_NET_WM_DESKTOP");
    const Atom currentDesktop = Intern(m_display, "_NET_CURRENT_DESKTOP");
    bool relevant = false;
    bool stacking = false; // only a compositor's presence makes these count
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        switch (event.type) {
        case VisibilityNotify:
            if (event.xvisibility.window == m_surface) {
                m_obscured = event.xvisibility.state == VisibilityFullyObscured;
                relevant = true;
            }
            break;
        case MapNotify:
        case UnmapNotify:
            if (event.xany.window == m_root) { // a window at the top of the tree, ours or not
                stacking = true;
                m_mirrorsChanged = true;
                break;
            }
            // The server's word on coverage follows every change of the tree that affects it.
            m_obscured = false;
            if (event.xmap.window == m_surface)
                m_mapPending = false;
            relevant = true;
            break;
        case ConfigureNotify:
        case CirculateNotify:
        case GravityNotify:
            stacking = true; // moved, resized or restacked: the server tells the rest itself
            break;
        case CreateNotify:
            stacking = true;
            m_mirrorsChanged = true;
            break;
        case ReparentNotify:
        case DestroyNotify:
            if (event.xany.window == m_root) {
                stacking = true;
                m_mirrorsChanged = true;
                break;
            }
            m_obscured = false;
            m_treeChanged = true;
            relevant = true;
            break;
        case PropertyNotify: {
            const Atom atom = event.xproperty.atom;
            const Window window = event.xproperty.window;
            if (atom == wmState) {
                m_treeChanged = true; // a window manager took the window on or let it go
                relevant = true;
            } else if ((window == m_client && (atom == netState || atom == netDesktop))
                       || (window == m_root && atom == currentDesktop)) {
                relevant = true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (relevant || (stacking && (compositorRunning() || mirrored())))
        evaluate();
}

void X11Visibility::watchTree()
{
    m_treeChanged = false;
    const Atom wmState = Intern(m_display, "WM_STATE");
    std::map<unsigned long, long> wanted;
    // The windows at the top of the tree, to follow what covers the picture where a compositor runs.
    wanted[m_root] = PropertyChangeMask | SubstructureNotifyMask;
    wanted[m_surface] = VisibilityChangeMask | StructureNotifyMask | PropertyChangeMask;
    m_client = 0;
    Window window = m_surface;
    while (window != None && window != m_root) {
        wanted[window] |= StructureNotifyMask | PropertyChangeMask;
        if (m_client == 0 && x11::HasProperty(m_display, window, wmState))
            m_client = window;
        window = Parent(m_display, window);
    }
    for (const auto& [watched, mask] : m_watched)
        if (!wanted.count(watched))
            XSelectInput(m_display, watched, NoEventMask);
    for (const auto& [watched, mask] : wanted)
        if (m_watched[watched] != mask)
            XSelectInput(m_display, watched, mask);
    m_watched = std::move(wanted);
}

bool X11Visibility::compositorRunning()
{
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(m_display));
    return XGetSelectionOwner(m_display, Intern(m_display, name.c_str())) != None;
}

bool X11Visibility::mirrored()
{
    // Looked for again only when windows came or went there: a move asks the server nothing.
    if (!m_mirrorsChanged)
        return m_mirrored;
    m_mirrorsChanged = false;
    m_mirrored = false;
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(m_display, m_root, &root, &parent, &children, &count) && children)
        for (unsigned i = 0; i < count && !m_mirrored; ++i)
            m_mirrored = MirrorOf(m_display, children[i], m_surface);
    if (children)
        XFree(children);
    return m_mirrored;
}

std::string X11Visibility::hiddenBecause()
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, m_surface, &attributes))
        return "the surface is gone";
    // A map that a window manager redirected is still on its way: the picture is about to show.
    if (m_mapPending && attributes.map_state == IsUnmapped)
        return {};
    if (attributes.map_state == IsUnmapped)
        return "not shown";
    if (attributes.map_state == IsUnviewable)
        return "a window it is in is not mapped (minimized, or on another desktop)";
    // Without a compositor a window that is mapped is drawn, and the server knows what covers it,
    // unless it is redirected (mirrored onto the other monitors), which the server counts as never
    // covered. A compositor may keep a window mapped that it does not draw, and the server then
    // counts every window as uncovered: the window manager's word is all there is.
    const bool composited = compositorRunning();
    if (!composited && !mirrored())
        return m_obscured ? "covered by other windows" : "";
    if (m_client != 0) {
        const std::vector<unsigned long> states =
            x11::ReadLongs(m_display, m_client, Intern(m_display, "_NET_WM_STATE"), XA_ATOM);
        const auto has = [&](const char* name) {
            return std::find(states.begin(), states.end(), Intern(m_display, name)) != states.end();
        };
        if (has("_NET_WM_STATE_HIDDEN"))
            return "its window is minimized";
        if (has("_NET_WM_STATE_SHADED"))
            return "its window is shaded";
        const std::vector<unsigned long> desktop =
            x11::ReadLongs(m_display, m_client, Intern(m_display, "_NET_WM_DESKTOP"), XA_CARDINAL);
        const std::vector<unsigned long> current =
            x11::ReadLongs(m_display, m_root, Intern(m_display, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
        if (desktop.size() == 1 && current.size() == 1 && desktop[0] != kAllDesktops && desktop[0] != current[0])
            return "its window is on desktop " + std::to_string(desktop[0] + 1) + ", the current one is "
                   + std::to_string(current[0] + 1);
    }
    if (!coveredAbove())
        return {};
    return composited ? "covered by other windows (by their places: a compositor runs)"
                      : "covered by other windows (by their places: the picture is mirrored)";
}

bool X11Visibility::coveredAbove()
{
    // What of the surface the windows it hangs in and the screen leave, less every window stacked
    // above its top-level one. A window with an alpha channel counts as not covering.
    XRectangle rect;
    if (!OnScreen(m_display, m_root, m_surface, rect))
        return false;
    Region visible = XCreateRegion();
    XUnionRectWithRegion(&rect, visible, visible);
    Window top = m_surface;
    for (Window window = m_surface; window != None && window != m_root;) {
        top = window;
        window = Parent(m_display, window);
        if (window == None)
            break;
        XRectangle clip;
        if (OnScreen(m_display, m_root, window, clip)) {
            Region inside = XCreateRegion();
            XUnionRectWithRegion(&clip, inside, inside);
            XIntersectRegion(visible, inside, visible);
            XDestroyRegion(inside);
        }
    }
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    bool covered = true;
    if (XQueryTree(m_display, m_root, &root, &parent, &children, &count) && children) {
        // Bottom to top. The picture shows on the other monitors too, through the windows that
        // mirror it: it is covered only where all of them are.
        const auto coveredFrom = [&](unsigned below, Region region) {
            for (unsigned i = below + 1; i < count && !XEmptyRegion(region); ++i)
                TakeCover(m_display, children[i], m_surface, region);
            return XEmptyRegion(region);
        };
        unsigned i = 0;
        while (i < count && children[i] != top)
            ++i;
        covered = coveredFrom(i, visible);
        for (unsigned m = 0; covered && m < count; ++m) {
            XRectangle mirror;
            if (!MirrorOf(m_display, children[m], m_surface) || !OnScreen(m_display, m_root, children[m], mirror))
                continue;
            Region shown = XCreateRegion();
            XUnionRectWithRegion(&mirror, shown, shown);
            covered = coveredFrom(m, shown);
            XDestroyRegion(shown);
        }
    }
    if (children)
        XFree(children);
    XDestroyRegion(visible);
    return covered;
}

void X11Visibility::evaluate()
{
    std::string reason;
    if (m_treeChanged) {
        // A window the surface hung in that is gone by now (a window manager's frame, destroyed as
        // the manager ended) fails the walk, not the surface; the next look walks again.
        x11::ErrorTrap trap(m_display);
        watchTree();
        m_treeChanged = trap.failed();
    }
    {
        x11::ErrorTrap trap(m_display);
        reason = hiddenBecause();
        if (trap.failed() && reason.empty())
            reason = "the surface is gone";
    }
    const bool hidden = !reason.empty();
    if (hidden == m_hidden && reason == m_reason)
        return;
    const bool changed = hidden != m_hidden;
    m_hidden = hidden;
    m_reason = reason;
    if (hidden)
        qCDebug(lcMedia, "picture hidden: %s", reason.c_str());
    else
        qCDebug(lcMedia, "picture visible");
    if (changed && m_handler)
        m_handler(hidden);
}

} // namespace mci

#include "mci/x11/X11Surface.h"

#include "mci/CoverBox.h"
#include "mci/MediaLog.h"
#include "mci/x11/DesktopWindowHints.h"
#include "mci/x11/MonitorMirrors.h"
#include "mci/x11/WindowLimits.h"
#include "mci/x11/X11Visibility.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include "x11/ErrorTrap.h"
#include "x11/Monitor.h"
#include "x11/Properties.h"
#include "x11/XlibProcess.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace mci {

namespace {

// mutter tells of the first frame of a window mapped anew before it has the window's picture
// from Xwayland: the picture before goes once mutter has told of a second one.
constexpr int kFramesConfirmed = 2;

Atom Intern(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

} // namespace

std::unique_ptr<X11Surface> X11Surface::create(PictureMonitors monitors)
{
    x11::PrepareXlib();
    // Process-wide, for every connection; set after the toolkit's own connection set its handler.
    x11::EndProcessOnServerLoss();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    XSetWindowAttributes attributes{};
    // No background of its own: where mpv's window has not drawn yet (a moment after a map or a
    // resize), the screen keeps what it showed, the picture before or the desktop.
    attributes.background_pixmap = None;
    attributes.event_mask = StructureNotifyMask;
    const Window surface = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    XClassHint hint;
    hint.res_name = const_cast<char*>("loopwall-video");
    hint.res_class = const_cast<char*>("loopwall");
    XSetClassHint(display, surface, &hint);
    // A window manager that starts publishes its check window on the root window; a change of
    // monitors or of the work area shows there too (the root's size, RandR, _NET_WORKAREA).
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask | StructureNotifyMask);
    int randrEvent = 0, randrError = 0;
    if (XRRQueryExtension(display, &randrEvent, &randrError))
        XRRSelectInput(display, DefaultRootWindow(display), RRScreenChangeNotifyMask);
    XSync(display, False);
    auto created = std::unique_ptr<X11Surface>(new X11Surface(display, surface));
    int damageEvent = 0, damageError = 0;
    if (XDamageQueryExtension(display, &damageEvent, &damageError))
        created->m_damageEvent = damageEvent;
    int opcode = 0, event = 0, error = 0;
    created->m_xwayland = XQueryExtension(display, "XWAYLAND", &opcode, &event, &error);
    created->m_randrEvent = randrEvent;
    created->m_visibility = X11Visibility::create(surface);
    created->m_mirrors = std::make_unique<MonitorMirrors>(display, surface, monitors);
    return created;
}

X11Surface::X11Surface(Display* display, XWindow surface)
    : m_display(display)
    , m_root(DefaultRootWindow(display))
    , m_surface(surface)
    , m_parent(m_root)
    , m_checkAtom(Intern(display, "_NET_SUPPORTING_WM_CHECK"))
    , m_workAreaAtom(Intern(display, "_NET_WORKAREA"))
    , m_frameCounter(display, surface)
    , m_notifier(std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read))
{
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { handleEvents(); });
    // Every request that waits for a reply (each error trap syncs) reads the events sent before it
    // into Xlib's queue, where the socket no longer announces them: the loop looks there before it
    // waits, and on each pass that does not wait. Left lying, the end of a window manager that the
    // server told of while the picture was being held went unseen.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        const auto queued = [this] { handleQueued(); };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_notifier.get(), queued);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, m_notifier.get(), queued);
    }
}

X11Surface::~X11Surface()
{
    m_visibility.reset();
    m_notifier.reset();
    m_mirrors.reset();
    {
        x11::ErrorTrap trap(m_display); // the surface may be gone with its display window
    }
    XCloseDisplay(m_display); // takes the surface with it
}

bool X11Surface::present(XWindow display, DisplayWindow::Kind kind, const RECT& rect)
{
    if (!alive())
        return false;
    // Outside the trap below: a check window left by a manager that died is no failure of ours.
    const bool managed = kind == DisplayWindow::Kind::HiddenTopLevel && managerRunning();
    bool ok = false;
    {
        x11::ErrorTrap trap(m_display);
        XWindowAttributes attributes;
        if (display == None || !XGetWindowAttributes(m_display, display, &attributes))
            return false;

        if (rect.right > 0 && rect.bottom > 0) {
            m_width = Extent(rect.right);
            m_height = Extent(rect.bottom);
        }
        if (m_placement == Placement::Hidden && rect.right > 0 && rect.bottom > 0)
            beforeMap(kind == DisplayWindow::Kind::HiddenTopLevel && managed);
        if (rect.right <= 0 || rect.bottom <= 0) {
            takeDown();
            m_mirrors->hide();
        } else if (kind == DisplayWindow::Kind::HiddenTopLevel) {
            // A top-level window that is never shown: the picture goes to the desktop layer, from
            // that window's origin counted from the primary monitor's top-left corner (where the
            // work area is counted from too).
            Window child = None;
            XTranslateCoordinates(m_display, display, m_root, 0, 0, &m_originX, &m_originY, &child);
            const std::vector<x11::Monitor> monitors = x11::Monitor::Read(m_display);
            m_given = rect;
            m_givenArea = monitors.front().workArea;
            placeOnDesktop(managed ? Placement::DesktopManaged : Placement::DesktopBare, monitors, rect);
        } else {
            enterChild(display, rect);
            qCDebug(lcMedia, "picture in window 0x%lx at %d,%d %dx%d", display, rect.left, rect.top, rect.right,
                    rect.bottom);
        }
        if (m_placement != Placement::Hidden && m_watchDue)
            watchFirstDraw(); // mapped anew
        ok = !trap.failed();
    }
    handleEvents(); // the syncs above may have queued events that the socket will not announce
    if (m_visibility)
        m_visibility->refresh(m_placement != Placement::Hidden);
    return ok;
}

void X11Surface::setPictureSize(int width, int height)
{
    m_pictureWidth = std::max(0, width);
    m_pictureHeight = std::max(0, height);
}

void X11Surface::hide()
{
    if (!alive() || m_placement == Placement::Hidden)
        return;
    {
        x11::ErrorTrap trap(m_display);
        takeDown();
        m_mirrors->hide();
    }
    if (m_visibility)
        m_visibility->refresh(false);
}

bool X11Surface::pictureHidden() const
{
    return m_visibility && m_visibility->hidden();
}

void X11Surface::setVisibilityHandler(std::function<void(bool hidden)> handler)
{
    if (m_visibility)
        m_visibility->setHandler(std::move(handler));
}

void X11Surface::holdPicture(const unsigned char* bgr0, int width, int height, int stride)
{
    if (!alive() || width <= 0 || height <= 0 || std::uint64_t{m_width} * m_height > 8192ULL * 8192)
        return;
    // Stretched to the surface as mpv stretches it; nearest pixel is enough for a frame that
    // shows for a moment.
    const int depth = DefaultDepth(m_display, DefaultScreen(m_display));
    Visual* visual = DefaultVisual(m_display, DefaultScreen(m_display));
    if (depth != 24 && depth != 32)
        return;
    auto* pixels = static_cast<std::uint32_t*>(std::malloc(std::size_t{m_width} * m_height * 4));
    if (!pixels)
        return;
    for (unsigned y = 0; y < m_height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(bgr0 + std::size_t(y * std::uint64_t(height) / m_height) * stride);
        std::uint32_t* out = pixels + std::size_t{y} * m_width;
        for (unsigned x = 0; x < m_width; ++x)
            out[x] = row[x * std::uint64_t(width) / m_width] & 0xFFFFFF;
    }
    x11::ErrorTrap trap(m_display);
    XImage* image = XCreateImage(m_display, visual, depth, ZPixmap, 0, reinterpret_cast<char*>(pixels), m_width,
                                 m_height, 32, 0);
    if (!image) {
        std::free(pixels);
        return;
    }
    const Pixmap pixmap = XCreatePixmap(m_display, m_surface, m_width, m_height, depth);
    GC gc = XCreateGC(m_display, pixmap, 0, nullptr);
    XPutImage(m_display, pixmap, gc, image, 0, 0, 0, 0, m_width, m_height);
    XFreeGC(m_display, gc);
    XDestroyImage(image); // frees the pixels
    // The windows keep the pixmap while it is their background. mpv's own window fills the
    // surface: the server paints it with the frame the moment it is uncovered.
    XSetWindowBackgroundPixmap(m_display, m_surface, pixmap);
    for (const Window child : children())
        XSetWindowBackgroundPixmap(m_display, child, pixmap);
    XFreePixmap(m_display, pixmap);
    m_holding = !trap.failed();
}

void X11Surface::releasePicture()
{
    if (!alive() || !m_holding)
        return;
    // No background again, as the surface and mpv's window were made: a black one would show
    // black at every later map, before mpv has drawn.
    x11::ErrorTrap trap(m_display);
    XSetWindowBackgroundPixmap(m_display, m_surface, None);
    for (const Window child : children())
        XSetWindowBackgroundPixmap(m_display, child, None);
    m_holding = false;
}

std::vector<unsigned long> X11Surface::children()
{
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> result;
    if (XQueryTree(m_display, m_surface, &root, &parent, &children, &count) && children)
        result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

void X11Surface::resizeHidden(const RECT& rect)
{
    if (!alive() || m_placement != Placement::Hidden || rect.right <= 0 || rect.bottom <= 0)
        return;
    x11::ErrorTrap trap(m_display);
    XResizeWindow(m_display, m_surface, Extent(rect.right), Extent(rect.bottom));
}

bool X11Surface::managerRunning()
{
    // EWMH: the root names the manager's check window, which names itself. A manager that died
    // leaves the root's property naming a window that is gone.
    x11::ErrorTrap trap(m_display);
    const Window manager = x11::ReadWindow(m_display, m_root, m_checkAtom);
    if (manager != m_watched) {
        // Its DestroyNotify tells of the manager's end; a property it sets late, of its start.
        if (manager != None)
            XSelectInput(m_display, manager, StructureNotifyMask | PropertyChangeMask);
        m_watched = manager;
    }
    const bool running = manager != None && x11::ReadWindow(m_display, manager, m_checkAtom) == manager;
    return running && !trap.failed();
}

void X11Surface::followManager()
{
    if (!alive() || (m_placement != Placement::DesktopManaged && m_placement != Placement::DesktopBare))
        return;
    const Placement wanted = managerRunning() ? Placement::DesktopManaged : Placement::DesktopBare;
    if (wanted == m_placement)
        return;
    {
        x11::ErrorTrap trap(m_display);
        enterDesktop(wanted);
    }
    qCDebug(lcMedia, "picture on the desktop layer follows the window manager: %s",
            wanted == Placement::DesktopManaged ? "started" : "gone");
    handleEvents();
}

void X11Surface::placeOnDesktop(Placement placement, const std::vector<x11::Monitor>& monitors, const RECT& rect)
{
    m_monitors = monitors;
    const x11::Area& primary = monitors.front().bounds;
    const int x = m_originX + primary.x, y = m_originY + primary.y;
    const RECT box{x + rect.left, y + rect.top, rect.right, rect.bottom};
    const bool fits = FitsWindow(box);
    if (fits || !m_mirrors->available()) {
        m_desktop = box;
    } else {
        // Beyond a window's reach: the surface holds the picture at the primary's size at most,
        // beneath the mirror that shows the part of the box on that monitor. A few pixels of such
        // a picture cover a monitor.
        m_desktop = {primary.x, primary.y, std::min<LONG>(box.right, primary.width),
            std::min<LONG>(box.bottom, primary.height)};
        qCDebug(lcMedia, "the picture's box lies beyond a window's reach: every monitor shows its part");
    }
    m_width = Extent(m_desktop.right);
    m_height = Extent(m_desktop.bottom);
    enterDesktop(placement);
    const bool sized = m_pictureWidth > 0 && m_pictureHeight > 0;
    m_mirrors->show(monitors, box, sized ? m_pictureWidth : box.right, sized ? m_pictureHeight : box.bottom,
        static_cast<int>(m_width), static_cast<int>(m_height),
        fits ? MonitorMirrors::Primary::Shown : MonitorMirrors::Primary::Mirrored);
    qCDebug(lcMedia, "picture on the desktop layer at %d,%d %dx%d (%s)", x + rect.left, y + rect.top, rect.right,
        rect.bottom, placement == Placement::DesktopManaged ? "window manager" : "no window manager");
}

void X11Surface::followMonitors()
{
    if (!alive() || (m_placement != Placement::DesktopManaged && m_placement != Placement::DesktopBare))
        return;
    {
        x11::ErrorTrap trap(m_display);
        const std::vector<x11::Monitor> monitors = x11::Monitor::Read(m_display);
        // Managers publish the work area again on many occasions; each placement costs a restack.
        if (monitors == m_monitors)
            return;
        const x11::Area& area = monitors.front().workArea;
        RECT rect = m_given;
        if (area.width != m_givenArea.width || area.height != m_givenArea.height) {
            // The box was laid out for the work area there was: the same arithmetic for the new one,
            // from the picture's own size where known, else with the proportions the box gave.
            const bool sized = m_pictureWidth > 0 && m_pictureHeight > 0;
            const CoverRect box = CoverBox(sized ? m_pictureWidth : m_given.right,
                sized ? m_pictureHeight : m_given.bottom, area.width, area.height);
            if (std::in_range<LONG>(box.x) && std::in_range<LONG>(box.y) && std::in_range<LONG>(box.width)
                && std::in_range<LONG>(box.height))
                rect = {static_cast<LONG>(box.x), static_cast<LONG>(box.y), static_cast<LONG>(box.width),
                    static_cast<LONG>(box.height)};
        }
        placeOnDesktop(m_placement, monitors, rect);
    }
    qCDebug(lcMedia, "picture follows the monitors");
}

void X11Surface::enterChild(XWindow display, const RECT& rect)
{
    const int x = Coordinate(rect.left), y = Coordinate(rect.top);
    if (m_placement != Placement::Child || m_parent != display) {
        takeDown();
        m_mirrors->hide();
        SetOverrideRedirect(m_display, m_surface, false);
        ClearDesktopHints(m_display, m_surface);
        SetInputPassThrough(m_display, m_surface, false);
        XReparentWindow(m_display, m_surface, display, x, y);
        m_parent = display;
    }
    m_childRect = {x, y, static_cast<LONG>(Extent(rect.right)), static_cast<LONG>(Extent(rect.bottom))};
    XMoveResizeWindow(m_display, m_surface, x, y, Extent(rect.right), Extent(rect.bottom));
    XMapWindow(m_display, m_surface);
    m_placement = Placement::Child;
}

void X11Surface::enterDesktop(Placement placement)
{
    const int x = Coordinate(m_desktop.left), y = Coordinate(m_desktop.top);
    const unsigned width = Extent(m_desktop.right), height = Extent(m_desktop.bottom);
    if (m_placement != placement || m_parent != m_root) {
        takeDown();
        SetOverrideRedirect(m_display, m_surface, placement == Placement::DesktopBare);
        if (placement == Placement::DesktopManaged)
            SetDesktopHints(m_display, m_surface, x, y, width, height);
        else
            ClearDesktopHints(m_display, m_surface);
        SetInputPassThrough(m_display, m_surface, true);
        XReparentWindow(m_display, m_surface, m_root, x, y);
        m_parent = m_root;
    } else if (placement == Placement::DesktopManaged) {
        SetDesktopHints(m_display, m_surface, x, y, width, height);
    }
    XMoveResizeWindow(m_display, m_surface, x, y, width, height);
    // At the bottom before it shows: a reparented window comes to the top of its new siblings.
    if (placement == Placement::DesktopBare)
        XLowerWindow(m_display, m_surface);
    XMapWindow(m_display, m_surface);
    m_placement = placement;
}

void X11Surface::whenOnScreen(std::function<void()> shown)
{
    m_shown = std::move(shown);
    tellDrawn();
}

void X11Surface::whenPainted(std::function<void()> painted)
{
    m_painted = std::move(painted);
    tellDrawn();
}

void X11Surface::tellDrawn()
{
    if (m_drawn && m_shown)
        std::exchange(m_shown, {})();
    if (m_paintedSinceMap && m_painted)
        std::exchange(m_painted, {})();
}

void X11Surface::beforeMap(bool managed)
{
    // mpv's window is black beneath its drawing: shown before mpv draws into it, the black would
    // stand between two pictures. Without a background the first thing shown is mpv's frame.
    if (!m_holding)
        for (const Window child : children())
            XSetWindowBackgroundPixmap(m_display, child, None);
    // Held back by such a window manager until mpv has drawn, and known to be on the screen after.
    m_frameSync = managed && m_frameCounter.supported();
    m_framesLeft = kFramesConfirmed;
    if (m_frameSync)
        m_frameCounter.begin();
}

void X11Surface::watchFirstDraw()
{
    // A compositing manager shows a window it has been told of once it has been drawn into, not
    // at its map; until then its place shows what lies beneath, the desktop where the picture
    // before has gone. Without one the server shows mpv's drawing as it comes. Either way the
    // first draw tells when the picture's first frame is there.
    stopWatchingDraw();
    m_watchDue = false;
    if (m_damageEvent == 0) {
        if (m_frameSync)
            m_frameCounter.end(); // nothing tells of mpv's draw: the window manager must not hold the window back
        m_frameSync = false;
        m_drawn = m_paintedSinceMap = true;
        return;
    }
    // The surface's damage takes in mpv's window inside it. One event: the first draw.
    m_drawn = !composited(); // the server shows the surface as it is
    m_damage = XDamageCreate(m_display, m_surface, XDamageReportNonEmpty);
}

void X11Surface::stopWatchingDraw()
{
    if (m_damage != 0)
        XDamageDestroy(m_display, m_damage);
    m_damage = 0;
}

bool X11Surface::composited()
{
    if (m_xwayland)
        return true;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(m_display));
    return XGetSelectionOwner(m_display, Intern(m_display, name.c_str())) != None;
}

void X11Surface::takeDown()
{
    stopWatchingDraw();
    m_drawn = m_paintedSinceMap = false;
    m_watchDue = true;
    if (m_placement == Placement::DesktopManaged)
        XWithdrawWindow(m_display, m_surface, DefaultScreen(m_display));
    else if (m_placement != Placement::Hidden)
        XUnmapWindow(m_display, m_surface);
    m_placement = Placement::Hidden;
}

void X11Surface::handleQueued()
{
    if (XEventsQueued(m_display, QueuedAlready) > 0)
        handleEvents();
}

void X11Surface::handleEvents()
{
    // A change of window manager or of monitors, and a first draw, are followed outside the trap
    // of the events.
    if (drainEvents())
        followManager();
    if (m_monitorsChanged) {
        m_monitorsChanged = false;
        followMonitors();
    }
    tellDrawn();
}

bool X11Surface::drainEvents()
{
    bool managerChanged = false;
    x11::ErrorTrap trap(m_display);
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (m_mirrors && m_mirrors->handle(event))
            continue;
        if ((m_randrEvent && event.type == m_randrEvent + RRScreenChangeNotify)
            || (event.type == ConfigureNotify && event.xconfigure.window == m_root)
            || (event.type == PropertyNotify && event.xproperty.window == m_root
                && event.xproperty.atom == m_workAreaAtom)) {
            m_monitorsChanged = true;
            continue;
        }
        if ((event.type == PropertyNotify && event.xproperty.atom == m_checkAtom
             && (event.xproperty.window == m_root || event.xproperty.window == m_watched))
            || (event.type == DestroyNotify && m_watched != None && event.xdestroywindow.window == m_watched)) {
            managerChanged = true;
            continue;
        }
        if (m_damageEvent != 0 && event.type == m_damageEvent + XDamageNotify) {
            if (reinterpret_cast<const XDamageNotifyEvent&>(event).damage == m_damage) {
                stopWatchingDraw();
                m_paintedSinceMap = true;
                if (m_frameSync)
                    m_frameCounter.end(); // mpv has drawn: the manager says when it is on the screen
                else
                    m_drawn = true;
            }
            continue;
        }
        if (event.xany.window != m_surface)
            continue;
        switch (event.type) {
        case ClientMessage:
            if (m_frameSync && event.xclient.message_type == Intern(m_display, "_NET_WM_FRAME_DRAWN")) {
                if (--m_framesLeft > 0) {
                    m_damage = XDamageCreate(m_display, m_surface, XDamageReportNonEmpty);
                    break;
                }
                m_frameSync = false;
                m_drawn = true;
            }
            break;
        case ConfigureNotify:
            // Something restacked the bare desktop window above another one: back to the bottom.
            if (m_placement == Placement::DesktopBare && event.xconfigure.above != None)
                XLowerWindow(m_display, m_surface);
            // A window manager that answered a request from the desktop late gave the surface the
            // desktop's size after it had moved into a control. (Our own earlier sizes come by
            // here too; setting the current one again costs nothing.)
            if (m_placement == Placement::Child
                && (event.xconfigure.x != m_childRect.left || event.xconfigure.y != m_childRect.top
                    || event.xconfigure.width != m_childRect.right || event.xconfigure.height != m_childRect.bottom))
                XMoveResizeWindow(m_display, m_surface, m_childRect.left, m_childRect.top, m_childRect.right,
                                  m_childRect.bottom);
            break;
        case ReparentNotify:
            // Framed by the window manager: the frame takes the input shape from the surface only
            // when told of a change after it started watching, so the empty shape goes in again.
            if (m_placement == Placement::DesktopManaged && event.xreparent.parent != m_root)
                SetInputPassThrough(m_display, m_surface, true);
            // A window manager that gave up the surface late put it back on the root window.
            // Its position then is the frame's on the root, so the surface goes back to its own rectangle.
            if (m_placement == Placement::Child && event.xreparent.parent != m_parent) {
                XReparentWindow(m_display, m_surface, m_parent, m_childRect.left, m_childRect.top);
                XMoveResizeWindow(m_display, m_surface, m_childRect.left, m_childRect.top, m_childRect.right,
                                  m_childRect.bottom);
                XMapWindow(m_display, m_surface);
            }
            break;
        case UnmapNotify:
            // A window manager that let go of the surface late unmapped it after it had moved into a control.
            if (m_placement == Placement::Child)
                XMapWindow(m_display, m_surface);
            break;
        case DestroyNotify:
            // Destroyed with its display window: nothing of it is left to move.
            m_destroyed = true;
            m_placement = Placement::Hidden;
            m_mirrors->hide();
            break;
        default:
            break;
        }
    }
    return managerChanged;
}

} // namespace mci

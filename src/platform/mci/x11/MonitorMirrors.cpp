#include "mci/x11/MonitorMirrors.h"

#include "mci/CoverBox.h"
#include "mci/MediaLog.h"
#include "x11/ErrorTrap.h"
#include "x11/UserBackground.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>

#include <cmath>
#include <optional>

namespace mci {

struct MonitorMirrors::Mirror {
    Window window = None;
    Picture picture = None;
    x11::Area monitor;
    CoverRect box; // the picture's place on the screen for this monitor
};

namespace {

// Within this the offset fits Render's 16.16 fixed-point transform.
constexpr double kFixedLimit = 32000;

Window TopLevelOf(Display* display, Window window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    while (XQueryTree(display, window, &root, &parent, &children, &count)) {
        if (children)
            XFree(children);
        children = nullptr;
        if (parent == root || parent == None)
            return window;
        window = parent;
    }
    return None;
}

} // namespace

MonitorMirrors::MonitorMirrors(Display* display, unsigned long surface, PictureMonitors monitors)
    : m_display(display)
    , m_surface(surface)
    , m_primaryOnly(monitors == PictureMonitors::PrimaryOnly)
{
    int event = 0, error = 0, major = 0, minor = 2;
    const bool composite = XCompositeQueryExtension(display, &event, &error)
        && XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
    int damageError = 0, damageMajor = 1, damageMinor = 1;
    const bool damage = XDamageQueryExtension(display, &m_damageEvent, &damageError)
        && XDamageQueryVersion(display, &damageMajor, &damageMinor);
    int renderEvent = 0, renderError = 0;
    const bool render = XRenderQueryExtension(display, &renderEvent, &renderError);
    m_available = composite && damage && render;
}

MonitorMirrors::~MonitorMirrors()
{
    hide();
}

void MonitorMirrors::show(const std::vector<x11::Monitor>& monitors, const RECT& box, int pictureWidth,
    int pictureHeight, int width, int height, Primary primary)
{
    const std::size_t first = primary == Primary::Mirrored ? 0 : 1;
    if (monitors.size() <= first || box.right <= 0 || box.bottom <= 0) {
        hide();
        return;
    }
    const bool pictures = primary == Primary::Mirrored || !m_primaryOnly;
    if (!m_available && pictures) {
        qCInfo(lcMedia, "the other monitors show no picture: the X server lacks Composite, Damage or Render");
        return;
    }
    x11::ErrorTrap trap(m_display);
    if (!m_damage && pictures) {
        // Kept off the screen by the server as well, so that a covered primary still has a frame.
        XCompositeRedirectWindow(m_display, m_surface, CompositeRedirectAutomatic);
        m_damage = XDamageCreate(m_display, m_surface, XDamageReportNonEmpty);
    }
    m_box = box;
    m_width = width;
    m_height = height;
    std::size_t used = 0;
    for (std::size_t i = first; i < monitors.size(); ++i) {
        const x11::Monitor& monitor = monitors[i];
        const bool picture = i == 0 || !m_primaryOnly;
        if (used < m_mirrors.size() && (m_mirrors[used]->picture != None) != picture) {
            destroy(*m_mirrors[used]);
            m_mirrors[used] = makeMirror(picture);
        } else if (used == m_mirrors.size()) {
            m_mirrors.push_back(makeMirror(picture));
        }
        Mirror& mirror = *m_mirrors[used++];
        mirror.monitor = monitor.bounds;
        const CoverRect own = CoverBox(pictureWidth, pictureHeight, monitor.workArea.width, monitor.workArea.height);
        mirror.box = i == 0 ? CoverRect{box.left, box.top, box.right, box.bottom}
                            : CoverRect{monitor.bounds.x + own.x, monitor.bounds.y + own.y, own.width, own.height};
        XMoveResizeWindow(m_display, mirror.window, monitor.bounds.x, monitor.bounds.y,
            static_cast<unsigned>(monitor.bounds.width), static_cast<unsigned>(monitor.bounds.height));
        if (!picture)
            showDesktop(mirror);
        XMapWindow(m_display, mirror.window);
        if (!picture)
            continue;
        qCDebug(lcMedia, "picture on monitor %s at %lld,%lld %lldx%lld", monitor.name.c_str(),
            static_cast<long long>(mirror.box.x), static_cast<long long>(mirror.box.y),
            static_cast<long long>(mirror.box.width), static_cast<long long>(mirror.box.height));
    }
    while (m_mirrors.size() > used) {
        destroy(*m_mirrors.back());
        m_mirrors.pop_back();
    }
    restack();
    dropSource(); // the surface may have a new size: its pixmap is named again with the next frame
}

std::unique_ptr<MonitorMirrors::Mirror> MonitorMirrors::makeMirror(bool picture)
{
    const int screen = DefaultScreen(m_display);
    auto mirror = std::make_unique<Mirror>();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Without a picture: the desktop as the root shows it, over the picture's overhang.
    attributes.background_pixel = BlackPixel(m_display, screen);
    attributes.background_pixmap = ParentRelative;
    mirror->window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0, 1, 1, 0, CopyFromParent,
        InputOutput, CopyFromParent, CWOverrideRedirect | (picture ? CWBackPixel : CWBackPixmap), &attributes);
    XClassHint hint;
    hint.res_name = const_cast<char*>("loopwall-monitor");
    hint.res_class = const_cast<char*>("loopwall");
    XSetClassHint(m_display, mirror->window, &hint);
    // What shows the surface's own picture never counts as covering it, and shows the picture.
    const unsigned long surface = m_surface;
    if (picture)
        XChangeProperty(m_display, mirror->window, XInternAtom(m_display, "_LOOPWALL_MIRROR_OF", False), XA_WINDOW,
            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&surface), 1);
    // Clicks reach the desktop beneath, as on the surface.
    XShapeCombineRectangles(m_display, mirror->window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    if (picture)
        mirror->picture = XRenderCreatePicture(m_display, mirror->window,
            XRenderFindVisualFormat(m_display, DefaultVisual(m_display, screen)), 0, nullptr);
    return mirror;
}

void MonitorMirrors::showDesktop(const Mirror& mirror)
{
    // The root shows the key colour on every monitor: here the user's own background instead, as
    // the root showed it at this place. Without a saved one, whatever the root shows.
    const std::optional<x11::UserBackground> saved = x11::UserBackground::Read(m_display);
    const int screen = DefaultScreen(m_display);
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (saved && !saved->pixmap) {
        XSetWindowBackground(m_display, mirror.window, saved->pixel);
    } else if (saved && XGetGeometry(m_display, saved->pixmap, &root, &x, &y, &width, &height, &border, &depth)
        && depth == static_cast<unsigned>(DefaultDepth(m_display, screen))) {
        // A part of our own, so that nothing of ours names the user's pixmap and it stays the user's to free.
        const auto partWidth = static_cast<unsigned>(mirror.monitor.width);
        const auto partHeight = static_cast<unsigned>(mirror.monitor.height);
        const Pixmap part = XCreatePixmap(m_display, mirror.window, partWidth, partHeight, depth);
        XGCValues values{};
        values.fill_style = FillTiled;
        values.tile = saved->pixmap;
        values.ts_x_origin = -mirror.monitor.x; // the root tiles from its own corner
        values.ts_y_origin = -mirror.monitor.y;
        GC gc = XCreateGC(m_display, part, GCFillStyle | GCTile | GCTileStipXOrigin | GCTileStipYOrigin, &values);
        XFillRectangle(m_display, part, gc, 0, 0, partWidth, partHeight);
        XFreeGC(m_display, gc);
        XSetWindowBackgroundPixmap(m_display, mirror.window, part);
        XFreePixmap(m_display, part); // the window keeps it
    } else {
        XSetWindowBackgroundPixmap(m_display, mirror.window, ParentRelative);
    }
    XClearWindow(m_display, mirror.window);
}

void MonitorMirrors::destroy(Mirror& mirror)
{
    if (mirror.picture)
        XRenderFreePicture(m_display, mirror.picture);
    XDestroyWindow(m_display, mirror.window);
}

void MonitorMirrors::hide()
{
    if (m_mirrors.empty() && !m_damage)
        return;
    x11::ErrorTrap trap(m_display); // the surface may be gone with its display window
    dropSource();
    for (const auto& mirror : m_mirrors)
        destroy(*mirror);
    m_mirrors.clear();
    if (m_damage) {
        XDamageDestroy(m_display, m_damage);
        XCompositeUnredirectWindow(m_display, m_surface, CompositeRedirectAutomatic);
        m_damage = 0;
    }
}

bool MonitorMirrors::handle(const XEvent& event)
{
    // The surface watches its own first draws with damage of its own.
    if (m_damage && event.type == m_damageEvent + XDamageNotify
        && reinterpret_cast<const XDamageNotifyEvent&>(event).damage == m_damage) {
        x11::ErrorTrap trap(m_display);
        XDamageSubtract(m_display, m_damage, None, None);
        paint();
        return true;
    }
    if (event.xany.window != m_surface || m_mirrors.empty())
        return false;
    if (event.type == ConfigureNotify || event.type == UnmapNotify || event.type == MapNotify) {
        x11::ErrorTrap trap(m_display);
        dropSource();
    }
    if (event.type == ReparentNotify) {
        x11::ErrorTrap trap(m_display);
        restack();
    }
    return false;
}

void MonitorMirrors::paint()
{
    if (m_mirrors.empty())
        return;
    if (!m_source) {
        // Named once mapped and drawn; a new size makes a new pixmap.
        m_pixmap = XCompositeNameWindowPixmap(m_display, m_surface);
        XRenderPictFormat* format
            = XRenderFindVisualFormat(m_display, DefaultVisual(m_display, DefaultScreen(m_display)));
        XRenderPictureAttributes attributes{};
        attributes.repeat = RepeatPad; // the edges sampled beyond the frame stay the frame's
        m_source = XRenderCreatePicture(m_display, m_pixmap, format, CPRepeat, &attributes);
        XRenderSetPictureFilter(m_display, m_source, FilterBilinear, nullptr, 0);
    }
    for (const auto& mirror : m_mirrors) {
        if (!mirror->picture || mirror->box.width <= 0 || mirror->box.height <= 0)
            continue;
        // A point of the mirror, counted from the picture's corner on this monitor, scaled to
        // the surface that holds the picture.
        const double scaleX = static_cast<double>(m_width) / static_cast<double>(mirror->box.width);
        const double scaleY = static_cast<double>(m_height) / static_cast<double>(mirror->box.height);
        const double moveX = scaleX * static_cast<double>(mirror->monitor.x - mirror->box.x);
        const double moveY = scaleY * static_cast<double>(mirror->monitor.y - mirror->box.y);
        if (std::abs(moveX) > kFixedLimit || std::abs(moveY) > kFixedLimit)
            continue;
        XTransform transform{{{XDoubleToFixed(scaleX), 0, XDoubleToFixed(moveX)},
            {0, XDoubleToFixed(scaleY), XDoubleToFixed(moveY)}, {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(m_display, m_source, &transform);
        XRenderComposite(m_display, PictOpSrc, m_source, None, mirror->picture, 0, 0, 0, 0, 0, 0,
            static_cast<unsigned>(mirror->monitor.width), static_cast<unsigned>(mirror->monitor.height));
    }
    XFlush(m_display);
}

void MonitorMirrors::dropSource()
{
    if (m_source)
        XRenderFreePicture(m_display, m_source);
    if (m_pixmap)
        XFreePixmap(m_display, m_pixmap);
    m_source = 0;
    m_pixmap = 0;
}

void MonitorMirrors::restack()
{
    // Right above the primary picture, so that the mirrors hide its overhang and nothing else.
    const Window below = TopLevelOf(m_display, m_surface);
    for (const auto& mirror : m_mirrors) {
        XWindowChanges changes{};
        changes.sibling = below;
        changes.stack_mode = Above;
        if (below != None && below != mirror->window)
            XConfigureWindow(m_display, mirror->window, CWSibling | CWStackMode, &changes);
    }
}

} // namespace mci

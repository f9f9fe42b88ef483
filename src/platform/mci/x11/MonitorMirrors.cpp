#include "mci/x11/MonitorMirrors.h"

#include "mci/CoverBox.h"
#include "mci/MediaLog.h"
#include "x11/ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrender.h>
#include <X11/extensions/shape.h>

namespace mci {

struct MonitorMirrors::Mirror {
    Window window = None;
    Picture picture = None;
    x11::Area monitor;
    CoverRect box; // the picture's place on the screen for this monitor
};

namespace {

// Within this the scale and offset fit Render's 16.16 fixed-point transform.
constexpr std::int64_t kFixedLimit = 32000;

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
    int damageError = 0;
    const bool damage = XDamageQueryExtension(display, &m_damageEvent, &damageError);
    int renderEvent = 0, renderError = 0;
    const bool render = XRenderQueryExtension(display, &renderEvent, &renderError);
    m_available = composite && damage && render;
}

MonitorMirrors::~MonitorMirrors()
{
    hide();
}

void MonitorMirrors::show(const std::vector<x11::Monitor>& monitors, const RECT& box)
{
    if (monitors.size() < 2 || box.right <= 0 || box.bottom <= 0) {
        hide();
        return;
    }
    if (!m_available && !m_primaryOnly) {
        qCInfo(lcMedia, "the other monitors show no picture: the X server lacks Composite, Damage or Render");
        return;
    }
    x11::ErrorTrap trap(m_display);
    if (!m_damage && !m_primaryOnly) {
        // Kept off the screen by the server as well, so that a covered primary still has a frame.
        XCompositeRedirectWindow(m_display, m_surface, CompositeRedirectAutomatic);
        m_damage = XDamageCreate(m_display, m_surface, XDamageReportNonEmpty);
    }
    m_box = box;
    const int screen = DefaultScreen(m_display);
    XRenderPictFormat* format = XRenderFindVisualFormat(m_display, DefaultVisual(m_display, screen));
    std::size_t used = 0;
    for (std::size_t i = 1; i < monitors.size(); ++i) {
        const x11::Monitor& monitor = monitors[i];
        if (used == m_mirrors.size()) {
            auto mirror = std::make_unique<Mirror>();
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            // For the primary alone: the desktop as the root shows it, over the picture's overhang.
            attributes.background_pixel = BlackPixel(m_display, screen);
            attributes.background_pixmap = ParentRelative;
            mirror->window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0, 1, 1, 0, CopyFromParent,
                InputOutput, CopyFromParent,
                CWOverrideRedirect | (m_primaryOnly ? CWBackPixmap : CWBackPixel), &attributes);
            XClassHint hint;
            hint.res_name = const_cast<char*>("loopwall-monitor");
            hint.res_class = const_cast<char*>("loopwall");
            XSetClassHint(m_display, mirror->window, &hint);
            // Clicks reach the desktop beneath, as on the surface.
            XShapeCombineRectangles(m_display, mirror->window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
            if (!m_primaryOnly)
                mirror->picture = XRenderCreatePicture(m_display, mirror->window, format, 0, nullptr);
            m_mirrors.push_back(std::move(mirror));
        }
        Mirror& mirror = *m_mirrors[used++];
        mirror.monitor = monitor.bounds;
        const CoverRect own = CoverBox(box.right, box.bottom, monitor.workArea.width, monitor.workArea.height);
        mirror.box = {monitor.bounds.x + own.x, monitor.bounds.y + own.y, own.width, own.height};
        XMoveResizeWindow(m_display, mirror.window, monitor.bounds.x, monitor.bounds.y,
            static_cast<unsigned>(monitor.bounds.width), static_cast<unsigned>(monitor.bounds.height));
        XMapWindow(m_display, mirror.window);
        if (m_primaryOnly)
            continue;
        qCDebug(lcMedia, "picture on monitor %s at %lld,%lld %lldx%lld", monitor.name.c_str(),
            static_cast<long long>(mirror.box.x), static_cast<long long>(mirror.box.y),
            static_cast<long long>(mirror.box.width), static_cast<long long>(mirror.box.height));
    }
    while (m_mirrors.size() > used) {
        if (m_mirrors.back()->picture)
            XRenderFreePicture(m_display, m_mirrors.back()->picture);
        XDestroyWindow(m_display, m_mirrors.back()->window);
        m_mirrors.pop_back();
    }
    restack();
    dropSource(); // the surface may have a new size: its pixmap is named again with the next frame
}

void MonitorMirrors::hide()
{
    if (m_mirrors.empty() && !m_damage)
        return;
    x11::ErrorTrap trap(m_display); // the surface may be gone with its display window
    dropSource();
    for (const auto& mirror : m_mirrors) {
        if (mirror->picture)
            XRenderFreePicture(m_display, mirror->picture);
        XDestroyWindow(m_display, mirror->window);
    }
    m_mirrors.clear();
    if (m_damage) {
        XDamageDestroy(m_display, m_damage);
        XCompositeUnredirectWindow(m_display, m_surface, CompositeRedirectAutomatic);
        m_damage = 0;
    }
}

bool MonitorMirrors::handle(const XEvent& event)
{
    if (m_damage && event.type == m_damageEvent + XDamageNotify) {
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
        // A point of the mirror, counted from the picture's corner on this monitor, scaled to
        // the primary's picture.
        const std::int64_t offsetX = mirror->monitor.x - mirror->box.x, offsetY = mirror->monitor.y - mirror->box.y;
        if (mirror->box.width <= 0 || mirror->box.height <= 0 || offsetX > kFixedLimit || offsetY > kFixedLimit)
            continue;
        const double scaleX = static_cast<double>(m_box.right) / static_cast<double>(mirror->box.width);
        const double scaleY = static_cast<double>(m_box.bottom) / static_cast<double>(mirror->box.height);
        XTransform transform{{{XDoubleToFixed(scaleX), 0, XDoubleToFixed(scaleX * static_cast<double>(offsetX))},
            {0, XDoubleToFixed(scaleY), XDoubleToFixed(scaleY * static_cast<double>(offsetY))},
            {0, 0, XDoubleToFixed(1)}}};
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

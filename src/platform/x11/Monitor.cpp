#include "x11/Monitor.h"

#include "x11/ErrorTrap.h"
#include "x11/Properties.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdint>

namespace x11 {

namespace {

std::vector<Monitor> RandrMonitors(Display* display, Window root)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &event, &error) || !XRRQueryVersion(display, &major, &minor)
        || major * 100 + minor < 105)
        return {};
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
    std::vector<Monitor> monitors;
    for (int i = 0; info && i < count; ++i) {
        char* name = XGetAtomName(display, info[i].name);
        Monitor monitor{name ? name : "", {info[i].x, info[i].y, info[i].width, info[i].height}, {}};
        if (name)
            XFree(name);
        if (monitor.bounds.empty())
            continue;
        if (info[i].primary)
            monitors.insert(monitors.begin(), std::move(monitor));
        else
            monitors.push_back(std::move(monitor));
    }
    if (info)
        XRRFreeMonitors(info);
    return monitors;
}

std::vector<Strut> PanelStruts(Display* display, Window root)
{
    const Atom partial = XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False);
    const Atom plain = XInternAtom(display, "_NET_WM_STRUT", False);
    std::vector<Strut> struts;
    for (const unsigned long client :
        ReadLongs(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW)) {
        std::vector<unsigned long> values = ReadLongs(display, client, partial, XA_CARDINAL);
        if (values.size() < 12) {
            // The older form spans each whole side.
            values = ReadLongs(display, client, plain, XA_CARDINAL);
            if (values.size() < 4)
                continue;
            values.resize(4);
            values.insert(values.end(), {0, ~0UL >> 33, 0, ~0UL >> 33, 0, ~0UL >> 33, 0, ~0UL >> 33});
        }
        Strut strut{};
        std::transform(values.begin(), values.begin() + 12, strut.begin(),
            [](unsigned long v) { return static_cast<int>(std::min<unsigned long>(v & 0xFFFFFFFF, 0x7FFFFFFF)); });
        struts.push_back(strut);
    }
    return struts;
}

} // namespace

Area Area::intersected(const Area& other) const
{
    const int left = std::max(x, other.x), top = std::max(y, other.y);
    const int right = std::min(x + width, other.x + other.width);
    const int bottom = std::min(y + height, other.y + other.height);
    if (right <= left || bottom <= top)
        return {left, top, 0, 0};
    return {left, top, right - left, bottom - top};
}

Area Monitor::LessStruts(const Area& monitor, const std::vector<Strut>& struts, int screenWidth, int screenHeight)
{
    int left = monitor.x, top = monitor.y, right = monitor.x + monitor.width, bottom = monitor.y + monitor.height;
    for (const Strut& s : struts) {
        // Each side's band, from that edge of the screen over the stretch the panel names
        // (start and end inclusive); a band that meets the monitor cuts it from that side.
        const auto meets = [&](const Area& band) { return !band.intersected(monitor).empty(); };
        if (s[0] > 0 && meets({0, s[4], s[0], s[5] - s[4] + 1}))
            left = std::max(left, s[0]);
        if (s[1] > 0 && meets({screenWidth - s[1], s[6], s[1], s[7] - s[6] + 1}))
            right = std::min(right, screenWidth - s[1]);
        if (s[2] > 0 && meets({s[8], 0, s[9] - s[8] + 1, s[2]}))
            top = std::max(top, s[2]);
        if (s[3] > 0 && meets({s[10], screenHeight - s[3], s[11] - s[10] + 1, s[3]}))
            bottom = std::min(bottom, screenHeight - s[3]);
    }
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

std::vector<Monitor> Monitor::Read(Display* display)
{
    ErrorTrap trap(display);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    const Area whole{0, 0, width, height};
    std::vector<Monitor> monitors = RandrMonitors(display, root);
    if (monitors.empty())
        monitors.push_back({"", whole, {}});

    // The first desktop's, as the one work area EWMH knows.
    const std::vector<unsigned long> published
        = ReadLongs(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL);
    const auto value = [&](std::size_t i) { return static_cast<std::int32_t>(published[i]); };
    const bool hasPublished = published.size() >= 4;
    const Area area = hasPublished ? Area{value(0), value(1), value(2), value(3)} : whole;
    if (monitors.size() == 1 && monitors[0].bounds == whole) {
        monitors[0].workArea = area;
        return monitors;
    }
    const bool managed = HasProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False));
    const std::vector<Strut> struts = PanelStruts(display, root);
    for (Monitor& monitor : monitors) {
        // Without a window manager nothing names the panels: the published area, if any, cut.
        monitor.workArea = managed ? LessStruts(monitor.bounds, struts, width, height)
                                   : monitor.bounds.intersected(area);
    }
    return monitors;
}

} // namespace x11

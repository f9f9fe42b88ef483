#include "user32/x11/X11Properties.h"

#include "user32/x11/XErrorTrap.h"

#include <X11/Xatom.h>

namespace user32 {

RootAtoms::RootAtoms(Display* display)
    : color(XInternAtom(display, "_LOOPWALL_DESKTOP_COLOR", False))
    , wallpaper(XInternAtom(display, "_LOOPWALL_WALLPAPER", False))
    , ourPixmap(XInternAtom(display, "_LOOPWALL_WALLPAPER_PIXMAP", False))
    , rootPixmap(XInternAtom(display, "_XROOTPMAP_ID", False))
    , esetroot(XInternAtom(display, "ESETROOT_PMAP_ID", False))
    , xsetroot(XInternAtom(display, "_XSETROOT_ID", False))
    , workArea(XInternAtom(display, "_NET_WORKAREA", False))
    , holders(XInternAtom(display, "_LOOPWALL_HOLDERS", False))
    , holderMark(XInternAtom(display, "_LOOPWALL_HOLDER", False))
    , saved(XInternAtom(display, "_LOOPWALL_SAVED", False))
    , savedWallpaper(XInternAtom(display, "_LOOPWALL_SAVED_WALLPAPER", False))
    , savedPath(XInternAtom(display, "_LOOPWALL_SAVED_PATH", False))
{
}

std::vector<unsigned long> ReadLongs(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count,
            &after, &data) != Success)
        return values;
    // Format 32 arrives as an array of C longs, whatever the width of long.
    if (data && actualType == type && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return values;
}

std::optional<std::string> ReadBytes(Display* display, Window window, Atom property)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> text;
    if (XGetWindowProperty(display, window, property, 0, 65536, False, XA_STRING, &actualType, &format,
            &count, &after, &data) != Success)
        return text;
    if (data && actualType == XA_STRING && format == 8)
        text.emplace(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

void WriteLong(Display* display, Window window, Atom property, Atom type, unsigned long value)
{
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&value), 1);
}

void WriteLongs(Display* display, Window window, Atom property, Atom type, const std::vector<unsigned long>& values)
{
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void WriteBytes(Display* display, Window window, Atom property, const std::string& text)
{
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

std::optional<DrawableGeometry> GeometryOf(Display* display, unsigned long drawable)
{
    XErrorTrap trap(display);
    DrawableGeometry geometry;
    int x = 0;
    int y = 0;
    unsigned int border = 0;
    const Status found = XGetGeometry(display, drawable, &geometry.root, &x, &y, &geometry.width,
        &geometry.height, &border, &geometry.depth);
    if (!trap.sync() || !found)
        return std::nullopt;
    return geometry;
}

} // namespace user32

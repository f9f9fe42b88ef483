/*
 * Interns the atoms that name the backend's root properties and asks the server for a drawable's
 * geometry, turning a failed request into an empty result.
 */
#include "user32/x11/X11Properties.h"

#include "x11/ErrorTrap.h"

namespace user32 {

// False makes the server create a name it does not know yet, so a property nobody has written
// still gets a usable atom.
RootAtoms::RootAtoms(Display* display)
    : color(XInternAtom(display, "_LOOPWALL_DESKTOP_COLOR", False))
    , wallpaper(XInternAtom(display, "_LOOPWALL_WALLPAPER", False))
    , ourPixmap(XInternAtom(display, "_LOOPWALL_WALLPAPER_PIXMAP", False))
    , rootPixmap(XInternAtom(display, "_XROOTPMAP_ID", False))
    , esetroot(XInternAtom(display, "ESETROOT_PMAP_ID", False))
    , xsetroot(XInternAtom(display, "_XSETROOT_ID", False))
    , holders(XInternAtom(display, "_LOOPWALL_HOLDERS", False))
    , holderMark(XInternAtom(display, "_LOOPWALL_HOLDER", False))
    , saved(XInternAtom(display, "_LOOPWALL_SAVED", False))
    , savedWallpaper(XInternAtom(display, "_LOOPWALL_SAVED_WALLPAPER", False))
    , savedPath(XInternAtom(display, "_LOOPWALL_SAVED_PATH", False))
{
}

std::optional<DrawableGeometry> GeometryOf(Display* display, unsigned long drawable)
{
    x11::ErrorTrap trap(display);
    DrawableGeometry geometry;
    // XGetGeometry wants a place for every value, so the position and border are received here and
    // dropped.
    int x = 0;
    int y = 0;
    unsigned int border = 0;
    const Status found = XGetGeometry(display, drawable, &geometry.root, &x, &y, &geometry.width,
        &geometry.height, &border, &geometry.depth);
    if (trap.failed() || !found)
        return std::nullopt;
    return geometry;
}

} // namespace user32

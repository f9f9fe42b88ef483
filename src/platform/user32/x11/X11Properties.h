#pragma once
// The root window properties the X11 backend reads and writes (with x11/Properties.h), and what
// the server tells of a drawable. Used inside the X11 backend only.

#include <X11/Xlib.h>

#include <optional>

namespace user32 {

/// The atoms of every root property the backend uses, interned once per connection.
struct RootAtoms {
    explicit RootAtoms(Display* display);

    Atom color;      // the COLORREF we set last
    Atom wallpaper;  // the path of the image in our pixmap
    Atom ourPixmap;  // the pixmap we made for it
    Atom rootPixmap; // _XROOTPMAP_ID: what compositors and terminals read
    Atom esetroot;   // ESETROOT_PMAP_ID: what other root setters free when they replace it
    Atom xsetroot;   // _XSETROOT_ID: a resource of the last xsetroot-style setter's retained client
    Atom holders;    // the windows of the instances that hold the desktop
    Atom holderMark; // set on each holder window, so that a reused window id is no holder
    Atom saved;      // the user's background as the first holder found it (SavedBackground, as numbers)
    Atom savedWallpaper; // … what its wallpaper read as
    Atom savedPath;  // … our _LOOPWALL_WALLPAPER then, when there was one
};

/// What XGetGeometry tells of a drawable.
struct DrawableGeometry {
    Window root = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int depth = 0;
};

/// The drawable's geometry; nullopt when there is no such drawable (the error is caught).
std::optional<DrawableGeometry> GeometryOf(Display* display, unsigned long drawable);

} // namespace user32

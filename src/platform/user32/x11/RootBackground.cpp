/*
 * Reads, saves and restores what the X11 root window shows behind the other windows. X has no
 * request that returns a window's background, so the code combines a pixel read where no window
 * covers the root with the properties that setters leave on it. A takeover needs the order copy,
 * snapshot, showTaken, because showTaken removes properties that the snapshot records. Afterwards
 * putBack restores everything, while recover restores only the parts that still look untouched. A
 * saved copy lives in the server without an open connection, until freeCopy releases it.
 */
#include "user32/x11/RootBackground.h"

#include "user32/x11/X11Properties.h"
#include "user32/x11/X11RootDesktop.h"
#include "x11/ErrorTrap.h"
#include "x11/Properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace user32 {

// The atoms are kept by reference and the display is only borrowed, so both must outlive this
// object.
RootBackground::RootBackground(Display* display, const RootAtoms& atoms)
    : m_display(display)
    , m_root(DefaultRootWindow(display))
    , m_screen(DefaultScreen(display))
    , m_atoms(atoms)
{
}

std::optional<RootBackground::Sample> RootBackground::sample()
{
    // Windows come and go while we look: their errors must not fail the caller.
    x11::ErrorTrap trap(m_display);
    struct Box {
        int x, y, width, height;
    };
    std::vector<Box> covered;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_display, m_root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            // Only viewable InputOutput windows hide the root; InputOnly ones draw nothing. The
            // position is the outer corner but the width leaves out the border, so a window 100
            // wide with a border of 2 covers 104 pixels. A window gone since the query fails here
            // and is skipped.
            if (XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput)
                covered.push_back({a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width});
        }
        if (children)
            XFree(children);
    }

    const int width = DisplayWidth(m_display, m_screen);
    const int height = DisplayHeight(m_display, m_screen);
    // The four corners are tried first, then the cell centres of an 8 by 8 grid. On a screen 1920
    // wide the grid columns lie at 120, 360 and so on up to 1800.
    std::vector<std::pair<int, int>> candidates = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
    constexpr int Grid = 8;
    for (int gy = 0; gy < Grid; ++gy)
        for (int gx = 0; gx < Grid; ++gx)
            candidates.emplace_back((2 * gx + 1) * width / (2 * Grid), (2 * gy + 1) * height / (2 * Grid));

    for (const auto& [x, y] : candidates) {
        bool free = true;
        for (const Box& b : covered)
            if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height)
                free = false;
        if (!free)
            continue;
        XImage* image = XGetImage(m_display, m_root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            continue;
        const Sample sample{x, y, XGetPixel(image, 0, 0)};
        XDestroyImage(image);
        return sample;
    }
    return std::nullopt;
}

unsigned long RootBackground::shownPixmap(const std::optional<Sample>& sample)
{
    std::vector<unsigned long> ids = x11::ReadLongs(m_display, m_root, m_atoms.rootPixmap, XA_PIXMAP);
    if (ids.empty())
        ids = x11::ReadLongs(m_display, m_root, m_atoms.esetroot, XA_PIXMAP);
    const std::optional<DrawableGeometry> geometry = ids.empty() || !ids[0] ? std::nullopt : pixmapGeometry(ids[0]);
    if (!geometry)
        return 0;
    const unsigned long pixmap = ids[0];
    if (!sample)
        return pixmap;
    // The property may outlive the picture: a program that paints a plain colour leaves it in place.
    if (!geometry->width || !geometry->height)
        return 0;
    x11::ErrorTrap trap(m_display);
    // A background pixmap repeats from the root's origin, so the sample point is folded into it: x
    // 1919 in a pixmap 256 wide reads column 127.
    XImage* image = XGetImage(m_display, pixmap, static_cast<int>(static_cast<unsigned>(sample->x) % geometry->width),
        static_cast<int>(static_cast<unsigned>(sample->y) % geometry->height), 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return !trap.failed() && pixel == sample->pixel ? pixmap : 0;
}

bool RootBackground::pixmapExists(unsigned long pixmap)
{
    return pixmapGeometry(pixmap).has_value();
}

std::optional<DrawableGeometry> RootBackground::pixmapGeometry(unsigned long pixmap)
{
    // Root and depth must match because the server refuses a window background pixmap of another
    // screen or depth.
    const std::optional<DrawableGeometry> geometry = GeometryOf(m_display, pixmap);
    if (!geometry || geometry->root != m_root
        || geometry->depth != static_cast<unsigned int>(DefaultDepth(m_display, m_screen)))
        return std::nullopt;
    // Any drawable answers the geometry request; only a window answers this one.
    x11::ErrorTrap windowTrap(m_display);
    XWindowAttributes attributes;
    const Status isWindow = XGetWindowAttributes(m_display, pixmap, &attributes);
    if (!windowTrap.failed() && isWindow)
        return std::nullopt;
    return geometry;
}

bool RootBackground::drawableExists(unsigned long drawable)
{
    return GeometryOf(m_display, drawable).has_value();
}

unsigned long RootBackground::pixelOf(COLORREF color)
{
    XColor c{};
    // COLORREF keeps red in the lowest byte, while X takes 16 bits per channel. Multiplying by 257
    // repeats the byte: 0x80 becomes 0x8080 and 0xff the full 0xffff.
    c.red = static_cast<unsigned short>((color & 0xff) * 257);
    c.green = static_cast<unsigned short>(((color >> 8) & 0xff) * 257);
    c.blue = static_cast<unsigned short>(((color >> 16) & 0xff) * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(m_display, DefaultColormap(m_display, m_screen), &c))
        return BlackPixel(m_display, m_screen);
    return c.pixel;
}

COLORREF RootBackground::colorOf(unsigned long pixel)
{
    XColor c{};
    c.pixel = pixel;
    XQueryColor(m_display, DefaultColormap(m_display, m_screen), &c);
    // Taking the high byte undoes the scaling in pixelOf: 0x8080 gives 0x80 again. A visual with
    // fewer bits per channel may give a nearby value instead.
    return static_cast<COLORREF>((c.red >> 8) | ((c.green >> 8) << 8) | ((c.blue >> 8) << 16));
}

std::string RootBackground::wallpaperAnswer(unsigned long shown)
{
    if (!shown)
        return {};
    const std::optional<std::string> path = x11::ReadString(m_display, m_root, m_atoms.wallpaper);
    const std::vector<unsigned long> ours = x11::ReadLongs(m_display, m_root, m_atoms.ourPixmap, XA_PIXMAP);
    // The stored path counts only while the pixmap recorded with it is the one on show. Once
    // another pixmap shows, the path is stale and the answer is a token for that pixmap.
    if (path && !path->empty() && !ours.empty() && ours[0] == shown)
        return *path;
    return X11RootDesktop::PixmapToken(shown);
}

COLORREF RootBackground::colorAnswer(const std::optional<Sample>& sample)
{
    const std::vector<unsigned long> stored = x11::ReadLongs(m_display, m_root, m_atoms.color, XA_CARDINAL);
    if (!stored.empty()) {
        // The test below compares pixels, not colours: the server may round a colour when it
        // allocates it, and going through pixelOf rounds the stored one alike.
        const auto color = static_cast<COLORREF>(stored[0]);
        // Behind a wallpaper, or with every point covered, the screen cannot contradict what we set.
        if (!sample || shownPixmap(sample) || sample->pixel == pixelOf(color))
            return color;
    }
    if (sample)
        return colorOf(sample->pixel);
    XImage* image = XGetImage(m_display, m_root, 0, 0, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return colorOf(pixel);
}

unsigned long RootBackground::copy()
{
    // A window whose background is its parent's, redirected by Composite, holds the whole root
    // background in its pixmap, also where other windows cover the root. Without Composite the
    // background is read as a colour, as before.
    Display* own = XOpenDisplay(DisplayString(m_display));
    // The copy needs a client of its own: RetainPermanent applies to a whole client, and the
    // XKillClient in freeCopy must end that client without touching m_display. A server grab held
    // by m_display would leave this connection waiting forever.
    if (!own)
        return 0;
    unsigned long copy = 0;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 2;
    if (XCompositeQueryExtension(own, &event, &error) && XCompositeQueryVersion(own, &major, &minor)
        && (major > 0 || minor >= 2)) {
        x11::ErrorTrap trap(own);
        const int screen = DefaultScreen(own);
        const Window root = RootWindow(own, screen);
        const auto width = static_cast<unsigned>(DisplayWidth(own, screen));
        const auto height = static_cast<unsigned>(DisplayHeight(own, screen));
        XSetWindowAttributes a{};
        // ParentRelative has the server paint the root's background into this window. With
        // override_redirect the window manager does not intercept the mapping, so the window is
        // viewable at once.
        a.background_pixmap = ParentRelative;
        a.override_redirect = True;
        const Window window = XCreateWindow(own, root, 0, 0, width, height, 0, CopyFromParent, InputOutput,
            CopyFromParent, CWBackPixmap | CWOverrideRedirect, &a);
        // Redirecting and mapping must come before the naming, which fails unless the window is
        // both redirected and viewable. Lowering it first keeps it beneath the other windows when
        // it appears.
        XCompositeRedirectWindow(own, window, CompositeRedirectAutomatic);
        XLowerWindow(own, window);
        XMapWindow(own, window);
        const Pixmap contents = XCompositeNameWindowPixmap(own, window);
        copy = XCreatePixmap(own, root, width, height, static_cast<unsigned>(DefaultDepth(own, screen)));
        GC gc = XCreateGC(own, copy, 0, nullptr);
        XCopyArea(own, contents, copy, gc, 0, 0, width, height, 0, 0);
        // The GC, the named pixmap and the window go before the connection closes, because
        // RetainPermanent keeps whatever the client still owns, and only the copy should remain.
        XFreeGC(own, gc);
        XFreePixmap(own, contents);
        XDestroyWindow(own, window);
        XSetCloseDownMode(own, RetainPermanent);
        if (!!trap.failed()) {
            XSetCloseDownMode(own, DestroyAll);
            copy = 0;
        }
    }
    XCloseDisplay(own);
    return copy;
}

// The taken field stays 0 here and has to be filled in before inPlace or recover compares the
// screen with it. When the result is not of kind Copy, freeCopy ignores the copy passed in, so
// that pixmap stays the caller's to release.
SavedBackground RootBackground::snapshot(unsigned long copy)
{
    SavedBackground saved;
    const std::optional<Sample> sample = this->sample();
    const unsigned long shown = shownPixmap(sample);
    saved.wallpaper = wallpaperAnswer(shown);
    saved.color = colorAnswer(sample);
    const auto first = [&](Atom property) {
        const std::vector<unsigned long> ids = x11::ReadLongs(m_display, m_root, property, XA_PIXMAP);
        return ids.empty() ? 0ul : ids[0];
    };
    saved.rootPixmap = first(m_atoms.rootPixmap);
    saved.esetroot = first(m_atoms.esetroot);
    saved.xsetroot = first(m_atoms.xsetroot);
    saved.ourPixmap = first(m_atoms.ourPixmap);
    if (const std::vector<unsigned long> c = x11::ReadLongs(m_display, m_root, m_atoms.color, XA_CARDINAL); !c.empty())
        saved.ourColor = c[0];
    saved.path = x11::ReadString(m_display, m_root, m_atoms.wallpaper);
    if (shown) {
        saved.kind = SavedBackground::Pixmap;
        saved.value = shown;
    } else if (copy) {
        // A plain colour keeps its exact form; anything else (a tile, a picture whose pixmap
        // nobody names) is kept as the copy.
        saved.kind = SavedBackground::Copy;
        saved.value = copy;
        // Read in bands of rows, so that a large screen costs little memory.
        const int width = DisplayWidth(m_display, m_screen);
        const int height = DisplayHeight(m_display, m_screen);
        std::optional<unsigned long> pixel;
        bool plain = true;
        // A screen 1080 high is read as 16 bands of 64 rows and one of 56. The first pixel of the
        // first band is the measure for all of them, and the first difference ends the loop.
        for (int top = 0; plain && top < height; top += 64) {
            XImage* band = XGetImage(m_display, copy, 0, top, static_cast<unsigned>(width),
                static_cast<unsigned>(std::min(64, height - top)), AllPlanes, ZPixmap);
            if (!band) {
                plain = false;
                break;
            }
            if (!pixel)
                pixel = XGetPixel(band, 0, 0);
            // One row checked pixel by pixel; the others need only be the same bytes.
            for (int x = 0; plain && x < band->width; ++x)
                plain = XGetPixel(band, x, 0) == *pixel;
            // Rows may be padded, so only the bytes that hold pixels are compared: 1920 pixels of
            // 32 bits make 7680 bytes, whatever bytes_per_line is.
            const auto rowBytes = static_cast<std::size_t>(band->width) * static_cast<std::size_t>(band->bits_per_pixel) / 8;
            for (int y = 1; plain && y < band->height; ++y)
                plain = std::memcmp(band->data, band->data + static_cast<std::ptrdiff_t>(y) * band->bytes_per_line, rowBytes) == 0;
            XDestroyImage(band);
        }
        if (plain && pixel) {
            saved.kind = SavedBackground::Pixel;
            saved.value = *pixel;
        }
    } else {
        saved.kind = SavedBackground::Pixel;
        saved.value = sample ? sample->pixel : pixelOf(static_cast<COLORREF>(saved.color));
    }
    return saved;
}

bool RootBackground::inPlace(const SavedBackground& saved)
{
    // Any setter since publishes its pixmap or paints another colour: then the user has moved on.
    for (const Atom property : {m_atoms.rootPixmap, m_atoms.esetroot, m_atoms.xsetroot})
        if (!x11::ReadLongs(m_display, m_root, property, XA_PIXMAP).empty())
            return false;
    const std::optional<Sample> now = sample();
    // With every point covered nothing speaks against the takeover, so it counts as still in
    // place.
    return !now || now->pixel == saved.taken;
}

// Looser than inPlace: a leftover property does not matter when the root does not show its pixmap.
// Without a sample, though, shownPixmap believes the property, so an existing published pixmap
// then counts as a change.
bool RootBackground::showsTaken(const SavedBackground& saved)
{
    const std::optional<Sample> now = sample();
    return !shownPixmap(now) && (!now || now->pixel == saved.taken);
}

void RootBackground::putBack(const SavedBackground& saved)
{
    x11::ErrorTrap trap(m_display);
    showSaved(saved);
    for (const auto& [property, id] : removedProperties(saved))
        restoreProperty(property, id);
    restorePath(saved);
    restoreColor(saved);
    // The root keeps showing the copy after it is freed.
    freeCopy(saved);
}

std::vector<std::string> RootBackground::recover(const SavedBackground& saved)
{
    x11::ErrorTrap trap(m_display);
    std::vector<std::string> changed;
    // Looked at before any property comes back: a published pixmap on show is one the user set since.
    if (showsTaken(saved))
        showSaved(saved);
    else
        changed.emplace_back("the root window's background");
    // The takeover removed these: one that names something now was set since.
    for (const auto& [property, id] : removedProperties(saved)) {
        if (x11::ReadLongs(m_display, m_root, property, XA_PIXMAP).empty())
            restoreProperty(property, id);
        else
            changed.push_back(nameOf(property));
    }
    if (!x11::ReadString(m_display, m_root, m_atoms.wallpaper))
        restorePath(saved);
    else
        changed.push_back(nameOf(m_atoms.wallpaper));
    // Ours while it is the colour the takeover shows (or still the one saved).
    const std::vector<unsigned long> color = x11::ReadLongs(m_display, m_root, m_atoms.color, XA_CARDINAL);
    if (color.empty() || color[0] == saved.ourColor || pixelOf(static_cast<COLORREF>(color[0])) == saved.taken)
        restoreColor(saved);
    else
        changed.push_back(nameOf(m_atoms.color));
    freeCopy(saved);
    return changed;
}

void RootBackground::showSaved(const SavedBackground& saved)
{
    // A pixmap that is gone since cannot be shown, so the saved colour takes its place.
    if (saved.kind != SavedBackground::Pixel && drawableExists(saved.value))
        XSetWindowBackgroundPixmap(m_display, m_root, saved.value);
    else
        XSetWindowBackground(m_display, m_root,
            saved.kind == SavedBackground::Pixel ? saved.value : pixelOf(static_cast<COLORREF>(saved.color)));
    // Setting a background does not repaint the window; clearing it does.
    XClearWindow(m_display, m_root);
}

// This has to name the same pixmap properties that showTaken deletes, or a removed one would not
// come back. The path and the colour are no resource ids and have their own restore methods.
std::vector<std::pair<Atom, unsigned long>> RootBackground::removedProperties(const SavedBackground& saved) const
{
    return {{m_atoms.rootPixmap, saved.rootPixmap}, {m_atoms.esetroot, saved.esetroot},
        {m_atoms.xsetroot, saved.xsetroot}, {m_atoms.ourPixmap, saved.ourPixmap}};
}

void RootBackground::restoreProperty(Atom property, unsigned long id)
{
    // A property naming a resource that is gone since would make the next setter fail on it.
    if (id && drawableExists(id))
        x11::WriteLong(m_display, m_root, property, XA_PIXMAP, id);
    else
        XDeleteProperty(m_display, m_root, property);
}

void RootBackground::restorePath(const SavedBackground& saved)
{
    if (saved.path)
        x11::WriteString(m_display, m_root, m_atoms.wallpaper, *saved.path);
    else
        XDeleteProperty(m_display, m_root, m_atoms.wallpaper);
}

void RootBackground::restoreColor(const SavedBackground& saved)
{
    // A missing property needs the Absent marker because 0 is a real colour, black.
    if (saved.ourColor != SavedBackground::Absent)
        x11::WriteLong(m_display, m_root, m_atoms.color, XA_CARDINAL, saved.ourColor);
    else
        XDeleteProperty(m_display, m_root, m_atoms.color);
}

std::string RootBackground::nameOf(Atom property) const
{
    char* name = XGetAtomName(m_display, property);
    const std::string result = name ? name : "";
    if (name)
        XFree(name);
    return result;
}

void RootBackground::freeCopy(const SavedBackground& saved)
{
    // XKillClient ends the client that made the resource, here the retained one that copy() left
    // behind, and so frees the pixmap. For kind Pixmap it would hit the program that owns the
    // wallpaper, hence the check on the kind.
    if (saved.kind == SavedBackground::Copy && drawableExists(saved.value))
        XKillClient(m_display, saved.value);
}

void RootBackground::showTaken()
{
    // The colour property has to be written beforehand, since without it the root turns black. It
    // is not among those deleted below, because colorAnswer still reads it during the takeover.
    const std::vector<unsigned long> stored = x11::ReadLongs(m_display, m_root, m_atoms.color, XA_CARDINAL);
    XSetWindowBackground(m_display, m_root, stored.empty() ? BlackPixel(m_display, m_screen) : pixelOf(stored[0]));
    XClearWindow(m_display, m_root);
    for (const Atom property :
        {m_atoms.rootPixmap, m_atoms.esetroot, m_atoms.xsetroot, m_atoms.wallpaper, m_atoms.ourPixmap})
        XDeleteProperty(m_display, m_root, property);
}

} // namespace user32

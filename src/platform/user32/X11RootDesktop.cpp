#include "X11RootDesktop.h"

// Qt before Xlib: Xlib's macros (None, Bool, Status …) clash with names in Qt's headers.
#include <QByteArray>
#include <QImage>

#include "XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace user32 {

struct X11RootDesktop::Atoms {
    Atom color;      // the COLORREF we set last
    Atom wallpaper;  // the path of the image in our pixmap
    Atom ourPixmap;  // the pixmap we made for it
    Atom rootPixmap; // _XROOTPMAP_ID: what compositors and terminals read
    Atom esetroot;   // ESETROOT_PMAP_ID: what other root setters free when they replace it
    Atom workArea;
};

struct X11RootDesktop::Sample {
    int x = 0;
    int y = 0;
    unsigned long pixel = 0;
};

namespace {

constexpr char TokenPrefix[] = "x11-root-pixmap:0x";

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

void WriteBytes(Display* display, Window window, Atom property, const std::string& text)
{
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

std::optional<unsigned long> ParseToken(const std::string& text)
{
    const std::string prefix = TokenPrefix;
    if (text.size() <= prefix.size() || text.size() > prefix.size() + 8 || text.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    unsigned long id = 0;
    for (const char c : text.substr(prefix.size())) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        id = id * 16 + static_cast<unsigned long>(digit);
    }
    if (id == 0)
        return std::nullopt;
    return id;
}

// One channel of a TrueColor pixel: where its bits sit.
struct Channel {
    int shift = 0;
    int bits = 0;

    explicit Channel(unsigned long mask)
        : shift(mask ? std::countr_zero(mask) : 0)
        , bits(std::popcount(mask))
    {
    }

    unsigned long place(unsigned value8) const
    {
        const unsigned long scaled = bits <= 8 ? value8 >> (8 - bits) : static_cast<unsigned long>(value8) << (bits - 8);
        return scaled << shift;
    }
};

// The image scaled, proportions kept, until it covers the screen, and cropped to it centred.
QImage CoverScreen(const QImage& image, int width, int height)
{
    const QImage scaled = image.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - width) / 2, (scaled.height() - height) / 2, width, height)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

X11RootDesktop::X11RootDesktop(const char* displayName)
    : m_display(XOpenDisplay(displayName))
{
    if (!m_display) {
        const char* name = displayName ? displayName : std::getenv("DISPLAY");
        throw std::runtime_error(std::string("Cannot open the X display \"") + (name ? name : "") + "\"");
    }
    m_screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, m_screen);
    m_atoms = std::make_unique<Atoms>(Atoms{
        XInternAtom(m_display, "_LOOPWALL_DESKTOP_COLOR", False),
        XInternAtom(m_display, "_LOOPWALL_WALLPAPER", False),
        XInternAtom(m_display, "_LOOPWALL_WALLPAPER_PIXMAP", False),
        XInternAtom(m_display, "_XROOTPMAP_ID", False),
        XInternAtom(m_display, "ESETROOT_PMAP_ID", False),
        XInternAtom(m_display, "_NET_WORKAREA", False),
    });
}

X11RootDesktop::~X11RootDesktop()
{
    XCloseDisplay(m_display);
}

std::string X11RootDesktop::PixmapToken(unsigned long pixmap)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lx", pixmap);
    return TokenPrefix + std::string(digits);
}

std::optional<std::string> X11RootDesktop::wallpaper()
{
    XErrorTrap trap(m_display);
    const unsigned long shown = shownPixmap(sampleScreen());
    std::optional<std::string> result = std::string();
    if (shown) {
        const std::optional<std::string> path = ReadBytes(m_display, m_root, m_atoms->wallpaper);
        const std::vector<unsigned long> ours = ReadLongs(m_display, m_root, m_atoms->ourPixmap, XA_PIXMAP);
        if (path && !path->empty() && !ours.empty() && ours[0] == shown)
            result = *path;
        else
            result = PixmapToken(shown);
    }
    if (!trap.sync())
        return std::nullopt;
    return result;
}

bool X11RootDesktop::setWallpaper(const std::string& path)
{
    XErrorTrap trap(m_display);
    const unsigned long owned = ownedPixmap();

    if (path.empty()) {
        if (shownPixmap(sampleScreen())) {
            // Let the colour show where the wallpaper was.
            const std::vector<unsigned long> stored = ReadLongs(m_display, m_root, m_atoms->color, XA_CARDINAL);
            const unsigned long pixel = stored.empty() ? BlackPixel(m_display, m_screen) : pixelOf(stored[0]);
            XSetWindowBackground(m_display, m_root, pixel);
            XClearWindow(m_display, m_root);
        }
        for (const Atom property : {m_atoms->rootPixmap, m_atoms->esetroot, m_atoms->wallpaper, m_atoms->ourPixmap})
            XDeleteProperty(m_display, m_root, property);
        if (owned)
            XKillClient(m_display, owned);
        return trap.sync();
    }

    unsigned long pixmap = 0;
    if (const std::optional<unsigned long> other = ParseToken(path)) {
        if (!pixmapExists(*other) || !showPixmap(*other, nullptr))
            return false;
        pixmap = *other;
    } else {
        pixmap = makeRetainedPixmap(path);
        if (!pixmap)
            return false;
        if (!showPixmap(pixmap, &path)) {
            XKillClient(m_display, pixmap);
            return false;
        }
    }
    if (owned && owned != pixmap)
        XKillClient(m_display, owned);
    return trap.sync();
}

COLORREF X11RootDesktop::backgroundColor()
{
    XErrorTrap trap(m_display);
    const std::vector<unsigned long> stored = ReadLongs(m_display, m_root, m_atoms->color, XA_CARDINAL);
    const std::optional<Sample> sample = sampleScreen();
    if (!stored.empty()) {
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

bool X11RootDesktop::setBackgroundColor(COLORREF color)
{
    XErrorTrap trap(m_display);
    color &= 0x00ffffff;
    const unsigned long pixel = pixelOf(color);
    // A wallpaper on show stays in front; the colour waits behind it until the wallpaper goes.
    const bool behindWallpaper = shownPixmap(sampleScreen()) != 0;
    WriteLong(m_display, m_root, m_atoms->color, XA_CARDINAL, color);
    if (!behindWallpaper) {
        XSetWindowBackground(m_display, m_root, pixel);
        XClearWindow(m_display, m_root);
    }
    return trap.sync();
}

RECT X11RootDesktop::workArea()
{
    XErrorTrap trap(m_display);
    const std::vector<unsigned long> area = ReadLongs(m_display, m_root, m_atoms->workArea, XA_CARDINAL);
    if (area.size() >= 4) {
        const auto value = [&](std::size_t i) { return static_cast<LONG>(static_cast<std::int32_t>(area[i])); };
        return RECT{value(0), value(1), value(0) + value(2), value(1) + value(3)};
    }
    return RECT{0, 0, DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen)};
}

std::optional<X11RootDesktop::Sample> X11RootDesktop::sampleScreen()
{
    // Windows come and go while we look: their errors must not fail the caller.
    XErrorTrap trap(m_display);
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
            if (XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput)
                covered.push_back({a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width});
        }
        if (children)
            XFree(children);
    }

    const int width = DisplayWidth(m_display, m_screen);
    const int height = DisplayHeight(m_display, m_screen);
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

unsigned long X11RootDesktop::shownPixmap(const std::optional<Sample>& sample)
{
    std::vector<unsigned long> ids = ReadLongs(m_display, m_root, m_atoms->rootPixmap, XA_PIXMAP);
    if (ids.empty())
        ids = ReadLongs(m_display, m_root, m_atoms->esetroot, XA_PIXMAP);
    if (ids.empty() || !ids[0] || !pixmapExists(ids[0]))
        return 0;
    const unsigned long pixmap = ids[0];
    if (!sample)
        return pixmap;
    // The property may outlive the picture: a program that paints a plain colour leaves it in place.
    XErrorTrap trap(m_display);
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(m_display, pixmap, &root, &x, &y, &width, &height, &border, &depth) || !width || !height)
        return 0;
    XImage* image = XGetImage(m_display, pixmap, static_cast<int>(static_cast<unsigned>(sample->x) % width),
        static_cast<int>(static_cast<unsigned>(sample->y) % height), 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return trap.sync() && pixel == sample->pixel ? pixmap : 0;
}

bool X11RootDesktop::pixmapExists(unsigned long pixmap)
{
    XErrorTrap trap(m_display);
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    const Status found = XGetGeometry(m_display, pixmap, &root, &x, &y, &width, &height, &border, &depth);
    if (!trap.sync() || !found || root != m_root || depth != static_cast<unsigned int>(DefaultDepth(m_display, m_screen)))
        return false;
    // Any drawable answers the geometry request; only a window answers this one.
    XErrorTrap windowTrap(m_display);
    XWindowAttributes attributes;
    const Status isWindow = XGetWindowAttributes(m_display, pixmap, &attributes);
    return !windowTrap.sync() || !isWindow;
}

unsigned long X11RootDesktop::pixelOf(COLORREF color)
{
    XColor c{};
    c.red = static_cast<unsigned short>((color & 0xff) * 257);
    c.green = static_cast<unsigned short>(((color >> 8) & 0xff) * 257);
    c.blue = static_cast<unsigned short>(((color >> 16) & 0xff) * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(m_display, DefaultColormap(m_display, m_screen), &c))
        return BlackPixel(m_display, m_screen);
    return c.pixel;
}

COLORREF X11RootDesktop::colorOf(unsigned long pixel)
{
    XColor c{};
    c.pixel = pixel;
    XQueryColor(m_display, DefaultColormap(m_display, m_screen), &c);
    return static_cast<COLORREF>((c.red >> 8) | ((c.green >> 8) << 8) | ((c.blue >> 8) << 16));
}

unsigned long X11RootDesktop::makeRetainedPixmap(const std::string& path)
{
    // Read by our own hands: the path's bytes reach the file system unchanged, UTF-8 or not.
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const QImage image = file ? QImage::fromData(QByteArray::fromStdString(bytes)) : QImage();
    if (image.isNull())
        return 0;
    // A connection of its own: its pixmap stays when it closes, and freeing the pixmap later ends
    // that (already closed) client, never ours.
    Display* own = XOpenDisplay(DisplayString(m_display));
    if (!own)
        return 0;
    unsigned long pixmap = 0;
    {
        XErrorTrap trap(own);
        const int screen = DefaultScreen(own);
        Visual* visual = DefaultVisual(own, screen);
        const int depth = DefaultDepth(own, screen);
        const int width = DisplayWidth(own, screen);
        const int height = DisplayHeight(own, screen);
        if (visual->c_class == TrueColor) {
            const QImage picture = CoverScreen(image, width, height);
            XImage* ximage = XCreateImage(own, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
            if (ximage) {
                ximage->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(ximage->bytes_per_line) * height));
                const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
                for (int y = 0; y < height; ++y) {
                    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                    for (int x = 0; x < width; ++x) {
                        const QRgb rgb = line[x];
                        XPutPixel(ximage, x, y,
                            red.place(static_cast<unsigned>(qRed(rgb))) | green.place(static_cast<unsigned>(qGreen(rgb)))
                                | blue.place(static_cast<unsigned>(qBlue(rgb))));
                    }
                }
                pixmap = XCreatePixmap(own, RootWindow(own, screen), static_cast<unsigned>(width),
                    static_cast<unsigned>(height), static_cast<unsigned>(depth));
                GC gc = XCreateGC(own, pixmap, 0, nullptr);
                XPutImage(own, pixmap, gc, ximage, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
                XFreeGC(own, gc);
                XDestroyImage(ximage);
                XSetCloseDownMode(own, RetainPermanent);
                if (!trap.sync()) {
                    XSetCloseDownMode(own, DestroyAll);
                    pixmap = 0;
                }
            }
        }
    }
    XCloseDisplay(own);
    return pixmap;
}

bool X11RootDesktop::showPixmap(unsigned long pixmap, const std::string* path)
{
    XErrorTrap trap(m_display);
    XSetWindowBackgroundPixmap(m_display, m_root, pixmap);
    XClearWindow(m_display, m_root);
    // Publish only what the root really shows.
    if (!trap.sync())
        return false;
    WriteLong(m_display, m_root, m_atoms->rootPixmap, XA_PIXMAP, pixmap);
    WriteLong(m_display, m_root, m_atoms->esetroot, XA_PIXMAP, pixmap);
    if (path) {
        WriteBytes(m_display, m_root, m_atoms->wallpaper, *path);
        WriteLong(m_display, m_root, m_atoms->ourPixmap, XA_PIXMAP, pixmap);
    } else {
        XDeleteProperty(m_display, m_root, m_atoms->wallpaper);
        XDeleteProperty(m_display, m_root, m_atoms->ourPixmap);
    }
    return trap.sync();
}

unsigned long X11RootDesktop::ownedPixmap()
{
    // Ours only while both root properties still name the pixmap we made: one that another setter
    // replaced may be gone already, and its id may belong to someone else by now.
    const std::vector<unsigned long> ours = ReadLongs(m_display, m_root, m_atoms->ourPixmap, XA_PIXMAP);
    if (ours.empty() || !ours[0])
        return 0;
    for (const Atom property : {m_atoms->rootPixmap, m_atoms->esetroot}) {
        const std::vector<unsigned long> published = ReadLongs(m_display, m_root, property, XA_PIXMAP);
        if (published.empty() || published[0] != ours[0])
            return 0;
    }
    return ours[0];
}

} // namespace user32

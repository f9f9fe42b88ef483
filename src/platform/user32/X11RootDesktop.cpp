#include "X11RootDesktop.h"

// Qt before Xlib: Xlib's macros (None, Bool, Status …) clash with names in Qt's headers.
#include <QByteArray>
#include <QImage>

#include "XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace user32 {

struct X11RootDesktop::Atoms {
    Atom color;      // the COLORREF we set last
    Atom wallpaper;  // the path of the image in our pixmap
    Atom ourPixmap;  // the pixmap we made for it
    Atom rootPixmap; // _XROOTPMAP_ID: what compositors and terminals read
    Atom esetroot;   // ESETROOT_PMAP_ID: what other root setters free when they replace it
    Atom xsetroot;   // _XSETROOT_ID: a resource of the last xsetroot-style setter's retained client
    Atom workArea;
    Atom holders;    // the windows of the instances that hold the desktop
    Atom holderMark; // set on each holder window, so that a reused window id is no holder
    Atom saved;      // the user's background as the first holder found it (Saved, as numbers)
    Atom savedWallpaper; // … what its wallpaper read as
    Atom savedPath;  // … our _LOOPWALL_WALLPAPER then, when there was one
};

/// The user's background while the desktop is held. Numbers in _LOOPWALL_SAVED, in field order.
struct X11RootDesktop::Saved {
    enum Kind : unsigned long { Pixel = 1, Pixmap = 2, Copy = 3 };
    static constexpr unsigned long Version = 1;
    static constexpr unsigned long Absent = 0xffffffff;

    unsigned long kind = Pixel;
    unsigned long value = 0;      // the pixel, or the pixmap the root showed (Copy: ours, freed when done)
    unsigned long color = 0;      // the colour reads answered (COLORREF)
    unsigned long rootPixmap = 0; // the properties as they were; 0 when absent
    unsigned long esetroot = 0;
    unsigned long xsetroot = 0;
    unsigned long ourPixmap = 0;
    unsigned long ourColor = Absent;
    unsigned long taken = 0; // the pixel the takeover shows
    std::string wallpaper;   // what wallpaper reads answered
    std::optional<std::string> path;

    std::vector<unsigned long> numbers() const
    {
        return {Version, kind, value, color, rootPixmap, esetroot, xsetroot, ourPixmap, ourColor, taken};
    }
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

void WriteLongs(Display* display, Window window, Atom property, Atom type, const std::vector<unsigned long>& values)
{
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

// Holds every other client of the server off, for the read-modify-write of the shared properties.
// Nothing inside may wait for another connection (a new one included): it would wait forever.
class ServerGrab {
public:
    explicit ServerGrab(Display* display)
        : m_display(display)
    {
        XGrabServer(m_display);
    }
    ~ServerGrab()
    {
        XUngrabServer(m_display);
        XFlush(m_display);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* m_display;
};

// The program reads the wallpaper into MAX_PATH bytes, so a longer one comes back cut.
bool SameWallpaper(const std::string& now, const std::string& saved)
{
    return now == saved
        || (now.size() == MAX_PATH && saved.size() > MAX_PATH && saved.compare(0, MAX_PATH, now) == 0);
}

void Warn(const char* text)
{
    std::fprintf(stderr, "loopwall: %s\n", text);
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
        XInternAtom(m_display, "_XSETROOT_ID", False),
        XInternAtom(m_display, "_NET_WORKAREA", False),
        XInternAtom(m_display, "_LOOPWALL_HOLDERS", False),
        XInternAtom(m_display, "_LOOPWALL_HOLDER", False),
        XInternAtom(m_display, "_LOOPWALL_SAVED", False),
        XInternAtom(m_display, "_LOOPWALL_SAVED_WALLPAPER", False),
        XInternAtom(m_display, "_LOOPWALL_SAVED_PATH", False),
    });
    // A takeover that a killed instance left is undone at the start of the next one.
    XErrorTrap trap(m_display);
    settle();
}

X11RootDesktop::~X11RootDesktop()
{
    if (m_holder) {
        // An end without a restore still lets go: the last holder puts the user's background back.
        XErrorTrap trap(m_display);
        const std::optional<Saved> saved = loadSaved();
        if (saved)
            letGo(saved->wallpaper, static_cast<COLORREF>(saved->color));
    }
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
    std::string result;
    if (const std::optional<Saved> held = m_holder ? std::nullopt : settle())
        result = held->wallpaper;
    else
        result = wallpaperAnswer(shownPixmap(sampleScreen()));
    if (!trap.sync())
        return std::nullopt;
    return result;
}

std::string X11RootDesktop::wallpaperAnswer(unsigned long shown)
{
    if (!shown)
        return {};
    const std::optional<std::string> path = ReadBytes(m_display, m_root, m_atoms->wallpaper);
    const std::vector<unsigned long> ours = ReadLongs(m_display, m_root, m_atoms->ourPixmap, XA_PIXMAP);
    if (path && !path->empty() && !ours.empty() && ours[0] == shown)
        return *path;
    return PixmapToken(shown);
}

bool X11RootDesktop::setWallpaper(const std::string& path)
{
    XErrorTrap trap(m_display);
    if (m_holder) {
        // Shown with the colour that follows: it decides whether this is the restore.
        m_pendingWallpaper = path;
        return true;
    }
    // The program removes the wallpaper only to take the desktop over.
    if (path.empty())
        return beginHold() && trap.sync();
    return applyWallpaper(path) && trap.sync();
}

bool X11RootDesktop::applyWallpaper(const std::string& path)
{
    XErrorTrap trap(m_display);
    const unsigned long owned = ownedPixmap();
    if (path.empty()) {
        showTaken();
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
    if (const std::optional<Saved> held = m_holder ? std::nullopt : settle())
        return static_cast<COLORREF>(held->color);
    return colorAnswer(sampleScreen());
}

COLORREF X11RootDesktop::colorAnswer(const std::optional<Sample>& sample)
{
    const std::vector<unsigned long> stored = ReadLongs(m_display, m_root, m_atoms->color, XA_CARDINAL);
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
    if (!m_holder)
        return applyColor(color);
    if (letGo(m_pendingWallpaper, color))
        return trap.sync();
    // Still the takeover: the colour shows where the wallpaper was (the same key for every holder).
    {
        ServerGrab grab(m_display);
        std::optional<Saved> saved = loadSaved();
        WriteLong(m_display, m_root, m_atoms->color, XA_CARDINAL, color);
        XSetWindowBackground(m_display, m_root, pixelOf(color));
        XClearWindow(m_display, m_root);
        if (saved) {
            saved->taken = pixelOf(color);
            storeSaved(*saved);
        }
    }
    return trap.sync();
}

bool X11RootDesktop::applyColor(COLORREF color)
{
    XErrorTrap trap(m_display);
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

std::vector<unsigned long> X11RootDesktop::liveHolders(bool prune)
{
    const std::vector<unsigned long> listed = ReadLongs(m_display, m_root, m_atoms->holders, XA_WINDOW);
    std::vector<unsigned long> live;
    for (const unsigned long window : listed) {
        // A holder's window goes with its connection; an id handed out again lacks the mark.
        XErrorTrap trap(m_display);
        const std::vector<unsigned long> mark = ReadLongs(m_display, window, m_atoms->holderMark, XA_CARDINAL);
        if (trap.sync() && !mark.empty())
            live.push_back(window);
    }
    if (prune && live != listed) {
        if (live.empty())
            XDeleteProperty(m_display, m_root, m_atoms->holders);
        else
            WriteLongs(m_display, m_root, m_atoms->holders, XA_WINDOW, live);
    }
    return live;
}

std::optional<X11RootDesktop::Saved> X11RootDesktop::loadSaved()
{
    std::vector<unsigned long> n = ReadLongs(m_display, m_root, m_atoms->saved, XA_CARDINAL);
    // Xlib widens the 32-bit values with their sign.
    for (unsigned long& value : n)
        value &= 0xffffffff;
    if (n.size() != Saved().numbers().size() || n[0] != Saved::Version)
        return std::nullopt;
    Saved saved;
    saved.kind = n[1];
    saved.value = n[2];
    saved.color = n[3];
    saved.rootPixmap = n[4];
    saved.esetroot = n[5];
    saved.xsetroot = n[6];
    saved.ourPixmap = n[7];
    saved.ourColor = n[8];
    saved.taken = n[9];
    saved.wallpaper = ReadBytes(m_display, m_root, m_atoms->savedWallpaper).value_or("");
    saved.path = ReadBytes(m_display, m_root, m_atoms->savedPath);
    return saved;
}

void X11RootDesktop::storeSaved(const Saved& saved)
{
    WriteLongs(m_display, m_root, m_atoms->saved, XA_CARDINAL, saved.numbers());
    WriteBytes(m_display, m_root, m_atoms->savedWallpaper, saved.wallpaper);
    if (saved.path)
        WriteBytes(m_display, m_root, m_atoms->savedPath, *saved.path);
    else
        XDeleteProperty(m_display, m_root, m_atoms->savedPath);
}

void X11RootDesktop::dropSaved()
{
    for (const Atom property : {m_atoms->saved, m_atoms->savedWallpaper, m_atoms->savedPath})
        XDeleteProperty(m_display, m_root, property);
}

bool X11RootDesktop::inPlace(const Saved& saved)
{
    // Any setter since publishes its pixmap or paints another colour: then the user has moved on.
    for (const Atom property : {m_atoms->rootPixmap, m_atoms->esetroot, m_atoms->xsetroot})
        if (!ReadLongs(m_display, m_root, property, XA_PIXMAP).empty())
            return false;
    const std::optional<Sample> sample = sampleScreen();
    return !sample || sample->pixel == saved.taken;
}

X11RootDesktop::Saved X11RootDesktop::snapshot(unsigned long copy)
{
    Saved saved;
    const std::optional<Sample> sample = sampleScreen();
    const unsigned long shown = shownPixmap(sample);
    saved.wallpaper = wallpaperAnswer(shown);
    saved.color = colorAnswer(sample);
    const auto first = [&](Atom property) {
        const std::vector<unsigned long> ids = ReadLongs(m_display, m_root, property, XA_PIXMAP);
        return ids.empty() ? 0ul : ids[0];
    };
    saved.rootPixmap = first(m_atoms->rootPixmap);
    saved.esetroot = first(m_atoms->esetroot);
    saved.xsetroot = first(m_atoms->xsetroot);
    saved.ourPixmap = first(m_atoms->ourPixmap);
    if (const std::vector<unsigned long> c = ReadLongs(m_display, m_root, m_atoms->color, XA_CARDINAL); !c.empty())
        saved.ourColor = c[0];
    saved.path = ReadBytes(m_display, m_root, m_atoms->wallpaper);
    if (shown) {
        saved.kind = Saved::Pixmap;
        saved.value = shown;
    } else if (copy) {
        // A plain colour keeps its exact form; anything else (a tile, a picture whose pixmap
        // nobody names) is kept as the copy.
        saved.kind = Saved::Copy;
        saved.value = copy;
        // Read in bands of rows, so that a large screen costs little memory.
        const int width = DisplayWidth(m_display, m_screen);
        const int height = DisplayHeight(m_display, m_screen);
        std::optional<unsigned long> pixel;
        bool plain = true;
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
            const auto rowBytes = static_cast<std::size_t>(band->width) * static_cast<std::size_t>(band->bits_per_pixel) / 8;
            for (int y = 1; plain && y < band->height; ++y)
                plain = std::memcmp(band->data, band->data + static_cast<std::ptrdiff_t>(y) * band->bytes_per_line, rowBytes) == 0;
            XDestroyImage(band);
        }
        if (plain && pixel) {
            saved.kind = Saved::Pixel;
            saved.value = *pixel;
        }
    } else {
        saved.kind = Saved::Pixel;
        saved.value = sample ? sample->pixel : pixelOf(static_cast<COLORREF>(saved.color));
    }
    return saved;
}

void X11RootDesktop::putBack(const Saved& saved)
{
    XErrorTrap trap(m_display);
    if (saved.kind != Saved::Pixel && drawableExists(saved.value))
        XSetWindowBackgroundPixmap(m_display, m_root, saved.value);
    else
        XSetWindowBackground(m_display, m_root,
            saved.kind == Saved::Pixel ? saved.value : pixelOf(static_cast<COLORREF>(saved.color)));
    XClearWindow(m_display, m_root);
    // A property naming a resource that is gone since would make the next setter fail on it.
    const auto restore = [&](Atom property, unsigned long id) {
        if (id && drawableExists(id))
            WriteLong(m_display, m_root, property, XA_PIXMAP, id);
        else
            XDeleteProperty(m_display, m_root, property);
    };
    restore(m_atoms->rootPixmap, saved.rootPixmap);
    restore(m_atoms->esetroot, saved.esetroot);
    restore(m_atoms->xsetroot, saved.xsetroot);
    restore(m_atoms->ourPixmap, saved.ourPixmap);
    if (saved.path)
        WriteBytes(m_display, m_root, m_atoms->wallpaper, *saved.path);
    else
        XDeleteProperty(m_display, m_root, m_atoms->wallpaper);
    if (saved.ourColor != Saved::Absent)
        WriteLong(m_display, m_root, m_atoms->color, XA_CARDINAL, saved.ourColor);
    else
        XDeleteProperty(m_display, m_root, m_atoms->color);
    // The root keeps showing the copy after it is freed.
    if (saved.kind == Saved::Copy)
        XKillClient(m_display, saved.value);
    trap.sync();
}

void X11RootDesktop::showTaken()
{
    // Let the colour show where the wallpaper was. Nothing is freed: the saved background needs it.
    const std::vector<unsigned long> stored = ReadLongs(m_display, m_root, m_atoms->color, XA_CARDINAL);
    XSetWindowBackground(m_display, m_root, stored.empty() ? BlackPixel(m_display, m_screen) : pixelOf(stored[0]));
    XClearWindow(m_display, m_root);
    for (const Atom property :
        {m_atoms->rootPixmap, m_atoms->esetroot, m_atoms->xsetroot, m_atoms->wallpaper, m_atoms->ourPixmap})
        XDeleteProperty(m_display, m_root, property);
}

void X11RootDesktop::discard(const Saved& saved)
{
    XErrorTrap trap(m_display);
    if (saved.kind == Saved::Copy && drawableExists(saved.value))
        XKillClient(m_display, saved.value);
    dropSaved();
    trap.sync();
}

std::optional<X11RootDesktop::Saved> X11RootDesktop::settle()
{
    ServerGrab grab(m_display);
    std::optional<Saved> saved = loadSaved();
    const std::vector<unsigned long> live = liveHolders();
    if (!live.empty())
        return saved;
    if (saved) {
        if (inPlace(*saved)) {
            putBack(*saved);
            Warn("Put back the desktop background that an earlier run left taken over");
        } else {
            Warn("The desktop background changed since an earlier run took it over; left as it is");
        }
        discard(*saved);
    }
    return std::nullopt;
}

bool X11RootDesktop::beginHold()
{
    // The copy of a background that no pixmap names takes a connection of its own, so it is made
    // before the grab, whenever this instance may turn out to be the first holder.
    unsigned long copy = 0;
    {
        const std::optional<Saved> saved = loadSaved();
        if (liveHolders(false).empty() && !(saved && inPlace(*saved)) && !shownPixmap(sampleScreen()))
            copy = copyRootBackground();
    }

    XErrorTrap trap(m_display);
    XSetWindowAttributes attributes{};
    const Window holder = XCreateWindow(m_display, m_root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
    WriteLong(m_display, holder, m_atoms->holderMark, XA_CARDINAL, static_cast<unsigned long>(getpid()));
    bool copyUsed = false;
    {
        ServerGrab grab(m_display);
        std::vector<unsigned long> live = liveHolders();
        std::optional<Saved> saved = loadSaved();
        if (live.empty() && saved && !inPlace(*saved)) {
            discard(*saved);
            saved.reset();
        }
        // A killed holder's takeover still in place is taken on as it is, with its saved background.
        if (!saved && live.empty()) {
            Saved fresh = snapshot(copy);
            copyUsed = fresh.kind == Saved::Copy;
            showTaken();
            const std::optional<Sample> sample = sampleScreen();
            fresh.taken = sample ? sample->pixel : BlackPixel(m_display, m_screen);
            storeSaved(fresh);
        }
        live.push_back(holder);
        WriteLongs(m_display, m_root, m_atoms->holders, XA_WINDOW, live);
    }
    if (copy && !copyUsed)
        XKillClient(m_display, copy);
    if (!trap.sync()) {
        XDestroyWindow(m_display, holder);
        return false;
    }
    m_holder = holder;
    m_pendingWallpaper.clear();
    return true;
}

bool X11RootDesktop::letGo(const std::string& wallpaper, COLORREF color)
{
    std::optional<Saved> saved;
    bool back = false;
    bool last = false;
    {
        ServerGrab grab(m_display);
        saved = loadSaved();
        back = !saved || (SameWallpaper(wallpaper, saved->wallpaper) && color == static_cast<COLORREF>(saved->color));
        // An empty wallpaper with another colour is still the takeover.
        if (!back && wallpaper.empty())
            return false;
        std::vector<unsigned long> live = liveHolders();
        live.erase(std::remove(live.begin(), live.end(), m_holder), live.end());
        if (live.empty())
            XDeleteProperty(m_display, m_root, m_atoms->holders);
        else
            WriteLongs(m_display, m_root, m_atoms->holders, XA_WINDOW, live);
        XDestroyWindow(m_display, m_holder);
        m_holder = 0;
        last = live.empty();
        if (last && saved) {
            if (back)
                putBack(*saved);
            discard(*saved);
        }
    }
    // Another wallpaper chosen: shown outside the grab, since an image file takes a connection of its own.
    if (last && !back) {
        applyWallpaper(wallpaper);
        applyColor(color);
        if (saved && saved->ourPixmap && saved->ourPixmap != ownedPixmap() && drawableExists(saved->ourPixmap))
            XKillClient(m_display, saved->ourPixmap);
    }
    return true;
}

unsigned long X11RootDesktop::copyRootBackground()
{
    // A window whose background is its parent's, redirected by Composite, holds the whole root
    // background in its pixmap, also where other windows cover the root. Without Composite the
    // background is read as a colour, as before.
    Display* own = XOpenDisplay(DisplayString(m_display));
    if (!own)
        return 0;
    unsigned long copy = 0;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 2;
    if (XCompositeQueryExtension(own, &event, &error) && XCompositeQueryVersion(own, &major, &minor)
        && (major > 0 || minor >= 2)) {
        XErrorTrap trap(own);
        const int screen = DefaultScreen(own);
        const Window root = RootWindow(own, screen);
        const auto width = static_cast<unsigned>(DisplayWidth(own, screen));
        const auto height = static_cast<unsigned>(DisplayHeight(own, screen));
        XSetWindowAttributes a{};
        a.background_pixmap = ParentRelative;
        a.override_redirect = True;
        const Window window = XCreateWindow(own, root, 0, 0, width, height, 0, CopyFromParent, InputOutput,
            CopyFromParent, CWBackPixmap | CWOverrideRedirect, &a);
        XCompositeRedirectWindow(own, window, CompositeRedirectAutomatic);
        XLowerWindow(own, window);
        XMapWindow(own, window);
        const Pixmap contents = XCompositeNameWindowPixmap(own, window);
        copy = XCreatePixmap(own, root, width, height, static_cast<unsigned>(DefaultDepth(own, screen)));
        GC gc = XCreateGC(own, copy, 0, nullptr);
        XCopyArea(own, contents, copy, gc, 0, 0, width, height, 0, 0);
        XFreeGC(own, gc);
        XFreePixmap(own, contents);
        XDestroyWindow(own, window);
        XSetCloseDownMode(own, RetainPermanent);
        if (!trap.sync()) {
            XSetCloseDownMode(own, DestroyAll);
            copy = 0;
        }
    }
    XCloseDisplay(own);
    return copy;
}

bool X11RootDesktop::drawableExists(unsigned long drawable)
{
    XErrorTrap trap(m_display);
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    const Status found = XGetGeometry(m_display, drawable, &root, &x, &y, &width, &height, &border, &depth);
    return trap.sync() && found;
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

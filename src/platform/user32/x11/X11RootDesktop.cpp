#include "user32/x11/X11RootDesktop.h"

// Qt before Xlib: Xlib's macros (None, Bool, Status …) clash with names in Qt's headers.
#include <QByteArray>
#include <QImage>

#include "user32/x11/RootBackground.h"
#include "user32/x11/RootTakeover.h"
#include "user32/x11/X11Properties.h"
#include "x11/ErrorTrap.h"
#include "x11/Monitor.h"
#include "x11/Properties.h"
#include "x11/ServerGrab.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace user32 {

namespace {

constexpr char TokenPrefix[] = "x11-root-pixmap:0x";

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
    m_atoms = std::make_unique<RootAtoms>(m_display);
    m_background = std::make_unique<RootBackground>(m_display, *m_atoms);
    m_takeover = std::make_unique<RootTakeover>(m_display, *m_atoms);
    // A takeover that a killed instance left is undone at the start of the next one.
    x11::ErrorTrap trap(m_display);
    settle();
}

X11RootDesktop::~X11RootDesktop()
{
    if (m_holder) {
        // An end without a restore still lets go: the last holder puts the user's background back.
        x11::ErrorTrap trap(m_display);
        const std::optional<SavedBackground> saved = m_takeover->load();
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
    x11::ErrorTrap trap(m_display);
    std::string result;
    if (const std::optional<SavedBackground> held = m_holder ? std::nullopt : settle())
        result = held->wallpaper;
    else
        result = m_background->wallpaperAnswer(m_background->shownPixmap(m_background->sample()));
    if (trap.failed())
        return std::nullopt;
    return result;
}

bool X11RootDesktop::setWallpaper(const std::string& path)
{
    x11::ErrorTrap trap(m_display);
    if (m_holder) {
        // Shown with the colour that follows: it decides whether this is the restore.
        m_pendingWallpaper = path;
        return true;
    }
    // The program removes the wallpaper only to take the desktop over.
    if (path.empty())
        return beginHold() && !trap.failed();
    return applyWallpaper(path) && !trap.failed();
}

bool X11RootDesktop::applyWallpaper(const std::string& path)
{
    x11::ErrorTrap trap(m_display);
    const unsigned long owned = ownedPixmap();
    if (path.empty()) {
        m_background->showTaken();
        if (owned)
            XKillClient(m_display, owned);
        return !trap.failed();
    }
    unsigned long pixmap = 0;
    if (const std::optional<unsigned long> other = ParseToken(path)) {
        if (!m_background->pixmapExists(*other) || !showPixmap(*other, nullptr))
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
    return !trap.failed();
}

COLORREF X11RootDesktop::backgroundColor()
{
    x11::ErrorTrap trap(m_display);
    if (const std::optional<SavedBackground> held = m_holder ? std::nullopt : settle())
        return static_cast<COLORREF>(held->color);
    return m_background->colorAnswer(m_background->sample());
}

bool X11RootDesktop::setBackgroundColor(COLORREF color)
{
    x11::ErrorTrap trap(m_display);
    color &= 0x00ffffff;
    if (!m_holder)
        return applyColor(color);
    if (letGo(m_pendingWallpaper, color))
        return !trap.failed();
    // Still the takeover: the colour shows where the wallpaper was (the same key for every holder).
    {
        x11::ServerGrab grab(m_display);
        std::optional<SavedBackground> saved = m_takeover->load();
        const unsigned long pixel = m_background->pixelOf(color);
        x11::WriteLong(m_display, m_root, m_atoms->color, XA_CARDINAL, color);
        XSetWindowBackground(m_display, m_root, pixel);
        XClearWindow(m_display, m_root);
        if (saved) {
            saved->taken = pixel;
            m_takeover->store(*saved);
        }
    }
    return !trap.failed();
}

bool X11RootDesktop::applyColor(COLORREF color)
{
    x11::ErrorTrap trap(m_display);
    const unsigned long pixel = m_background->pixelOf(color);
    // A wallpaper on show stays in front; the colour waits behind it until the wallpaper goes.
    const bool behindWallpaper = m_background->shownPixmap(m_background->sample()) != 0;
    x11::WriteLong(m_display, m_root, m_atoms->color, XA_CARDINAL, color);
    if (!behindWallpaper) {
        XSetWindowBackground(m_display, m_root, pixel);
        XClearWindow(m_display, m_root);
    }
    return !trap.failed();
}

void X11RootDesktop::discard(const SavedBackground& saved)
{
    x11::ErrorTrap trap(m_display);
    m_background->freeCopy(saved);
    m_takeover->drop();
}

std::optional<SavedBackground> X11RootDesktop::settle(Whole whole)
{
    x11::ServerGrab grab(m_display);
    std::optional<SavedBackground> saved = m_takeover->load();
    const std::vector<unsigned long> live = m_takeover->liveHolders();
    if (!live.empty())
        return saved;
    if (saved && whole == Whole::Keep && m_background->inPlace(*saved))
        return saved;
    if (saved) {
        recover(*saved);
        discard(*saved);
    }
    return std::nullopt;
}

void X11RootDesktop::recover(const SavedBackground& saved)
{
    const std::vector<std::string> changed = m_background->recover(saved);
    std::string kept;
    for (const std::string& name : changed)
        kept += (kept.empty() ? ", but for what changed since: " : ", ") + name;
    Warn(("Put back the desktop background that an earlier run left taken over" + kept).c_str());
}

bool X11RootDesktop::beginHold()
{
    // A takeover a killed holder left and the user changed since is undone first: what this one
    // saves is then the user's background as it is now, and a copy made below shows it.
    settle(Whole::Keep);
    // The copy of a background that no pixmap names takes a connection of its own, so it is made
    // before the grab, whenever this instance may turn out to be the first holder.
    unsigned long copy = 0;
    {
        const std::optional<SavedBackground> saved = m_takeover->load();
        if (m_takeover->liveHolders(RootTakeover::Prune::No).empty() && !(saved && m_background->inPlace(*saved))
            && !m_background->shownPixmap(m_background->sample()))
            copy = m_background->copy();
    }

    x11::ErrorTrap trap(m_display);
    const unsigned long holder = m_takeover->createHolder();
    bool copyUsed = false;
    {
        x11::ServerGrab grab(m_display);
        std::vector<unsigned long> live = m_takeover->liveHolders();
        std::optional<SavedBackground> saved = m_takeover->load();
        if (live.empty() && saved && !m_background->inPlace(*saved)) {
            recover(*saved);
            discard(*saved);
            saved.reset();
        }
        // A killed holder's takeover still in place is taken on as it is, with its saved background.
        if (!saved && live.empty()) {
            SavedBackground fresh = m_background->snapshot(copy);
            copyUsed = fresh.kind == SavedBackground::Copy;
            m_background->showTaken();
            const std::optional<RootBackground::Sample> sample = m_background->sample();
            fresh.taken = sample ? sample->pixel : BlackPixel(m_display, m_screen);
            m_takeover->store(fresh);
        }
        live.push_back(holder);
        m_takeover->listHolders(live);
    }
    if (copy && !copyUsed)
        XKillClient(m_display, copy);
    if (trap.failed()) {
        XDestroyWindow(m_display, holder);
        return false;
    }
    m_holder = holder;
    m_pendingWallpaper.clear();
    return true;
}

bool X11RootDesktop::letGo(const std::string& wallpaper, COLORREF color)
{
    std::optional<SavedBackground> saved;
    bool back = false;
    bool last = false;
    {
        x11::ServerGrab grab(m_display);
        saved = m_takeover->load();
        back = !saved || (SameWallpaper(wallpaper, saved->wallpaper) && color == static_cast<COLORREF>(saved->color));
        // An empty wallpaper with another colour is still the takeover.
        if (!back && wallpaper.empty())
            return false;
        std::vector<unsigned long> live = m_takeover->liveHolders();
        live.erase(std::remove(live.begin(), live.end(), m_holder), live.end());
        m_takeover->listHolders(live);
        XDestroyWindow(m_display, m_holder);
        m_holder = 0;
        last = live.empty();
        if (last && saved) {
            if (back)
                m_background->putBack(*saved);
            discard(*saved);
        }
    }
    // Another wallpaper chosen: shown outside the grab, since an image file takes a connection of its own.
    if (last && !back) {
        applyWallpaper(wallpaper);
        applyColor(color);
        if (saved && saved->ourPixmap && saved->ourPixmap != ownedPixmap() && m_background->drawableExists(saved->ourPixmap))
            XKillClient(m_display, saved->ourPixmap);
    }
    return true;
}

RECT X11RootDesktop::workArea()
{
    // From the primary monitor's top-left corner, where the desktop window's origin lies.
    const x11::Monitor primary = x11::Monitor::Read(m_display).front();
    const x11::Area& area = primary.workArea;
    const auto left = area.x - primary.bounds.x, top = area.y - primary.bounds.y;
    return RECT{left, top, left + area.width, top + area.height};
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
        x11::ErrorTrap trap(own);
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
                if (trap.failed()) {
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
    x11::ErrorTrap trap(m_display);
    XSetWindowBackgroundPixmap(m_display, m_root, pixmap);
    XClearWindow(m_display, m_root);
    // Publish only what the root really shows.
    if (trap.failed())
        return false;
    x11::WriteLong(m_display, m_root, m_atoms->rootPixmap, XA_PIXMAP, pixmap);
    x11::WriteLong(m_display, m_root, m_atoms->esetroot, XA_PIXMAP, pixmap);
    if (path) {
        x11::WriteString(m_display, m_root, m_atoms->wallpaper, *path);
        x11::WriteLong(m_display, m_root, m_atoms->ourPixmap, XA_PIXMAP, pixmap);
    } else {
        XDeleteProperty(m_display, m_root, m_atoms->wallpaper);
        XDeleteProperty(m_display, m_root, m_atoms->ourPixmap);
    }
    return !trap.failed();
}

unsigned long X11RootDesktop::ownedPixmap()
{
    // Ours only while both root properties still name the pixmap we made: one that another setter
    // replaced may be gone already, and its id may belong to someone else by now.
    const std::vector<unsigned long> ours = x11::ReadLongs(m_display, m_root, m_atoms->ourPixmap, XA_PIXMAP);
    if (ours.empty() || !ours[0])
        return 0;
    for (const Atom property : {m_atoms->rootPixmap, m_atoms->esetroot}) {
        const std::vector<unsigned long> published = x11::ReadLongs(m_display, m_root, property, XA_PIXMAP);
        if (published.empty() || published[0] != ours[0])
            return 0;
    }
    return ours[0];
}

} // namespace user32

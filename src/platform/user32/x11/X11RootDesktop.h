#pragma once
// The desktop of the running X session: the root window's background, pixmap and properties.
// Nothing is written to files; every change lasts as long as the X server runs.

#include "user32/DesktopBackend.h"

#include <memory>
#include <optional>
#include <string>

struct _XDisplay;

namespace user32 {

struct RootAtoms;
class RootBackground;
class RootTakeover;
struct SavedBackground;

/// Reads and changes the X11 root window over a connection of its own.
///
/// Colour: the root's background pixel, remembered in _LOOPWALL_DESKTOP_COLOR. When that property is
/// missing or the screen contradicts it (another program painted the root since), the colour is
/// read from the screen at a point no mapped top-level window covers: best effort, since a pixel of
/// a wallpaper reads as a colour too.
/// Wallpaper: an image file scaled to cover the screen in a pixmap that outlives the process,
/// published in _XROOTPMAP_ID and ESETROOT_PMAP_ID with the path in _LOOPWALL_WALLPAPER. A pixmap
/// published by another program reads as "x11-root-pixmap:0x<id>", and setting that text puts the
/// very pixmap back. Only pixmaps this backend made are ever freed.
/// The server must not reset when its last client leaves (Xvfb -noreset), or it forgets all this.
///
/// Several instances share the root. A takeover begins with the removal of the wallpaper and
/// makes the instance a holder; the first holder saves the user's background in the root's
/// _LOOPWALL_SAVED properties, exactly: the pixmap or pixel shown and every property that named it.
/// A background whose pixmap nothing names (xsetroot -bitmap; display -window root, whose
/// _XSETROOT_ID names a 1x1 handle only) is kept as a copy that Composite gives of the whole
/// background, also where windows cover it; a copy of one colour is kept as that pixel. Only
/// without Composite is such a background read as the colour at one free point. While any live instance holds the desktop,
/// other instances read the saved background, never the takeover. A holder lets go when its writes
/// put back what it read (or choose another wallpaper); the last one to let go puts the saved
/// background back. A holder is a window of its own connection, listed in _LOOPWALL_HOLDERS: the
/// server destroys it with a killed process, so the next instance to look finds the holder dead and
/// puts the background back, part by part: a root painted since keeps what it shows, and a property
/// that a setter wrote since keeps its value; every other part comes back. Every read-modify-write of the shared properties runs under a server grab.
/// The kinds of background are read, kept and put back by RootBackground; the holders and the
/// saved background are kept in the root by RootTakeover.
class X11RootDesktop : public SettingsDesktop {
public:
    /// Connects to the display (DISPLAY when null). Throws std::runtime_error when it cannot.
    explicit X11RootDesktop(const char* displayName = nullptr);
    ~X11RootDesktop() override;
    X11RootDesktop(const X11RootDesktop&) = delete;
    X11RootDesktop& operator=(const X11RootDesktop&) = delete;

    std::optional<std::string> wallpaper() override;
    bool setWallpaper(const std::string& path) override;
    COLORREF backgroundColor() override;
    bool setBackgroundColor(COLORREF color) override;
    /// The primary monitor's work area, from its top-left corner (see x11::Monitor).
    RECT workArea() override;

    /// The text that names a root pixmap another program made.
    static std::string PixmapToken(unsigned long pixmap);

private:
    /// What settle does with a dead holder's takeover that is still whole.
    enum class Whole { PutBack, Keep };
    /// Undoes the takeover that holders who are all dead left (part by part where the user changed
    /// it since); nullopt then. While a holder lives, or for a whole takeover kept, the saved background.
    std::optional<SavedBackground> settle(Whole whole = Whole::PutBack);
    /// Undoes a dead holder's takeover part by part, and tells on stderr what stayed as the user set it.
    void recover(const SavedBackground& saved);
    void discard(const SavedBackground& saved);
    bool beginHold();
    bool letGo(const std::string& wallpaper, COLORREF color);
    bool applyWallpaper(const std::string& path);
    bool applyColor(COLORREF color);
    unsigned long makeRetainedPixmap(const std::string& path);
    bool showPixmap(unsigned long pixmap, const std::string* path);
    unsigned long ownedPixmap();

    _XDisplay* m_display = nullptr;
    unsigned long m_root = 0;
    int m_screen = 0;
    std::unique_ptr<RootAtoms> m_atoms;
    std::unique_ptr<RootBackground> m_background;
    std::unique_ptr<RootTakeover> m_takeover;
    /// Our holder window while this instance holds the desktop, else 0.
    unsigned long m_holder = 0;
    /// The wallpaper written while holding: applied with the next colour write.
    std::string m_pendingWallpaper;
};

} // namespace user32

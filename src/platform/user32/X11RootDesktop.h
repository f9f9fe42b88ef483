#pragma once
// The desktop of the running X session: the root window's background, pixmap and properties.
// Nothing is written to files; every change lasts as long as the X server runs.

#include "DesktopBackend.h"

struct _XDisplay;

namespace user32 {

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
    /// _NET_WORKAREA's first desktop when the window manager publishes it, else the whole screen.
    RECT workArea() override;

    /// The text that names a root pixmap another program made.
    static std::string PixmapToken(unsigned long pixmap);

private:
    struct Sample;
    struct Atoms;

    std::optional<Sample> sampleScreen();
    unsigned long shownPixmap(const std::optional<Sample>& sample);
    bool pixmapExists(unsigned long pixmap);
    unsigned long pixelOf(COLORREF color);
    COLORREF colorOf(unsigned long pixel);
    unsigned long makeRetainedPixmap(const std::string& path);
    bool showPixmap(unsigned long pixmap, const std::string* path);
    unsigned long ownedPixmap();

    _XDisplay* m_display = nullptr;
    unsigned long m_root = 0;
    int m_screen = 0;
    std::unique_ptr<Atoms> m_atoms;
};

} // namespace user32

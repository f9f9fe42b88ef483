#pragma once
// The window into which mpv renders. It has its own X connection, is handed to mpv once, and is
// then only moved: into a visible control as its child, or onto the desktop layer beneath every
// other window when the display window is a hidden top-level window.

#include "mci/DisplayWindows.h"
#include "mci/PictureMonitors.h"
#include "mci/mci.h"
#include "mci/x11/FrameCounter.h"
#include "x11/Monitor.h"

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
struct _XDisplay; // Xlib's Display; Xlib's macros stay out of headers that meet Qt's

namespace mci {

class MonitorMirrors;
class X11Visibility;

/// An X11 window id.
using XWindow = unsigned long;

/// The surface window and how it is presented; GUI thread only.
class X11Surface {
public:
    /// Where the surface is shown.
    enum class Placement {
        Hidden,         // unmapped
        Child,          // inside the display window, clipped by it
        DesktopManaged, // desktop layer under an EWMH window manager
        DesktopBare,    // desktop layer without a window manager: override-redirect, kept lowest
    };

    /// Opens a connection and makes the unmapped surface, its desktop picture shown on those
    /// monitors; null when there is no X display.
    static std::unique_ptr<X11Surface> create(PictureMonitors monitors = PictureMonitors::Every);
    ~X11Surface();
    X11Surface(const X11Surface&) = delete;
    X11Surface& operator=(const X11Surface&) = delete;

    /// The surface's window id, for mpv's wid.
    XWindow window() const { return m_surface; }
    /// How it is shown now.
    Placement placement() const { return m_placement; }

    /// Shows the surface for display, a window of that kind, at rect (left, top, width, height from
    /// display's client origin); false when display does not exist.
    bool present(XWindow display, DisplayWindow::Kind kind, const RECT& rect);
    /// The picture's own size as shown (0 by 0 while unknown): the other monitors' boxes are laid
    /// out from it, not from the primary's box, whose size is cut to whole pixels.
    void setPictureSize(int width, int height);
    /// Unmaps the surface; it keeps its window and its place in the tree.
    void hide();
    /// Sizes a hidden surface (width and height of rect), for mpv to follow before it shows.
    void resizeHidden(const RECT& rect);

    /// True when no pixel of the surface can be seen (unmapped, covered, its window minimized).
    bool pictureHidden() const;
    /// Where the changes between hidden and visible go (empty: nowhere).
    void setVisibilityHandler(std::function<void(bool hidden)> handler);
    /// Shows a frame (bgr0 rows) stretched over the surface wherever mpv's own window does not
    /// cover it, until releasePicture.
    void holdPicture(const unsigned char* bgr0, int width, int height, int stride);
    /// The surface and the windows in it have no background again.
    void releasePicture();
    /// Calls shown once the surface shown is on the screen since it was mapped: at once where no
    /// compositing manager runs, else once it has been drawn into (and the window manager, where
    /// it tells, has shown it). Replaces the one asked for before.
    void whenOnScreen(std::function<void()> shown);
    /// Calls painted once mpv has drawn into the surface since it was mapped (at once when it has,
    /// or when the server cannot tell). Replaces the one asked for before.
    void whenPainted(std::function<void()> painted);

private:
    X11Surface(_XDisplay* display, XWindow surface);

    bool managerRunning();
    void followManager();
    std::vector<unsigned long> children();
    // Shows the picture at rect from the display window's origin on the desktop layer, and on the
    // other monitors.
    void placeOnDesktop(Placement placement, const std::vector<x11::Monitor>& monitors, const RECT& rect);
    // Lays the desktop picture out again for the monitors there are now.
    void followMonitors();
    void enterChild(XWindow display, const RECT& rect);
    void enterDesktop(Placement placement);
    void takeDown();
    void beforeMap(bool managed);
    void watchFirstDraw();
    void tellDrawn();
    void stopWatchingDraw();
    bool composited();
    void handleQueued();
    void handleEvents();
    bool drainEvents();
    bool alive() const { return !m_destroyed; }

    _XDisplay* m_display;
    XWindow m_root;
    XWindow m_surface;
    XWindow m_parent; // where the surface hangs in the window tree
    RECT m_childRect{}; // inside m_parent, while a child
    Placement m_placement = Placement::Hidden;
    RECT m_desktop{}; // on the desktop layer: where, in screen coordinates
    RECT m_given{};   // ... as the display window asked, from its origin
    int m_originX = 0, m_originY = 0; // the display window's origin on the root
    x11::Area m_givenArea;            // the primary's work area when it asked
    std::vector<x11::Monitor> m_monitors; // as the picture was placed last
    int m_pictureWidth = 0, m_pictureHeight = 0; // the picture's own size, when known
    bool m_monitorsChanged = false;
    int m_randrEvent = 0;
    unsigned long m_checkAtom;  // _NET_SUPPORTING_WM_CHECK
    unsigned long m_workAreaAtom;
    XWindow m_watched = 0;      // the window manager's check window that the root named last
    bool m_destroyed = false;
    bool m_holding = false;
    int m_damageEvent = 0;        // the Damage extension's first event (0: no extension)
    bool m_xwayland = false;      // every window is composited there, by the Wayland compositor
    unsigned long m_damage = 0;   // watches the first draw after a map under a compositor
    bool m_watchDue = true;       // mapped next time anew: its first draw is watched
    bool m_drawn = false;         // on the screen since it was mapped
    bool m_paintedSinceMap = false; // mpv has drawn into it since it was mapped
    bool m_frameSync = false;     // the window manager tells when the first frame is on the screen
    FrameCounter m_frameCounter;
    int m_framesLeft = 0;         // frames the window manager is still to tell of
    std::function<void()> m_shown;
    std::function<void()> m_painted;
    unsigned m_width = 1, m_height = 1; // the size it was given last
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<X11Visibility> m_visibility;
    std::unique_ptr<MonitorMirrors> m_mirrors; // the picture on the other monitors
};

} // namespace mci

#pragma once
// The picture on the monitors besides the primary. mpv draws once, into the surface on the
// primary monitor; the X server keeps the surface's contents in a pixmap of their own (Composite,
// also where windows cover it), tells when mpv has drawn (Damage), and scales that frame into one
// window per other monitor (Render): each monitor costs a scaled copy, never a second decoder.
// Each window covers its monitor exactly, so it also hides the primary picture's overhang there;
// with the picture on the primary alone, the windows show the user's own background there, which
// the root, in the key colour, no longer shows. A box beyond a window's 16-bit reach is mirrored
// onto the primary as well: the surface then only holds the picture, and every monitor shows the
// part of the box that lies on it.

#include "mci/PictureMonitors.h"
#include "mci/mci.h"
#include "x11/Monitor.h"

#include <memory>
#include <vector>

union _XEvent;
struct _XDisplay;

namespace mci {

/// The other monitors' windows of one surface, on the surface's connection; GUI thread only.
class MonitorMirrors {
public:
    /// Mirrors surface on display; does nothing where the server lacks Composite, Damage or Render.
    /// For the primary alone, the other monitors' windows show the user's saved background there.
    MonitorMirrors(_XDisplay* display, unsigned long surface, PictureMonitors monitors);
    ~MonitorMirrors();
    MonitorMirrors(const MonitorMirrors&) = delete;
    MonitorMirrors& operator=(const MonitorMirrors&) = delete;

    /// Whether the primary itself is shown by the surface or mirrored.
    enum class Primary { Shown, Mirrored };

    /// Whether the server can mirror the picture at all.
    bool available() const { return m_available; }
    /// Shows the picture of pictureWidth by pictureHeight, whose box is box (screen coordinates) on
    /// the first of monitors and which the surface holds stretched over width by height, on each
    /// of the others (and on the first too when mirrored): covering the box that picture covers in
    /// that monitor's work area, from its top-left corner, cut to the monitor.
    void show(const std::vector<x11::Monitor>& monitors, const RECT& box, int pictureWidth, int pictureHeight,
        int width, int height, Primary primary);
    /// Takes every mirror off the screen.
    void hide();
    /// Takes the surface's events that concern the mirrors: a new frame drawn, a new size or
    /// parent. True when the event was the mirrors' own.
    bool handle(const _XEvent& event);

private:
    struct Mirror;

    std::unique_ptr<Mirror> makeMirror(bool picture);
    void destroy(Mirror& mirror);
    void showDesktop(const Mirror& mirror);
    void paint();
    void dropSource();
    void restack();

    _XDisplay* m_display;
    unsigned long m_surface;
    bool m_available = false;
    bool m_primaryOnly = false;
    int m_damageEvent = 0;
    unsigned long m_damage = 0;  // while redirected
    unsigned long m_source = 0;  // the surface's contents as a picture, named once it is drawn
    unsigned long m_pixmap = 0;
    RECT m_box{};
    int m_width = 0, m_height = 0; // the surface's size
    std::vector<std::unique_ptr<Mirror>> m_mirrors;
};

} // namespace mci

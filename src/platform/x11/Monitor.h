#pragma once
// The monitors of the screen and the part of each that panels leave free. RandR lists the
// monitors; EWMH gives one work area for the whole screen, which is right only while there is one
// monitor: with several, a panel along an inner edge would cut every monitor. There each monitor's
// own part is what the panels' struts leave of it.

#include <array>
#include <string>
#include <vector>

struct _XDisplay;

namespace x11 {

/// A rectangle of the root window, in its pixels.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Area&) const = default;
    bool empty() const { return width <= 0 || height <= 0; }
    /// The part both have in common (empty when none).
    Area intersected(const Area& other) const;
};

/// _NET_WM_STRUT_PARTIAL's twelve values: left, right, top, bottom, then each side's start and end.
using Strut = std::array<int, 12>;

/// One monitor of the screen.
struct Monitor {
    std::string name;
    Area bounds;
    /// What the panels leave free of it.
    Area workArea;

    bool operator==(const Monitor&) const = default;

    /// The screen's monitors, the primary first: RandR's primary, else the first it lists; the
    /// whole screen as one monitor where RandR lists none.
    static std::vector<Monitor> Read(_XDisplay* display);
    /// monitor less the struts of the panels on it, on a screen of that size.
    static Area LessStruts(const Area& monitor, const std::vector<Strut>& struts, int screenWidth, int screenHeight);
};

} // namespace x11

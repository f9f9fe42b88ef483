#pragma once
// Where the desktop picture's surface lies on its output and at how many pixels it is drawn. The
// rectangle comes in the device pixels the rest of the program counts: the output's logical pixels
// times its integer scale, the ratio Qt also reports. On a fractionally scaled output the surface
// is drawn at the fraction itself instead (a buffer of that many pixels, shown at its logical size
// through a viewport), so that the compositor copies it rather than scaling a larger one down.

#include "mci/mci.h"

namespace mci {

/// One placement of the picture.
struct PicturePlace {
    /// The part of the output the picture covers (left, top, width, height), in drawn pixels.
    RECT visible{};
    /// The whole picture in drawn pixels, from the same origin.
    RECT rect{};
    /// The surface's position on the output, logical pixels.
    int x = 0;
    int y = 0;
    /// Logical sizes of visible and rect: what a viewport shows a buffer of their size at.
    int visibleWidth = 0;
    int visibleHeight = 0;
    int rectWidth = 0;
    int rectHeight = 0;
    /// The picture covers every pixel of the output.
    bool covers = false;
    /// Nothing of it is on the output.
    bool empty() const { return visible.right <= 0 || visible.bottom <= 0; }

    /// The picture at rect (device pixels at the integer scale) on an output of width by height
    /// logical pixels, drawn at drawnScale120 / 120 (120 * scale: as the device pixels count).
    static PicturePlace For(const RECT& rect, int width, int height, int scale, int drawnScale120);
};

} // namespace mci

#pragma once
// The part of a picture that lies on the output, drawn by mpv itself: mpv places the frame with
// its own geometry options (keep aspect, scale, pan, align) so that a target of the visible part's
// size receives exactly that part of the frame stretched over the whole rectangle. What lies
// beyond the output is then never scaled at all.

#include "mci/mci.h"

struct mpv_handle;

namespace mci {

/// mpv's geometry options for one placement; off: the frame stretched over the whole target.
struct VisibleCrop {
    bool on = false;
    double scaleX = 1, scaleY = 1, panX = 0, panY = 0;
    bool operator==(const VisibleCrop&) const = default;

    /// The options that draw the part visible (left, top, width, height) of the picture at rect
    /// (both in the same pixels) into a target of visible's size; off when mpv's own arithmetic
    /// cannot place it to the pixel, or when there is nothing to cut off. Reads the video's size
    /// from mpv's video output.
    static VisibleCrop For(mpv_handle* mpv, const RECT& rect, const RECT& visible);
    /// Sets the options on mpv; the frames drawn after this, of a new target size or once mpv
    /// has taken the options, follow them.
    void apply(mpv_handle* mpv) const;
};

} // namespace mci

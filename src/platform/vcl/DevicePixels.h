#pragma once
// Component-library pixels and the screen's device pixels. Places and sizes in the library are
// logical pixels (96 dpi units); native windows, the desktop's work area and media devices count
// device pixels. A ratio is device pixels per logical pixel (2 with QT_SCALE_FACTOR=2).

#include "Types.h"

namespace vcl {

class TWinControl;

/// Device pixels per logical pixel of the screen that shows control's window.
double DevicePixelRatio(const TWinControl& control);

/// A box (left, top, width in Right, height in Bottom) in device pixels. Each edge is rounded to
/// the nearest pixel and the size follows from the edges, so boxes that touch keep touching.
TRect BoxToDevicePixels(const TRect& box, double ratio);

/// A device box in logical pixels, edges rounded to the nearest; undoes BoxToDevicePixels for
/// ratios of 1 and more.
TRect BoxFromDevicePixels(const TRect& box, double ratio);

/// The smallest logical rectangle (by its edges) that covers the device rectangle: left and top
/// rounded down, right and bottom up, so that what fills it fills the device rectangle too.
TRect CoveringFromDevicePixels(const TRect& edges, double ratio);

} // namespace vcl

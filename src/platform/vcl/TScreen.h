#pragma once
// The screen object: the primary monitor's work area, in the library's logical pixels.

#include "Types.h"

#include <cstdint>

namespace vcl {

/// The part of the primary screen that task bars and docks leave free, read afresh on each call.
/// The desktop reports it in device pixels; the screen object gives the smallest logical rectangle
/// that covers it, so a picture that fills it fills the device area once the media player scales it.
class TScreen {
public:
    TRect WorkAreaRect() const;
    /// Right minus left of the work area.
    std::int32_t WorkAreaWidth() const;
    /// Bottom minus top of the work area.
    std::int32_t WorkAreaHeight() const;
    /// Device pixels per logical pixel of the primary screen; 1 without one.
    double PixelRatio() const;
};

/// The screen object; TPlatform makes it.
extern TScreen* Screen;

} // namespace vcl

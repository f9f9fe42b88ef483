#pragma once
// The screen object: the primary monitor's work area.

#include "Types.h"

#include <cstdint>

namespace vcl {

/// The part of the primary screen that task bars and docks leave free, read afresh on each call.
class TScreen {
public:
    TRect WorkAreaRect() const;
    /// Right minus left of the work area.
    std::int32_t WorkAreaWidth() const;
    /// Bottom minus top of the work area.
    std::int32_t WorkAreaHeight() const;
};

/// The screen object; TPlatform makes it.
extern TScreen* Screen;

} // namespace vcl

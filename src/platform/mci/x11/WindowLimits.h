#pragma once
// Window positions are 16-bit signed and sizes 16-bit unsigned on the wire.

#include "mci/mci.h"

#include <algorithm>

namespace mci {

/// A position as a window can take it.
inline int Coordinate(long value)
{
    return static_cast<int>(std::clamp(value, -32768L, 32767L));
}

/// A size as a window can take it.
inline unsigned Extent(long value)
{
    return static_cast<unsigned>(std::clamp(value, 1L, 32767L));
}

/// Whether a window can lie exactly there.
inline bool FitsWindow(const RECT& rect)
{
    return rect.left >= -32768 && rect.left <= 32767 && rect.top >= -32768 && rect.top <= 32767
        && rect.right <= 32767 && rect.bottom <= 32767;
}

} // namespace mci

#pragma once
// The rectangle a picture covers in an area: the area's width, or its height where the width
// leaves the picture short, centred on the axis where it overhangs. The program's own arithmetic
// for the desktop, kept here so that every monitor's picture is placed by the same numbers.

#include <cstdint>

namespace mci {

/// A rectangle in 64 bits: extreme proportions place the picture far beyond 32-bit edges.
struct CoverRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const CoverRect&) const = default;
};

/// The box a video of videoWidth by videoHeight covers in an area of areaWidth by areaHeight,
/// from the area's top-left corner; the whole area when the video has no size.
CoverRect CoverBox(int videoWidth, int videoHeight, int areaWidth, int areaHeight);

} // namespace mci

#include "mci/wayland/PicturePlace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace mci {

namespace {

LONG Saturated(long long value)
{
    return static_cast<LONG>(std::clamp<long long>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// A rectangle's edges along one axis, in one kind of pixels.
struct Span {
    long long start = 0;
    long long end = 0;
};

Span Clamped(Span span, long long size)
{
    const long long start = std::clamp(span.start, 0LL, size);
    return {start, std::clamp(span.end, start, size)};
}

long long FloorDiv(long long value, long long by)
{
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

} // namespace

PicturePlace PicturePlace::For(const RECT& rect, int width, int height, int scale, int drawnScale120)
{
    scale = std::max(1, scale);
    width = std::max(0, width);
    height = std::max(0, height);
    const Span across{rect.left, static_cast<long long>(rect.left) + rect.right};
    const Span down{rect.top, static_cast<long long>(rect.top) + rect.bottom};
    PicturePlace place;
    if (drawnScale120 <= 0 || drawnScale120 == 120 * scale) {
        // Device pixels are drawn pixels: the buffer goes out at the integer scale.
        const Span x = Clamped(across, static_cast<long long>(width) * scale);
        const Span y = Clamped(down, static_cast<long long>(height) * scale);
        place.visible = {Saturated(x.start), Saturated(y.start), Saturated(x.end - x.start), Saturated(y.end - y.start)};
        place.rect = rect;
        place.x = static_cast<int>(x.start / scale);
        place.y = static_cast<int>(y.start / scale);
        place.visibleWidth = static_cast<int>((x.end - x.start) / scale);
        place.visibleHeight = static_cast<int>((y.end - y.start) / scale);
        place.rectWidth = Saturated(rect.right / scale);
        place.rectHeight = Saturated(rect.bottom / scale);
        place.covers = x.start == 0 && y.start == 0 && x.end == static_cast<long long>(width) * scale
            && y.end == static_cast<long long>(height) * scale && width > 0 && height > 0;
    } else {
        // Logical edges first, widened to whole logical pixels: the surface can only lie on them.
        // Each edge then rounds to the nearest drawn pixel, so that the parts cut off and the
        // part shown keep meeting where they meet on the output.
        const auto logical = [&](const Span& span) {
            return Span{FloorDiv(span.start, scale), -FloorDiv(-span.end, scale)};
        };
        const auto drawn = [&](long long edge) {
            return std::llround(static_cast<double>(edge) * drawnScale120 / 120.0);
        };
        const Span wholeX = logical(across);
        const Span wholeY = logical(down);
        const Span x = Clamped(wholeX, width);
        const Span y = Clamped(wholeY, height);
        place.visible = {Saturated(drawn(x.start)), Saturated(drawn(y.start)), Saturated(drawn(x.end) - drawn(x.start)),
            Saturated(drawn(y.end) - drawn(y.start))};
        place.rect = {Saturated(drawn(wholeX.start)), Saturated(drawn(wholeY.start)),
            Saturated(drawn(wholeX.end) - drawn(wholeX.start)), Saturated(drawn(wholeY.end) - drawn(wholeY.start))};
        place.x = static_cast<int>(x.start);
        place.y = static_cast<int>(y.start);
        place.visibleWidth = static_cast<int>(x.end - x.start);
        place.visibleHeight = static_cast<int>(y.end - y.start);
        place.rectWidth = Saturated(wholeX.end - wholeX.start);
        place.rectHeight = Saturated(wholeY.end - wholeY.start);
        place.covers = x.start == 0 && y.start == 0 && x.end == width && y.end == height && width > 0 && height > 0;
    }
    if (place.empty()) {
        // Nothing of the output left to show: a frame from before waits outside it.
        place.x = -2 * width;
        place.y = -2 * height;
    }
    return place;
}

} // namespace mci

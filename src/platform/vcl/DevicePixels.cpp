/*
 * Converts boxes and edge rectangles between logical and device pixels by scaling in double
 * precision, rounding, and then narrowing to 32 bits. The ratio is passed in by the caller and
 * must not be zero where a conversion divides by it.
 */
#include "DevicePixels.h"

#include "TWinControl.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vcl {

namespace {

std::int32_t Saturated(double value)
{
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined; both limits are exact in a double.
    return static_cast<std::int32_t>(std::clamp(value, low, high));
}

// Edges in doubles: left + width may not fit 32 bits.
TRect ScaleBox(const TRect& box, double factor)
{
    const double left = std::round(box.Left * factor);
    const double top = std::round(box.Top * factor);
    // At factor 1.5, a box at 0 of width 1 gets edges 0 and 2, and its neighbour at 1 of width 1
    // gets edges 2 and 3. Rounding the widths separately would make them overlap.
    const double right = std::round((static_cast<double>(box.Left) + box.Right) * factor);
    const double bottom = std::round((static_cast<double>(box.Top) + box.Bottom) * factor);
    return Rect(Saturated(left), Saturated(top), Saturated(right - left), Saturated(bottom - top));
}

// The slack keeps a quotient that is off by a rounding error (110 / 1.1) from adding a pixel.
double Slack(double value)
{
    return 1e-9 + std::abs(value) * 1e-12;
}

double Down(double value)
{
    return std::floor(value + Slack(value));
}

double Up(double value)
{
    return std::ceil(value - Slack(value));
}

} // namespace

double DevicePixelRatio(const TWinControl& control)
{
    return control.Widget()->devicePixelRatioF();
}

TRect BoxToDevicePixels(const TRect& box, double ratio)
{
    return ScaleBox(box, ratio);
}

TRect BoxFromDevicePixels(const TRect& box, double ratio)
{
    return ScaleBox(box, 1.0 / ratio);
}

TRect CoveringFromDevicePixels(const TRect& edges, double ratio)
{
    // At ratio 1.5, device edges 1 and 4 become 0.67 and 2.67, hence 0 and 3.
    return Rect(Saturated(Down(edges.Left / ratio)), Saturated(Down(edges.Top / ratio)),
                Saturated(Up(edges.Right / ratio)), Saturated(Up(edges.Bottom / ratio)));
}

} // namespace vcl

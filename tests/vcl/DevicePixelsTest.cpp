// Logical and device pixels: boxes sent to the media device and read back, the work area's covering
// rectangle, for whole and fractional ratios.

#include "vcl/DevicePixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace vcl;

namespace {

struct BoxCase {
    double ratio;
    TRect logical; // left, top, width, height
    TRect device;
};

TEST(DevicePixels, BoxesScaleByTheirEdges)
{
    const BoxCase cases[] = {
        {1.0, Rect(0, -14, 800, 600), Rect(0, -14, 800, 600)},
        {2.0, Rect(-15, 0, 512, 384), Rect(-30, 0, 1024, 768)},
        {2.0, Rect(0, 0, 371, 207), Rect(0, 0, 742, 414)},
        // 1.5: edges 1.5 and 4.5 round away from zero to 2 and 5, so the width is 3, not round(4.5).
        {1.5, Rect(1, 0, 2, 3), Rect(2, 0, 3, 5)},
        {1.25, Rect(3, 3, 3, 4), Rect(4, 4, 4, 5)},
        {1.5, Rect(-3, -1, 3, 1), Rect(-5, -2, 5, 2)},
    };
    for (const BoxCase& c : cases) {
        EXPECT_EQ(BoxToDevicePixels(c.logical, c.ratio), c.device) << c.ratio << " " << c.logical.Left;
        EXPECT_EQ(BoxFromDevicePixels(c.device, c.ratio), c.logical) << c.ratio << " " << c.logical.Left;
    }
}

TEST(DevicePixels, WhatTheDeviceIsToldComesBackUnchanged)
{
    for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0})
        for (std::int32_t left = -40; left <= 40; left += 3)
            for (std::int32_t width = 0; width <= 60; width += 7) {
                const TRect box = Rect(left, left / 2, width, width + 1);
                EXPECT_EQ(BoxFromDevicePixels(BoxToDevicePixels(box, ratio), ratio), box) << ratio;
            }
}

TEST(DevicePixels, BoxesBeyondThe32BitRangeSaturate)
{
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(BoxToDevicePixels(Rect(most, -most, most, most), 2.0), Rect(most, -most - 1, most, most));
    EXPECT_EQ(BoxToDevicePixels(Rect(1 << 29, 0, 1 << 30, 1), 2.0), Rect(1 << 30, 0, most, 2));
    EXPECT_EQ(BoxFromDevicePixels(Rect(most, 0, most, 1), 0.5), Rect(most, 0, most, 2));
}

struct AreaCase {
    double ratio;
    TRect device; // edges
    TRect logical;
};

TEST(DevicePixels, TheWorkAreaIsCoveredNeverCut)
{
    const AreaCase cases[] = {
        {1.0, Rect(60, 0, 1024, 768), Rect(60, 0, 1024, 768)},
        {2.0, Rect(60, 0, 1024, 768), Rect(30, 0, 512, 384)},
        {2.0, Rect(61, 27, 1023, 767), Rect(30, 13, 512, 384)},
        {1.5, Rect(0, 0, 1920, 1080), Rect(0, 0, 1280, 720)},
        {1.1, Rect(110, 0, 1100, 770), Rect(100, 0, 1000, 700)}, // quotients a rounding error off
        {1.25, Rect(-3, -1, 7, 1), Rect(-3, -1, 6, 1)},
    };
    for (const AreaCase& c : cases)
        EXPECT_EQ(CoveringFromDevicePixels(c.device, c.ratio), c.logical) << c.ratio << " " << c.device.Left;

    // Filled in logical pixels and sent to the device, the box covers every device pixel of the area.
    for (const double ratio : {1.25, 1.5, 2.0, 3.0})
        for (std::int32_t edge = 0; edge < 12; ++edge) {
            const TRect area = Rect(edge, 2 * edge, 1000 + edge, 700 - edge);
            const TRect logical = CoveringFromDevicePixels(area, ratio);
            const TRect box = BoxToDevicePixels(
                Rect(logical.Left, logical.Top, logical.Right - logical.Left, logical.Bottom - logical.Top), ratio);
            EXPECT_LE(box.Left, area.Left) << ratio << " " << edge;
            EXPECT_LE(box.Top, area.Top) << ratio << " " << edge;
            EXPECT_GE(box.Left + box.Right, area.Right) << ratio << " " << edge;
            EXPECT_GE(box.Top + box.Bottom, area.Bottom) << ratio << " " << edge;
        }
}

} // namespace

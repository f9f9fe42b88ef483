// Where the desktop picture lies on its output and at how many pixels it is drawn, at integer and
// fractional scales.

#include "mci/wayland/PicturePlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using mci::PicturePlace;
using mci::RECT;

namespace mci {
// Must be in mci, the namespace of RECT, for GoogleTest to find it. Throughout this file right and
// bottom hold the width and height, not the far edges.
void PrintTo(const RECT& r, std::ostream* out)
{
    *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
} // namespace mci

namespace {

// One rectangle and the place expected for it. The input is in device pixels at the integer scale,
// visible and drawnRect are in pixels at the drawn scale, and x, y and the visible size are
// logical pixels of the output.
struct PlaceCase {
    const char* what;
    RECT rect;         // device pixels at the integer scale
    int width, height; // the output, logical pixels
    // The drawn scale is counted in 120ths: 180 means 1.5 drawn pixels to a logical one, 150 means
    // 1.25.
    int scale, drawn120;
    RECT visible, drawnRect;
    int x, y;
    int visibleWidth, visibleHeight;
    // True only when the visible part fills the whole output, so a strip left free for a panel
    // makes it false.
    bool covers;
};

// Edges are converted and rounded, and sizes follow from them. For {-18, 0, 2086, 1456} at scale 2
// the logical edges are -9 and 1034; times 1.5 that is -13.5 and 1551, so the left is -14 and the
// width 1565. A rectangle beyond the output keeps its height but has no visible width, and its
// surface waits at minus twice the output's size, such as -1536, -1152 for 768 x 576.
const PlaceCase placeCases[] = {
    {"whole scale: device pixels as they are, cut at the edges", {-18, 0, 1060, 768}, 1024, 768, 1, 120,
        {0, 0, 1024, 768}, {-18, 0, 1060, 768}, 0, 0, 1024, 768, true},
    {"scale 2 beneath a panel", {0, 0, 1024, 688}, 512, 384, 2, 240, {0, 0, 1024, 688}, {0, 0, 1024, 688}, 0, 0, 512,
        344, false},
    {"scale 2 from inside the output", {100, 50, 2000, 2000}, 512, 384, 2, 240, {100, 50, 924, 718},
        {100, 50, 2000, 2000}, 50, 25, 462, 359, false},
    {"1.5 beneath a panel: the work area at 1.5 pixels a logical one", {0, 0, 1536, 1072}, 768, 576, 2, 180,
        {0, 0, 1152, 804}, {0, 0, 1152, 804}, 0, 0, 768, 536, false},
    {"1.5 overhanging both sides by an odd amount", {-18, 0, 2086, 1456}, 1024, 768, 2, 180, {0, 0, 1536, 1092},
        {-14, 0, 1565, 1092}, 0, 0, 1024, 728, false},
    {"1.25 on an odd output: every pixel covered, none beyond", {-340, 0, 2726, 1534}, 1023, 767, 2, 150,
        {0, 0, 1279, 959}, {-213, 0, 1704, 959}, 0, 0, 1023, 767, true},
    {"1.5 from inside at odd logical edges", {202, 102, 600, 400}, 768, 576, 2, 180, {152, 77, 450, 300},
        {152, 77, 450, 300}, 101, 51, 300, 200, false},
    {"1.5, a rectangle off the logical grid widens to whole logical pixels", {1, 3, 4, 2}, 768, 576, 2, 180,
        {0, 2, 5, 3}, {0, 2, 5, 3}, 0, 1, 3, 2, false},
    {"1.5 beyond the output: nothing shows, the surface waits outside", {2000, 0, 100, 100}, 768, 576, 2, 180,
        {1152, 0, 0, 75}, {1500, 0, 75, 75}, -1536, -1152, 0, 50, false},
    {"scale 2 beyond the output", {3000, 0, 10, 10}, 512, 384, 2, 240, {1024, 0, 0, 10}, {3000, 0, 10, 10}, -1024,
        -768, 0, 5, false},
};

void PrintTo(const PlaceCase& c, std::ostream* out)
{
    *out << c.what;
}

class PicturePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PicturePlaceTest, LiesOnTheOutputAtTheDrawnScale)
{
    const PlaceCase& c = GetParam();
    const PicturePlace place = PicturePlace::For(c.rect, c.width, c.height, c.scale, c.drawn120);
    EXPECT_EQ(place.visible, c.visible);
    EXPECT_EQ(place.rect, c.drawnRect);
    EXPECT_EQ(place.x, c.x);
    EXPECT_EQ(place.y, c.y);
    EXPECT_EQ(place.visibleWidth, c.visibleWidth);
    EXPECT_EQ(place.visibleHeight, c.visibleHeight);
    EXPECT_EQ(place.covers, c.covers);
}

// Named by index because the descriptions contain blanks and punctuation; PrintTo shows the
// description.
INSTANTIATE_TEST_SUITE_P(Places, PicturePlaceTest, ::testing::ValuesIn(placeCases),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The covering box of wallpaper mode, at every output size of a range and common fractions: the
// part shown is exactly the output's drawn pixels, and the picture's drawn edges enclose it.
TEST(PicturePlace, ACoveringBoxFillsEveryDrawnPixelOfAnyOutput)
{
    for (const int drawn120 : {150, 180, 210}) {
        for (int width = 600; width < 640; ++width) {
            // The added remainder varies the height against the width, so that odd and even sizes
            // both occur.
            const int height = width * 9 / 16 + (width % 3);
            // 4:3 video on the output: overhangs above and below, centred.
            const int h = width * 3 / 4;
            // Doubled because the box is in device pixels at scale 2. For width 600 the height is
            // 337 and h is 450, so the box is {0, -112, 1200, 900}.
            const RECT box{0, 2 * ((height - h) / 2), 2 * width, 2 * h};
            const PicturePlace place = PicturePlace::For(box, width, height, 2, drawn120);
            const RECT output{0, 0, static_cast<int>(std::lround(width * drawn120 / 120.0)),
                static_cast<int>(std::lround(height * drawn120 / 120.0))};
            SCOPED_TRACE(::testing::Message() << width << "x" << height << " at " << drawn120 << "/120");
            EXPECT_TRUE(place.covers);
            EXPECT_EQ(place.visible, output);
            // The top and bottom may overhang, so they need only enclose the output. The width
            // matches exactly and is checked for equality below.
            EXPECT_LE(place.rect.top, 0);
            EXPECT_GE(place.rect.top + place.rect.bottom, output.bottom);
            EXPECT_EQ(place.rect.right, output.right);
        }
    }
}

} // namespace

// The box the picture covers in an area, from ordinary sizes to proportions far beyond 32 bits.

#include "mci/CoverBox.h"

#include <gtest/gtest.h>

#include <ostream>

using mci::CoverBox;
using mci::CoverRect;

namespace mci {
// GoogleTest finds this through the namespace of CoverRect, so it has to stand in mci and not in
// the unnamed namespace below.
void PrintTo(const CoverRect& r, std::ostream* out)
{
    *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
} // namespace mci

namespace {

struct BoxCase {
    const char* what;
    int videoWidth, videoHeight;
    int areaWidth, areaHeight;
    CoverRect box;
};

// For 320 by 240 in 800 by 571, the full width gives a height of 800 * 240 / 320 = 600, and (571 -
// 600) / 2 = -14.5 becomes -14. The tallest needle is 800 * 3000000 = 2400000000 high, more than a
// signed 32-bit number holds.
const BoxCase boxCases[] = {
    {"exact fit", 800, 600, 800, 600, {0, 0, 800, 600}},
    {"taller than the area: full width, centred vertically", 320, 240, 800, 571, {0, -14, 800, 600}},
    {"wider than the area: full height, centred horizontally", 1280, 544, 1024, 738, {-356, 0, 1736, 738}},
    {"the 80-bit ratio gives 799 and the odd overhang halves toward zero", 200, 120, 640, 480,
        {-79, 0, 799, 480}},
    {"a sliver far wider than 16 bits", 4096, 2, 800, 600, {-614000, 0, 1228800, 600}},
    {"a needle far taller than 16 bits", 2, 1000, 800, 600, {0, -199700, 800, 400000}},
    {"a needle beyond 32 bits", 1, 3000000, 800, 600, {0, -1199999700, 800, 2400000000}},
    {"no size: the whole area", 0, 0, 1280, 800, {0, 0, 1280, 800}},
};

class CoverBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(CoverBoxTest, CoversTheAreaAsTheProgramPlacesIt)
{
    const BoxCase& c = GetParam();
    // The cases are numbered and not named in the suite, so the text says which one failed.
    EXPECT_EQ(CoverBox(c.videoWidth, c.videoHeight, c.areaWidth, c.areaHeight), c.box) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Boxes, CoverBoxTest, ::testing::ValuesIn(boxCases));

} // namespace

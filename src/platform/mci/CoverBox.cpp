#include "mci/CoverBox.h"

namespace mci {

CoverRect CoverBox(int videoWidth, int videoHeight, int areaWidth, int areaHeight)
{
    if (videoWidth <= 0 || videoHeight <= 0)
        return {0, 0, areaWidth, areaHeight};
    // The ratio in the 80-bit format and the products truncated toward zero, as the program does;
    // both products stay below 2^62 for any int sizes.
    const long double r = static_cast<long double>(videoHeight) / static_cast<long double>(videoWidth);
    std::int64_t w = areaWidth;
    auto h = static_cast<std::int64_t>(areaWidth * r);
    if (h < areaHeight) {
        h = areaHeight;
        w = static_cast<std::int64_t>(areaHeight / r);
    }
    return {(areaWidth - w) / 2, (areaHeight - h) / 2, w, h};
}

} // namespace mci

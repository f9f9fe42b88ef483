#include "mci/mpv/DecoderThreads.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace mci {

namespace {

// What one thread is counted on to decode, pixels a second: 1080p at 15 fps, a fraction of what one
// core decodes (4K H.264 at 80 fps here), so that a picture keeps its rate on a slow or busy machine.
constexpr double kPixelsPerThread = 1920.0 * 1080.0 * 15.0;

// A rate missing from the container is taken as a fast one.
constexpr double kUnknownFps = 60.0;

} // namespace

std::int64_t DecoderThreads(std::int64_t width, std::int64_t height, double fps)
{
    if (width <= 0 || height <= 0)
        return 0;
    const double rate = fps > 0 ? fps : kUnknownFps;
    const double pixels = static_cast<double>(width) * static_cast<double>(height) * rate;
    const auto needed = static_cast<std::int64_t>(std::ceil(pixels / kPixelsPerThread));
    // mpv's own count: one more than the cores, at most 16.
    const std::int64_t own = std::min<std::int64_t>(std::max(1u, std::thread::hardware_concurrency()) + 1, 16);
    return needed >= own ? 0 : std::max<std::int64_t>(needed, 1);
}

} // namespace mci

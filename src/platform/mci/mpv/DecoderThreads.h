#pragma once
// How many threads decode a picture: enough for its size and rate, not one per core.

#include <cstdint>

namespace mci {

/// The decoder threads for a picture of width x height at fps frames a second (0: rate unknown);
/// 0 where mpv's own choice (a thread per core) is needed or the picture is unknown.
std::int64_t DecoderThreads(std::int64_t width, std::int64_t height, double fps);

} // namespace mci

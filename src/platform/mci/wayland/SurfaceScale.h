#pragma once
// How a frame's buffer is shown on its surface.

struct wp_viewport;

namespace mci {

/// At an integer buffer scale, or through a viewport at a logical size (a buffer drawn at a
/// fractional scale).
struct SurfaceScale {
    int buffer = 1;
    wp_viewport* viewport = nullptr;
    int width = 0; // the viewport's destination, logical pixels
    int height = 0;
    bool operator==(const SurfaceScale&) const = default;
};

} // namespace mci

#pragma once
// The frame a standby's file shows first, drawn by mpv's software renderer while the picture is
// hidden, at the size it will be shown at: once the picture is placed there it goes out at once,
// copied, without scaling it then. (In OpenGL, EglRenderer keeps it in a framebuffer instead.)

#include <cstddef>
#include <memory>

struct mpv_render_context;

namespace mci {

/// One frame of bgr0 rows drawn ahead; render thread only.
class AheadFrame {
public:
    /// Draws context's frame at width by height; false when there is no memory for it.
    bool draw(mpv_render_context* context, int width, int height);
    /// Copies the frame into pixels of the same size; false when it has none of that size.
    bool copyTo(void* pixels, int width, int height, std::size_t stride) const;
    /// Lets go of the frame.
    void drop();

private:
    std::unique_ptr<unsigned char, void (*)(void*)> m_pixels{nullptr, nullptr};
    int m_width = 0;
    int m_height = 0;
    std::size_t m_stride = 0;
};

} // namespace mci

/*
 * Keeps one software-rendered frame in a buffer that is reused while the size stays the same, and
 * copies it out only for a request of exactly that size.
 */
#include "mci/wayland/AheadFrame.h"

#include "mci/wayland/MpvRender.h"

#include <cstdlib>
#include <cstring>

namespace mci {

bool AheadFrame::draw(mpv_render_context* context, int width, int height)
{
    if (m_width != width || m_height != height) {
        m_stride = SoftwareStride(width);
        m_pixels = {static_cast<unsigned char*>(std::aligned_alloc(64, m_stride * height)), &std::free};
        // A failed allocation leaves the size at 0, so the next draw tries again.
        m_width = m_pixels ? width : 0;
        m_height = m_pixels ? height : 0;
    }
    if (!m_pixels)
        return false;
    RenderSoftware(context, m_pixels.get(), m_width, m_height, m_stride, "bgr0");
    return true;
}

bool AheadFrame::copyTo(void* pixels, int width, int height, std::size_t stride) const
{
    if (!m_pixels || m_width != width || m_height != height)
        return false;
    const std::size_t line = static_cast<std::size_t>(width) * 4;
    // Row by row, as the two strides may differ; padding is not copied.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<unsigned char*>(pixels) + stride * y, m_pixels.get() + m_stride * y, line);
    return true;
}

// Assigning an empty object frees the pixels and zeroes the size.
void AheadFrame::drop()
{
    *this = AheadFrame{};
}

} // namespace mci

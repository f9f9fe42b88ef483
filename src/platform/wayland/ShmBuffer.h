#pragma once
// A wl_shm buffer in memory of our own (memfd), mapped for drawing.

#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_shm;

namespace wayland {

/// One buffer of 32-bit pixels (XRGB8888 or ARGB8888), width * 4 bytes a line; its memory goes
/// with it. Whoever destroys it must know the compositor has released it (or the surface is gone).
class ShmBuffer {
public:
    enum class Alpha { Opaque, Premultiplied };

    /// Throws std::runtime_error when the memory cannot be had.
    ShmBuffer(wl_shm* shm, int width, int height, Alpha alpha);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* buffer() const { return m_buffer; }
    std::uint32_t* pixels() const { return m_pixels; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    /// Fills every pixel with one value (0xAARRGGBB).
    void fill(std::uint32_t pixel);

private:
    wl_buffer* m_buffer = nullptr;
    std::uint32_t* m_pixels = nullptr;
    std::size_t m_size = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace wayland

/*
 * Draws and sharing use one block of memory: an anonymous file is mapped for the program and
 * handed to the compositor as a wl_buffer. The constructor obtains file and mapping first and
 * throws if either fails, so no Wayland object is left over; the destructor gives back buffer and
 * mapping.
 */
#include "ShmBuffer.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace wayland {

ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height, Alpha alpha)
    : m_width(width)
    , m_height(height)
{
    if (!shm || width <= 0 || height <= 0)
        throw std::runtime_error("no shared-memory buffer of " + std::to_string(width) + "x" + std::to_string(height));
    // Widened before multiplying, so the product is not computed in int: 1920 x 1080 gives 8294400
    // bytes.
    m_size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const int fd = memfd_create("loopwall-shm", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(m_size)) != 0) {
        // Kept first, because close() may overwrite errno.
        const int error = errno;
        if (fd >= 0)
            close(fd);
        throw std::runtime_error(std::string("shared memory for a buffer: ") + std::strerror(error));
    }
    void* memory = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        const int error = errno;
        close(fd);
        throw std::runtime_error(std::string("mapping a buffer: ") + std::strerror(error));
    }
    m_pixels = static_cast<std::uint32_t*>(memory);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(m_size));
    m_buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4,
        alpha == Alpha::Opaque ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive and the mapping keeps the file's, so pool and
    // descriptor can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
}

ShmBuffer::~ShmBuffer()
{
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    if (m_pixels)
        munmap(m_pixels, m_size);
}

void ShmBuffer::fill(std::uint32_t pixel)
{
    std::fill(m_pixels, m_pixels + m_size / 4, pixel);
}

} // namespace wayland

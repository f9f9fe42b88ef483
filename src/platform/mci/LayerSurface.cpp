/*
 * Shows frames from a painter callback on one Wayland output, paced by the compositor's events.
 * place() clips the picture to the output and sets margin and size, its first commit asks for a
 * configure, and from then on ready() tells when draw() may send a frame. The configure, frame and
 * release listeners each change state that ready() reads, then go through becameReady() to the
 * caller's handler. At most two shared-memory buffers take turns, so one can be filled while the
 * compositor still holds the other.
 */
#include "LayerSurface.h"

#include "MediaLog.h"

#include "wayland/Connection.h"
#include "wayland/LayerShell.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace mci {

namespace {

// mpv's software renderer is fastest with lines on 64-byte boundaries.
std::size_t Stride(int width)
{
    // Four bytes a pixel, rounded up to a multiple of 64: width 100 gives 400 + 63 = 463, masked
    // to 448, while 1920 gives 7680, a multiple already, which stays.
    return (static_cast<std::size_t>(width) * 4 + 63) & ~std::size_t{63};
}

} // namespace

LayerSurface::LayerSurface(wayland::Connection& connection, const wayland::Output* output)
    : m_connection(connection)
{
    if (output) {
        m_scale = std::max(1, output->scale);
        m_outputWidth = output->width * m_scale;
        m_outputHeight = output->height * m_scale;
    }
    m_surface = wl_compositor_create_surface(connection.compositor());
    // Clicks go to what lies beneath.
    wl_region* none = wl_compositor_create_region(connection.compositor());
    wl_surface_set_input_region(m_surface, none);
    // The surface keeps its own copy of the region, so this one can go at once.
    wl_region_destroy(none);
    // The bottom layer: beneath every window and panel, and above the wallpaper client even where a
    // background surface mapped later is drawn beneath the earlier ones (sway 1.7).
    m_layer = zwlr_layer_shell_v1_get_layer_surface(connection.layerShell(), m_surface,
        output ? output->output : nullptr, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, "loopwall-video");
    static const zwlr_layer_surface_v1_listener listener = {OnConfigure, OnClosed};
    zwlr_layer_surface_v1_add_listener(m_layer, &listener, this);
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // Placed from the output's edges, whatever room panels keep for themselves.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, -1);
    // Held to the top left corner, so that the margins set in place() act as offsets from it.
    zwlr_layer_surface_v1_set_anchor(m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
}

LayerSurface::~LayerSurface()
{
    // A callback still pending carries this object's address, so it goes before the object does.
    if (m_frame)
        wl_callback_destroy(m_frame);
    dropBuffers();
    if (m_layer)
        zwlr_layer_surface_v1_destroy(m_layer);
    wl_surface_destroy(m_surface);
    m_connection.flush();
}

// The right and bottom of rect hold a width and a height. On an output 1920 pixels wide at scale
// 1, left -100 and width 800 put the right edge at 700, so the visible part starts at 0 and is 700
// wide. A picture wholly outside ends with a width or height of 0 and leaves the last placement
// unchanged.
bool LayerSurface::place(const RECT& rect)
{
    RECT visible;
    visible.left = std::max<LONG>(rect.left, 0);
    visible.top = std::max<LONG>(rect.top, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{rect.left} + rect.right, m_outputWidth);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{rect.top} + rect.bottom, m_outputHeight);
    visible.right = static_cast<LONG>(std::max<std::int64_t>(right - visible.left, 0));
    visible.bottom = static_cast<LONG>(std::max<std::int64_t>(bottom - visible.top, 0));
    // Whole logical pixels: the surface's size and place are logical.
    visible.right -= visible.right % m_scale;
    visible.bottom -= visible.bottom % m_scale;
    if (visible.right <= 0 || visible.bottom <= 0 || m_closed)
        return false;
    if (rect == m_rect && visible == m_visible)
        return true;
    m_rect = rect;
    m_visible = visible;
    // Margin and size are pending state: after the first configure they wait for the commit in
    // draw(), so the new place and the next frame take effect together.
    zwlr_layer_surface_v1_set_margin(m_layer, visible.top / m_scale, 0, 0, visible.left / m_scale);
    zwlr_layer_surface_v1_set_size(m_layer, visible.right / m_scale, visible.bottom / m_scale);
    if (!m_configured)
        wl_surface_commit(m_surface); // the first commit carries no buffer: it asks for a configure
    qCDebug(lcMedia, "picture on the layer surface at %d,%d %dx%d (on the output %d,%d %dx%d)", rect.left, rect.top,
        rect.right, rect.bottom, visible.left, visible.top, visible.right, visible.bottom);
    m_connection.flush();
    return true;
}

bool LayerSurface::ready() const
{
    if (!m_configured || m_closed || m_frame || m_visible.right <= 0)
        return false;
    // With fewer than two buffers, freeBuffer() can still add one.
    return std::any_of(m_buffers.begin(), m_buffers.end(), [](const auto& b) { return !b->busy; })
        || m_buffers.size() < 2;
}

void LayerSurface::draw(const Painter& painter)
{
    // The buffer holds the part of the picture on the output. (A viewport's source offset would
    // spare the copy below, but sway's software renderer does not apply it.)
    const int width = m_visible.right;
    const int height = m_visible.bottom;
    const std::size_t stride = Stride(width);
    if (stride != m_stride || (!m_buffers.empty() && m_buffers.front()->size != stride * height)) {
        dropBuffers();
        m_stride = stride;
    }
    Buffer* buffer = freeBuffer();
    if (!buffer)
        return;
    if (!buffer->buffer) {
        const std::size_t size = stride * static_cast<std::size_t>(height);
        const int fd = memfd_create("loopwall-frame", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            if (fd >= 0)
                close(fd);
            return;
        }
        void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels == MAP_FAILED) {
            close(fd);
            return;
        }
        wl_shm_pool* pool = wl_shm_create_pool(m_connection.shm(), fd, static_cast<std::int32_t>(size));
        buffer->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride),
            WL_SHM_FORMAT_XRGB8888);
        // The wl_buffer keeps the pool's memory alive and the mapping keeps the file's, so the
        // pool and the descriptor can both go now.
        wl_shm_pool_destroy(pool);
        close(fd);
        buffer->pixels = pixels;
        buffer->size = size;
        static const wl_buffer_listener listener = {OnRelease};
        wl_buffer_add_listener(buffer->buffer, &listener, buffer);
    }
    if (m_visible == m_rect) {
        // Swapping with an empty vector gives the memory back, which clear() would keep.
        std::vector<std::uint8_t>().swap(m_whole);
        painter(buffer->pixels, width, height, stride);
    } else {
        // The whole picture beside, then the part on the output copied out.
        const std::size_t wholeStride = Stride(m_rect.right);
        m_whole.resize(wholeStride * static_cast<std::size_t>(m_rect.bottom));
        painter(m_whole.data(), m_rect.right, m_rect.bottom, wholeStride);
        // Where the picture starts left of or above the output, its hidden columns and lines are
        // skipped: m_rect.left -100 with m_visible.left 0 gives a dx of 400 bytes. The lines are
        // copied one by one because the two strides can differ.
        const std::size_t dx = static_cast<std::size_t>(m_visible.left - m_rect.left) * 4;
        const std::size_t dy = static_cast<std::size_t>(m_visible.top - m_rect.top);
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(buffer->pixels) + stride * y, m_whole.data() + wholeStride * (dy + y) + dx,
                static_cast<std::size_t>(width) * 4);
    }
    wl_surface_set_buffer_scale(m_surface, m_scale);
    wl_region* opaque = wl_compositor_create_region(m_connection.compositor());
    // Regions are in logical units, unlike the damage below, which counts buffer pixels.
    wl_region_add(opaque, 0, 0, m_visible.right / m_scale, m_visible.bottom / m_scale);
    wl_surface_set_opaque_region(m_surface, opaque);
    wl_region_destroy(opaque);
    wl_surface_attach(m_surface, buffer->buffer, 0, 0);
    wl_surface_damage_buffer(m_surface, 0, 0, width, height);
    buffer->busy = true;
    // Requested before the commit, since the callback belongs to the state which that commit
    // applies.
    m_frame = wl_surface_frame(m_surface);
    static const wl_callback_listener frameListener = {OnFrameDone};
    wl_callback_add_listener(m_frame, &frameListener, this);
    wl_surface_commit(m_surface);
    m_connection.flush();
}

LayerSurface::Buffer* LayerSurface::freeBuffer()
{
    for (const auto& buffer : m_buffers)
        if (!buffer->busy)
            return buffer.get();
    if (m_buffers.size() >= 2)
        return nullptr;
    // Held by pointer, so the address given to the release listener stays valid when the vector
    // grows.
    m_buffers.push_back(std::make_unique<Buffer>());
    m_buffers.back()->owner = this;
    return m_buffers.back().get();
}

void LayerSurface::dropBuffers()
{
    for (const auto& buffer : m_buffers) {
        // A buffer still with the compositor stays valid for it until it is destroyed here.
        if (buffer->buffer)
            wl_buffer_destroy(buffer->buffer);
        if (buffer->pixels)
            munmap(buffer->pixels, buffer->size);
    }
    m_buffers.clear();
}

void LayerSurface::becameReady()
{
    // Tested afresh, because a released buffer does not help while a frame callback is pending,
    // nor the other way round.
    if (ready() && m_onReady)
        m_onReady();
}

void LayerSurface::OnConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial, std::uint32_t,
    std::uint32_t)
{
    auto* self = static_cast<LayerSurface*>(data);
    // The acknowledgement has to precede the first commit with a buffer, and the handler called
    // below may draw at once.
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    self->m_configured = true;
    self->becameReady();
}

void LayerSurface::OnClosed(void* data, zwlr_layer_surface_v1*)
{
    auto* self = static_cast<LayerSurface*>(data);
    self->m_closed = true;
    qCInfo(lcMedia, "the compositor closed the picture's layer surface");
}

void LayerSurface::OnFrameDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto* self = static_cast<LayerSurface*>(data);
    wl_callback_destroy(callback);
    // Cleared before becameReady(), because ready() is false while it is set.
    self->m_frame = nullptr;
    self->becameReady();
}

void LayerSurface::OnRelease(void* data, wl_buffer*)
{
    auto* buffer = static_cast<Buffer*>(data);
    buffer->busy = false;
    buffer->owner->becameReady();
}

} // namespace mci

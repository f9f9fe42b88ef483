/*
 * Shows frames on a subsurface of the desktop layer in two halves that share one wl_surface. The
 * GUI-thread half makes the surface, positions it and tells the layer when its colour may go; the
 * sending half fills buffers and commits them on an event queue of its own. A place is set first,
 * then a frame is drawn for it, and shown() follows once that frame is on the screen. A pending
 * frame callback and the buffers' busy flags pace the sending. Once the connection has closed,
 * neither half destroys its protocol objects.
 */
#include "mci/wayland/DesktopPicture.h"

#include "mci/wayland/MpvRender.h"
#include "mci/MediaLog.h"

#include "wayland/Connection.h"
#include "wayland/DesktopLayer.h"
#include "wayland/EventQueue.h"
#include "wayland/viewporter-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <climits>

#include <sys/mman.h>
#include <unistd.h>

namespace mci {

std::unique_ptr<DesktopPicture> DesktopPicture::Create()
{
    return On(wayland::DesktopLayer::Acquire());
}

std::unique_ptr<DesktopPicture> DesktopPicture::Create(const std::string& outputName)
{
    // The layer shell's own lookup falls back on the first output: only one of that name counts.
    const wayland::Connection* connection = wayland::Connection::Shared();
    const wayland::Output* output = connection ? connection->output(outputName) : nullptr;
    if (!output || output->name != outputName)
        return nullptr;
    return On(wayland::DesktopLayer::Acquire(outputName));
}

const std::string& DesktopPicture::outputName() const
{
    return m_layer->outputName();
}

std::unique_ptr<DesktopPicture> DesktopPicture::On(std::shared_ptr<wayland::DesktopLayer> layer)
{
    wayland::Connection* connection = wayland::Connection::Shared();
    if (!layer || !connection || !connection->subcompositor())
        return nullptr;
    // Read before the call below, which moves layer away: the order in which arguments are
    // evaluated is not fixed, so asking there could meet an emptied pointer.
    const int scale = layer->scale();
    return std::unique_ptr<DesktopPicture>(new DesktopPicture(*connection, std::move(layer), scale));
}

DesktopPicture::DesktopPicture(wayland::Connection& connection, std::shared_ptr<wayland::DesktopLayer> layer, int scale)
    : m_connection(connection)
    , m_layer(std::move(layer))
    , m_scale(scale)
{
    // Without an open layer m_surface stays null, and place(), shown() and turned() then do
    // nothing or answer false. The watches below are set either way.
    if (m_layer->open())
        makeSurface();
    m_layer->watchScale(this, [this] { rescaled(); });
    m_layer->watchReplug(this, [this] {
        if (m_replugged)
            m_replugged();
    });
    connection.flush();
}

void DesktopPicture::makeSurface()
{
    wayland::Connection& connection = m_connection;
    // turned() later compares the output's transform with this one. With no output of that name it
    // stays 0.
    if (const wayland::Output* output = connection.output(m_layer->outputName());
        output && output->name == m_layer->outputName())
        m_transform = output->transform;
    m_surface = wl_compositor_create_surface(connection.compositor());
    // Clicks go to what lies beneath; a parent's empty input region does not cover its subsurfaces.
    wl_region* none = wl_compositor_create_region(connection.compositor());
    // The surface takes a copy of the region, so the region can be destroyed right after.
    wl_surface_set_input_region(m_surface, none);
    wl_region_destroy(none);
    // Every frame fills its buffer: a compositor may skip what lies beneath.
    wl_region* all = wl_compositor_create_region(connection.compositor());
    wl_region_add(all, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_set_opaque_region(m_surface, all);
    wl_region_destroy(all);
    m_subsurface = wl_subcompositor_get_subsurface(connection.subcompositor(), m_surface, m_layer->surface());
    // Frames go out on their own commits, not with the layer's.
    wl_subsurface_set_desync(m_subsurface);
    // Drawn at the layer's scale, which a compositor with fractional scales tells the layer.
    if (connection.viewporter() && connection.fractionalScale())
        m_viewport = wp_viewporter_get_viewport(connection.viewporter(), m_surface);
}

DesktopPicture::~DesktopPicture()
{
    // At the application's end the connection may have closed first, and with it everything on it.
    m_layer->unwatchScale(this);
    // Both handlers capture this, and the shared layer may live on after the picture.
    m_layer->unwatchReplug(this);
    if (connected() && m_surface) {
        m_layer->setCovered(this, false); // the colour back before the picture goes
        if (m_viewport)
            wp_viewport_destroy(m_viewport);
        // The role object goes before the surface that carries the role.
        wl_subsurface_destroy(m_subsurface);
        wl_surface_destroy(m_surface);
        m_connection.flush();
    }
}

bool DesktopPicture::turned() const
{
    if (!connected() || !m_surface)
        return false;
    const wayland::Output* output = m_connection.output(m_layer->outputName());
    return output && output->name == m_layer->outputName() && output->transform != m_transform;
}

bool DesktopPicture::connected() const
{
    // Compares addresses and reads nothing through m_connection, so it can be asked after the
    // connection has closed.
    return wayland::Connection::Shared() == &m_connection;
}

void DesktopPicture::place(const RECT& rect)
{
    // The same rect again costs nothing, unless rescaled() has cleared m_placed. A rect given
    // while there is no surface is not remembered: it has to be given again.
    if ((m_placed && rect == m_rect) || !connected() || !m_surface || !m_layer->open())
        return;
    m_rect = rect;
    m_placed = true;
    int width = m_layer->width();
    int height = m_layer->height();
    if (width <= 0 || height <= 0) {
        // Not configured yet: the output as the compositor describes it.
        const wayland::Output* output = m_connection.output(m_layer->outputName());
        width = output ? output->width : 0;
        height = output ? output->height : 0;
    }
    const int drawn = m_layer->drawnScale120();
    // In 120ths: with an integer scale of 2, a drawn scale of 240 equals 120 * 2 and uses buffer
    // scale 2, while 180 (1.5) differs, so bufferScale() gives 1 and viewport() hands out the
    // viewport.
    m_fractional = drawn != 120 * m_scale;
    const PicturePlace place = PicturePlace::For(rect, width, height, m_scale, drawn);
    if (!place.covers)
        m_layer->setCovered(this, false); // before the picture moves off any part of the output
    m_place = place;
    // The position is the layer's state: it applies with the layer's next commit.
    wl_subsurface_set_position(m_subsurface, place.x, place.y);
    wl_surface_commit(m_layer->surface());
    m_connection.flush();
    qCDebug(lcMedia, "picture on the desktop layer of %s at %d,%d %dx%d, shown at %d,%d %dx%d, drawn at scale %g",
        m_layer->outputName().c_str(), rect.left, rect.top, rect.right, rect.bottom, place.visible.left,
        place.visible.top, place.visible.right, place.visible.bottom, drawn / 120.0);
}

void DesktopPicture::rescaled()
{
    m_scale = m_layer->scale();
    // Cleared before the handler runs, so that a place() from inside it with an unchanged rect is
    // worked out again at the new scale.
    m_placed = false;
    if (m_rescaled)
        m_rescaled();
}

void DesktopPicture::shown()
{
    // A picture on part of the output leaves the colour, which still shows around it.
    if (m_place.covers && connected() && m_surface && m_layer->open())
        m_layer->setCovered(this, true);
}

// Objects made through a wrapper inherit its queue, so frame callbacks and buffer releases arrive
// where that queue is dispatched. That must be the thread that draws: m_frame and the busy flags
// have no lock.
SurfaceFrames::SurfaceFrames(wayland::EventQueue& queue, wl_surface* surface, std::unique_ptr<SurfaceBuffers> drawn)
    : m_queue(queue)
    , m_surface(queue.wrap(surface))
    , m_shm(queue.wrap(queue.connection().shm()))
    , m_drawn(std::move(drawn))
{
}

SurfaceFrames::~SurfaceFrames()
{
    if (!m_surface)
        return; // abandoned
    // Its listener holds this, so a pending callback must not outlive the object.
    if (m_frame)
        wl_callback_destroy(m_frame);
    m_drawn.reset();
    dropBuffers();
    wayland::EventQueue::Unwrap(m_shm);
    wayland::EventQueue::Unwrap(m_surface);
    wl_display_flush(m_queue.display());
}

void SurfaceFrames::abandon()
{
    // The mappings are this process's own memory and are released even though the wl_buffers went
    // with the connection.
    for (const auto& buffer : m_buffers)
        if (buffer->pixels)
            munmap(buffer->pixels, buffer->size);
    m_buffers.clear();
    if (m_drawn)
        m_drawn->abandon();
    m_frame = nullptr;
    m_shm = nullptr;
    // A null surface marks the abandoned state: ready() stays false and the destructor returns at
    // once.
    m_surface = nullptr;
}

bool SurfaceFrames::ready() const
{
    if (m_frame || !m_surface)
        return false;
    // An EGL window manages its own buffers, so the frame callback alone paces it. With wl_shm,
    // fewer than two buffers means another can be made; with two, one must have been released.
    return m_drawn || m_buffers.size() < 2 || std::any_of(m_buffers.begin(), m_buffers.end(), [](const auto& b) { return !b->busy; });
}

void SurfaceFrames::draw(int width, int height, const Scale& scale, const Painter& painter)
{
    if (m_drawn) {
        // Before the painter, which is given no pixels and draws into whatever window this has
        // made current.
        m_drawn->resize(width, height);
        painter(nullptr, width, height, 0);
        send(width, height, scale, nullptr);
        return;
    }
    const std::size_t stride = SoftwareStride(width);
    const std::size_t size = stride * static_cast<std::size_t>(height);
    if (!m_buffers.empty() && m_buffers.front()->size != size)
        dropBuffers(); // a buffer still with the compositor stays valid for it until this destroys it
    Buffer* buffer = freeBuffer();
    if (!buffer)
        return;
    if (!buffer->buffer) {
        const int fd = memfd_create("loopwall-frame", MFD_CLOEXEC);
        void* pixels = MAP_FAILED;
        if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0)
            pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // Nothing has been sent at this point, so no frame callback is pending and a later draw
        // can try again.
        if (pixels == MAP_FAILED) {
            if (fd >= 0)
                close(fd);
            qCWarning(lcMedia, "no memory for a frame of %dx%d", width, height);
            return;
        }
        wl_shm_pool* pool = wl_shm_create_pool(m_shm, fd, static_cast<std::int32_t>(size));
        buffer->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride),
            WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's memory alive and the mapping does not need the descriptor,
        // so both can go now.
        wl_shm_pool_destroy(pool);
        close(fd);
        buffer->pixels = pixels;
        buffer->size = size;
        static const wl_buffer_listener listener = {OnRelease};
        // The listener is handed the Buffer's address, which holds while the vector grows because
        // each one is allocated separately.
        wl_buffer_add_listener(buffer->buffer, &listener, buffer);
    }
    painter(buffer->pixels, width, height, stride);
    // From here until OnRelease the compositor may read these pixels, so freeBuffer() passes this
    // one over.
    buffer->busy = true;
    send(width, height, scale, buffer->buffer);
}

void SurfaceFrames::send(int width, int height, const Scale& scale, wl_buffer* buffer)
{
    wl_surface_set_buffer_scale(m_surface, scale.buffer);
    // The viewport's destination goes with the buffer's size, on the same commit. One that no
    // longer shows it (back at an integer scale) lets go of its destination.
    if (scale.viewport)
        wp_viewport_set_destination(scale.viewport, scale.width, scale.height);
    else if (m_shownAt.viewport)
        wp_viewport_set_destination(m_shownAt.viewport, -1, -1);
    m_shownAt = scale;
    // The request belongs to the surface's pending state and must precede the commit, or the swap
    // that commits; after it, the callback would wait for the following frame's commit.
    m_frame = wl_surface_frame(m_surface);
    static const wl_callback_listener frameListener = {OnFrameDone};
    wl_callback_add_listener(m_frame, &frameListener, this);
    if (buffer) {
        wl_surface_attach(m_surface, buffer, 0, 0);
        // Damage is given in buffer pixels, so it needs no conversion for scale or viewport.
        wl_surface_damage_buffer(m_surface, 0, 0, width, height);
        wl_surface_commit(m_surface);
    } else {
        m_drawn->swap();
    }
    wl_display_flush(m_queue.display());
    m_sentAt = std::chrono::steady_clock::now();
    qCDebug(lcFrames, "frame %dx%d", width, height);
}

// Reuses a released buffer before making another, up to two; null when both are with the
// compositor.
SurfaceFrames::Buffer* SurfaceFrames::freeBuffer()
{
    for (const auto& buffer : m_buffers)
        if (!buffer->busy)
            return buffer.get();
    if (m_buffers.size() >= 2)
        return nullptr;
    m_buffers.push_back(std::make_unique<Buffer>());
    return m_buffers.back().get();
}

void SurfaceFrames::dropBuffers()
{
    for (const auto& buffer : m_buffers) {
        // Once the proxy is destroyed no release event can reach the Buffer, which is freed below.
        if (buffer->buffer)
            wl_buffer_destroy(buffer->buffer);
        if (buffer->pixels)
            munmap(buffer->pixels, buffer->size);
    }
    m_buffers.clear();
}

void SurfaceFrames::OnFrameDone(void* data, wl_callback* callback, std::uint32_t)
{
    wl_callback_destroy(callback);
    // Lets ready() answer true again; the callback fires once, and the next send() asks for a new
    // one.
    static_cast<SurfaceFrames*>(data)->m_frame = nullptr;
}

void SurfaceFrames::OnRelease(void* data, wl_buffer*)
{
    static_cast<Buffer*>(data)->busy = false;
}

} // namespace mci

#pragma once
// The picture on a Wayland desktop: a subsurface of our desktop layer (beneath every window and
// panel, above the wallpaper client, no keyboard, no input, no room taken from panels), so that it
// always lies above the key colour that layer shows. Its frames come in wl_shm buffers that the
// render thread fills, at most one frame per frame callback.

#include "mci/wayland/PicturePlace.h"
#include "mci/wayland/SurfaceScale.h"
#include "mci/mci.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_buffer;
struct wl_callback;
struct wl_shm;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;

namespace wayland {
class Connection;
class DesktopLayer;
class EventQueue;
} // namespace wayland

namespace mci {

/// The picture's surface on one output; GUI thread only. Its frames go out through SurfaceFrames
/// on the render thread.
class DesktopPicture {
public:
    /// The picture on the desktop's layer (the key colour's, else the primary output's); null
    /// without one (no layer shell). While that layer waits for an output the picture has no
    /// surface and shows nowhere, until the replug handler is called.
    static std::unique_ptr<DesktopPicture> Create();
    /// The picture on the layer of the output of that name; null when there is no such output.
    static std::unique_ptr<DesktopPicture> Create(const std::string& outputName);
    ~DesktopPicture();
    DesktopPicture(const DesktopPicture&) = delete;
    DesktopPicture& operator=(const DesktopPicture&) = delete;

    /// Places the picture at rect (device pixels from the output's origin); the parts beyond the
    /// output are cut off. Shows from the next frame drawn, which must fill visible().
    void place(const RECT& rect);
    /// Where it lies and at how many pixels it is drawn: its surface shows visible (drawn pixels)
    /// and lies there, so that nothing beyond the output is ever drawn.
    const PicturePlace& placed() const { return m_place; }
    /// The part of the output the picture shows on (left, top, width, height; drawn pixels).
    const RECT& visible() const { return m_place.visible; }
    /// Whether the picture covers the whole output.
    bool covers() const { return m_place.covers; }
    /// Called when the scale the picture is drawn at, or its output's size, has changed: place it
    /// again, and draw at the new size.
    void setRescaleHandler(std::function<void()> handler) { m_rescaled = std::move(handler); }
    /// Called when the desktop layer has been made again on an output that came back: this picture
    /// went with the old one and must be made again.
    void setReplugHandler(std::function<void()> handler) { m_replugged = std::move(handler); }
    /// A frame at the place last given is on the screen: where it covers the output, the desktop
    /// layer's colour beneath it can go.
    void shown();

    wayland::Connection& connection() const { return m_connection; }
    /// The connector's name of the output it shows on.
    const std::string& outputName() const;
    /// False once the connection it was made on has closed (and with it every object on it).
    bool connected() const;
    /// Null while the layer waits for an output.
    wl_surface* surface() const { return m_surface; }
    /// Whether its output has been turned or flipped since the surface was made: sway 1.7 goes on
    /// showing such a surface in the output's former shape, squeezed, and it must be made again.
    bool turned() const;
    /// The buffer scale of its frames: the output's integer scale, or 1 when drawn at a fraction.
    int bufferScale() const { return m_fractional ? 1 : m_scale; }
    /// The viewport that shows a frame drawn at a fraction at its logical size; null otherwise.
    wp_viewport* viewport() const { return m_fractional ? m_viewport : nullptr; }

private:
    DesktopPicture(wayland::Connection& connection, std::shared_ptr<wayland::DesktopLayer> layer, int scale);
    static std::unique_ptr<DesktopPicture> On(std::shared_ptr<wayland::DesktopLayer> layer);
    // Its surface, a subsurface of the layer's.
    void makeSurface();
    void rescaled();

    wayland::Connection& m_connection;
    std::shared_ptr<wayland::DesktopLayer> m_layer;
    int m_scale = 1;
    std::int32_t m_transform = 0; // its output's when the surface was made
    wl_surface* m_surface = nullptr;
    wl_subsurface* m_subsurface = nullptr;
    wp_viewport* m_viewport = nullptr;
    bool m_fractional = false; // drawn at the layer's fractional scale
    bool m_placed = false;
    RECT m_rect{};
    PicturePlace m_place;
    std::function<void()> m_rescaled;
    std::function<void()> m_replugged;
};

/// Buffers that OpenGL draws into and hands to the surface itself (an EGL window), in place of
/// wl_shm buffers; render thread.
class SurfaceBuffers {
public:
    virtual ~SurfaceBuffers() = default;
    /// The next frame is width by height pixels: what is drawn from now on goes there.
    virtual void resize(int width, int height) = 0;
    /// Attaches what was drawn, damages and commits the surface.
    virtual void swap() = 0;
    /// The connection has closed and its objects with it: nothing is destroyed.
    virtual void abandon() = 0;
};

/// The frames of one surface, sent from a thread of their own: wl_shm buffers (two, so one can be
/// filled while the compositor reads the other) or an EGL window, and a frame callback, all on
/// that thread's queue.
class SurfaceFrames {
public:
    /// Fills a buffer of width by height pixels (XRGB8888, stride bytes per line) with a frame;
    /// pixels is null where OpenGL draws into the surface's own buffers.
    using Painter = std::function<void(void* pixels, int width, int height, std::size_t stride)>;

    SurfaceFrames(wayland::EventQueue& queue, wl_surface* surface, std::unique_ptr<SurfaceBuffers> drawn = nullptr);
    /// Destroys its objects; abandon() first when the connection has gone.
    ~SurfaceFrames();
    SurfaceFrames(const SurfaceFrames&) = delete;
    SurfaceFrames& operator=(const SurfaceFrames&) = delete;

    /// The connection has closed and its objects with it: nothing is destroyed twice.
    void abandon();
    /// A frame went out and the compositor has not yet asked for the next one.
    bool waiting() const { return m_frame != nullptr; }
    /// When the frame that waits went out.
    std::chrono::steady_clock::time_point sentAt() const { return m_sentAt; }
    /// True when a frame can go out now: no frame callback pending, a buffer free.
    bool ready() const;
    using Scale = SurfaceScale;
    /// Sends one frame of width by height buffer pixels painted by painter; only when ready().
    void draw(int width, int height, const Scale& scale, const Painter& painter);

private:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        void* pixels = nullptr;
        std::size_t size = 0;
        bool busy = false;
    };

    static void OnFrameDone(void* data, wl_callback* callback, std::uint32_t time);
    static void OnRelease(void* data, wl_buffer* buffer);
    Buffer* freeBuffer();
    void dropBuffers();
    // Shows what was drawn at scale and asks for the next frame: buffer attached and the surface
    // committed, or without one the EGL window's swap doing both.
    void send(int width, int height, const Scale& scale, wl_buffer* buffer);

    wayland::EventQueue& m_queue;
    wl_surface* m_surface = nullptr; // a wrapper on m_queue
    wl_shm* m_shm = nullptr;         // likewise, so that buffers report there
    Scale m_shownAt;                 // what the surface was last told
    wl_callback* m_frame = nullptr;
    std::chrono::steady_clock::time_point m_sentAt;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    std::unique_ptr<SurfaceBuffers> m_drawn;
};

} // namespace mci

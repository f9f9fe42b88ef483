#pragma once
// The picture on a Wayland desktop: a subsurface of our desktop layer (beneath every window and
// panel, above the wallpaper client, no keyboard, no input, no room taken from panels), so that it
// always lies above the key colour that layer shows. Its frames come in wl_shm buffers that the
// caller fills, at most one frame per frame callback.

#include "mci.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct wl_buffer;
struct wl_callback;
struct wl_subsurface;
struct wl_surface;

namespace wayland {
class Connection;
class DesktopLayer;
} // namespace wayland

namespace mci {

/// The picture's surface on one output; GUI thread only.
class DesktopPicture {
public:
    /// Fills a buffer of width by height pixels (XRGB8888, stride bytes per line) with a frame.
    using Painter = std::function<void(void* pixels, int width, int height, std::size_t stride)>;

    /// The picture on the desktop layer of the primary output; null without one (no layer shell).
    static std::unique_ptr<DesktopPicture> Create();
    ~DesktopPicture();
    DesktopPicture(const DesktopPicture&) = delete;
    DesktopPicture& operator=(const DesktopPicture&) = delete;

    /// Places the picture at rect (device pixels from the output's origin); the parts beyond the
    /// output are cut off. Shows from the next frame drawn.
    void place(const RECT& rect);
    /// True when a frame can go out now: no frame callback pending, a buffer free, the layer there.
    bool ready() const;
    /// Sends one frame painted by painter; only when ready().
    void draw(const Painter& painter);
    /// Called whenever the surface becomes ready() again (frame callback done, buffer released).
    void onReady(std::function<void()> handler) { m_onReady = std::move(handler); }

private:
    struct Buffer {
        DesktopPicture* owner = nullptr;
        wl_buffer* buffer = nullptr;
        void* pixels = nullptr;
        std::size_t size = 0;
        bool busy = false;
    };

    DesktopPicture(wayland::Connection& connection, std::shared_ptr<wayland::DesktopLayer> layer, int scale);
    static void OnFrameDone(void* data, wl_callback* callback, std::uint32_t time);
    static void OnRelease(void* data, wl_buffer* buffer);
    bool connected() const;
    Buffer* freeBuffer();
    void dropBuffers();
    void becameReady();

    wayland::Connection& m_connection;
    std::shared_ptr<wayland::DesktopLayer> m_layer;
    int m_scale = 1;
    wl_surface* m_surface = nullptr;
    wl_subsurface* m_subsurface = nullptr;
    wl_callback* m_frame = nullptr;
    RECT m_rect{};
    std::size_t m_stride = 0;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    std::function<void()> m_onReady;
};

} // namespace mci

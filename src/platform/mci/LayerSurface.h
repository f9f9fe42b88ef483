#pragma once
// A layer-shell surface beneath every window, for the picture on a Wayland desktop: no keyboard,
// no input at all (clicks reach what lies beneath), no room taken from panels. Its frames come in
// wl_shm buffers that the caller fills, at most one frame per frame callback.

#include "mci.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_buffer;
struct wl_callback;
struct wl_output;
struct wl_surface;
struct zwlr_layer_surface_v1;

namespace wayland {
class Connection;
struct Output;
} // namespace wayland

namespace mci {

/// The picture's surface on one output; GUI thread only.
class LayerSurface {
public:
    /// Fills a buffer of width by height pixels (XRGB8888, stride bytes per line) with a frame.
    using Painter = std::function<void(void* pixels, int width, int height, std::size_t stride)>;

    /// A surface on output (the compositor's choice when null); nothing shows until the first frame.
    LayerSurface(wayland::Connection& connection, const wayland::Output* output);
    ~LayerSurface();
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    /// Places a picture of rect's size at rect (device pixels from the output's origin); the parts
    /// beyond the output are cut off. False when nothing of it lies on the output.
    bool place(const RECT& rect);
    /// True when a frame can go out now: configured, no frame callback pending, a buffer free.
    bool ready() const;
    /// Sends one frame painted by painter; only when ready().
    void draw(const Painter& painter);
    /// Called whenever the surface becomes ready() again (configured, frame callback done, buffer released).
    void onReady(std::function<void()> handler) { m_onReady = std::move(handler); }
    /// True once the compositor closed the surface (the output went, say).
    bool closed() const { return m_closed; }

private:
    struct Buffer {
        LayerSurface* owner = nullptr;
        wl_buffer* buffer = nullptr;
        void* pixels = nullptr;
        std::size_t size = 0;
        bool busy = false;
    };

    static void OnConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial, std::uint32_t width,
        std::uint32_t height);
    static void OnClosed(void* data, zwlr_layer_surface_v1* surface);
    static void OnFrameDone(void* data, wl_callback* callback, std::uint32_t time);
    static void OnRelease(void* data, wl_buffer* buffer);
    Buffer* freeBuffer();
    void dropBuffers();
    void becameReady();

    wayland::Connection& m_connection;
    int m_scale = 1;
    int m_outputWidth = 0;  // device pixels
    int m_outputHeight = 0;
    wl_surface* m_surface = nullptr;
    zwlr_layer_surface_v1* m_layer = nullptr;
    wl_callback* m_frame = nullptr;
    bool m_configured = false;
    bool m_closed = false;
    RECT m_rect{};     // the whole picture
    RECT m_visible{};  // the part on the output, device pixels from the output's origin
    std::size_t m_stride = 0;
    std::vector<std::unique_ptr<Buffer>> m_buffers;
    std::vector<std::uint8_t> m_whole; // the whole picture, when part of it lies beyond the output
    std::function<void()> m_onReady;
};

} // namespace mci

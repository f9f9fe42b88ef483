#pragma once
// Other programs of a Wayland desktop, made by hand on connections of their own: a panel that takes
// room with its exclusive zone, and an ordinary (floating) window.

#include "wayland/Connection.h"

#include <cstdint>
#include <memory>

struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct zwlr_layer_surface_v1;

namespace wayland {
class ShmBuffer;
}

namespace testclients {

/// A panel along the top edge of the first output, height pixels high, its exclusive zone as high,
/// shown in one colour until destroyed.
class Panel {
public:
    Panel(const char* display, int height, std::uint32_t rgb = 0x404040);
    ~Panel();

private:
    wayland::Connection m_connection;
    wl_surface* m_surface = nullptr;
    zwlr_layer_surface_v1* m_layer = nullptr;
    std::unique_ptr<wayland::ShmBuffer> m_buffer;
};

/// A window of a fixed size in one colour; sway floats such windows, centred on the output.
class Window {
public:
    Window(const char* display, int width, int height, std::uint32_t rgb);
    ~Window();

private:
    wayland::Connection m_connection;
    wl_surface* m_surface = nullptr;
    xdg_surface* m_xdgSurface = nullptr;
    xdg_toplevel* m_toplevel = nullptr;
    std::unique_ptr<wayland::ShmBuffer> m_buffer;
};

} // namespace testclients

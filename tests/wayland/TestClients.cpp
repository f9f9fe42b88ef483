#include "TestClients.h"

#include "wayland/LayerShell.h"
#include "wayland/ShmBuffer.h"
#include "wayland/xdg-shell-client-protocol.h"

#include <stdexcept>

namespace testclients {

namespace {

struct Configured {
    std::uint32_t serial = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool done = false;
};

void OnLayerConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width, std::uint32_t height)
{
    *static_cast<Configured*>(data) = {serial, width, height, true};
}

void OnLayerClosed(void*, zwlr_layer_surface_v1*) {}

constexpr zwlr_layer_surface_v1_listener layerListener = {OnLayerConfigure, OnLayerClosed};

void OnXdgConfigure(void* data, xdg_surface*, std::uint32_t serial)
{
    auto* c = static_cast<Configured*>(data);
    c->serial = serial;
    c->done = true;
}

constexpr xdg_surface_listener xdgListener = {OnXdgConfigure};

void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void OnToplevelClose(void*, xdg_toplevel*) {}
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

constexpr xdg_toplevel_listener toplevelListener = {
    OnToplevelConfigure, OnToplevelClose, OnToplevelBounds, OnToplevelCapabilities};

} // namespace

Panel::Panel(const char* display, int height, std::uint32_t rgb)
    : m_connection(display)
{
    Configured configured;
    m_surface = wl_compositor_create_surface(m_connection.compositor());
    m_layer = zwlr_layer_shell_v1_get_layer_surface(m_connection.layerShell(), m_surface, nullptr,
        ZWLR_LAYER_SHELL_V1_LAYER_TOP, "test-panel");
    zwlr_layer_surface_v1_set_anchor(m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT
            | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(m_layer, 0, static_cast<std::uint32_t>(height));
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, height);
    zwlr_layer_surface_v1_add_listener(m_layer, &layerListener, &configured);
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
    if (!configured.done)
        throw std::runtime_error("the test panel was not configured");
    zwlr_layer_surface_v1_ack_configure(m_layer, configured.serial);
    m_buffer = std::make_unique<wayland::ShmBuffer>(m_connection.shm(), static_cast<int>(configured.width), height,
        wayland::ShmBuffer::Alpha::Opaque);
    m_buffer->fill(0xff000000u | rgb);
    wl_surface_attach(m_surface, m_buffer->buffer(), 0, 0);
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
}

Panel::~Panel()
{
    zwlr_layer_surface_v1_destroy(m_layer);
    wl_surface_destroy(m_surface);
    m_connection.roundtrip();
}

Window::Window(const char* display, int width, int height, std::uint32_t rgb)
    : m_connection(display)
{
    Configured configured;
    m_surface = wl_compositor_create_surface(m_connection.compositor());
    m_xdgSurface = xdg_wm_base_get_xdg_surface(m_connection.xdgWmBase(), m_surface);
    xdg_surface_add_listener(m_xdgSurface, &xdgListener, &configured);
    m_toplevel = xdg_surface_get_toplevel(m_xdgSurface);
    xdg_toplevel_add_listener(m_toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_app_id(m_toplevel, "loopwall-test-window");
    xdg_toplevel_set_min_size(m_toplevel, width, height);
    xdg_toplevel_set_max_size(m_toplevel, width, height);
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
    if (!configured.done)
        throw std::runtime_error("the test window was not configured");
    xdg_surface_ack_configure(m_xdgSurface, configured.serial);
    m_buffer = std::make_unique<wayland::ShmBuffer>(m_connection.shm(), width, height, wayland::ShmBuffer::Alpha::Opaque);
    m_buffer->fill(0xff000000u | rgb);
    wl_surface_attach(m_surface, m_buffer->buffer(), 0, 0);
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
}

Window::~Window()
{
    xdg_toplevel_destroy(m_toplevel);
    xdg_surface_destroy(m_xdgSurface);
    wl_surface_destroy(m_surface);
    m_connection.roundtrip();
}

} // namespace testclients

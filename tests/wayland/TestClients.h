#pragma once
// Other programs of a Wayland desktop, made by hand on connections of their own: a panel that takes
// room with its exclusive zone, and an ordinary (floating) window.

#include "wayland/Connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct wl_array;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_surface;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct xdg_surface;
struct xdg_toplevel;
struct zwlr_layer_surface_v1;

namespace wayland {
class ShmBuffer;
}

namespace testclients {

/// Runs the event loop until done() or limitMs have passed; done()'s last answer.
bool RunUntil(const std::function<bool()>& done, int limitMs = 10000);

/// The last configure a test client's surface got (kept for as long as the surface lives: the
/// compositor configures again whenever the layout changes).
struct Configured {
    std::uint32_t serial = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool done = false;
};

/// A panel along the top edge of an output (the one the compositor chooses, else the one named),
/// height pixels high, its exclusive zone as high, shown in one colour until destroyed.
class Panel {
public:
    Panel(const char* display, int height, std::uint32_t rgb = 0x404040, const std::string& output = {});
    ~Panel();

private:
    wayland::Connection m_connection;
    Configured m_configured;
    wl_surface* m_surface = nullptr;
    zwlr_layer_surface_v1* m_layer = nullptr;
    std::unique_ptr<wayland::ShmBuffer> m_buffer;
};

/// A window in one colour, of a fixed size (sway floats such windows, centred on the output) or of
/// the size the compositor gives it (a window that can be maximized).
class Window {
public:
    enum class Sizing { Fixed, AsConfigured };
    /// What a program may ask of the compositor for its window.
    enum class State { Normal, Maximized, Fullscreen, Minimized };

    Window(const char* display, int width, int height, std::uint32_t rgb, Sizing sizing = Sizing::Fixed);
    ~Window();

    /// Asks for that state and, but for Minimized, waits up to 5 s for the compositor's configure,
    /// answered with a buffer of the size it gives.
    void request(State state);

private:
    static void OnToplevelConfigure(void* data, xdg_toplevel* toplevel, std::int32_t width, std::int32_t height,
        wl_array* states);
    static void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial);

    wayland::Connection m_connection;
    Configured m_configured;
    wl_surface* m_surface = nullptr;
    xdg_surface* m_xdgSurface = nullptr;
    xdg_toplevel* m_toplevel = nullptr;
    std::unique_ptr<wayland::ShmBuffer> m_buffer;
    std::unique_ptr<wayland::ShmBuffer> m_shown; // the one before, until the compositor has the new one
    std::uint32_t m_rgb = 0;
};

/// A pointer device of its own (a wlroots virtual pointer), as a mouse would be. The compositor
/// draws the cursor into the output, screenshots included, so it is parked at the right edge, where
/// no test looks, when made and when done.
class Pointer {
public:
    explicit Pointer(const char* display);
    ~Pointer();
    /// Moves to (x, y) of the first output and clicks the left button.
    void click(int x, int y);
    /// Moves to (x, y) of the first output.
    void moveTo(int x, int y);
    /// Moves out of the way: the middle of the right edge.
    void park();

private:
    wayland::Connection m_connection;
    wl_registry* m_registry = nullptr;
    zwlr_virtual_pointer_manager_v1* m_manager = nullptr;
    zwlr_virtual_pointer_v1* m_pointer = nullptr;
};

/// Stands for what lies beneath everything: a surface on the BACKGROUND layer over the whole first
/// output, invisible, that takes the pointer and counts the clicks it gets.
class DesktopCatcher {
public:
    explicit DesktopCatcher(const char* display);
    ~DesktopCatcher();
    /// The clicks received so far (reads what the compositor sent).
    int clicks();

private:
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    static void OnCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities);

    wayland::Connection m_connection;
    Configured m_configured;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    wl_pointer* m_pointer = nullptr;
    wl_surface* m_surface = nullptr;
    zwlr_layer_surface_v1* m_layer = nullptr;
    std::unique_ptr<wayland::ShmBuffer> m_buffer;
    int m_clicks = 0;
};

} // namespace testclients

/*
 * Opens a throwaway connection, notes which globals the compositor lists, and sets up a toplevel
 * without content to learn who would draw its frame. Two roundtrips drive it: the first fills
 * Globals through the registry listener, the second, in DecoratesWindows, brings the decoration
 * mode. The proxies made on the way are destroyed before the connection is closed.
 */
#include "Probe.h"

#include "wayland/xdg-decoration-unstable-v1-client-protocol.h"
#include "wayland/xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace wayland {

namespace {

struct Globals {
    bool layerShell = false;
    wl_compositor* compositor = nullptr;
    xdg_wm_base* shell = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
};

// Layer shell is only noted, as its presence is the whole answer; the other three are bound, at
// version 1, because DecoratesWindows sends requests through them.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
        globals->layerShell = true;
    else if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        globals->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        globals->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0)
        globals->decorations = static_cast<zxdg_decoration_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener probeListener = {OnGlobal, OnGlobalRemove};

void OnPing(void*, xdg_wm_base* shell, uint32_t serial)
{
    xdg_wm_base_pong(shell, serial);
}

constexpr xdg_wm_base_listener pingListener = {OnPing};

// No acknowledgement is sent: one is due only before a commit that follows up the configure, and
// the surface is committed just once.
void OnSurfaceConfigure(void*, xdg_surface*, uint32_t) {}

constexpr xdg_surface_listener surfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}

void OnToplevelClose(void*, xdg_toplevel*) {}

// The shell is bound at version 1, which sends neither bounds nor capabilities; these two only
// fill the listener's slots.
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}

void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

constexpr xdg_toplevel_listener toplevelListener = {
    OnToplevelConfigure, OnToplevelClose, OnToplevelBounds, OnToplevelCapabilities};

void OnDecorationMode(void* data, zxdg_toplevel_decoration_v1*, uint32_t mode)
{
    *static_cast<bool*>(data) = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}

constexpr zxdg_toplevel_decoration_v1_listener decorationListener = {OnDecorationMode};

// A toplevel with no buffer is never mapped: its first commit only brings the compositor's
// configure, the decoration mode with it.
bool DecoratesWindows(wl_display* display, const Globals& globals)
{
    if (!globals.compositor || !globals.shell || !globals.decorations)
        return false;
    bool serverSide = false;
    xdg_wm_base_add_listener(globals.shell, &pingListener, nullptr);
    wl_surface* surface = wl_compositor_create_surface(globals.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(globals.shell, surface);
    xdg_surface_add_listener(shellSurface, &surfaceListener, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    // Asked for before the first commit, so that the configure answering that commit can already
    // carry the mode.
    zxdg_toplevel_decoration_v1* decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(globals.decorations, toplevel);
    zxdg_toplevel_decoration_v1_add_listener(decoration, &decorationListener, &serverSide);
    wl_surface_commit(surface);
    // The compositor handles the commit before it answers the roundtrip. If no mode has come by
    // then, serverSide is still false and the windows count as not decorated.
    const bool answered = wl_display_roundtrip(display) >= 0;
    // Role objects go before what they were made from: xdg-shell and xdg-decoration make it a
    // protocol error to destroy the toplevel before its decoration, or the surface before its
    // role.
    zxdg_toplevel_decoration_v1_destroy(decoration);
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(shellSurface);
    wl_surface_destroy(surface);
    return answered && serverSide;
}

// libwayland would print its own complaint on stderr, beside the start's message, when it has no
// runtime folder for a relative name.
bool Reachable(const char* displayName)
{
    // With "/run/x/wayland-1" no runtime folder is needed; with "wayland-1", or no name at all,
    // XDG_RUNTIME_DIR has to be an absolute path.
    const char* name = displayName ? displayName : std::getenv("WAYLAND_DISPLAY");
    if (name && name[0] == '/')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/';
}

} // namespace

Offers AskCompositor(const char* displayName)
{
    wl_display* display = Reachable(displayName) ? wl_display_connect(displayName) : nullptr;
    if (!display)
        return {};
    Offers offers;
    // The registry listener writes here through a pointer, so this has to outlive every dispatch
    // on the connection.
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &probeListener, &globals);
    if (wl_display_roundtrip(display) >= 0) {
        offers.reached = true;
        offers.layerShell = globals.layerShell;
        offers.decoratesWindows = DecoratesWindows(display, globals);
    }
    if (globals.decorations)
        zxdg_decoration_manager_v1_destroy(globals.decorations);
    if (globals.shell)
        xdg_wm_base_destroy(globals.shell);
    if (globals.compositor)
        wl_compositor_destroy(globals.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offers;
}

} // namespace wayland

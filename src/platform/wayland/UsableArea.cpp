/*
 * Measures the free part of an output by reading the size the compositor gives a throwaway layer
 * surface. The listener writes into an Answer on the stack of UsableArea, so the surface must be
 * destroyed before that function returns.
 */
#include "UsableArea.h"

#include "Connection.h"
#include "LayerShell.h"

namespace wayland {

namespace {

struct Answer {
    std::optional<AreaSize> size;
    bool closed = false;
};

void OnConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t, std::uint32_t width, std::uint32_t height)
{
    static_cast<Answer*>(data)->size = AreaSize{static_cast<int>(width), static_cast<int>(height)};
}

void OnClosed(void* data, zwlr_layer_surface_v1*)
{
    static_cast<Answer*>(data)->closed = true;
}

constexpr zwlr_layer_surface_v1_listener probeListener = {OnConfigure, OnClosed};

} // namespace

std::optional<AreaSize> UsableArea(Connection& connection, const std::string& outputName)
{
    const Output* output = connection.output(outputName);
    if (!connection.layerShell() || !output || connection.broken())
        return std::nullopt;
    Answer answer;
    wl_surface* surface = wl_compositor_create_surface(connection.compositor());
    zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(connection.layerShell(), surface,
        output->output, ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, "loopwall-work-area");
    zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
            | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Zone 0 makes the surface give way to other surfaces' exclusive zones; -1 would stretch it
    // beneath the panels.
    zwlr_layer_surface_v1_set_exclusive_zone(layer, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // Zero leaves a dimension to the compositor, which the protocol allows only with both opposite
    // edges anchored.
    zwlr_layer_surface_v1_set_size(layer, 0, 0);
    zwlr_layer_surface_v1_add_listener(layer, &probeListener, &answer);
    // The first commit, without a buffer, asks for the configure; the surface is never mapped.
    wl_surface_commit(surface);
    // Events are dispatched during this wait, so the answer must be in before the surface goes.
    connection.roundtrip();
    zwlr_layer_surface_v1_destroy(layer);
    wl_surface_destroy(surface);
    connection.flush();
    // A configured size of 0 means the client may choose, which says nothing about the free area.
    if (answer.closed || !answer.size || answer.size->width <= 0 || answer.size->height <= 0)
        return std::nullopt;
    return answer.size;
}

} // namespace wayland

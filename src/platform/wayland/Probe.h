#pragma once
// What a Wayland compositor offers, asked over a short connection of its own before any window exists.

namespace wayland {

/// True when the compositor at displayName (WAYLAND_DISPLAY when null) can be reached and offers
/// zwlr_layer_shell_v1. Connects, lists the globals once and disconnects; no Qt needed.
bool OffersLayerShell(const char* displayName = nullptr);

} // namespace wayland

#pragma once
// The part of an output that panels' exclusive zones leave free, as the compositor tells it.

#include <optional>
#include <string>

namespace wayland {

class Connection;

/// A size in the output's logical pixels.
struct AreaSize {
    int width = 0;
    int height = 0;
};

/// Asks the compositor with a layer surface that is never shown: anchored to every edge with
/// exclusive zone 0, it is configured to exactly the free area. Waits for the answer (one round
/// trip); nullopt without a layer shell or an output, or when the connection broke.
std::optional<AreaSize> UsableArea(Connection& connection, const std::string& outputName = {});

} // namespace wayland

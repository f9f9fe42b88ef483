#pragma once
// Which monitors the picture of wallpaper mode goes on, chosen once at start.

namespace mci {

/// Every monitor (each its own box, the same frame), or the primary one alone (--primary-only).
enum class Monitors { Every, PrimaryOnly };

} // namespace mci

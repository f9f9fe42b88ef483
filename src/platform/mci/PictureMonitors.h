#pragma once
// Which monitors show the desktop picture.

namespace mci {

/// Every monitor shows the picture, or the primary alone (--primary-only).
enum class PictureMonitors { Every, PrimaryOnly };

} // namespace mci

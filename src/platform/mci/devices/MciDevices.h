#pragma once
// The one choice of devices, made at start (or by a test, RecordingDevices.h) before the first open.

#include "mci/Monitors.h"

#include <memory>

namespace mci {

class PictureOutputs;

/// The one picture output of this session, from the window system the toolkit runs on; on the
/// monitors given (the Wayland output draws on every output, or on the primary one alone).
std::shared_ptr<PictureOutputs> SessionPictureOutputs(Monitors monitors = Monitors::Every);

/// Real devices: libmpv, showing pictures through the session's picture output.
void UseMpvDevices(Monitors monitors = Monitors::Every);

} // namespace mci

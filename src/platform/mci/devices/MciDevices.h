#pragma once
// The one choice of devices, made at start (or by a test, RecordingDevices.h) before the first open.

#include "mci/PictureMonitors.h"

#include <memory>

namespace mci {

class PictureOutputs;

/// The one picture output of this session, from the window system the toolkit runs on, showing the
/// desktop picture on those monitors.
std::shared_ptr<PictureOutputs> SessionPictureOutputs(PictureMonitors monitors = PictureMonitors::Every);

/// Real devices: libmpv, showing pictures through the session's picture output on those monitors.
void UseMpvDevices(PictureMonitors monitors = PictureMonitors::Every);

} // namespace mci

#pragma once
// The one choice of devices, made at start (or by a test, RecordingDevices.h) before the first open.

#include <memory>

namespace mci {

class PictureOutputs;

/// The one picture output of this session, from the window system the toolkit runs on.
std::shared_ptr<PictureOutputs> SessionPictureOutputs();

/// Real devices: libmpv, showing pictures through the session's picture output.
void UseMpvDevices();

} // namespace mci

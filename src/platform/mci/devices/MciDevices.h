#pragma once
// The one choice of devices, made at start (or by a test, RecordingDevices.h) before the first open.

namespace mci {

/// Real devices: libmpv, showing pictures through the session's picture output.
void UseMpvDevices();

} // namespace mci

#pragma once
// The one choice of devices, made at start (or by a test) before the first open.

#include "RecordingDevices.h"
#include "RecordingDevice.h"

namespace mci {

/// Real devices: libmpv, showing pictures in X11 windows.
void UseMpvDevices();

/// Fresh recording devices (every open device is closed, ids start at 1); stays in use until the next call.
RecordingDevices& UseRecordingDevices();

} // namespace mci

#pragma once
// mpv's properties as the player reads them (a missing or unreadable property reads as nothing),
// and the settings it makes without waiting.

#include "mci/mci.h"

#include <mpv/client.h>

#include <cstdint>
#include <string>

namespace mci {

/// The property as a string; empty when mpv has none.
std::string StringProperty(mpv_handle* mpv, const std::string& name);
/// The property as an integer; 0 when mpv has none.
std::int64_t IntProperty(mpv_handle* mpv, const std::string& name);
/// The property as a number; otherwise when mpv has none.
double DoubleProperty(mpv_handle* mpv, const std::string& name, double otherwise);

/// Sets the speed, not waiting for mpv.
void SetSpeed(mpv_handle* mpv, double speed);
/// Pauses or plays, not waiting for mpv.
void SetPause(mpv_handle* mpv, bool pause);

/// mpv's seconds as the milliseconds a device answers with; 0 for none or less.
DWORD Milliseconds(double seconds);

/// "track-list/N/" of the file's first picture track that is not a cover, empty when it has none.
std::string PictureTrack(mpv_handle* mpv);
/// True when the file has a sound track.
bool HasAudio(mpv_handle* mpv);

} // namespace mci

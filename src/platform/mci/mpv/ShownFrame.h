#pragma once
// The frame a handle's video output shows now, handed to an output that can hold it.

struct mpv_handle;

namespace mci {

class HeldFrame;

/// Takes the frame mpv's video output shows now (a raw screenshot) and gives it to output to show
/// while mpv draws nothing there; nothing when mpv has no frame in the form the output takes.
void HoldShownFrame(mpv_handle* mpv, HeldFrame& output);

} // namespace mci

#pragma once
// A picture output's capability: it can show a frame it is given where mpv draws nothing.

namespace mci {

/// An output that shows a frame of ours while mpv's own drawing is gone from it (its video output
/// paused behind a hidden picture, or a second handle's window not drawn yet).
class HeldFrame {
public:
    virtual ~HeldFrame() = default;

    /// Shows a frame (bgr0 rows) stretched over the picture wherever mpv has not drawn, until
    /// releaseFrame: what shows the moment a hidden picture is uncovered.
    virtual void holdFrame(const unsigned char* bgr0, int width, int height, int stride) = 0;
    /// Lets go of the frame held.
    virtual void releaseFrame() = 0;
};

} // namespace mci

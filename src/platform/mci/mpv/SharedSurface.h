#pragma once
// A picture output's capability: other handles, started with its options, may draw beside or into it.

#include "mci/mci.h"

struct mpv_handle;

namespace mci {

/// An output beside which another may wait hidden with the next file ready (a standby), and into
/// which a second handle may draw its picture, over the first one's (the later one's on top).
class SharedSurface {
public:
    virtual ~SharedSurface() = default;

    /// Gives a picture not shown yet the size it is likely to show at, so that the video output
    /// has it ready when it is presented there.
    virtual void prepareSize(const RECT& rect) = 0;
    /// A second handle, started with this output's options, is to draw its picture here in the
    /// first one's stead; false when it cannot. detachPicture before that handle is destroyed.
    virtual bool attachPicture(mpv_handle* picture) = 0;
    /// The second handle stops drawing here.
    virtual void detachPicture() = 0;
};

} // namespace mci

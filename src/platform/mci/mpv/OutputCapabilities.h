#pragma once
// What a picture output can do beyond what every output does, asked for once when it is made.

#include "mci/mpv/DrawnPicture.h"
#include "mci/mpv/HeldFrame.h"
#include "mci/mpv/PictureOnScreen.h"
#include "mci/mpv/PictureOutput.h"
#include "mci/mpv/PictureVisibility.h"
#include "mci/mpv/SharedSurface.h"

namespace mci {

/// The capabilities of one output: each is the output itself, or null where it lacks it.
struct OutputCapabilities {
    PictureVisibility* visibility = nullptr;
    SharedSurface* shared = nullptr;
    HeldFrame* heldFrame = nullptr;
    DrawnPicture* drawn = nullptr;
    PictureOnScreen* onScreen = nullptr;

    /// Asks output (null: none) for each.
    static OutputCapabilities Of(PictureOutput* output)
    {
        return {dynamic_cast<PictureVisibility*>(output), dynamic_cast<SharedSurface*>(output),
                dynamic_cast<HeldFrame*>(output), dynamic_cast<DrawnPicture*>(output),
                dynamic_cast<PictureOnScreen*>(output)};
    }
};

} // namespace mci

#pragma once
// The picture output seam: the player (one mpv handle, its files, its events) knows nothing of
// windows; the picture output made with each handle puts its frames where the display window
// wants them. The kind of output is chosen once at start, beside the video output. What only some
// outputs can do is a capability of its own (OutputCapabilities.h), asked for once.

#include "mci/DisplayWindows.h"
#include "mci/mpv/MpvHandle.h"

#include <memory>

namespace mci {

/// Where one handle's picture goes. Made with the handle and kept for its whole life, so that
/// moving the picture never touches mpv's video output.
class PictureOutput {
public:
    virtual ~PictureOutput() = default;

    /// Adds what the handle needs to start with this output (its window, say).
    virtual void configure(MpvOptions& options) = 0;
    /// The handle has started with those options.
    virtual void attach(mpv_handle* mpv) = 0;
    /// The handle is about to be destroyed; nothing may draw with it after this.
    virtual void detach() = 0;

    /// Shows the picture for display at rect (left, top, width, height from the display's client
    /// origin, device pixels); false when the display's window is gone.
    virtual bool present(const DisplayWindow& display, const RECT& rect) = 0;
    /// Takes the picture off the screen; it can be presented again.
    virtual void hide() = 0;
    /// Whether the picture shows on the desktop (the next file then takes it over where it is).
    virtual bool onDesktop() const = 0;
    /// Whether the picture shows inside a control (the next file takes it over there too, for as
    /// long as the control's window stays).
    virtual bool inControl() const = 0;
};

/// Makes the picture output of every handle.
class PictureOutputs {
public:
    virtual ~PictureOutputs() = default;

    /// The video output options every handle starts with for these outputs.
    virtual const MpvOptions& videoOptions() const = 0;
    /// A new output, or null when nothing can show a picture (the handle plays sound only).
    virtual std::unique_ptr<PictureOutput> create() = 0;
};

} // namespace mci

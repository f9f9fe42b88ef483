#pragma once
// The picture output seam: the player (one mpv handle, its files, its events) knows nothing of
// windows; the picture output made with each handle puts its frames where the display window
// wants them. The kind of output is chosen once at start, beside the video output.

#include "mci/DisplayWindows.h"
#include "mci/mpv/MpvHandle.h"

#include <functional>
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
    virtual void attach(mpv_handle*) {}
    /// The handle is about to be destroyed; nothing may draw with it after this.
    virtual void detach() {}

    /// Shows the picture for display at rect (left, top, width, height from the display's client
    /// origin, device pixels); false when the display's window is gone.
    virtual bool present(const DisplayWindow& display, const RECT& rect) = 0;
    /// Takes the picture off the screen; it can be presented again.
    virtual void hide() = 0;
    /// Whether a second handle, configured with this output too, may draw its picture into it
    /// beside the first one's (the later one's on top).
    virtual bool sharesSurface() const { return false; }
    /// A second handle, started with this output's options, is to draw its picture here in the
    /// first one's stead; false when it cannot. detachPicture before that handle is destroyed.
    virtual bool attachPicture(mpv_handle*) { return true; }
    virtual void detachPicture() {}
    /// The handle plays its sound alone, its picture track off (true), or has the track on again:
    /// meanwhile the picture shown stays as it is until a second handle draws.
    virtual void soundAlone(bool) {}
    /// Another file is about to load into the handle: an output that places the frame by the
    /// video's own size keeps the picture it shows until it is presented again.
    virtual void loading() {}
    /// Whether another output may wait hidden beside this one with the next file ready.
    virtual bool takesStandby() const { return false; }
    /// Gives a picture not shown yet the size it is likely to show at, so that the video output
    /// has it ready when it is presented there.
    virtual void prepareSize(const RECT&) {}
    /// Whether the picture shows on the desktop (the next file then takes it over where it is).
    virtual bool onDesktop() const = 0;

    /// True when no pixel of the picture can be seen; an output that cannot tell says false.
    virtual bool pictureHidden() const { return false; }
    /// Where the changes between hidden and visible go (empty: nowhere).
    virtual void setVisibilityHandler(std::function<void(bool hidden)>) {}
    /// Shows a frame (bgr0 rows) stretched over the picture wherever mpv has not drawn, until
    /// releaseFrame: what shows the moment a hidden picture is uncovered.
    virtual void holdFrame(const unsigned char* /*bgr0*/, int /*width*/, int /*height*/, int /*stride*/) {}
    /// Lets go of the frame held.
    virtual void releaseFrame() {}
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

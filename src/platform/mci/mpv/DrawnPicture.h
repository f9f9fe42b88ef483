#pragma once
// A picture output's capability: it draws the handle's frames itself, and is told what the frames
// do not show.

namespace mci {

/// An output that draws mpv's frames itself (the render API) and keeps its picture by itself while
/// the handle has none of the file's to give: told when another file is about to load, and while
/// the picture track is off.
class DrawnPicture {
public:
    virtual ~DrawnPicture() = default;

    /// Another file is about to load into the handle: an output that places the frame by the
    /// video's own size keeps the picture it shows until it is presented again.
    virtual void loading() = 0;
    /// The handle plays its sound alone, its picture track off (true), or has the track on again:
    /// meanwhile the picture shown stays as it is until a second handle draws.
    virtual void soundAlone(bool alone) = 0;
};

} // namespace mci

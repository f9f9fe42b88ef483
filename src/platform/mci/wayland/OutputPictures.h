#pragma once
// The picture on the outputs besides the primary one: each covers a box of its own output's free
// area, from that output's top-left corner and centred where it overhangs, by the same arithmetic
// as the primary's, and shows a copy of the one picture mpv draws (PictureCopies).

#include "mci/wayland/PictureCopies.h"
#include "mci/wayland/PicturePlace.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wayland {
class Connection;
struct Output;
} // namespace wayland

namespace mci {

class DesktopPicture;

/// One picture for each other output; GUI thread only.
class OutputPictures {
public:
    /// changed is called, from inside the handler that read the event, when a picture must be
    /// placed again (its scale changed): it must only post.
    explicit OutputPictures(std::function<void()> changed);
    ~OutputPictures();
    OutputPictures(const OutputPictures&) = delete;
    OutputPictures& operator=(const OutputPictures&) = delete;

    /// Places a picture of videoWidth by videoHeight on every output of connection but primary;
    /// outputs that have gone lose theirs, and those whose place, size or scale changed have theirs
    /// made again.
    void place(wayland::Connection& connection, const std::string& primary, int videoWidth, int videoHeight);
    /// Whether place() would keep every picture there is (it may add some).
    bool keeps(const wayland::Connection& connection, const std::string& primary) const;
    /// Removes every picture.
    void clear();
    bool empty() const { return m_pictures.empty(); }
    /// Where their copies go.
    std::vector<CopyTarget> targets() const;
    /// Their places.
    std::vector<PicturePlace> places() const;
    /// The names of the outputs they are on.
    std::vector<std::string> outputs() const;
    /// A frame of theirs is on the screen: the layers beneath them can stop drawing.
    void shown();

    /// The part of the whole picture that a place shows.
    static PictureCut CutOf(const PicturePlace& place);
    /// The size the whole picture is drawn at for copies to places of a video of videoWidth by
    /// videoHeight: the largest of the places' boxes, but never much finer than the video itself
    /// or than what any output shows, so that a box far beyond its output costs no more.
    static void PictureSize(const std::vector<PicturePlace>& places, int videoWidth, int videoHeight, int* width,
        int* height);

private:
    struct Shown;
    // Whether shown was placed on output as it is now.
    static bool Same(const Shown& shown, const wayland::Output& output);
    std::function<void()> m_changed;
    std::vector<std::unique_ptr<Shown>> m_pictures;
};

} // namespace mci

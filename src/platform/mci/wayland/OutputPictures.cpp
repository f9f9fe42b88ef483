/*
 * Keeps one DesktopPicture for each described output other than the primary, and works out which
 * part of the whole picture each one shows. place() builds the list, reusing pictures whose output
 * is unchanged; targets() and places() then describe that list for the copying and for
 * PictureSize(), which picks one size to serve them all. In the rectangles used here, right and
 * bottom carry a width and a height, not the far edges.
 */
#include "mci/wayland/OutputPictures.h"

#include "mci/CoverBox.h"
#include "mci/wayland/DesktopPicture.h"
#include "mci/MediaLog.h"

#include "wayland/Connection.h"
#include "wayland/UsableArea.h"

#include <algorithm>
#include <limits>

namespace mci {

namespace {

// Box values are brought to the nearest limit of LONG, so that a huge overhang cannot wrap round
// into a wrong place.
LONG Clamped(std::int64_t value)
{
    return static_cast<LONG>(std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// The finest the whole picture is drawn at along one axis.
constexpr long long kLargestPicture = 16384;

} // namespace

struct OutputPictures::Shown {
    std::string name;
    std::int32_t x = 0, y = 0, width = 0, height = 0, scale = 1; // the output as it was placed on
    std::unique_ptr<DesktopPicture> picture;
};

OutputPictures::OutputPictures(std::function<void()> changed)
    : m_changed(std::move(changed))
{
}

OutputPictures::~OutputPictures() = default;

void OutputPictures::place(wayland::Connection& connection, const std::string& primary, int videoWidth, int videoHeight)
{
    // Asking for an output's free area reads events, and outputs may go meanwhile: their names
    // first, each looked up again.
    std::vector<std::string> names;
    // An output is left out until it has been described.
    for (const auto& output : connection.outputs())
        if (output->described && output->name != primary)
            names.push_back(output->name);
    std::vector<std::unique_ptr<Shown>> kept;
    for (const std::string& name : names) {
        const wayland::Output* output = connection.output(name);
        if (!output || output->name != name)
            continue;
        // Entries already moved into kept are null in m_pictures, hence the test of shown before
        // it is compared.
        const auto same = std::find_if(
            m_pictures.begin(), m_pictures.end(), [&](const auto& shown) { return shown && Same(*shown, *output); });
        std::unique_ptr<Shown> shown;
        if (same != m_pictures.end()) {
            shown = std::move(*same);
        } else {
            // Made afresh: the layer beneath takes the output's scale when it is made.
            std::erase_if(m_pictures, [&](const auto& s) { return s && s->name == output->name; });
            // The place, size and scale are stored as they are now, for Same() to compare with the
            // output later.
            shown = std::make_unique<Shown>(Shown{output->name, output->x, output->y, output->width, output->height,
                output->scale, DesktopPicture::Create(output->name)});
            // An output whose picture cannot be made goes without one; the next place() tries it
            // again, as no entry is kept for it.
            if (!shown->picture)
                continue;
            // Capturing this is sound because the pictures are owned here, and m_changed, declared
            // before them, is destroyed after them. The handler must only post, since it may run
            // while this loop has left null entries in m_pictures.
            shown->picture->setRescaleHandler([this] { m_changed(); });
        }
        // Copied out before the free area is asked for: that call reads events, after which output
        // may no longer be valid.
        const int scale = std::max(1, output->scale);
        const int width = output->width;
        const int height = output->height;
        // Without a known free area the whole output is covered. Sizes are multiplied by the scale
        // to get pixels: a free area of 1920 by 1040 at scale 2 gives a box for 3840 by 2080.
        const std::optional<wayland::AreaSize> free = wayland::UsableArea(connection, name);
        const CoverRect box = CoverBox(videoWidth, videoHeight, (free ? free->width : width) * scale,
            (free ? free->height : height) * scale);
        shown->picture->place(RECT{Clamped(box.x), Clamped(box.y), Clamped(box.width), Clamped(box.height)});
        kept.push_back(std::move(shown));
    }
    // Pictures not moved into kept are destroyed here, which takes them off outputs that have gone
    // or become the primary one.
    m_pictures = std::move(kept);
}

// The picture itself must also still be connected, on this output and with a surface; otherwise
// place() makes a new one even though the output has not changed.
bool OutputPictures::Same(const Shown& shown, const wayland::Output& output)
{
    return shown.name == output.name && shown.x == output.x && shown.y == output.y && shown.width == output.width
        && shown.height == output.height && shown.scale == output.scale && shown.picture->connected()
        && shown.picture->outputName() == output.name && shown.picture->surface();
}

// True for an empty list, as there is nothing to lose.
bool OutputPictures::keeps(const wayland::Connection& connection, const std::string& primary) const
{
    return std::all_of(m_pictures.begin(), m_pictures.end(), [&](const auto& shown) {
        const auto& outputs = connection.outputs();
        return shown->name != primary && std::any_of(outputs.begin(), outputs.end(), [&](const auto& output) {
            return output->described && Same(*shown, *output);
        });
    });
}

void OutputPictures::clear()
{
    m_pictures.clear();
}

std::vector<CopyTarget> OutputPictures::targets() const
{
    std::vector<CopyTarget> targets;
    for (const auto& shown : m_pictures) {
        const DesktopPicture& picture = *shown->picture;
        const PicturePlace& place = picture.placed();
        if (!picture.surface() || place.empty())
            continue;
        // The cut is in fractions of the whole picture, so a target does not depend on the size
        // that picture is drawn at.
        targets.push_back({picture.surface(), {picture.bufferScale(), picture.viewport(), place.visibleWidth,
            place.visibleHeight}, place.visible.right, place.visible.bottom, CutOf(place)});
    }
    return targets;
}

// Leaves out the same pictures as targets(), so that an output that gets no copy does not enlarge
// the picture.
std::vector<PicturePlace> OutputPictures::places() const
{
    std::vector<PicturePlace> places;
    for (const auto& shown : m_pictures)
        if (shown->picture->surface() && !shown->picture->placed().empty())
            places.push_back(shown->picture->placed());
    return places;
}

std::vector<std::string> OutputPictures::outputs() const
{
    std::vector<std::string> names;
    for (const auto& shown : m_pictures)
        if (shown->picture->surface())
            names.push_back(shown->name);
    return names;
}

void OutputPictures::shown()
{
    for (const auto& shown : m_pictures)
        shown->picture->shown();
}

// For a box with top -180 and height 1440, of which top 0 and height 1080 are visible, the cut
// starts at 180 / 1440 = 0.125 and is 1080 / 1440 = 0.75 high. Sizes below 1 count as 1, which
// avoids dividing by zero.
PictureCut OutputPictures::CutOf(const PicturePlace& place)
{
    const double width = std::max<LONG>(1, place.rect.right);
    const double height = std::max<LONG>(1, place.rect.bottom);
    return {(static_cast<double>(place.visible.left) - place.rect.left) / width,
        (static_cast<double>(place.visible.top) - place.rect.top) / height, place.visible.right / width,
        place.visible.bottom / height};
}

void OutputPictures::PictureSize(const std::vector<PicturePlace>& places, int videoWidth, int videoHeight, int* width,
    int* height)
{
    // Each axis takes its own maximum, possibly from different places; starting at 1 makes an
    // empty list give a picture of 1 by 1.
    long long boxWidth = 1, boxHeight = 1, shownWidth = 1, shownHeight = 1;
    for (const PicturePlace& place : places) {
        boxWidth = std::max<long long>(boxWidth, place.rect.right);
        boxHeight = std::max<long long>(boxHeight, place.rect.bottom);
        shownWidth = std::max<long long>(shownWidth, place.visible.right);
        shownHeight = std::max<long long>(shownHeight, place.visible.bottom);
    }
    // Twice what an output shows keeps its copy a downscale, where the cut is a small part of a box.
    const auto axis = [](long long box, long long video, long long shown) {
        // A box 6000 wide that shows 1920 of a video 1920 wide gives min(6000, max(1920, 3840)) =
        // 3840.
        return static_cast<int>(std::clamp(std::min(box, std::max(video, 2 * shown)), 1LL, kLargestPicture));
    };
    *width = axis(boxWidth, videoWidth, shownWidth);
    *height = axis(boxHeight, videoHeight, shownHeight);
}

} // namespace mci

#include "mci/mpv/MpvMedium.h"

#include "mci/mpv/MpvHandle.h"
#include "mci/mpv/MpvProperties.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

namespace mci {

namespace {

// The size a picture is shown at: turned a quarter for a rotation of 90 or 270 degrees.
std::pair<LONG, LONG> Turned(std::int64_t width, std::int64_t height, std::int64_t rotation)
{
    const auto clamped = [](std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, 0, 0x7FFFFFFF)); };
    if (rotation % 180 == 90)
        std::swap(width, height);
    return {clamped(width), clamped(height)};
}

} // namespace

std::int64_t MpvMedium::readLoaded(mpv_handle* mpv)
{
    double duration = 0;
    if (mpv_get_property(mpv, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0)
        m_length = Milliseconds(duration);
    const std::string track = PictureTrack(mpv);
    if (track.empty())
        return 0;
    // Until the first frame tells, the demuxer's figures: the sample aspect widens or heightens the
    // stored picture as mpv does (it never shrinks one), then the rotation turns it.
    std::int64_t width = IntProperty(mpv, track + "demux-w");
    std::int64_t height = IntProperty(mpv, track + "demux-h");
    const std::int64_t stored = width * height;
    const double aspect = DoubleProperty(mpv, track + "demux-par", 1.0);
    if (aspect > 1.0)
        width = std::llround(static_cast<double>(width) * aspect);
    else if (aspect > 0.0 && aspect < 1.0)
        height = std::llround(static_cast<double>(height) / aspect);
    std::tie(m_width, m_height) = Turned(width, height, IntProperty(mpv, track + "demux-rotation"));
    return stored;
}

bool MpvMedium::readShown(const MpvHandle& handle)
{
    // Once the decoder has its first frame (the open waits for it where there is a picture to
    // show), its display size, sample aspect applied, and its rotation are what the picture is
    // shown at; a turn done in filters comes after the decoder.
    mpv_handle* mpv = handle.get();
    std::int64_t width = 0, height = 0;
    if (!hasVideo() || mpv_get_property(mpv, "video-params/dw", MPV_FORMAT_INT64, &width) < 0
        || mpv_get_property(mpv, "video-params/dh", MPV_FORMAT_INT64, &height) < 0 || width <= 0 || height <= 0)
        return false;
    std::tie(m_width, m_height) = Turned(width, height, IntProperty(mpv, "video-params/rotate") + handle.turnedInFilters());
    return true;
}

} // namespace mci

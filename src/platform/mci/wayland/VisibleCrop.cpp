#include "mci/wayland/VisibleCrop.h"

#include "mci/MediaLog.h"
#include "mci/mpv/MpvProperties.h"

#include <mpv/client.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mci {

namespace {

std::optional<std::int64_t> Int(mpv_handle* mpv, const char* name)
{
    std::int64_t value = 0;
    if (mpv_get_property(mpv, name, MPV_FORMAT_INT64, &value) < 0)
        return std::nullopt;
    return value;
}

// The picture as mpv's video output has it: lines stored, display size, turn.
struct Picture {
    std::int64_t h = 0, dw = 0, dh = 0, rotate = 0;
};

// While the picture track is off (a file playing its sound alone) mpv's video output has no
// picture: the demuxer's size then stands in where it is the same to the pixel (square pixels).
std::optional<Picture> Measure(mpv_handle* mpv)
{
    const auto h = Int(mpv, "video-out-params/h");
    const auto dw = Int(mpv, "video-out-params/dw");
    const auto dh = Int(mpv, "video-out-params/dh");
    if (h && dw && dh)
        return Picture{*h, *dw, *dh, Int(mpv, "video-out-params/rotate").value_or(0)};
    const std::string track = PictureTrack(mpv);
    if (track.empty())
        return std::nullopt;
    double par = 1.0;
    mpv_get_property(mpv, (track + "demux-par").c_str(), MPV_FORMAT_DOUBLE, &par);
    const auto width = Int(mpv, (track + "demux-w").c_str());
    const auto height = Int(mpv, (track + "demux-h").c_str());
    if (!width || !height || par != 1.0)
        return std::nullopt;
    return Picture{*height, *width, *height, Int(mpv, (track + "demux-rotation").c_str()).value_or(0)};
}

// The size mpv's video output fits a picture of display size dw by dh (h lines stored) into a
// target of width by height, with keepaspect and no pan-and-scan: its own arithmetic, float and all,
// so that the result is its result to the pixel.
void Fit(int h, int dw, int dh, int width, int height, int& fitWidth, int& fitHeight)
{
    const double monitorAspect = 1.0; // what the render API passes
    fitWidth = width;
    fitHeight = static_cast<int>(static_cast<float>(width) / static_cast<float>(dw) * static_cast<float>(dh) / monitorAspect);
    if (fitHeight > height || fitHeight < h) {
        const int other = static_cast<int>(static_cast<float>(height) / static_cast<float>(dh) * static_cast<float>(dw) * monitorAspect);
        if (other <= width) {
            fitHeight = height;
            fitWidth = other;
        }
    }
}

// Along one axis: the scale that takes mpv's fitted size to size, and the pan that puts the
// picture's start at offset (<= 0) in the target; false when mpv would land elsewhere.
bool Axis(int fitted, long long size, long long offset, int target, double& scale, double& pan)
{
    if (fitted <= 0 || size <= 0 || size > 1000000)
        return false;
    const float s = static_cast<float>((static_cast<double>(size) + 0.5) / fitted);
    // Truncation towards zero: aim a quarter of a pixel beyond the start.
    const float p = static_cast<float>((static_cast<double>(offset) - 0.25) / static_cast<double>(size));
    const int scaled = static_cast<int>(static_cast<float>(fitted) * s);
    const float align = 0.0f; // video-align -1, as mpv turns it into a fraction
    const int start = static_cast<int>(static_cast<float>(target - scaled) * align + p * static_cast<float>(scaled));
    if (scaled != size || start != offset || s > 10000.0f || p < -3.0f)
        return false;
    scale = s;
    pan = p;
    return true;
}

} // namespace

VisibleCrop VisibleCrop::For(mpv_handle* mpv, const RECT& rect, const RECT& visible)
{
    VisibleCrop crop;
    if (!mpv || visible.right <= 0 || visible.bottom <= 0)
        return crop;
    if (visible.right == rect.right && visible.bottom == rect.bottom)
        return crop; // all of it shows: stretched over the target as it is
    const std::optional<Picture> picture = Measure(mpv);
    // A turned picture is measured turned: left stretched, as the rest of the output does.
    if (!picture || picture->dw <= 0 || picture->dh <= 0 || picture->dw > 1000000 || picture->dh > 1000000
        || picture->rotate % 180 != 0)
        return crop;
    int fitWidth = 0, fitHeight = 0;
    Fit(static_cast<int>(picture->h), static_cast<int>(picture->dw), static_cast<int>(picture->dh), visible.right,
        visible.bottom, fitWidth, fitHeight);
    crop.on = Axis(fitWidth, rect.right, static_cast<long long>(rect.left) - visible.left, visible.right, crop.scaleX,
                  crop.panX)
        && Axis(fitHeight, rect.bottom, static_cast<long long>(rect.top) - visible.top, visible.bottom, crop.scaleY,
            crop.panY);
    if (!crop.on)
        return VisibleCrop{};
    return crop;
}

void VisibleCrop::apply(mpv_handle* mpv) const
{
    int keep = on ? 1 : 0;
    mpv_set_property(mpv, "keepaspect", MPV_FORMAT_FLAG, &keep);
    if (!on)
        return; // without keepaspect mpv reads none of the others
    const struct {
        const char* name;
        double value;
    } options[] = {
        {"video-align-x", -1.0},
        {"video-align-y", -1.0},
        {"video-scale-x", scaleX},
        {"video-scale-y", scaleY},
        {"video-pan-x", panX},
        {"video-pan-y", panY},
    };
    for (auto option : options)
        mpv_set_property(mpv, option.name, MPV_FORMAT_DOUBLE, &option.value);
    qCDebug(lcMedia, "mpv draws the visible part: scale %.6f x %.6f, pan %.6f, %.6f", scaleX, scaleY, panX, panY);
}

} // namespace mci

/*
 * Reads mpv properties with a fallback for each failed read, and queues two settings without
 * looking at their outcome. The track searches build on these readers, so an unreadable track
 * count simply ends them with nothing found.
 */
#include "mci/mpv/MpvProperties.h"

#include <algorithm>
#include <cmath>

namespace mci {

std::string StringProperty(mpv_handle* mpv, const std::string& name)
{
    char* value = mpv_get_property_string(mpv, name.c_str());
    if (!value)
        return {};
    std::string result = value;
    // mpv allocated the string, so it is copied first and then released with mpv's own free.
    mpv_free(value);
    return result;
}

std::int64_t IntProperty(mpv_handle* mpv, const std::string& name)
{
    std::int64_t value = 0;
    return mpv_get_property(mpv, name.c_str(), MPV_FORMAT_INT64, &value) >= 0 ? value : 0;
}

double DoubleProperty(mpv_handle* mpv, const std::string& name, double otherwise)
{
    double value = 0;
    return mpv_get_property(mpv, name.c_str(), MPV_FORMAT_DOUBLE, &value) >= 0 ? value : otherwise;
}

void SetSpeed(mpv_handle* mpv, double speed)
{
    // mpv copies the value during the call, so the address of a local is enough.
    mpv_set_property_async(mpv, 0, "speed", MPV_FORMAT_DOUBLE, &speed);
}

void SetPause(mpv_handle* mpv, bool pause)
{
    int flag = pause ? 1 : 0;
    mpv_set_property_async(mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

DWORD Milliseconds(double seconds)
{
    // Written as a negation so that NaN gives 0 too.
    if (!(seconds > 0))
        return 0;
    // 2.5004 s gives 2500; lengths beyond about 49.7 days stay at the largest DWORD.
    return static_cast<DWORD>(std::min(std::llround(seconds * 1000.0), 0xFFFFFFFFLL));
}

std::string PictureTrack(mpv_handle* mpv)
{
    const std::int64_t count = IntProperty(mpv, "track-list/count");
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string track = "track-list/" + std::to_string(i) + "/";
        int albumArt = 0;
        // A failed read leaves 0, and the track then counts as no cover.
        mpv_get_property(mpv, (track + "albumart").c_str(), MPV_FORMAT_FLAG, &albumArt);
        if (StringProperty(mpv, track + "type") == "video" && !albumArt)
            return track;
    }
    return {};
}

bool HasAudio(mpv_handle* mpv)
{
    const std::int64_t tracks = IntProperty(mpv, "track-list/count");
    for (std::int64_t i = 0; i < tracks; ++i)
        if (StringProperty(mpv, "track-list/" + std::to_string(i) + "/type") == "audio")
            return true;
    return false;
}

} // namespace mci

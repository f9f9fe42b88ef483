#include "mci/mpv/MpvHiddenPlayback.h"

#include "mci/MediaLog.h"
#include "mci/mpv/MpvHandle.h"
#include "mci/mpv/MpvProperties.h"
#include "mci/mpv/ShownFrame.h"

#include <mpv/client.h>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace mci {

namespace {

void SetVideoTrack(mpv_handle* mpv, const char* track)
{
    mpv_set_property(mpv, "vid", MPV_FORMAT_STRING, &track);
}

// A seek that lands further behind the clock than this plays fast until it has caught up.
constexpr long long kFrameMs = 34;

// The second handle's position, observed while it plays beside the sound, to keep it in step.
constexpr std::uint64_t kStepReply = 0x73746570;

// How far ahead of the clock (at now, of a file whose last moment is last) a seek aims. A seek
// takes as long as decoding from the key frame before its target, which no earlier seek foretells:
// one that lands ahead shows a frame too early until the clock gets there, the whole way; one that
// lands behind plays fast and is there in a seventh of that. So it aims at the clock, but near the
// end, where there is no time left to catch up, as far ahead as the last seek took (seekMs: how long
// the player took last to show the frame a seek asked for).
long long AimAhead(bool playing, long long now, long long last, long long seekMs)
{
    return playing && now + 2 * seekMs >= last ? seekMs : 0;
}

// How long the next seek is likely to take, from one that took took ms.
long long Learned(long long took)
{
    return std::clamp<long long>(took + took / 2, 20, 2000);
}

} // namespace

MpvHiddenPlayback::MpvHiddenPlayback(std::function<void()> ended, PictureMaker makePicture)
    : m_ended(std::move(ended))
    , m_end(std::make_unique<QTimer>())
    , m_unpause(std::make_unique<QTimer>())
    , m_makePicture(std::move(makePicture))
    , m_follow(std::make_unique<QTimer>())
    , m_catchUp([this](long long at, long long target) { caughtUp(at, target + kFrameMs / 2); },
                [this] { catchUpFailed(); })
{
    m_follow->setSingleShot(true);
    m_follow->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_follow.get(), &QTimer::timeout, [this] { follow(); });
    m_unpause->setSingleShot(true);
    m_unpause->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_unpause.get(), &QTimer::timeout, [this] { finish(); });
    m_end->setSingleShot(true);
    m_end->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_end.get(), &QTimer::timeout, [this] {
        m_clockEnded = true;
        m_playing = false;
        if (m_ended)
            m_ended();
    });
}

MpvHiddenPlayback::~MpvHiddenPlayback() = default;

void MpvHiddenPlayback::loading(MpvHandle* player, const OutputCapabilities& output)
{
    m_end->stop();
    m_unpause->stop();
    m_catchUp.stop();
    m_standingIn = m_clockEnded = m_playing = m_resuming = false;
    dropPicture();
    m_pictureOff = false;
    // The handle may come from a device that played the sound alone in it, or was closed while its
    // picture caught up.
    if (player) {
        mpv_handle* mpv = player->get();
        char* vid = mpv_get_property_string(mpv, "vid");
        if (vid && std::strcmp(vid, "no") == 0)
            SetVideoTrack(mpv, "auto");
        mpv_free(vid);
        if (output.drawn)
            output.drawn->soundAlone(false);
        double speed = 1.0;
        if (mpv_get_property(mpv, "speed", MPV_FORMAT_DOUBLE, &speed) >= 0 && speed != 1.0)
            SetSpeed(mpv, 1.0);
    }
}

void MpvHiddenPlayback::loaded(MpvHandle* mpv, const OutputCapabilities& output, bool video, bool sound, DWORD length,
                               const std::string& path)
{
    m_mpv = mpv;
    m_output = output;
    m_video = video;
    m_sound = sound;
    m_length = length;
    m_path = path;
    if (m_output.heldFrame)
        m_output.heldFrame->releaseFrame(); // the file's own first frame is there
}

void MpvHiddenPlayback::close()
{
    m_catchUp.stop();
    dropPicture();
}

void MpvHiddenPlayback::setHidden(bool hidden, bool playing)
{
    if (!m_mpv || !m_video)
        return;
    if (m_sound) {
        m_playing = playing;
        soundHidden(hidden);
        return;
    }
    if (hidden && m_standingIn) {
        m_resuming = false; // hidden again before it played on: the clock goes on standing in
        m_unpause->stop();
        if (m_catchUp.running()) {
            m_catchUp.stop();
            SetPause(m_mpv->get(), true);
        }
    } else if (hidden && playing) {
        m_playing = true;
        standIn();
    } else if (!hidden && m_standingIn && !m_resuming && !m_unpause->isActive() && !m_catchUp.running()) {
        resume();
    }
}

bool MpvHiddenPlayback::play()
{
    m_playing = true;
    if (m_sound && m_video && m_mpv && sharesSurface() && !m_standingIn) {
        anchor();
        if (pictureHidden()) {
            if (!m_pictureOff)
                switchPictureOff(); // hidden since before this file
        } else if (m_picture && !m_pictureSeeking) {
            if (m_inStep)
                SetPause(m_picture->get(), false);
            else
                showPicture();
        }
        return false; // the sound plays in the handle itself
    }
    if (m_standingIn) { // hidden, or shown again and mpv on its way to the clock or held at it
        m_started = std::chrono::steady_clock::now();
        if (!m_sound && !m_resuming && m_output.visibility && !pictureHidden()) {
            finish(); // paused on the way back, mpv shows the frame where the clock stood
            return true;
        }
        if (m_picture && m_inStep)
            SetPause(m_picture->get(), false); // the sound has ended; its picture plays on
        arm();
        return true;
    }
    // Asked, not remembered: a taken-over output may have been hidden since before this file.
    if (!m_mpv || !m_video || m_sound || !pictureHidden())
        return false;
    standIn();
    return true;
}

void MpvHiddenPlayback::pause()
{
    // Shown again and not yet at the clock: mpv is behind it or ahead of it.
    const bool onTheWay = m_standingIn && m_playing && (m_resuming || m_catchUp.running() || m_unpause->isActive());
    if (m_catchUp.running()) {
        m_catchUp.stop();
        if (m_picture)
            m_inStep = false; // behind the sound: it seeks again when played
    }
    if (m_picture) {
        SetPause(m_picture->get(), true);
        if (m_follow->isActive()) {
            m_follow->stop();
            m_inStep = false; // it waited ahead of the sound
        }
    }
    if (m_standingIn && m_playing) {
        m_base = clock();
        m_end->stop();
    }
    m_playing = false;
    m_unpause->stop();
    // The position stands where the pause came: mpv goes there, the clock standing in until played
    // (a seek under way is sent there when it lands).
    if (onTheWay && !m_resuming)
        holdAtClock();
}

void MpvHiddenPlayback::holdAtClock()
{
    m_target = m_base;
    m_seeks = 2;
    seek();
}

long long MpvHiddenPlayback::position() const
{
    if (m_standingIn)
        return clock();
    if (m_pictureOff && m_mpv)
        return std::min<long long>(soundMs(), m_length > 0 ? m_length - 1 : 0);
    return -1;
}

void MpvHiddenPlayback::standIn()
{
    double seconds = 0;
    mpv_get_property(m_mpv->get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds);
    m_base = seconds > 0 ? std::llround(seconds * 1000.0) : 0;
    m_base = std::min<long long>(m_base, m_length > 0 ? m_length - 1 : 0);
    m_standingIn = true;
    m_clockEnded = false;
    SetPause(m_mpv->get(), true);
    // What shows the moment the picture is uncovered, before mpv has drawn again.
    if (m_output.heldFrame)
        HoldShownFrame(m_mpv->get(), *m_output.heldFrame);
    if (m_playing) {
        m_started = std::chrono::steady_clock::now();
        arm();
    }
    qCDebug(lcMedia, "paused while hidden at %lld ms; the clock plays on", m_base);
}

void MpvHiddenPlayback::resume()
{
    const long long last = m_length > 0 ? m_length - 1 : 0;
    m_target = m_clockEnded ? m_length : std::min(clock() + AimAhead(m_playing, clock(), last, m_mpv->seekMs()), last);
    m_seeks = 1;
    seek();
}

void MpvHiddenPlayback::seek()
{
    const std::string seconds = std::to_string(static_cast<double>(m_target) / 1000.0);
    const char* args[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
    mpv_command(m_mpv->get(), args);
    m_resuming = true;
    m_seekStarted = std::chrono::steady_clock::now();
}

void MpvHiddenPlayback::seekDone()
{
    if (!m_resuming)
        return;
    m_resuming = false;
    const long long took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_seekStarted).count();
    m_mpv->learnSeek(Learned(took));
    if (!m_playing && !m_clockEnded) {
        if (m_target != m_base) {
            holdAtClock(); // paused on the way
            return;
        }
        // Paused where the clock stands, it stands in until played; the frame there is what shows
        // when uncovered after being hidden again.
        if (m_output.heldFrame)
            HoldShownFrame(m_mpv->get(), *m_output.heldFrame);
        qCDebug(lcMedia, "shown again at %lld ms, paused", m_target);
        return;
    }
    const long long early = m_target - clock();
    qCDebug(lcMedia, "shown again at %lld ms, the clock at %lld ms, after a seek of %lld ms", m_target, clock(), took);
    const long long last = m_length > 0 ? m_length - 1 : 0;
    if (m_playing && !m_clockEnded && early < -kFrameMs && m_seeks < 2 && clock() + 2 * took < last) {
        startCatchUp(m_mpv->get());
        return;
    }
    if (m_playing && !m_clockEnded && early > 0)
        m_unpause->start(static_cast<int>(early));
    else
        finish();
}

void MpvHiddenPlayback::finish()
{
    if (m_playing && !m_clockEnded) {
        m_end->stop();
        SetPause(m_mpv->get(), false);
    }
    m_standingIn = false;
    m_clockEnded = false;
    if (m_output.heldFrame)
        m_output.heldFrame->releaseFrame(); // shown by now where it was uncovered
}

long long MpvHiddenPlayback::clock() const
{
    if (m_clockEnded)
        return m_length;
    long long position = m_base;
    if (m_playing)
        position += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started)
                        .count();
    return std::min<long long>(position, m_length > 0 ? m_length - 1 : 0);
}

void MpvHiddenPlayback::arm()
{
    m_end->start(static_cast<int>(std::max<long long>(0, static_cast<long long>(m_length) - m_base)));
}

bool MpvHiddenPlayback::pictureHidden() const
{
    return m_output.visibility && m_output.visibility->pictureHidden();
}

bool MpvHiddenPlayback::sharesSurface() const
{
    return m_makePicture && m_output.shared;
}

void MpvHiddenPlayback::soundHidden(bool hidden)
{
    // Elsewhere the file plays on as it is.
    if (!sharesSurface())
        return;
    anchor();
    if (hidden) {
        m_follow->stop();
        m_catchUp.stop();
        if (m_picture) {
            SetPause(m_picture->get(), true); // the sound plays on; the picture waits, unseen
            m_inStep = false;
        } else if (m_playing && !m_pictureOff) {
            switchPictureOff();
        }
    } else if (m_pictureOff) {
        showPicture();
    }
}

void MpvHiddenPlayback::switchPictureOff()
{
    // What shows the moment the picture is uncovered, before the second handle has drawn.
    if (m_output.heldFrame)
        HoldShownFrame(m_mpv->get(), *m_output.heldFrame);
    const char* no = "no";
    mpv_set_property_async(m_mpv->get(), 0, "vid", MPV_FORMAT_STRING, &no);
    if (m_output.drawn)
        m_output.drawn->soundAlone(true);
    m_pictureOff = true;
    anchor();
    qCDebug(lcMedia, "picture track off while hidden at %lld ms; the sound plays on", soundMs());
}

void MpvHiddenPlayback::showPicture()
{
    // The second handle shows the frame asked for once it has decoded there from the key frame
    // before it (the first time, once it has opened the file too).
    const long long last = m_length > 0 ? m_length - 1 : 0;
    const long long sound = soundMs();
    m_target = std::min(sound + AimAhead(m_playing, sound, last, m_mpv->seekMs()), last);
    m_seeks = 1;
    m_inStep = false;
    m_follow->stop();
    const std::string seconds = std::to_string(static_cast<double>(m_target) / 1000.0);
    if (!m_picture) {
        m_picture = m_makePicture();
        if (!m_picture) {
            pictureFailed();
            return;
        }
        m_picture->setEventHandler([this](const mpv_event& event) {
            if (event.event_id == MPV_EVENT_PLAYBACK_RESTART) {
                pictureRestarted();
            } else if (event.event_id == MPV_EVENT_PROPERTY_CHANGE) {
                const auto& property = *static_cast<const mpv_event_property*>(event.data);
                if (property.format == MPV_FORMAT_DOUBLE && std::strcmp(property.name, "time-pos") == 0)
                    positionChanged(m_picture->get(), *static_cast<const double*>(property.data));
            }
            else if (event.event_id == MPV_EVENT_END_FILE
                     && static_cast<const mpv_event_end_file*>(event.data)->reason == MPV_END_FILE_REASON_ERROR)
                QMetaObject::invokeMethod(m_follow.get(), [this] { pictureFailed(); }, Qt::QueuedConnection);
        });
        mpv_observe_property(m_picture->get(), kStepReply, "time-pos", MPV_FORMAT_DOUBLE);
        m_step.setSpeed(1.0);
        const std::string start = "start=" + seconds;
        m_picture->command({"loadfile", m_path.c_str(), "replace", start.c_str()});
        m_pictureOpening = true;
    } else {
        m_picture->command({"seek", seconds.c_str(), "absolute+exact"});
        m_pictureOpening = false;
    }
    m_pictureSeeking = true;
    m_seekStarted = std::chrono::steady_clock::now();
}

void MpvHiddenPlayback::pictureRestarted()
{
    if (!m_pictureSeeking)
        return;
    m_pictureSeeking = false;
    const long long took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_seekStarted).count();
    if (!m_pictureOpening) // an open takes longer than the seeks after it
        m_mpv->learnSeek(Learned(took));
    if (pictureHidden())
        return; // hidden again on the way: it waits, paused
    const long long now = soundMs();
    const long long early = m_target - now;
    qCDebug(lcMedia, "picture shown again at %lld ms, the sound at %lld ms, after %lld ms", m_target, now, took);
    const long long last = m_length > 0 ? m_length - 1 : 0;
    if (m_playing && early < -kFrameMs && m_seeks < 2 && now + 2 * took < last) {
        startCatchUp(m_picture->get());
        return;
    }
    if (m_playing && early > 0)
        m_follow->start(static_cast<int>(early));
    else if (m_playing)
        follow();
}

void MpvHiddenPlayback::pictureFailed()
{
    // The track goes back on, and the sound waits for the decoder: a picture that is right first.
    dropPicture();
    SetVideoTrack(m_mpv->get(), "auto");
    if (m_output.drawn)
        m_output.drawn->soundAlone(false);
    m_pictureOff = false;
    qCWarning(lcMedia, "no second player for the picture; its track is on again");
}

void MpvHiddenPlayback::follow()
{
    SetPause(m_picture->get(), false);
    startStep();
}

void MpvHiddenPlayback::startStep()
{
    m_inStep = true;
    m_step.restart();
    nudge(1.0);
}

void MpvHiddenPlayback::nudge(double speed)
{
    if (speed == m_step.speed() || !m_picture)
        return;
    m_step.setSpeed(speed);
    SetSpeed(m_picture->get(), speed);
}

void MpvHiddenPlayback::keepInStep(double seconds)
{
    // Sampled as each frame comes, so a frame's length does not enter the lead.
    nudge(m_step.frame(seconds * 1000.0 - static_cast<double>(soundMs())));
}

void MpvHiddenPlayback::dropPicture()
{
    if (m_picture && m_catchUp.player() == m_picture->get())
        m_catchUp.stop();
    m_follow->stop();
    m_pictureSeeking = m_inStep = false;
    if (!m_picture)
        return;
    // Its window goes with it: the surface holds its frame until the handle draws its own.
    if (m_output.heldFrame)
        HoldShownFrame(m_picture->get(), *m_output.heldFrame);
    if (m_output.shared)
        m_output.shared->detachPicture();
    m_picture.reset();
}

bool MpvHiddenPlayback::soundEnded()
{
    if (!m_pictureOff || !m_playing || m_standingIn)
        return false;
    const long long at =
        m_soundAt + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_soundSince)
                        .count();
    if (at >= static_cast<long long>(m_length))
        return false;
    // Sound alone ends once its last samples are in the audio output's buffer (the null output:
    // a third of a second early); the clock plays the rest.
    m_base = at;
    m_standingIn = true;
    m_clockEnded = false;
    m_started = std::chrono::steady_clock::now();
    arm();
    qCDebug(lcMedia, "the sound ended at %lld ms; the clock plays on to the end", at);
    return true;
}

void MpvHiddenPlayback::anchor()
{
    if (!m_playing)
        return;
    m_soundAt = soundMs();
    m_soundSince = std::chrono::steady_clock::now();
}

long long MpvHiddenPlayback::soundMs() const
{
    if (m_standingIn)
        return clock();
    // Sound alone, mpv moves time-pos on only when it fills the audio output's buffer (every 46 ms
    // with the null output), and stops it where the sound is on a pause: audio-pts runs smoothly.
    double seconds = 0;
    if ((!m_pictureOff || mpv_get_property(m_mpv->get(), "audio-pts", MPV_FORMAT_DOUBLE, &seconds) < 0)
        && mpv_get_property(m_mpv->get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return 0;
    return seconds > 0 ? std::llround(seconds * 1000.0) : 0;
}

void MpvHiddenPlayback::startCatchUp(mpv_handle* player)
{
    m_step.setSpeed(1.0); // as it is again when it has caught up
    const long long there = m_picture ? soundMs() : clock();
    m_catchUp.start(player, there - kFrameMs / 2);
}

void MpvHiddenPlayback::positionChanged(mpv_handle* player, double seconds)
{
    if (!m_catchUp.running() && m_inStep && m_playing && m_picture && player == m_picture->get())
        keepInStep(seconds);
}

void MpvHiddenPlayback::caughtUp(long long at, long long there)
{
    qCDebug(lcMedia, "caught up with the %s at %lld ms (the picture at %lld ms) after %lld ms",
            m_picture ? "sound" : "clock", there, at, m_catchUp.elapsedMs());
    if (m_picture)
        startStep();
    else
        finish();
}

void MpvHiddenPlayback::catchUpFailed()
{
    // Too slow to catch up: it seeks as far ahead as it took to decode there the last time.
    mpv_handle* player = m_catchUp.player();
    m_catchUp.stop();
    SetPause(player, true);
    qCDebug(lcMedia, "did not catch up in %d ms; seeking ahead", PictureCatchUp::kLimitMs);
    if (m_picture) {
        showPicture();
        m_seeks = 2;
    } else {
        m_seeks = 2;
        m_target = std::min(clock() + m_mpv->seekMs(), m_length > 0 ? static_cast<long long>(m_length) - 1 : 0LL);
        seek();
    }
}

} // namespace mci

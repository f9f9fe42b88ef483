#pragma once
// What a file without sound plays like while nobody can see its picture: mpv pauses, and a clock
// stands in for it. The position runs on, the end comes when the file would have ended, and shown
// again mpv seeks to where the file will be once it has decoded there, and plays on when the clock
// gets there; until it has drawn, the surface holds the frame it showed last. (mpv ends such a file when its picture track is switched off. A file with sound
// plays on as it is: switching its picture track back on holds the sound until the decoder has
// caught up.)

#include "mci.h"

#include <chrono>
#include <functional>
#include <memory>

class QTimer;
struct mpv_handle;

namespace mci {

class PictureOutput;

/// One device's file while its picture is hidden; GUI thread only.
class MpvHiddenPlayback {
public:
    /// ended: the file would have ended now (the clock stood in for the player).
    explicit MpvHiddenPlayback(std::function<void()> ended);
    ~MpvHiddenPlayback();
    MpvHiddenPlayback(const MpvHiddenPlayback&) = delete;
    MpvHiddenPlayback& operator=(const MpvHiddenPlayback&) = delete;

    /// Before a file loads into mpv: the clock stops.
    void loading();
    /// A file has loaded into mpv, which shows its picture through output (may be null).
    void loaded(mpv_handle* mpv, PictureOutput* output, bool video, bool sound, DWORD length);
    /// The picture became hidden or visible; playing: the device plays. Nothing changes for a
    /// file that does not play: a paused player costs nothing.
    void setHidden(bool hidden, bool playing);
    /// The device plays: true when the clock plays in mpv's stead (mpv must stay paused).
    bool play();
    /// The device pauses.
    void pause();
    /// mpv has shown the frame a seek asked for.
    void seekDone();
    /// While the clock stands in: its position, else -1.
    long long position() const;
    /// True when the hidden picture's file is held paused behind the clock.
    bool standingIn() const { return m_standingIn; }

private:
    void standIn();
    void resume();
    void seek();
    void finish();
    long long clock() const;
    void arm();

    std::function<void()> m_ended;
    mpv_handle* m_mpv = nullptr;
    PictureOutput* m_output = nullptr;
    bool m_video = false;
    bool m_sound = false;
    DWORD m_length = 0;
    bool m_playing = false;
    bool m_standingIn = false; // a file without sound is paused behind the clock
    bool m_clockEnded = false;
    bool m_resuming = false;   // shown again: mpv seeks ahead of the clock
    long long m_target = 0;    // where, ms
    int m_seeks = 0;
    std::chrono::steady_clock::time_point m_seekStarted;
    long long m_base = 0;      // the clock's position when it last started or stopped, ms
    std::chrono::steady_clock::time_point m_started;
    std::unique_ptr<QTimer> m_end;
    std::unique_ptr<QTimer> m_unpause; // mpv is there before the clock: it plays on when the clock is
};

} // namespace mci

#pragma once
// What a file plays like while nobody can see its picture. A file without sound: mpv pauses, and a
// clock stands in for it; the position runs on, the end comes when the file would have ended, and
// shown again mpv seeks to where the file will be once it has decoded there, and plays on when the
// clock gets there; until it has drawn, the surface holds the frame it showed last. (mpv ends such
// a file when its picture track is switched off.) A file with sound: its picture track is switched
// off and the sound plays on alone; shown again, a second handle without sound draws the picture
// into the same surface, from where the sound will be once it has decoded there. Switching the
// track back on would hold the sound until the decoder has caught up.
#include "mci/mci.h"
#include "mci/mpv/OutputCapabilities.h"
#include "mci/mpv/PictureCatchUp.h"
#include "mci/mpv/PictureStep.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QTimer;
struct mpv_handle;

namespace mci {

class MpvHandle;

/// One device's file while its picture is hidden; GUI thread only.
class MpvHiddenPlayback {
public:
    /// A started handle without sound that draws into the output's surface (attached to it); null
    /// when mpv or the output refuses.
    using PictureMaker = std::function<std::unique_ptr<MpvHandle>()>;

    /// ended: the file would have ended now (the clock stood in for the player). makePicture: the
    /// second handle for a file with sound.
    MpvHiddenPlayback(std::function<void()> ended, PictureMaker makePicture);
    ~MpvHiddenPlayback();
    MpvHiddenPlayback(const MpvHiddenPlayback&) = delete;
    MpvHiddenPlayback& operator=(const MpvHiddenPlayback&) = delete;

    /// Before a file loads or rewinds in mpv: the clock stops, the second handle goes, and the
    /// handle's picture track is on again. output: the capabilities of the output the handle shows
    /// its picture through (none without one).
    void loading(MpvHandle* mpv, const OutputCapabilities& output);
    /// A file (path) has loaded into mpv, which shows its picture through an output of those capabilities.
    void loaded(MpvHandle* mpv, const OutputCapabilities& output, bool video, bool sound, DWORD length,
                const std::string& path);
    /// Before the handle is parked or destroyed: the second handle goes, its last frame held.
    void close();
    /// The picture became hidden or visible; playing: the device plays. Nothing changes for a
    /// file that does not play: a paused player costs nothing.
    void setHidden(bool hidden, bool playing);
    /// The device plays: true when the clock plays in mpv's stead (mpv must stay paused).
    bool play();
    /// The device pauses.
    void pause();
    /// mpv has shown the frame a seek asked for.
    void seekDone();
    /// An observed position of player (the device's handle or the second one), seconds.
    void positionChanged(mpv_handle* player, double seconds);
    /// mpv says the file with sound has ended: true when that is early (the picture track off) and
    /// ended is to come when the file would have ended.
    bool soundEnded();
    /// While the clock stands in, or the sound plays alone: its position, else -1.
    long long position() const;

private:
    void standIn();
    void resume();
    void seek();
    void holdAtClock();
    void finish();
    long long clock() const;
    void arm();
    bool pictureHidden() const;
    bool sharesSurface() const;
    void soundHidden(bool hidden);
    void switchPictureOff();
    void showPicture();
    void pictureRestarted();
    void follow();
    void startStep();
    void nudge(double speed);
    void keepInStep(double seconds);
    void pictureFailed();
    void startCatchUp(mpv_handle* player);
    void caughtUp(long long at, long long there);
    void catchUpFailed();
    void dropPicture();
    void anchor();
    long long soundMs() const;

    std::function<void()> m_ended;
    MpvHandle* m_mpv = nullptr; // the device's handle
    OutputCapabilities m_output;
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

    PictureMaker m_makePicture;
    std::string m_path;
    bool m_pictureOff = false;            // the handle plays the sound alone
    std::unique_ptr<MpvHandle> m_picture; // draws the picture without sound, over the held frame
    bool m_pictureSeeking = false;
    bool m_pictureOpening = false;        // the seek is the second handle's open
    bool m_inStep = false;                // the picture plays or pauses with the sound
    std::unique_ptr<QTimer> m_follow;     // the picture is there before the sound: it plays on then
    PictureCatchUp m_catchUp;             // a seek landed behind: the player plays fast to get there
    PictureStep m_step;                   // the picture's speed while in step
    long long m_soundAt = 0;              // where the sound was last seen playing, ms
    std::chrono::steady_clock::time_point m_soundSince;
};

} // namespace mci

#pragma once
// A player that plays fast, without sound, from where a seek landed behind to where it should be.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QTimer;
struct mpv_handle;

namespace mci {

/// Decoding on from where a seek landed is quicker than a second seek, which decodes again from the
/// key frame before: the player plays fast until it is there. Its position is watched on a thread of
/// its own, which slows it to its own speed the moment it arrives: watched on the GUI thread, a busy
/// machine's late events let it run on fast, and show frames ahead of the play. Start and stop on
/// the GUI thread, where both callbacks come.
class PictureCatchUp {
public:
    /// How long a player may take to catch up: one that has not by then cannot.
    static constexpr int kLimitMs = 2000;

    /// caughtUp: the player is at its own speed at its target (where it was, where the target was, ms).
    /// tooSlow: the player has not caught up within the limit (it still plays fast then).
    PictureCatchUp(std::function<void(long long at, long long target)> caughtUp, std::function<void()> tooSlow);
    ~PictureCatchUp();
    PictureCatchUp(const PictureCatchUp&) = delete;
    PictureCatchUp& operator=(const PictureCatchUp&) = delete;

    /// Plays player fast from where it is until it reaches targetMs, which moves on with the time.
    void start(mpv_handle* player, long long targetMs);
    /// The player plays at its own speed again; nothing while none catches up.
    void stop();
    /// The player catching up; null while none does.
    mpv_handle* player() const { return m_player; }
    /// True while a player catches up.
    bool running() const { return m_player != nullptr; }
    /// How long it has been catching up, ms.
    long long elapsedMs() const;

private:
    void stopWatch();
    void watch(mpv_handle* client, long long targetMs, unsigned generation);
    void arrived(unsigned generation, long long at, long long target);

    mpv_handle* m_player = nullptr;
    std::chrono::steady_clock::time_point m_started;
    std::function<void(long long, long long)> m_caughtUp;
    std::unique_ptr<QTimer> m_limit;
    std::thread m_watch;
    std::mutex m_mutex;
    mpv_handle* m_client = nullptr; // the watch's own handle on the player, while it watches
    bool m_stopping = false;
    unsigned m_generation = 0; // an arrival posted by an earlier catch-up is not this one's
};

} // namespace mci

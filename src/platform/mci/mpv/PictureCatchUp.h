#pragma once
// A player that plays fast, without sound, from where a seek landed behind to where it should be.

#include <chrono>
#include <functional>
#include <memory>

class QTimer;
struct mpv_handle;

namespace mci {

/// Decoding on from where a seek landed is quicker than a second seek, which decodes again from the
/// key frame before: the player plays fast, its position observed, until it is there. GUI thread only.
class PictureCatchUp {
public:
    /// How long a player may take to catch up: one that has not by then cannot.
    static constexpr int kLimitMs = 2000;

    /// tooSlow: the player has not caught up within the limit (it still plays fast then).
    explicit PictureCatchUp(std::function<void()> tooSlow);
    ~PictureCatchUp();
    PictureCatchUp(const PictureCatchUp&) = delete;
    PictureCatchUp& operator=(const PictureCatchUp&) = delete;

    /// Plays player fast from where it is.
    void start(mpv_handle* player);
    /// The player plays at its own speed again; nothing while none catches up.
    void stop();
    /// The player catching up; null while none does.
    mpv_handle* player() const { return m_player; }
    /// True while a player catches up.
    bool running() const { return m_player != nullptr; }
    /// How long it has been catching up, ms.
    long long elapsedMs() const;

private:
    mpv_handle* m_player = nullptr;
    std::chrono::steady_clock::time_point m_started;
    std::unique_ptr<QTimer> m_limit;
};

} // namespace mci

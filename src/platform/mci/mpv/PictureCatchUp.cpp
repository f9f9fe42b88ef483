#include "mci/mpv/PictureCatchUp.h"

#include "mci/mpv/MpvProperties.h"

#include <QTimer>

#include <cstdint>

namespace mci {

namespace {

// The picture plays this fast (no sound in that handle) until it is there.
constexpr double kCatchUpSpeed = 8.0;
// The observation of the player's position while it catches up.
constexpr std::uint64_t kCatchUpReply = 0x6361746368;

} // namespace

PictureCatchUp::PictureCatchUp(std::function<void()> tooSlow)
    : m_limit(std::make_unique<QTimer>())
{
    m_limit->setSingleShot(true);
    QObject::connect(m_limit.get(), &QTimer::timeout, std::move(tooSlow));
}

PictureCatchUp::~PictureCatchUp() = default;

void PictureCatchUp::start(mpv_handle* player)
{
    m_player = player;
    mpv_observe_property(player, kCatchUpReply, "time-pos", MPV_FORMAT_DOUBLE);
    SetSpeed(player, kCatchUpSpeed);
    SetPause(player, false);
    m_limit->start(kLimitMs);
    m_started = std::chrono::steady_clock::now();
}

void PictureCatchUp::stop()
{
    if (!m_player)
        return;
    m_limit->stop();
    mpv_unobserve_property(m_player, kCatchUpReply);
    SetSpeed(m_player, 1.0);
    m_player = nullptr;
}

long long PictureCatchUp::elapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started).count();
}

} // namespace mci

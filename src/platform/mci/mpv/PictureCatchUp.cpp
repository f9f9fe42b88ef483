/*
 * Runs a player at high speed until its position meets a target that moves on with the clock. A
 * watch thread with its own mpv client follows the position, sets normal speed on arrival and
 * posts the news to the timer's thread, where the catch-up is ended and reported. The mutex guards
 * the client handle and the stop flag, which both threads use.
 */
#include "mci/mpv/PictureCatchUp.h"

#include "mci/mpv/MpvProperties.h"

#include <QTimer>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace mci {

namespace {

// The picture plays this fast (no sound in that handle) until it is there.
constexpr double kCatchUpSpeed = 8.0;
// The observation of the player's position while it catches up.
constexpr std::uint64_t kCatchUpReply = 0x6361746368;

long long MsSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

PictureCatchUp::PictureCatchUp(std::function<void(long long, long long)> caughtUp, std::function<void()> tooSlow)
    : m_caughtUp(std::move(caughtUp))
    , m_limit(std::make_unique<QTimer>())
{
    m_limit->setSingleShot(true);
    QObject::connect(m_limit.get(), &QTimer::timeout, std::move(tooSlow));
}

PictureCatchUp::~PictureCatchUp()
{
    // Only the watch: the player may be gone by now.
    stopWatch();
}

void PictureCatchUp::start(mpv_handle* player, long long targetMs)
{
    // Joins any earlier watch: assigning to a std::thread that is still joinable would terminate
    // the program.
    stop();
    mpv_handle* client = mpv_create_client(player, "catch-up");
    if (!client)
        return;
    m_player = player;
    m_started = std::chrono::steady_clock::now();
    mpv_observe_property(client, kCatchUpReply, "time-pos", MPV_FORMAT_DOUBLE);
    {
        std::lock_guard lock(m_mutex);
        m_client = client;
        m_stopping = false;
    }
    // The start time is set before the thread exists, so the watch reads it without the lock.
    m_watch = std::thread(&PictureCatchUp::watch, this, client, targetMs, ++m_generation);
    SetSpeed(player, kCatchUpSpeed);
    SetPause(player, false);
    m_limit->start(kLimitMs);
}

void PictureCatchUp::stopWatch()
{
    // A watch that ended by itself is still joinable and has to be joined too.
    if (!m_watch.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // The watch waits without a timeout, so only an event or this wakeup lets it see the flag.
        if (m_client)
            mpv_wakeup(m_client);
    }
    // Joined outside the lock, which the watch takes on its way out.
    m_watch.join();
}

void PictureCatchUp::stop()
{
    stopWatch();
    if (!m_player)
        return;
    m_limit->stop();
    SetSpeed(m_player, 1.0);
    m_player = nullptr;
}

void PictureCatchUp::watch(mpv_handle* client, long long targetMs, unsigned generation)
{
    const auto since = m_started;
    for (;;) {
        const mpv_event* event = mpv_wait_event(client, -1);
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
        }
        if (!event || event->event_id == MPV_EVENT_SHUTDOWN)
            break;
        if (event->event_id != MPV_EVENT_PROPERTY_CHANGE || event->reply_userdata != kCatchUpReply)
            continue;
        const auto& property = *static_cast<const mpv_event_property*>(event->data);
        // While the position is unavailable the event carries no double to read.
        if (property.format != MPV_FORMAT_DOUBLE)
            continue;
        const long long at = std::llround(*static_cast<const double*>(property.data) * 1000.0);
        // From 3600 with a target of 5000, 200 ms at speed 8 reach 5200, just where the target has
        // moved.
        const long long target = targetMs + MsSince(since);
        if (at < target)
            continue;
        SetSpeed(client, 1.0);
        QMetaObject::invokeMethod(
            m_limit.get(), [this, generation, at, target] { arrived(generation, at, target); }, Qt::QueuedConnection);
        break;
    }
    // Destroyed and cleared under the lock, so that stopWatch never wakes a destroyed client.
    std::lock_guard lock(m_mutex);
    // A client of the player's core: the player itself lives on.
    mpv_destroy(client);
    m_client = nullptr;
}

void PictureCatchUp::arrived(unsigned generation, long long at, long long target)
{
    // The call was queued: a stop since then has cleared the player, a new start has raised the
    // generation.
    if (generation != m_generation || !m_player)
        return;
    stop();
    m_caughtUp(at, target);
}

long long PictureCatchUp::elapsedMs() const
{
    return MsSince(m_started);
}

} // namespace mci

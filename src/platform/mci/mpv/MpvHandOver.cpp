#include "mci/mpv/MpvHandOver.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

namespace mci {

namespace {

// How long an open waits for a standby that is still loading its file.
constexpr std::chrono::seconds kStandbyLimit{5};

// How long the picture before stays for a new one that a compositor has not shown yet. mpv draws
// the moment its window is mapped; should that never be told, the picture before goes anyway.
constexpr std::chrono::seconds kCoverLimit{1};

// Every live hand-over, so that the application's end can release what they keep. Never destroyed:
// a factory held by a static that goes after it (at exit) still removes its hand-over from it.
std::vector<MpvHandOver*>& Live()
{
    static auto* live = new std::vector<MpvHandOver*>;
    return *live;
}

void ReleaseAllHandOvers()
{
    MpvHandOver::releaseAll();
}

void DisplayWindowGone(HWND window)
{
    for (MpvHandOver* handOver : Live())
        handOver->windowGone(window);
}

} // namespace

MpvHandOver::MpvHandOver(PlayerMaker maker)
    : m_maker(std::move(maker))
    , m_receiver(std::make_unique<QObject>())
{
    // Post routines run in the reverse order of their addition: this one after the one that
    // closes the devices (added once the factory exists), which park their players here.
    static std::once_flag registered;
    std::call_once(registered, [] {
        qAddPostRoutine(ReleaseAllHandOvers);
        WatchForgottenDisplayWindows(DisplayWindowGone);
    });
    Live().push_back(this);
}

MpvHandOver::~MpvHandOver()
{
    release();
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void MpvHandOver::park(Player player)
{
    finishCover();
    destroy(m_parked); // the standby stays for the open that follows
    if (!player)
        return;
    if (player.can.onScreen)
        player.can.onScreen->whenOnScreen({});
    player.mpv->setEventHandler({});
    int pause = 1;
    mpv_set_property_async(player.mpv->get(), 0, "pause", MPV_FORMAT_FLAG, &pause); // a closed file is silent
    m_parked = std::move(player);
    releaseLater();
}

void MpvHandOver::releaseLater()
{
    // An open in the same handler takes the player first; otherwise the close completes here.
    QMetaObject::invokeMethod(m_receiver.get(), [this] { settle(); }, Qt::QueuedConnection);
}

void MpvHandOver::settle()
{
    // A file found loaded beforehand shows by now, over the last frame of the one before: that
    // player is hidden and kept for the file after, so that no handle is made or destroyed.
    if (m_adopted && m_parked) {
        m_adopted = false;
        destroy(m_spare);
        m_spare = std::move(m_parked);
        m_parked = {};
        // Under a compositor the new picture shows once it has been drawn: until then the one
        // before stays, or the desktop would show between them.
        m_spareShown = m_coverDue && m_spare.output;
        if (m_spare.output && !m_spareShown)
            m_spare.output->hide();
        if (m_spareShown) {
            if (!m_coverLimit) {
                m_coverLimit = std::make_unique<QTimer>();
                m_coverLimit->setSingleShot(true);
            }
            m_coverLimit->disconnect();
            QObject::connect(m_coverLimit.get(), &QTimer::timeout, [this, cover = m_cover] { covered(cover); });
            m_coverLimit->start(kCoverLimit);
        } else {
            unloadSpare();
        }
        return;
    }
    m_adopted = false;
    release();
}

void MpvHandOver::watchCover(Player& player)
{
    // Asked before the player is placed: an output that shows it at once answers within the
    // placement, before the player before has become the spare.
    const unsigned cover = ++m_cover;
    m_coverDue = player.can.onScreen != nullptr;
    if (player.can.onScreen)
        player.can.onScreen->whenOnScreen([this, cover] { covered(cover); });
}

void MpvHandOver::covered(unsigned cover)
{
    if (cover != m_cover)
        return; // a picture watched before
    m_coverDue = false;
    if (m_coverLimit)
        m_coverLimit->stop();
    if (m_spareShown) {
        m_spareShown = false;
        if (m_spare.output)
            m_spare.output->hide();
        unloadSpare();
    }
    if (!m_prepareDue.empty())
        prepareAfter(std::exchange(m_prepareDue, {}));
}

void MpvHandOver::finishCover()
{
    // Anything else that happens to the players first takes the picture before off the screen.
    ++m_cover;
    m_coverDue = false;
    if (m_coverLimit)
        m_coverLimit->stop();
    m_prepareDue.clear();
    if (m_spareShown && m_spare.output)
        m_spare.output->hide();
    if (m_spareShown)
        unloadSpare();
    m_spareShown = false;
}

void MpvHandOver::unloadSpare()
{
    if (!m_spare.mpv)
        return;
    // Its file goes: the decoder, its frames and the demuxer's packets of a big one would stay
    // beside a small one for as long as it plays. Not while its picture is still the one shown.
    m_spare.mpv->setEventHandler([](const mpv_event& event) {
        if (event.event_id == MPV_EVENT_END_FILE)
            malloc_trim(0); // the free pages its threads' arenas keep go back too
    });
    m_spare.mpv->command({"stop"});
    m_spare.file = {};
}

MpvHandOver::Player MpvHandOver::take()
{
    finishCover();
    Player player = std::move(m_parked);
    m_parked = {};
    return player;
}

void MpvHandOver::release()
{
    finishCover();
    destroy(m_parked);
    destroy(m_spare);
    releaseStandby();
}

void MpvHandOver::opened(const std::string& path)
{
    if (!m_lastOpened.empty())
        m_next[m_lastOpened] = path;
    m_lastOpened = path;
}

void MpvHandOver::prepareAfter(const std::string& path)
{
    // A list played in a loop opens its files in the same order each time round: the file that
    // followed this one last time is loaded beforehand, so that its open finds it ready.
    if (m_spareShown) {
        m_prepareDue = path; // the spare loads it once its picture has gone
        return;
    }
    const auto next = m_next.find(path);
    if (!m_maker || next == m_next.end() || next->second == path) {
        releaseStandby(); // the same file again is served by its own player
        return;
    }
    if (m_standby && m_standbyPath == next->second)
        return;
    releaseStandby();
    // The player kept hidden loads the file; only without one is a handle made.
    Player player = m_spare ? std::move(m_spare) : m_maker();
    m_spare = {};
    if (!player)
        return;
    player.mpv->setEventHandler([this](const mpv_event& event) { handleStandbyEvent(event); });
    prepareSize(player, next->second);
    // A device may have played the sound alone in the spare: the next file's picture is wanted.
    const char* track = "auto";
    mpv_set_property(player.mpv->get(), "vid", MPV_FORMAT_STRING, &track);
    if (player.can.drawn)
        player.can.drawn->soundAlone(false);
    struct stat info {};
    if (stat(next->second.c_str(), &info) != 0 || player.mpv->command({"loadfile", next->second.c_str()}) < 0) {
        destroy(player);
        return;
    }
    player.file = FileIdentity::of(info);
    m_standby = std::move(player);
    m_standbyPath = next->second;
}

MpvHandOver::Player MpvHandOver::takeStandby(const std::string& path, const FileIdentity& file)
{
    if (!m_standby)
        return {};
    if (path != m_standbyPath || !(file == m_standby.file)) {
        releaseStandby(); // another file, or this one changed: the open goes the usual way
        return {};
    }
    // Still loading (an open soon after the one before): it is nearer its first frame than a load
    // started now would be.
    const auto deadline = std::chrono::steady_clock::now() + kStandbyLimit;
    while (!m_standbyPath.empty() && !(m_standbyLoaded && m_standbyShown)) {
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (left.count() <= 0)
            break;
        handleStandbyEvent(m_standby.mpv->waitEvent(left.count()));
    }
    if (m_standbyPath.empty() || !(m_standbyLoaded && m_standbyShown)) {
        releaseStandby(); // it failed: the open loads the file the usual way and reports why
        return {};
    }
    m_standby.mpv->setEventHandler({});
    Player player = std::move(m_standby);
    releaseStandby();
    m_adopted = true;
    watchCover(player);
    return player;
}

MpvHandOver::Player MpvHandOver::takeHidden(const std::string& path)
{
    if (!m_maker || !Shows(m_parked.output.get()) || !m_parked.can.shared)
        return {};
    finishCover();
    Player player = m_spare ? std::move(m_spare) : m_maker();
    m_spare = {};
    if (player) {
        prepareSize(player, path);
        watchCover(player);
    }
    return player;
}

void MpvHandOver::prepareSize(Player& player, const std::string& path) const
{
    // A file not placed yet most likely goes where the one before went (the desktop's size): a
    // video output resized at the hand-over shows black until it draws again.
    if (!player.can.shared)
        return;
    if (const auto place = m_places.find(path); place != m_places.end())
        player.can.shared->prepareSize(place->second);
    else if (m_lastPlace)
        player.can.shared->prepareSize(*m_lastPlace);
}

void MpvHandOver::handleStandbyEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        if (m_standbyEntry < 0)
            m_standbyEntry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        m_standbyLoaded = m_standbyEntry >= 0;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // The first frame is decoded and drawn (where nobody sees it yet).
        m_standbyShown = m_standbyLoaded;
        break;
    case MPV_EVENT_END_FILE: {
        if (m_standbyEntry < 0
            || static_cast<const mpv_event_end_file*>(event.data)->playlist_entry_id != m_standbyEntry)
            break; // the end of the file the player held before
        // Not loaded after all: its open goes the usual way and reports what is wrong. The handle
        // goes once its events are drained.
        QMetaObject::invokeMethod(m_receiver.get(), [this, handle = m_standby.mpv.get()] {
            if (m_standby.mpv.get() == handle)
                releaseStandby();
        }, Qt::QueuedConnection);
        m_standbyPath.clear();
        m_standbyLoaded = false;
        break;
    }
    default:
        break;
    }
}

void MpvHandOver::releaseStandby()
{
    destroy(m_standby);
    m_standby = {};
    m_standbyPath.clear();
    m_standbyLoaded = false;
    m_standbyShown = false;
    m_standbyEntry = -1;
}

void MpvHandOver::windowGone(HWND window)
{
    // A hidden surface stays in the tree where it was shown last, inside the control's window.
    if (m_parked.window == window)
        destroy(m_parked);
    if (m_spare.window == window)
        destroy(m_spare);
    if (m_standby.window == window)
        releaseStandby();
}

void MpvHandOver::releaseAll()
{
    for (MpvHandOver* handOver : Live())
        handOver->release();
}

void MpvHandOver::destroy(Player& player)
{
    if (player.output)
        player.output->detach();
    player.mpv.reset();
    player.output.reset();
    player = {}; // nor its window or file: a player destroyed is kept for none
}

} // namespace mci

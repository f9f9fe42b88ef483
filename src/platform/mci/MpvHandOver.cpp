#include "MpvHandOver.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <mutex>
#include <vector>

namespace mci {

namespace {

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

} // namespace

MpvHandOver::MpvHandOver()
    : m_receiver(std::make_unique<QObject>())
{
    // Post routines run in the reverse order of their addition: this one after the one that
    // closes the devices (added once the factory exists), which park their players here.
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(ReleaseAllHandOvers); });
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
    release();
    if (!player)
        return;
    player.mpv->setEventHandler({});
    int pause = 1;
    mpv_set_property_async(player.mpv->get(), 0, "pause", MPV_FORMAT_FLAG, &pause); // a closed file is silent
    m_parked = std::move(player);
    // An open in the same handler takes the player first; otherwise the close completes here.
    QMetaObject::invokeMethod(m_receiver.get(), [this] { release(); }, Qt::QueuedConnection);
}

MpvHandOver::Player MpvHandOver::take()
{
    Player player = std::move(m_parked);
    m_parked = {};
    return player;
}

void MpvHandOver::release()
{
    destroy(m_parked);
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
}

} // namespace mci

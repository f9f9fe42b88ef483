#include "mci/mpv/MpvHandle.h"

#include "mci/mpv/DecoderThreads.h"
#include "mci/mpv/MpvProperties.h"

#include <QMetaObject>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <stdexcept>

namespace mci {

MpvHandle::MpvHandle(const MpvOptions& options)
    : m_receiver(std::make_unique<QObject>())
{
    // mpv refuses to start under a locale that writes numbers differently; the application object
    // has set the user's locale by now.
    std::setlocale(LC_NUMERIC, "C");
    m_handle = mpv_create();
    if (!m_handle)
        throw std::runtime_error("mpv_create failed");
    for (const auto& [name, value] : options) {
        if (mpv_set_option_string(m_handle, name.c_str(), value.c_str()) < 0) {
            mpv_terminate_destroy(m_handle);
            throw std::runtime_error("mpv refused option " + name + "=" + value);
        }
    }
    if (mpv_initialize(m_handle) < 0) {
        mpv_terminate_destroy(m_handle);
        throw std::runtime_error("mpv_initialize failed");
    }
    mpv_set_wakeup_callback(m_handle, &MpvHandle::wakeup, this);
    for (const auto& [name, value] : options)
        if (name == "video-rotate" && value == "no")
            m_turnInFilters = true;
    // Each file's decoder is made after this hook, once its tracks are known.
    m_hooked = mpv_hook_add(m_handle, 0, "on_preloaded", 0) >= 0;
}

MpvHandle::~MpvHandle()
{
    // No callback runs after this returns; then mpv may take its threads down.
    mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
    m_receiver.reset();
    mpv_terminate_destroy(m_handle);
}

const mpv_event& MpvHandle::waitEvent(double seconds)
{
    const mpv_event& event = *mpv_wait_event(m_handle, seconds);
    answer(event);
    return event;
}

namespace {

// The turn the file's picture track asks for, clockwise; at the hook its tracks are known but not
// yet chosen.
std::int64_t TurnAskedFor(mpv_handle* mpv)
{
    const std::string track = PictureTrack(mpv);
    if (track.empty())
        return 0;
    std::int64_t rotation = 0;
    mpv_get_property(mpv, (track + "demux-rotation").c_str(), MPV_FORMAT_INT64, &rotation);
    return ((rotation % 360) + 360) % 360;
}

} // namespace

void MpvHandle::answer(const mpv_event& event)
{
    if (event.event_id != MPV_EVENT_HOOK || !m_hooked)
        return;
    if (m_turnInFilters)
        turnInFilters();
    // mpv's own choice, a thread per core, holds a frame or two per thread: for a picture that
    // fewer threads decode in time, hundreds of MiB at 4K, and twice that beside a standby.
    const std::string track = PictureTrack(m_handle);
    if (!track.empty()) {
        std::int64_t threads = DecoderThreads(IntProperty(m_handle, track + "demux-w"),
                                              IntProperty(m_handle, track + "demux-h"),
                                              DoubleProperty(m_handle, track + "demux-fps", 0));
        if (threads > 0) // for this file only
            mpv_set_property(m_handle, "file-local-options/vd-lavc-threads", MPV_FORMAT_INT64, &threads);
    }
    mpv_hook_continue(m_handle, static_cast<const mpv_event_hook*>(event.data)->id);
}

void MpvHandle::turnInFilters()
{
    // mpv's software renderer crops the stored frame by the turned picture's rectangle and
    // aborts; frames turned here reach it upright, with no turn left to do.
    const char* chain = nullptr;
    m_turned = TurnAskedFor(m_handle);
    switch (m_turned) {
    case 90: chain = "lavfi=[transpose=clock]"; break;
    case 180: chain = "lavfi=[hflip,vflip]"; break;
    case 270: chain = "lavfi=[transpose=cclock]"; break;
    default: m_turned = 0; break;
    }
    if (chain) // for this file only
        mpv_set_property(m_handle, "file-local-options/vf", MPV_FORMAT_STRING, &chain);
}

void MpvHandle::drain()
{
    m_drainQueued.store(false);
    for (;;) {
        const mpv_event& event = *mpv_wait_event(m_handle, 0);
        if (event.event_id == MPV_EVENT_NONE)
            return;
        answer(event);
        if (m_handler)
            m_handler(event);
    }
}

int MpvHandle::command(std::vector<const char*> args)
{
    args.push_back(nullptr);
    return mpv_command(m_handle, args.data());
}

void MpvHandle::wakeup(void* context)
{
    // Any thread: only post. One queued drain at a time is enough.
    auto* self = static_cast<MpvHandle*>(context);
    if (self->m_drainQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(self->m_receiver.get(), [self] { self->drain(); }, Qt::QueuedConnection);
}

} // namespace mci

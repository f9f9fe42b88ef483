#include "MpvHandle.h"

#include <QMetaObject>

#include <clocale>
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
    return *mpv_wait_event(m_handle, seconds);
}

void MpvHandle::drain()
{
    m_drainQueued.store(false);
    for (;;) {
        const mpv_event& event = *mpv_wait_event(m_handle, 0);
        if (event.event_id == MPV_EVENT_NONE)
            return;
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

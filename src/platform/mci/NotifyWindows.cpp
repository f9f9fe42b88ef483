/*
 * Carries a notification from PostNotify to the procedure registered for its window, by way of
 * Qt's event queue and a table keyed by window number. The table is read on delivery, not on
 * posting, so a window removed in between gets nothing.
 */
#include "NotifyWindows.h"

#include <QCoreApplication>
#include <QEvent>

namespace mci {

namespace {

const QEvent::Type kNotifyEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class NotifyEvent : public QEvent {
public:
    NotifyEvent(HWND window, DWORD code, MCIDEVICEID device)
        : QEvent(kNotifyEvent)
        , window(window)
        , code(code)
        , device(device)
    {
    }

    const HWND window;
    const DWORD code;
    const MCIDEVICEID device;
};

} // namespace

NotifyWindows& NotifyWindows::instance()
{
    static NotifyWindows windows;
    return windows;
}

HWND NotifyWindows::allocate(NotifyProc proc, void* context)
{
    const HWND window = m_next++;
    m_windows[window] = {proc, context};
    return window;
}

void NotifyWindows::deallocate(HWND window)
{
    m_windows.erase(window);
}

void NotifyWindows::post(HWND window, DWORD code, MCIDEVICEID device)
{
    // Numbers start at 1, so 0 stands for no window. Qt owns the posted event and deletes it after
    // delivery.
    if (window != 0)
        QCoreApplication::postEvent(this, new NotifyEvent(window, code, device));
}

void NotifyWindows::customEvent(QEvent* event)
{
    if (event->type() != kNotifyEvent)
        return;
    const auto* notify = static_cast<NotifyEvent*>(event);
    const auto it = m_windows.find(notify->window);
    if (it == m_windows.end() || !it->second.proc)
        return;
    // Copied because the procedure may deallocate its own window, which erases the entry that the
    // iterator points to.
    const Target target = it->second;
    target.proc(target.context, notify->code, notify->device);
}

HWND AllocateNotifyWindow(NotifyProc proc, void* context)
{
    return NotifyWindows::instance().allocate(proc, context);
}

void DeallocateNotifyWindow(HWND window)
{
    NotifyWindows::instance().deallocate(window);
}

void PostNotify(HWND window, DWORD code, MCIDEVICEID device)
{
    NotifyWindows::instance().post(window, code, device);
}

} // namespace mci

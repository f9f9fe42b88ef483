#pragma once
// Notify windows: MM_MCINOTIFY travels as a posted Qt event and reaches the window's procedure from
// the event loop, never inside the command that caused it.

#include "mci.h"

#include <QObject>

#include <map>

namespace mci {

/// The notify windows of the process; lives on the GUI thread.
class NotifyWindows : public QObject {
public:
    /// The process's notify windows.
    static NotifyWindows& instance();

    /// A new window (never 0, never reused) whose notifications go to proc.
    HWND allocate(NotifyProc proc, void* context);
    /// Forgets a window; its queued notifications are dropped when they come up.
    void deallocate(HWND window);
    /// Queues a notification for a window.
    void post(HWND window, DWORD code, MCIDEVICEID device);

protected:
    void customEvent(QEvent* event) override;

private:
    struct Target {
        NotifyProc proc;
        void* context;
    };

    NotifyWindows() = default;

    std::map<HWND, Target> m_windows;
    HWND m_next = 1;
};

} // namespace mci

#pragma once
// Short forms of the commands the tests send, and a notify window that logs what reaches it.

#include "mci/mci.h"

#include <functional>
#include <string>
#include <vector>

namespace mcitest {

/// Opens path; the new device id in *id.
mci::MCIERROR Open(const std::string& path, mci::MCIDEVICEID* id);
/// Plays with MCI_NOTIFY to callback (or without notification when callback is 0).
mci::MCIERROR Play(mci::MCIDEVICEID id, mci::HWND callback = 0);
/// A command with a generic block (CLOSE, PAUSE).
mci::MCIERROR Simple(mci::MCIDEVICEID id, mci::UINT message, mci::DWORD_PTR flags = mci::MCI_WAIT,
                     mci::HWND callback = 0);
/// MCI_STATUS of one item; failures give 0xFFFFFFFF.
mci::DWORD_PTR Status(mci::MCIDEVICEID id, mci::DWORD item);
/// MCI_GETDEVCAPS_HAS_VIDEO.
bool HasVideo(mci::MCIDEVICEID id);
/// MCI_WHERE of the destination.
mci::RECT Where(mci::MCIDEVICEID id);
/// MCI_PUT of the destination.
mci::MCIERROR Put(mci::MCIDEVICEID id, const mci::RECT& rect);
/// MCI_WINDOW naming a display window.
mci::MCIERROR SetWindow(mci::MCIDEVICEID id, mci::HWND window);

/// The text of an error code, or "(none)".
std::string ErrorText(mci::MCIERROR error);

/// One notification that reached a window.
struct Notification {
    mci::DWORD code;
    mci::MCIDEVICEID device;
    bool operator==(const Notification&) const = default;
};

/// A notify window that keeps what reaches it.
class NotifyLog {
public:
    NotifyLog();
    ~NotifyLog();
    NotifyLog(const NotifyLog&) = delete;
    NotifyLog& operator=(const NotifyLog&) = delete;

    mci::HWND window() const { return m_window; }
    const std::vector<Notification>& received() const { return m_received; }
    void clear() { m_received.clear(); }

private:
    static void Receive(void* context, mci::DWORD code, mci::MCIDEVICEID device);
    mci::HWND m_window;
    std::vector<Notification> m_received;
};

/// Runs the event loop until done() holds or limitMs passed (a guard, not a measured time).
bool RunUntil(const std::function<bool()>& done, int limitMs = 10000);
/// Runs the event loop for a while.
void RunFor(int ms);

} // namespace mcitest

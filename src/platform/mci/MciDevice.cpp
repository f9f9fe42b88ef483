/*
 * Keeps at most one waiting play and turns its outcome into one notification: finishPending()
 * clears the callback window before it posts, so a play is answered once.
 */
#include "MciDevice.h"

namespace mci {

void MciDevice::expectEnd(HWND callback)
{
    m_pending = callback;
}

void MciDevice::supersedePending()
{
    finishPending(MCI_NOTIFY_SUPERSEDED);
}

void MciDevice::abortPending()
{
    finishPending(MCI_NOTIFY_ABORTED);
}

void MciDevice::dropPending()
{
    m_pending.reset();
}

void MciDevice::reachedEnd()
{
    finishPending(MCI_NOTIFY_SUCCESSFUL);
}

void MciDevice::finishPending(DWORD code)
{
    if (!m_pending)
        return;
    const HWND window = *m_pending;
    m_pending.reset();
    PostNotify(window, code, m_id);
}

} // namespace mci

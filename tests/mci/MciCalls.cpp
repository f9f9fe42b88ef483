/*
 * Turns MCI commands into plain function calls: a helper fills a parameter block on the stack,
 * passes its address to mciSendCommandA as a DWORD_PTR, and returns the error code or a value read
 * back from the block. NotifyLog gathers the notifications sent to its window in order of arrival.
 * RunUntil and RunFor keep the Qt event loop turning while a test waits for such effects.
 */
#include "MciCalls.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

using namespace mci;

namespace mcitest {

namespace {

template <typename Block>
DWORD_PTR P(Block& block)
{
    return reinterpret_cast<DWORD_PTR>(&block);
}

} // namespace

MCIERROR Open(const std::string& path, MCIDEVICEID* id)
{
    MCI_OPEN_PARMSA block;
    block.lpstrElementName = path.c_str();
    const MCIERROR result = mciSendCommandA(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT, P(block));
    *id = block.wDeviceID;
    return result;
}

MCIERROR Play(MCIDEVICEID id, HWND callback)
{
    MCI_PLAY_PARMS block;
    block.dwCallback = callback;
    return mciSendCommandA(id, MCI_PLAY, callback ? MCI_NOTIFY : 0, P(block));
}

MCIERROR Simple(MCIDEVICEID id, UINT message, DWORD_PTR flags, HWND callback)
{
    MCI_GENERIC_PARMS block;
    block.dwCallback = callback;
    return mciSendCommandA(id, message, flags, P(block));
}

DWORD_PTR Status(MCIDEVICEID id, DWORD item)
{
    MCI_STATUS_PARMS block;
    block.dwItem = item;
    if (mciSendCommandA(id, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM, P(block)) != MMSYSERR_NOERROR)
        return 0xFFFFFFFF;
    return block.dwReturn;
}

bool HasVideo(MCIDEVICEID id)
{
    MCI_GETDEVCAPS_PARMS block;
    block.dwItem = MCI_GETDEVCAPS_HAS_VIDEO;
    return mciSendCommandA(id, MCI_GETDEVCAPS, MCI_WAIT | MCI_GETDEVCAPS_ITEM, P(block)) == MMSYSERR_NOERROR
        && block.dwReturn != 0;
}

RECT Where(MCIDEVICEID id)
{
    MCI_DGV_RECT_PARMS block;
    // The result of the send is dropped; these values keep an untouched block distinct from the
    // {0, 0, 0, 0} of a medium without video.
    block.rc = {-1, -1, -1, -1};
    mciSendCommandA(id, MCI_WHERE, MCI_WAIT | MCI_DGV_WHERE_DESTINATION, P(block));
    return block.rc;
}

MCIERROR Put(MCIDEVICEID id, const RECT& rect)
{
    MCI_DGV_RECT_PARMS block;
    block.rc = rect;
    return mciSendCommandA(id, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, P(block));
}

MCIERROR SetWindow(MCIDEVICEID id, HWND window)
{
    MCI_DGV_WINDOW_PARMSA block;
    block.hWnd = window;
    return mciSendCommandA(id, MCI_WINDOW, MCI_WAIT | MCI_DGV_WINDOW_HWND, P(block));
}

std::string ErrorText(MCIERROR error)
{
    char buffer[MAXERRORLENGTH];
    return mciGetErrorStringA(error, buffer, sizeof buffer) ? buffer : "(none)";
}

// The window is given a pointer to this object, so the log must stay at one address; hence no
// copies.
NotifyLog::NotifyLog()
    : m_window(AllocateNotifyWindow(&NotifyLog::Receive, this))
{
}

NotifyLog::~NotifyLog()
{
    DeallocateNotifyWindow(m_window);
}

void NotifyLog::Receive(void* context, DWORD code, MCIDEVICEID device)
{
    static_cast<NotifyLog*>(context)->m_received.push_back({code, device});
}

bool RunUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    // done() is asked before the clock, so a condition that already holds succeeds without running
    // any events.
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RunFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The extra second keeps the guard from ending the wait before ms have passed.
    RunUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

} // namespace mcitest

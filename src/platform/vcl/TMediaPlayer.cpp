/*
 * Drives one media device by sending command blocks and keeping the latest result in m_error. Open
 * obtains the device id that the other commands depend on and finds out whether the file has a
 * picture; Close resets both. The picture goes to m_display's window once a device, a picture and
 * a display are all present, whichever of Open and SetDisplay comes last. Rectangles are logical
 * pixels for callers and device pixels for the device. Play returns at once, and its end arrives
 * later through the notify window in Notified.
 */
#include "TMediaPlayer.h"

#include "DevicePixels.h"
#include "Dispatch.h"
#include "Logging.h"
#include "PropertyTable.h"
#include "TScreen.h"

#include <QWidget>

#include <array>

namespace vcl {

using namespace mci;

namespace {

// Sends one command with its block; the command layer logs it with its flags and result.
template <class Parameters>
MCIERROR Send(MCIDEVICEID device, UINT message, DWORD flags, Parameters& block)
{
    return mciSendCommandA(device, message, flags, reinterpret_cast<DWORD_PTR>(&block));
}

} // namespace

TMediaPlayer::TMediaPlayer(TComponent* AOwner)
    : TWinControl(AOwner, new QWidget)
{
    // The player itself is the context that Notified gets back, so the window must not outlive it.
    m_notifyWindow = AllocateNotifyWindow(&TMediaPlayer::Notified, this);
}

TMediaPlayer::~TMediaPlayer()
{
    // The device goes first, since a running play still names the notify window as its callback.
    Close();
    DeallocateNotifyWindow(m_notifyWindow);
}

void TMediaPlayer::NoDevice()
{
    throw EMCIDeviceError("MCI デバイスがありません");
}

void TMediaPlayer::Open()
{
    // Leaves m_deviceId at 0, so a failed open below ends with no device rather than with the
    // previous one.
    Close();
    MCI_OPEN_PARMSA open;
    open.lpstrElementName = m_fileName.c_str();
    // No device type is passed, so the device is chosen from the file name. MCI_WAIT makes the
    // call finish while the borrowed pointer to m_fileName is still valid.
    const DWORD flags = MCI_WAIT | MCI_OPEN_ELEMENT | (m_shareable ? MCI_OPEN_SHAREABLE : 0);
    m_error = Send(0, MCI_OPEN, flags, open);
    if (m_error != MMSYSERR_NOERROR) {
        std::array<char, 256> text{};
        // A code without a text, or with an empty one, gets the general message.
        if (!mciGetErrorStringA(m_error, text.data(), static_cast<UINT>(text.size())) || text[0] == '\0')
            throw EMCIDeviceError("原因不明のエラー");
        throw EMCIDeviceError(text.data());
    }
    m_deviceId = open.wDeviceID;
    // The natural size belongs to the previous file and has to be asked for again.
    m_naturalKnown = false;
    MCI_GETDEVCAPS_PARMS caps;
    caps.dwItem = MCI_GETDEVCAPS_HAS_VIDEO;
    // Kept apart from m_error, so that a device that cannot answer counts as having no picture
    // while Error() still tells how the open went.
    const MCIERROR capsError = Send(m_deviceId, MCI_GETDEVCAPS, MCI_WAIT | MCI_GETDEVCAPS_ITEM, caps);
    m_hasVideo = capsError == MMSYSERR_NOERROR && caps.dwReturn != 0;
    if (m_hasVideo && m_display)
        SendWindow();
}

void TMediaPlayer::Close()
{
    if (!m_deviceId)
        return;
    MCI_GENERIC_PARMS close;
    m_error = Send(m_deviceId, MCI_CLOSE, MCI_WAIT, close);
    // Cleared even if the close command fails, so the id is not used again; the failure stays in
    // m_error.
    m_deviceId = 0;
    m_hasVideo = false;
}

void TMediaPlayer::Play()
{
    if (!m_deviceId)
        NoDevice();
    MCI_PLAY_PARMS play;
    // MCI_NOTIFY without MCI_WAIT lets the play run on while the caller continues; the callback
    // window is where its outcome is posted.
    play.dwCallback = m_notifyWindow;
    m_error = Send(m_deviceId, MCI_PLAY, MCI_NOTIFY, play);
}

void TMediaPlayer::Pause()
{
    if (!m_deviceId)
        NoDevice();
    MCI_GENERIC_PARMS pause;
    m_error = Send(m_deviceId, MCI_PAUSE, MCI_WAIT, pause);
}

DWORD TMediaPlayer::Status(DWORD item)
{
    MCI_STATUS_PARMS status;
    status.dwItem = item;
    m_error = Send(m_deviceId, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM, status);
    // A failure reads as 0, which callers can tell from a real 0 only by m_error.
    return m_error == MMSYSERR_NOERROR ? static_cast<DWORD>(status.dwReturn) : 0;
}

TMPModes TMediaPlayer::Mode()
{
    if (!m_deviceId)
        return mpNotReady;
    const DWORD mode = Status(MCI_STATUS_MODE);
    // Also catches the 0 that Status returns on failure, as it lies below MCI_MODE_NOT_READY.
    if (mode < MCI_MODE_NOT_READY || mode > MCI_MODE_OPEN)
        return mpNotReady;
    // Relies on TMPModes listing the modes in the order of the MCI codes: MCI_MODE_NOT_READY + 1
    // becomes the mode with value 1.
    return static_cast<TMPModes>(mode - MCI_MODE_NOT_READY);
}

std::int32_t TMediaPlayer::Position()
{
    if (!m_deviceId)
        return 0;
    return static_cast<std::int32_t>(Status(MCI_STATUS_POSITION));
}

std::int32_t TMediaPlayer::Length()
{
    if (!m_deviceId)
        NoDevice();
    return static_cast<std::int32_t>(Status(MCI_STATUS_LENGTH));
}

void TMediaPlayer::SetDisplay(TWinControl* display)
{
    // The old display no longer needs to report its destruction; the new one registers below so
    // that Notification can clear the pointer in time.
    if (m_display && m_display != display)
        m_display->RemoveFreeNotification(this);
    m_display = display;
    if (display) {
        display->FreeNotification(this);
        // The area that shows the picture is named after it, unless it has a name of its own.
        if (display->AccessibleName().empty())
            display->SetAccessibleName("ビデオ");
    }
    if (display && m_deviceId && m_hasVideo)
        SendWindow();
}

void TMediaPlayer::SendWindow()
{
    // Callers make sure that a display is set and that a device with a picture is open.
    MCI_DGV_WINDOW_PARMSA window;
    window.hWnd = static_cast<HWND>(m_display->Handle());
    m_error = Send(m_deviceId, MCI_WINDOW, MCI_DGV_WINDOW_HWND | MCI_WAIT, window);
    // A device that cannot show the picture there keeps no display.
    if (m_error != MMSYSERR_NOERROR)
        m_display = nullptr;
}

TRect TMediaPlayer::DisplayRect()
{
    if (!m_deviceId || !m_hasVideo)
        return {};
    MCI_DGV_RECT_PARMS where;
    m_error = Send(m_deviceId, MCI_WHERE, MCI_DGV_WHERE_DESTINATION, where);
    if (m_error != MMSYSERR_NOERROR)
        return {};
    // Only the first answer after an open is the natural size. It is stored before scaling: 320 x
    // 240 is kept as it is, while at ratio 2 the caller gets 160 x 120.
    if (!m_naturalKnown) {
        m_naturalKnown = true;
        m_naturalWidth = where.rc.right;
        m_naturalHeight = where.rc.bottom;
    }
    return BoxFromDevicePixels(Rect(where.rc.left, where.rc.top, where.rc.right, where.rc.bottom), DisplayPixelRatio());
}

void TMediaPlayer::SetDisplayRect(const TRect& rect)
{
    if (!m_deviceId || !m_hasVideo)
        return;
    // The device places the picture in device pixels of the display window.
    const double ratio = DisplayPixelRatio();
    const TRect box = BoxToDevicePixels(rect, ratio);
    MCI_DGV_RECT_PARMS put;
    put.rc = {box.Left, box.Top, box.Right, box.Bottom};
    // Both must be 0 to ask for the natural size. At ratio 2, a rectangle of 10, 20, 0, 0 is sent
    // as 20, 40 with the natural width and height unscaled.
    if (rect.Right == 0 && rect.Bottom == 0) {
        if (!m_naturalKnown)
            DisplayRect();
        // The natural size is the picture's own pixels, already device pixels.
        put.rc.right = m_naturalWidth;
        put.rc.bottom = m_naturalHeight;
    }
    // Any placement ends the time in which the destination is the natural size.
    m_naturalKnown = true;
    if (ratio != 1.0)
        qCDebug(lcVcl, "display rectangle %d,%d,%d,%d at %g device pixels per pixel", rect.Left, rect.Top,
                rect.Right, rect.Bottom, ratio);
    m_error = Send(m_deviceId, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, put);
}

double TMediaPlayer::DisplayPixelRatio() const
{
    // The display decides, as its window receives the picture; without one the screen's ratio
    // stands in, and 1.0 if there is no screen either.
    if (m_display)
        return DevicePixelRatio(*m_display);
    return Screen ? Screen->PixelRatio() : 1.0;
}

void TMediaPlayer::Notified(void* context, DWORD code, MCIDEVICEID)
{
    auto* player = static_cast<TMediaPlayer*>(context);
    // The value is stored before OnNotify runs, so the handler can read NotifyValue(). Codes other
    // than these three count as success.
    switch (code) {
    case MCI_NOTIFY_SUPERSEDED: player->m_notifyValue = nvSuperseded; break;
    case MCI_NOTIFY_ABORTED: player->m_notifyValue = nvAborted; break;
    case MCI_NOTIFY_FAILURE: player->m_notifyValue = nvFailure; break;
    default: player->m_notifyValue = nvSuccessful; break;
    }
    // During destruction the code is still recorded, but no handler is called.
    if (!player->Destroying())
        Dispatch(player->OnNotify, player);
}

void TMediaPlayer::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    // The display is going away, so the pointer is dropped without a command to the device.
    if (operation == TOperation::opRemove && component == m_display)
        m_display = nullptr;
}

const PropertyTable& TMediaPlayer::Properties()
{
    // Loading these properties opens no device: FileName is only stored, and Display is kept until
    // Open.
    static const PropertyTable table = [] {
        PropertyTable t("TMediaPlayer", &TWinControl::Properties());
        t.String("FileName", &TMediaPlayer::SetFileName)
            .Reference("Display", &TMediaPlayer::SetDisplay)
            .Boolean("AutoRewind", &TMediaPlayer::SetAutoRewind)
            .Boolean("AutoOpen", &TMediaPlayer::SetAutoOpen)
            .Boolean("Shareable", &TMediaPlayer::SetShareable)
            .Enum("DeviceType", &TMediaPlayer::SetDeviceType,
                  NamedValues<TMPDeviceTypes>{{"dtAutoSelect", dtAutoSelect}, {"dtAVIVideo", dtAVIVideo},
                      {"dtCDAudio", dtCDAudio}, {"dtDAT", dtDAT}, {"dtDigitalVideo", dtDigitalVideo},
                      {"dtMMMovie", dtMMMovie}, {"dtOther", dtOther}, {"dtOverlay", dtOverlay},
                      {"dtScanner", dtScanner}, {"dtSequencer", dtSequencer}, {"dtVCR", dtVCR},
                      {"dtVideodisc", dtVideodisc}, {"dtWaveAudio", dtWaveAudio}})
            .Set("VisibleButtons", &TMediaPlayer::SetVisibleButtons,
                 NamedValues<TMPBtnType>{{"btPlay", btPlay}, {"btPause", btPause}, {"btStop", btStop},
                     {"btNext", btNext}, {"btPrev", btPrev}, {"btStep", btStep}, {"btBack", btBack},
                     {"btRecord", btRecord}, {"btEject", btEject}})
            .Event("OnNotify", &TMediaPlayer::OnNotify);
        return t;
    }();
    return table;
}

} // namespace vcl

#pragma once
// The media player: a hidden control that drives one media device through the command API.

#include "TWinControl.h"

#include "mci/mci.h"

#include <cstdint>

namespace vcl {

/// Opens FileName on a device, plays with notification, pauses, reports mode, position and length,
/// and directs the picture into Display at DisplayRect. Commands that the device refuses while a
/// file is open (play, pause, display window, rectangle) only leave their code in Error().
class TMediaPlayer : public TWinControl {
public:
    explicit TMediaPlayer(TComponent* AOwner);
    /// Closes the open device and frees the notify window.
    ~TMediaPlayer() override;

    /// The path the next Open uses.
    const AnsiString& FileName() const { return m_fileName; }
    void SetFileName(const AnsiString& fileName) { m_fileName = fileName; }

    /// Closes the open device, then opens FileName; raises EMCIDeviceError when the open fails.
    void Open();
    /// Closes the open device, if any.
    void Close();
    /// Plays from the current position and asks for a notification when the play ends.
    void Play();
    /// Pauses; a later Play continues from here.
    void Pause();

    /// The device's mode; mpNotReady with no device open.
    TMPModes Mode();
    /// The position (milliseconds); 0 with no device open.
    std::int32_t Position();
    /// The length, in the unit of Position; raises with no device open.
    std::int32_t Length();

    /// The control whose window shows the picture.
    TWinControl* Display() const { return m_display; }
    /// Directs the picture into display's window when a file with a picture is open, even when
    /// display is the current one; otherwise only remembers it for the next open.
    void SetDisplay(TWinControl* display);
    /// Left, top, width (in Right) and height (in Bottom) of the picture in logical pixels, as the
    /// device's rectangle scaled back by the display's pixel ratio; empty without a picture.
    TRect DisplayRect();
    /// Places the picture; a width and height of 0 mean the natural size. The rectangle is in logical
    /// pixels of the display and goes to the device scaled by its pixel ratio. Ignored without a
    /// picture.
    void SetDisplayRect(const TRect& rect);

    /// The code of the last notification.
    TMPNotifyValues NotifyValue() const { return m_notifyValue; }
    /// The result code of the last command.
    mci::MCIERROR Error() const { return m_error; }
    /// The open device, 0 for none.
    mci::MCIDEVICEID DeviceID() const { return m_deviceId; }

    /// Stored only: Play never rewinds from the end. The program's description sets it False and
    /// the program never reads it.
    bool AutoRewind() const { return m_autoRewind; }
    void SetAutoRewind(bool value) { m_autoRewind = value; }
    /// Stored only: nothing opens when the form is created. The program never sets or reads it.
    bool AutoOpen() const { return m_autoOpen; }
    void SetAutoOpen(bool value) { m_autoOpen = value; }
    /// Whether Open asks for a device that other programs may share (MCI_OPEN_SHAREABLE).
    bool Shareable() const { return m_shareable; }
    void SetShareable(bool value) { m_shareable = value; }
    /// Stored only: the device is always chosen by the file. The program never sets or reads it.
    TMPDeviceTypes DeviceType() const { return m_deviceType; }
    void SetDeviceType(TMPDeviceTypes type) { m_deviceType = type; }
    /// Stored only: the player shows no buttons. The program's description sets [btPlay] on a
    /// player that is not visible, and the program never reads it.
    TButtonSet VisibleButtons() const { return m_visibleButtons; }
    void SetVisibleButtons(TButtonSet buttons) { m_visibleButtons = buttons; }

    /// Fires for every notification that reaches the player, whatever its code.
    TNotifyEvent OnNotify;

    static const PropertyTable& Properties();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    static void Notified(void* context, mci::DWORD code, mci::MCIDEVICEID device);
    [[noreturn]] static void NoDevice();
    void SendWindow();
    /// Device pixels per logical pixel where the picture shows.
    double DisplayPixelRatio() const;
    mci::DWORD Status(mci::DWORD item);

    AnsiString m_fileName;
    TWinControl* m_display = nullptr;
    mci::HWND m_notifyWindow = 0;
    mci::MCIDEVICEID m_deviceId = 0;
    bool m_hasVideo = false;
    // The destination right after the open is the natural size; it is taken from the first query
    // of the rectangle (or before the first placement), so the open itself sends no extra command.
    bool m_naturalKnown = false;
    std::int32_t m_naturalWidth = 0;
    std::int32_t m_naturalHeight = 0;
    TMPNotifyValues m_notifyValue = nvSuccessful;
    mci::MCIERROR m_error = mci::MMSYSERR_NOERROR;
    bool m_autoRewind = true;
    bool m_autoOpen = false;
    bool m_shareable = false;
    TMPDeviceTypes m_deviceType = dtAutoSelect;
    TButtonSet m_visibleButtons = {btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject};
};

} // namespace vcl

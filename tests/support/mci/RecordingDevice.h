#pragma once
// A scripted device: plays nothing, keeps the state that the commands give it, and lets a test say
// when a play has reached its end.

#include "mci/MciDevice.h"
#include "mci/RecordingDevices.h"

#include <string>

namespace mci {

/// One scripted medium; its owner records the commands.
class RecordingDevice : public MciDevice {
public:
    RecordingDevice(RecordingDevices& owner, std::string element, MediaScript media);
    ~RecordingDevice() override;

    MCIERROR open(const std::string& element) override;
    MCIERROR play() override;
    MCIERROR pause() override;
    DeviceMode mode() const override { return m_mode; }
    DWORD position() const override { return m_position; }
    DWORD length() const override { return m_media.length; }
    bool hasVideo() const override { return m_media.width > 0 && m_media.height > 0; }
    RECT destination() const override { return m_destination; }
    MCIERROR putDestination(const RECT& rect) override;
    MCIERROR setWindow(HWND window) override;

    /// The play has reached the end: position = length, stopped, MCI_NOTIFY_SUCCESSFUL if pending.
    void reachEnd();
    /// Moves the position, as playing would.
    void setPosition(DWORD position) { m_position = position; }
    /// Posts code to the pending play's window and ends the wait; false when no play is pending.
    bool notify(DWORD code);

    /// The element it was opened with.
    const std::string& element() const { return m_element; }
    /// The display window last set (0: none).
    HWND window() const { return m_window; }

private:
    MCIERROR refusal(UINT message) const;

    RecordingDevices& m_owner;
    std::string m_element;
    MediaScript m_media;
    DeviceMode m_mode = DeviceMode::NotReady;
    DWORD m_position = 0;
    RECT m_destination;
    HWND m_window = 0;
};

} // namespace mci

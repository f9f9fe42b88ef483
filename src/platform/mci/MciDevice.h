#pragma once
// One open medium behind a device id: what the command layer asks of a device, and the bookkeeping
// of the play notification that every device shares.

#include "mci.h"

#include <optional>
#include <string>

namespace mci {

/// The modes a device reports (MCI_STATUS_MODE).
enum class DeviceMode : DWORD {
    NotReady = MCI_MODE_NOT_READY,
    Stopped = MCI_MODE_STOP,
    Playing = MCI_MODE_PLAY,
    Paused = MCI_MODE_PAUSE,
    Open = MCI_MODE_OPEN,
};

/// A device for one element. The command layer validates flags and parameter blocks; a device
/// only does the work. Positions and lengths are milliseconds.
class MciDevice {
public:
    virtual ~MciDevice() = default;

    /// Loads the element; returns when it is ready or has failed (an error code).
    virtual MCIERROR open(const std::string& element) = 0;
    /// Plays from the current position; calls reachedEnd() when the medium has played to its end.
    virtual MCIERROR play() = 0;
    /// Stops playing, keeping the position.
    virtual MCIERROR pause() = 0;
    /// The current mode.
    virtual DeviceMode mode() const = 0;
    /// The position; exactly length() once a play has reached the end.
    virtual DWORD position() const = 0;
    /// The length of the medium.
    virtual DWORD length() const = 0;
    /// True when the medium has a picture (not only sound or cover art).
    virtual bool hasVideo() const = 0;
    /// The destination rectangle (left, top, width, height); natural size at the origin after open.
    virtual RECT destination() const = 0;
    /// Moves and sizes the picture within the display window.
    virtual MCIERROR putDestination(const RECT& rect) = 0;
    /// Names the window that shows the picture (0: none).
    virtual MCIERROR setWindow(HWND window) = 0;

    /// The id the command layer gave this device.
    MCIDEVICEID id() const { return m_id; }
    /// Set once by the command layer after a successful open.
    void setId(MCIDEVICEID id) { m_id = id; }

    /// A play that asked for a notification now waits for its end.
    void expectEnd(HWND callback);
    /// A pending play is cut short by another play: MCI_NOTIFY_SUPERSEDED.
    void supersedePending();
    /// A pending play is cut short by pause or close: MCI_NOTIFY_ABORTED.
    void abortPending();
    /// Forgets a pending play without a notification (its command failed).
    void dropPending();
    /// The callback window of the pending play, if there is one.
    std::optional<HWND> pending() const { return m_pending; }

protected:
    /// The play reached the end of the medium: a pending play's notification succeeds.
    void reachedEnd();
    /// Posts code to the pending play's window and forgets it.
    void finishPending(DWORD code);

private:
    MCIDEVICEID m_id = 0;
    std::optional<HWND> m_pending;
};

} // namespace mci

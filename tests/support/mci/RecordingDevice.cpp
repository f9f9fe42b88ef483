/*
 * Acts out a MediaScript without any media: the commands set mode, destination and window, while
 * the position moves only when a test calls setPosition or reachEnd. Play, pause, put and window
 * each ask refusal first, so a scripted error leaves the state as it was. RecordingDevices::create
 * lists the device with its owner, which must therefore outlive it.
 */
#include "mci/RecordingDevice.h"

namespace mci {

RecordingDevice::RecordingDevice(RecordingDevices& owner, std::string element, MediaScript media)
    : m_owner(owner)
    , m_element(std::move(element))
    , m_media(std::move(media))
{
}

RecordingDevice::~RecordingDevice()
{
    m_owner.forget(this);
}

MCIERROR RecordingDevice::open(const std::string&)
{
    // A failed open leaves the mode at NotReady and the destination unset.
    if (m_media.openResult != MMSYSERR_NOERROR)
        return m_media.openResult;
    m_mode = DeviceMode::Stopped;
    if (hasVideo())
        m_destination = {0, 0, m_media.width, m_media.height};
    return MMSYSERR_NOERROR;
}

MCIERROR RecordingDevice::play()
{
    if (const MCIERROR error = refusal(MCI_PLAY))
        return error;
    // With length 1000, a play from 999 starts and one from 1000 ends at once; a medium of length
    // 0 ends at once even from 0.
    if (m_position >= m_media.length) {
        // Nothing left to play: the play ends at once.
        m_mode = DeviceMode::Stopped;
        reachedEnd();
        return MMSYSERR_NOERROR;
    }
    m_mode = DeviceMode::Playing;
    return MMSYSERR_NOERROR;
}

MCIERROR RecordingDevice::pause()
{
    if (const MCIERROR error = refusal(MCI_PAUSE))
        return error;
    m_mode = DeviceMode::Paused;
    return MMSYSERR_NOERROR;
}

MCIERROR RecordingDevice::putDestination(const RECT& rect)
{
    if (const MCIERROR error = refusal(MCI_PUT))
        return error;
    m_destination = rect;
    return MMSYSERR_NOERROR;
}

MCIERROR RecordingDevice::setWindow(HWND window)
{
    if (const MCIERROR error = refusal(MCI_WINDOW))
        return error;
    m_window = window;
    return MMSYSERR_NOERROR;
}

void RecordingDevice::reachEnd()
{
    m_position = m_media.length;
    m_mode = DeviceMode::Stopped;
    // Called last, so that whoever learns of the end finds the device already stopped at its full
    // length.
    reachedEnd();
}

bool RecordingDevice::notify(DWORD code)
{
    if (!pending())
        return false;
    finishPending(code);
    return true;
}

MCIERROR RecordingDevice::refusal(UINT message) const
{
    const auto it = m_media.refusals.find(message);
    return it == m_media.refusals.end() ? MMSYSERR_NOERROR : it->second;
}

} // namespace mci

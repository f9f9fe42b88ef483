// What tests read of a libmpv device; linked into tests only.

#include "mci/mpv/MpvDevice.h"
#include "mci/x11/X11Output.h"

namespace mci {

unsigned long MpvDevice::surfaceWindow() const
{
    // The cast gives null both for an empty m_output and for an output of another kind, so either
    // case reads as window 0.
    const auto* x11 = dynamic_cast<const X11Output*>(m_output.get());
    return x11 ? x11->surface().window() : 0;
}

X11Surface::Placement MpvDevice::placement() const
{
    const auto* x11 = dynamic_cast<const X11Output*>(m_output.get());
    return x11 ? x11->surface().placement() : X11Surface::Placement::Hidden;
}

bool MpvDevice::pictureHidden() const
{
    // Without a visibility capability the answer is false, so false alone does not prove that a
    // picture is on screen.
    return m_can.visibility && m_can.visibility->pictureHidden();
}

double MpvDevice::soundPosition() const
{
    double seconds = -1;
    // A missing handle is caught before the call, and mpv answers with a negative error while the
    // property is unavailable; both give -1.
    return m_mpv && mpv_get_property(m_mpv->get(), "audio-pts", MPV_FORMAT_DOUBLE, &seconds) >= 0 ? seconds : -1;
}

double MpvDevice::secondPicturePosition() const
{
    double seconds = -1;
    mpv_handle* picture = m_hiddenPlayback.pictureHandle();
    return picture && mpv_get_property(picture, "time-pos", MPV_FORMAT_DOUBLE, &seconds) >= 0 ? seconds : -1;
}

void MpvDevice::setSoundSpeed(double speed)
{
    if (m_mpv)
        mpv_set_property(m_mpv->get(), "speed", MPV_FORMAT_DOUBLE, &speed);
}

} // namespace mci

#pragma once
// Real libmpv devices for tests, and what tests read of one: its surface, its visibility, the
// positions of its handles. Everything is read through the seams the devices use, from outside.

#include "mci/PictureMonitors.h"
#include "mci/mci.h"
#include "mci/x11/X11Surface.h"

#include <string>
#include <vector>

namespace mci {

class ProbedOutput;

/// What tests read of one open libmpv device, through its picture output.
class MpvDeviceProbe {
public:
    explicit MpvDeviceProbe(const ProbedOutput& output);

    /// The X11 surface window mpv renders into (0 without one), and how it is shown.
    unsigned long surfaceWindow() const;
    X11Surface::Placement placement() const;
    /// True while no pixel of the picture can be seen.
    bool pictureHidden() const;
    /// Where the sound is, in seconds (mpv's audio-pts); -1 while it is not playing out.
    double soundPosition() const;
    /// Where the second handle that shows a file with sound again is, seconds; -1 without one.
    double secondPicturePosition() const;
    /// The speed of the device's own handle (a sound clock running apart from the system's).
    void setSoundSpeed(double speed) const;

private:
    const ProbedOutput& m_output;
};

/// Real libmpv devices with the session's picture output, as UseMpvDevices makes them, each output
/// probed; they stay in use until the next choice of devices.
void UseProbedMpvDevices(PictureMonitors monitors = PictureMonitors::Every);

/// The file loaded in each handle alive of the devices UseProbedMpvDevices made last, as mpv was
/// given it: the open devices' and those kept for a next open (a standby, a spare).
std::vector<std::string> LoadedFiles();

/// The open device id of the devices UseProbedMpvDevices made last; throws std::logic_error when no
/// open device has that id and a picture output.
MpvDeviceProbe ProbeDevice(MCIDEVICEID id);

} // namespace mci

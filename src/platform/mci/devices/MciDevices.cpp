/*
 * Picks the picture output from Qt's platform, installs mpv-backed devices built on it, and
 * registers their closing for application exit.
 */
#include "mci/devices/MciDevices.h"

#include "mci/MciRouter.h"
#include "mci/MediaLog.h"
#include "mci/mpv/MpvDevices.h"
#include "mci/wayland/RenderOutput.h"
#include "mci/x11/X11Output.h"

#include <QGuiApplication>

namespace mci {

namespace {

// Devices hold X connections and Qt objects: close them while the application still exists.
void CloseAllDevices()
{
    CurrentMciCommands().closeAll();
}

} // namespace

std::shared_ptr<PictureOutputs> SessionPictureOutputs(PictureMonitors monitors)
{
    // Only this exact name matches: "xcb", even under a Wayland desktop, takes the X11 branch
    // below.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        qCInfo(lcMedia, "picture output: the render API, drawn into Wayland surfaces (Qt runs on Wayland)");
        return std::make_shared<RenderOutputs>(monitors);
    }
    qCInfo(lcMedia, "picture output: an X11 window handed to mpv (wid)");
    return std::make_shared<X11Outputs>(monitors);
}

void UseMpvDevices(PictureMonitors monitors)
{
    UseMciCommands(std::make_unique<MciRouter>(std::make_unique<MpvDevices>(SessionPictureOutputs(monitors))));
    // Qt runs this from the application object's destructor; a second UseMpvDevices call would
    // register it twice.
    qAddPostRoutine(CloseAllDevices);
}

} // namespace mci

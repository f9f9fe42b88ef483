/*
 * Reports the desktop's work area in logical pixels, converting the system's device pixels by the
 * primary screen's ratio.
 */
#include "TScreen.h"

#include "DevicePixels.h"
#include "Logging.h"

#include "user32/user32.h"

#include <QGuiApplication>
#include <QScreen>

namespace vcl {

// Null until the platform creates the screen and again after its teardown, so users at those times
// must test it.
TScreen* Screen = nullptr;

TRect TScreen::WorkAreaRect() const
{
    user32::RECT r;
    user32::SystemParametersInfoA(user32::SPI_GETWORKAREA, 0, &r, 0);
    const double ratio = PixelRatio();
    // At ratio 2, a work area of 3840 by 2080 becomes 1920 by 1040.
    const TRect area = CoveringFromDevicePixels(Rect(r.left, r.top, r.right, r.bottom), ratio);
    qCDebug(lcVcl, "work area %d,%d,%d,%d device pixels, ratio %g: %d,%d,%d,%d", r.left, r.top, r.right,
            r.bottom, ratio, area.Left, area.Top, area.Right, area.Bottom);
    return area;
}

std::int32_t TScreen::WorkAreaWidth() const
{
    const TRect r = WorkAreaRect();
    return r.Right - r.Left;
}

std::int32_t TScreen::WorkAreaHeight() const
{
    const TRect r = WorkAreaRect();
    return r.Bottom - r.Top;
}

double TScreen::PixelRatio() const
{
    // Without an application or a screen, the ratio of 1.0 leaves sizes unscaled.
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace vcl

#include "TScreen.h"

#include "user32/user32.h"

namespace vcl {

TScreen* Screen = nullptr;

TRect TScreen::WorkAreaRect() const
{
    user32::RECT r;
    user32::SystemParametersInfoA(user32::SPI_GETWORKAREA, 0, &r, 0);
    return Rect(r.left, r.top, r.right, r.bottom);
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

} // namespace vcl

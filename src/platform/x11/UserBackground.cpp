#include "x11/UserBackground.h"

#include "x11/Properties.h"

#include <X11/Xatom.h>

#include <vector>

namespace x11 {

std::optional<UserBackground> UserBackground::Read(Display* display)
{
    // Version, kind (1 a pixel, 2 a published pixmap, 3 a copy of the whole background), value.
    const std::vector<unsigned long> saved = ReadLongs(
        display, DefaultRootWindow(display), XInternAtom(display, "_LOOPWALL_SAVED", False), XA_CARDINAL);
    if (saved.size() < 3 || saved[0] != 1)
        return std::nullopt;
    if (saved[1] == 1)
        return UserBackground{saved[2], None};
    if (saved[1] == 2 || saved[1] == 3)
        return UserBackground{0, saved[2]};
    return std::nullopt;
}

} // namespace x11

#include "Desktops.h"

#include "X11RootDesktop.h"

#include <cstdlib>

namespace user32 {

namespace {

// The one place where the session's kind of desktop decides the backend.
std::unique_ptr<DesktopBackend> SessionDesktop()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        return std::make_unique<X11RootDesktop>();
    return std::make_unique<MemoryDesktop>();
}

} // namespace

void UseSessionDesktop()
{
    UseDesktopBackend(SessionDesktop());
}

MemoryDesktop& UseMemoryDesktop()
{
    auto desktop = std::make_unique<MemoryDesktop>();
    MemoryDesktop& result = *desktop;
    UseDesktopBackend(std::move(desktop));
    return result;
}

} // namespace user32

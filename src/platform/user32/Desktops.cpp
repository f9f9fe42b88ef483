#include "Desktops.h"


namespace user32 {

namespace {

// The one place where the session's kind of desktop decides the backend.
std::unique_ptr<DesktopBackend> SessionDesktop()
{
    // The X11 root window comes next; until then the session gets a desktop of its own.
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

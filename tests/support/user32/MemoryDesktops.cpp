/*
 * Installs a new memory desktop as the backend, taking the reference to return before ownership
 * moves on.
 */
#include "user32/MemoryDesktops.h"

#include "user32/Logging.h"

#include <memory>

namespace user32 {

MemoryDesktop& UseMemoryDesktop()
{
    qCInfo(lcDesktop, "desktop: a memory desktop");
    auto desktop = std::make_unique<MemoryDesktop>();
    MemoryDesktop& result = *desktop;
    UseDesktopBackend(std::move(desktop));
    return result;
}

} // namespace user32

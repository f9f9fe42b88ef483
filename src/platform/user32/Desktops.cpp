#include "Desktops.h"

#include "GSettingsDesktop.h"
#include "X11RootDesktop.h"

#include <cstdlib>

namespace user32 {

namespace {

// The one place where the session's kind of desktop decides the backend.
std::unique_ptr<DesktopBackend> SessionDesktop()
{
    const char* display = std::getenv("DISPLAY");
    std::unique_ptr<SettingsDesktop> screen;
    if (display && *display)
        screen = std::make_unique<X11RootDesktop>();
    else
        screen = std::make_unique<MemoryDesktop>();

    // GNOME-family desktops draw their background from settings and would paint over the root window.
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    for (const std::string& schema : GSettingsDesktop::SchemasFor(current ? current : "")) {
        if (GSettingsDesktop::SchemaInstalled(schema))
            return std::make_unique<GSettingsDesktop>(schema, std::move(screen));
    }
    // A takeover that a crash left behind is undone whatever the session is now.
    GSettingsDesktop::RecoverTakeover();
    return screen;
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

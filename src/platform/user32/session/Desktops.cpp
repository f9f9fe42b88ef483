#include "user32/session/Desktops.h"

#include "user32/gsettings/GSettingsDesktop.h"
#include "user32/Logging.h"
#include "user32/memory/MemoryDesktop.h"
#include "user32/wayland/WaylandDesktop.h"
#include "user32/x11/X11RootDesktop.h"

#include "lifetime/DisplayLoss.h"

#include <cstdlib>
#include <functional>
#include <memory>

namespace user32 {

namespace {

// The one place where the session's kind of desktop decides the backend: chosen now, made when
// make is called.
std::function<std::unique_ptr<DesktopBackend>()> SessionDesktop()
{
    const char* display = std::getenv("DISPLAY");
    std::function<std::unique_ptr<SettingsDesktop>()> screen = [] { return std::make_unique<MemoryDesktop>(); };
    const char* screenName = "a desktop of the process's own (no X display)";
    // Natively on Wayland the X display (XWayland) is not the desktop the user sees.
    if (WaylandDesktop::Available()) {
        screen = [] { return std::make_unique<WaylandDesktop>(); };
        screenName = "a session-only Wayland desktop (a layer of our own above the wallpaper client)";
    } else if (display && *display) {
        screen = [] { return std::make_unique<X11RootDesktop>(); };
        screenName = "the X11 root window";
    }

    // GNOME-family desktops draw their background from settings and would paint over the root window.
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    for (const std::string& schema : GSettingsDesktop::SchemasFor(current ? current : "")) {
        if (GSettingsDesktop::SchemaInstalled(schema)) {
            qCInfo(lcDesktop, "desktop: background settings %s, work area from %s", schema.c_str(), screenName);
            return [schema, screen]() -> std::unique_ptr<DesktopBackend> {
                auto settings = std::make_unique<GSettingsDesktop>(schema, screen());
                // Stored settings outlive the display: were it to go, nothing else would put them
                // back before the next start.
                lifetime::SetRestoreWithoutDisplay([desktop = settings.get()] {
                    if (&CurrentDesktopBackend() == desktop)
                        desktop->putBackTakeover();
                });
                return settings;
            };
        }
    }
    qCInfo(lcDesktop, "desktop: %s", screenName);
    return [screen]() -> std::unique_ptr<DesktopBackend> {
        std::unique_ptr<SettingsDesktop> made = screen();
        // A takeover that a crash left behind is undone whatever the session is now.
        GSettingsDesktop::RecoverTakeover();
        return made;
    };
}

} // namespace

void UseSessionDesktop(DesktopMade made)
{
    auto make = SessionDesktop();
    if (made == DesktopMade::Now)
        UseDesktopBackend(make());
    else
        UseDesktopBackendWhenNeeded(std::move(make));
}

} // namespace user32

#pragma once
// KWin's own list of windows (org_kde_plasma_window_management): each window's state, place in the
// compositor's global coordinates and virtual desktops. A fullscreen or maximized window that is not
// minimized, on the virtual desktop shown, covers the output it lies on. KWin offers the list only
// to programs whose desktop entry names the interface in X-KDE-Wayland-Interfaces, and shows its
// global to no other: where it is not offered, or no list comes, nothing is known here. The bind is
// tried first on a connection of its own, which a compositor refusing it may end.

#include "CoverWatch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct org_kde_plasma_virtual_desktop;
struct org_kde_plasma_virtual_desktop_management;
struct org_kde_plasma_window;
struct org_kde_plasma_window_management;

namespace wayland {

/// KWin's windows as its window management protocol tells our connection; GUI thread only.
class KWinCover : public CoverWatch {
public:
    /// A rectangle in the compositor's global logical coordinates.
    struct Place {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    /// A window as KWin tells it.
    struct Window {
        std::string title;
        Place place;
        /// The protocol's state bits (ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_…).
        std::uint32_t state = 0;
        /// The ids of the virtual desktops it is on; none: on every one.
        std::set<std::string> desktops;
    };

    /// An output and its place.
    struct Screen {
        std::string name;
        Place place;
    };

    /// What KWin tells besides the windows.
    struct Desktop {
        /// The ids of the virtual desktops shown; empty when not told, and then every window counts.
        std::set<std::string> current;
        /// Every window is out of the way while KWin shows the desktop.
        bool showingDesktop = false;
    };

    /// Binds the list and waits for its first account; null when the compositor does not offer it,
    /// or offers it and tells nothing, or ends a connection that binds it.
    static std::unique_ptr<KWinCover> Create(Connection& connection);
    ~KWinCover() override;

    std::string coveredBy(const std::string& output) const override;
    const char* source() const override { return "KWin's window management"; }

    /// What covers each covered screen: its name, and what covers it. A window lies on the screen it
    /// overlaps most.
    static std::map<std::string, std::string> CoveredOutputs(const std::vector<const Window*>& windows,
        const std::vector<Screen>& screens, const Desktop& desktop);

private:
    struct Known {
        KWinCover* owner = nullptr;
        org_kde_plasma_window* handle = nullptr;
        Window window;
        bool initial = false; // everything about it told once
    };
    struct VirtualDesktop {
        KWinCover* owner = nullptr;
        org_kde_plasma_virtual_desktop* handle = nullptr;
        std::string id;
        bool active = false;
    };

    explicit KWinCover(Connection& connection);
    // Binds on connection and waits for the first account; null where none came.
    static std::unique_ptr<KWinCover> Bound(Connection& connection);

    bool bind();
    void bindDesktops();
    void addWindow(const char* uuid);
    void forget(Known* known);
    Desktop desktop() const;

    static void OnShowDesktop(void* data, org_kde_plasma_window_management* manager, std::uint32_t state);
    static void OnStackingOrder(void* data, org_kde_plasma_window_management* manager, const char* uuids);
    static void OnWindowWithUuid(void* data, org_kde_plasma_window_management* manager, std::uint32_t id,
        const char* uuid);
    static void OnTitle(void* data, org_kde_plasma_window* handle, const char* title);
    static void OnState(void* data, org_kde_plasma_window* handle, std::uint32_t flags);
    static void OnUnmapped(void* data, org_kde_plasma_window* handle);
    static void OnInitialState(void* data, org_kde_plasma_window* handle);
    static void OnGeometry(void* data, org_kde_plasma_window* handle, std::int32_t x, std::int32_t y,
        std::uint32_t width, std::uint32_t height);
    static void OnDesktopEntered(void* data, org_kde_plasma_window* handle, const char* id);
    static void OnDesktopLeft(void* data, org_kde_plasma_window* handle, const char* id);
    static void OnDesktopCreated(void* data, org_kde_plasma_virtual_desktop_management* management,
        const char* id, std::uint32_t position);
    static void OnDesktopActivated(void* data, org_kde_plasma_virtual_desktop* handle);
    static void OnDesktopDeactivated(void* data, org_kde_plasma_virtual_desktop* handle);
    static void OnDesktopRemoved(void* data, org_kde_plasma_virtual_desktop* handle);

    Connection& m_connection;
    org_kde_plasma_window_management* m_manager = nullptr;
    org_kde_plasma_virtual_desktop_management* m_desktops = nullptr;
    std::vector<std::unique_ptr<Known>> m_windows;
    std::vector<std::unique_ptr<VirtualDesktop>> m_virtualDesktops;
    bool m_stackingTold = false;
    bool m_showingDesktop = false;
};

} // namespace wayland

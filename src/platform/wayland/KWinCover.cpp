/*
 * Mirrors KWin's windows and virtual desktops through the Plasma protocols, to tell which
 * fullscreen or maximized window covers an output. Create() tries the bind on a connection of its
 * own, then Bound() binds on the shared one and waits until the first windows have been described.
 * After that, the event handlers keep one record per window and per desktop up to date and call
 * changed(). coveredBy() stores no result: it works out its answer from those records at each
 * call. A window counts once its initial state has come, so that half-described ones neither cover
 * anything nor cause a call of changed().
 */
#include "KWinCover.h"

#include "Connection.h"
#include "wayland/plasma-virtual-desktop-client-protocol.h"
#include "wayland/plasma-window-management-client-protocol.h"

#include <algorithm>

namespace wayland {

namespace {

// Version 13 announces windows by their uuids; 16 is the newest whose events we know.
constexpr std::uint32_t kOldestVersion = 13;
constexpr std::uint32_t kNewestVersion = 16;

// libwayland aborts the program when an event arrives whose listener slot is null, so the events
// of no interest here need empty handlers too.
void OnWindowId(void*, org_kde_plasma_window_management*, std::uint32_t) {}
void OnStackingIds(void*, org_kde_plasma_window_management*, wl_array*) {}
void OnAppId(void*, org_kde_plasma_window*, const char*) {}
void OnDesktopNumber(void*, org_kde_plasma_window*, std::int32_t) {}
void OnIconName(void*, org_kde_plasma_window*, const char*) {}
void OnParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void OnIcon(void*, org_kde_plasma_window*) {}
void OnPid(void*, org_kde_plasma_window*, std::uint32_t) {}
void OnMenu(void*, org_kde_plasma_window*, const char*, const char*) {}
void OnActivity(void*, org_kde_plasma_window*, const char*) {}
void OnResourceName(void*, org_kde_plasma_window*, const char*) {}
void OnDesktopRemovedById(void*, org_kde_plasma_virtual_desktop_management*, const char*) {}
void OnDesktopsDone(void*, org_kde_plasma_virtual_desktop_management*) {}
void OnRows(void*, org_kde_plasma_virtual_desktop_management*, std::uint32_t) {}
void OnDesktopId(void*, org_kde_plasma_virtual_desktop*, const char*) {}
void OnDesktopName(void*, org_kde_plasma_virtual_desktop*, const char*) {}
void OnDesktopDone(void*, org_kde_plasma_virtual_desktop*) {}

// The area two rectangles share, 0 when they are apart or merely touch. The sums are made in 64
// bits, since x plus width can exceed 32. Example: 1920 by 1080 at x 0 and the same size at x 1900
// share 1900 to 1920, so 20 * 1080 = 21600.
std::int64_t Overlap(const KWinCover::Place& a, const KWinCover::Place& b)
{
    const std::int64_t left = std::max(a.x, b.x);
    const std::int64_t top = std::max(a.y, b.y);
    const std::int64_t right = std::min(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
    const std::int64_t bottom = std::min(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

bool Shown(const KWinCover::Window& window, const KWinCover::Desktop& desktop)
{
    if (desktop.showingDesktop || (window.state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED))
        return false;
    // When either side's desktops are unknown, the window counts as shown: without the virtual
    // desktop protocol no desktop is ever current, and a window that named none cannot be ruled
    // out.
    if (desktop.current.empty() || window.desktops.empty()
        || (window.state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ON_ALL_DESKTOPS))
        return true;
    return std::any_of(window.desktops.begin(), window.desktops.end(),
        [&](const std::string& id) { return desktop.current.contains(id); });
}

} // namespace

// Maps an output's name to a description of the window covering it. The window's state flags
// decide that it covers, not its size, and each window is given to one output at most.
std::map<std::string, std::string> KWinCover::CoveredOutputs(const std::vector<const Window*>& windows,
    const std::vector<Screen>& screens, const Desktop& desktop)
{
    std::map<std::string, std::string> covered;
    for (const Window* window : windows) {
        const bool fullscreen = window->state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN;
        const bool maximized = window->state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED;
        if (!(fullscreen || maximized) || !Shown(*window, desktop))
            continue;
        const Screen* on = nullptr;
        std::int64_t most = 0;
        for (const Screen& screen : screens) {
            // The output with the largest share gets the window, so one that spills 20 pixels over
            // the edge of its neighbour does not count there. The strict comparison leaves the
            // earlier screen in place on a tie, and a window that lies on no screen is given to
            // none.
            if (const std::int64_t overlap = Overlap(window->place, screen.place); overlap > most) {
                most = overlap;
                on = &screen;
            }
        }
        // The first window found for an output stays its reason; try_emplace ignores later ones. A
        // window with both flags is called fullscreen.
        if (on)
            covered.try_emplace(on->name, std::string(fullscreen ? "a fullscreen window \"" : "a maximized window \"")
                + window->title + "\"");
    }
    return covered;
}

std::unique_ptr<KWinCover> KWinCover::Create(Connection& connection)
{
    if (!connection.offered(org_kde_plasma_window_management_interface.name))
        return nullptr;
    // A compositor that refuses the list to a client that binds it ends that client's connection:
    // tried on one of its own first, so that the shared one stays.
    if (!connection.displayName().empty()) {
        try {
            Connection trial(connection.displayName().c_str());
            // The watch made for the trial is a temporary that ends with this condition, before
            // the connection it refers to.
            if (!Bound(trial))
                return nullptr;
        } catch (const std::exception& e) {
            qCWarning(lcWayland, "%s", e.what());
            return nullptr;
        }
    }
    return Bound(connection);
}

// Null when the manager is missing or too old, when the connection breaks, or when no stacking
// order arrives in the first roundtrip. That event is the sign that the compositor really tells
// this client about its windows.
std::unique_ptr<KWinCover> KWinCover::Bound(Connection& connection)
{
    std::unique_ptr<KWinCover> watch(new KWinCover(connection));
    if (!watch->bind())
        return nullptr;
    watch->bindDesktops();
    // The windows announced at the bind, then everything about each of them and the desktops.
    if (!connection.roundtrip() || !watch->m_stackingTold) {
        qCInfo(lcWayland, "KWin's window management was bound but tells no windows%s",
            connection.broken() ? ": the compositor ended the connection" : "");
        return nullptr;
    }
    // During the first roundtrip the handlers asked for an object for each window and desktop
    // announced. The events describing those objects come in this second one, so coveredBy() can
    // be asked right after.
    connection.roundtrip();
    return watch;
}

KWinCover::KWinCover(Connection& connection)
    : m_connection(connection)
{
}

KWinCover::~KWinCover()
{
    if (m_connection.broken())
        return;
    // The proxies go while their records still live, because each listener's data points into its
    // record.
    for (const auto& known : m_windows)
        org_kde_plasma_window_destroy(known->handle);
    for (const auto& desktop : m_virtualDesktops)
        org_kde_plasma_virtual_desktop_destroy(desktop->handle);
    // Neither manager has a destructor request: only our proxies go.
    if (m_desktops)
        org_kde_plasma_virtual_desktop_management_destroy(m_desktops);
    if (m_manager)
        org_kde_plasma_window_management_destroy(m_manager);
    // Destroy requests wait in the client's buffer until someone flushes it.
    m_connection.flush();
}

// KWin hides the global from a program its desktop entries do not name, so it is either offered and
// ours, or not there.
bool KWinCover::bind()
{
    const Connection::Global* global = m_connection.offered(org_kde_plasma_window_management_interface.name);
    if (!global || global->version < kOldestVersion)
        return false;
    // The smaller version is bound: 20 offered gives 16, 14 offered gives 14. Above 16 the
    // compositor could send events for which the listener has no slot.
    m_manager = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(m_connection.registry(),
        global->name, &org_kde_plasma_window_management_interface, std::min(global->version, kNewestVersion)));
    // The listener is static because libwayland keeps the pointer rather than a copy. Its handlers
    // must stand in the protocol's order of events, as in the other listeners here.
    static const org_kde_plasma_window_management_listener listener = {
        OnShowDesktop, OnWindowId, OnStackingIds, OnStackingOrder, OnWindowWithUuid};
    org_kde_plasma_window_management_add_listener(m_manager, &listener, this);
    return true;
}

// Optional: without this global the set of current desktops stays empty, and Shown() then leaves
// desktops out of account.
void KWinCover::bindDesktops()
{
    const Connection::Global* global = m_connection.offered(org_kde_plasma_virtual_desktop_management_interface.name);
    if (!global)
        return;
    m_desktops = static_cast<org_kde_plasma_virtual_desktop_management*>(wl_registry_bind(m_connection.registry(),
        global->name, &org_kde_plasma_virtual_desktop_management_interface, std::min<std::uint32_t>(global->version, 2)));
    static const org_kde_plasma_virtual_desktop_management_listener listener = {
        OnDesktopCreated, OnDesktopRemovedById, OnDesktopsDone, OnRows};
    org_kde_plasma_virtual_desktop_management_add_listener(m_desktops, &listener, this);
}

// Empty when nothing covers the output, or when no output has that name. The window pointers
// gathered here are used within this call alone, so later events may freely remove records.
std::string KWinCover::coveredBy(const std::string& output) const
{
    std::vector<const Window*> windows;
    for (const auto& known : m_windows)
        if (known->initial)
            windows.push_back(&known->window);
    std::vector<Screen> screens;
    for (const auto& known : m_connection.outputs())
        screens.push_back({known->name, {known->x, known->y, known->width, known->height}});
    const std::map<std::string, std::string> covered = CoveredOutputs(windows, screens, desktop());
    const auto found = covered.find(output);
    return found == covered.end() ? std::string() : found->second;
}

KWinCover::Desktop KWinCover::desktop() const
{
    Desktop desktop;
    desktop.showingDesktop = m_showingDesktop;
    for (const auto& known : m_virtualDesktops)
        if (known->active)
            desktop.current.insert(known->id);
    return desktop;
}

// Called for each window announced, at the bind and later. The record lies on the heap because the
// listener holds its address, which must stay the same while m_windows grows.
void KWinCover::addWindow(const char* uuid)
{
    // OnActivity stands twice, for entering and for leaving an activity, as neither matters here.
    static const org_kde_plasma_window_listener listener = {OnTitle, OnAppId, OnState, OnDesktopNumber, OnIconName,
        OnUnmapped, OnInitialState, OnParent, OnGeometry, OnIcon, OnPid, OnDesktopEntered, OnDesktopLeft, OnMenu,
        OnActivity, OnActivity, OnResourceName};
    auto known = std::make_unique<Known>();
    known->owner = this;
    known->handle = org_kde_plasma_window_management_get_window_by_uuid(m_manager, uuid);
    org_kde_plasma_window_add_listener(known->handle, &listener, known.get());
    m_windows.push_back(std::move(known));
}

// Runs inside an event of the window itself, so the record is gone when this returns and the
// caller must not touch it again. The window may have been the one covering an output, hence the
// call of changed().
void KWinCover::forget(Known* known)
{
    org_kde_plasma_window_destroy(known->handle);
    std::erase_if(m_windows, [&](const auto& window) { return window.get() == known; });
    changed();
}

void KWinCover::OnShowDesktop(void* data, org_kde_plasma_window_management*, std::uint32_t state)
{
    auto* self = static_cast<KWinCover*>(data);
    self->m_showingDesktop = state == ORG_KDE_PLASMA_WINDOW_MANAGEMENT_SHOW_DESKTOP_ENABLED;
    self->changed();
}

// The order itself is not used; Bound() just needs to know that it was told.
void KWinCover::OnStackingOrder(void* data, org_kde_plasma_window_management*, const char*)
{
    static_cast<KWinCover*>(data)->m_stackingTold = true;
}

void KWinCover::OnWindowWithUuid(void* data, org_kde_plasma_window_management*, std::uint32_t, const char* uuid)
{
    static_cast<KWinCover*>(data)->addWindow(uuid);
}

// No call of changed(): a title alters the description but not what is covered, and the next
// coveredBy() picks it up.
void KWinCover::OnTitle(void* data, org_kde_plasma_window*, const char* title)
{
    static_cast<Known*>(data)->window.title = title;
}

// The flags replace the former ones as a whole. Before the initial state is complete the change is
// kept quietly, and OnInitialState() then reports everything at once.
void KWinCover::OnState(void* data, org_kde_plasma_window*, std::uint32_t flags)
{
    auto* known = static_cast<Known*>(data);
    known->window.state = flags;
    if (known->initial)
        known->owner->changed();
}

void KWinCover::OnUnmapped(void* data, org_kde_plasma_window*)
{
    auto* known = static_cast<Known*>(data);
    known->owner->forget(known);
}

// From here on coveredBy() counts the window, and its later changes are reported one by one.
void KWinCover::OnInitialState(void* data, org_kde_plasma_window*)
{
    auto* known = static_cast<Known*>(data);
    known->initial = true;
    known->owner->changed();
}

void KWinCover::OnGeometry(void* data, org_kde_plasma_window*, std::int32_t x, std::int32_t y, std::uint32_t width,
    std::uint32_t height)
{
    auto* known = static_cast<Known*>(data);
    // The protocol's sizes are unsigned; without the limit, 4294967295 would turn into -1 instead
    // of 2147483647 and the overlap would come out wrong.
    known->window.place = {x, y, static_cast<std::int32_t>(std::min<std::uint32_t>(width, INT32_MAX)),
        static_cast<std::int32_t>(std::min<std::uint32_t>(height, INT32_MAX))};
    if (known->initial)
        known->owner->changed();
}

void KWinCover::OnDesktopEntered(void* data, org_kde_plasma_window*, const char* id)
{
    auto* known = static_cast<Known*>(data);
    known->window.desktops.insert(id);
    if (known->initial)
        known->owner->changed();
}

void KWinCover::OnDesktopLeft(void* data, org_kde_plasma_window*, const char* id)
{
    auto* known = static_cast<Known*>(data);
    known->window.desktops.erase(id);
    if (known->initial)
        known->owner->changed();
}

// A new desktop starts as not active and becomes current through OnDesktopActivated(), so nothing
// is reported yet. As with windows, the record's address is the listener's data and has to stay
// put.
void KWinCover::OnDesktopCreated(void* data, org_kde_plasma_virtual_desktop_management* management, const char* id,
    std::uint32_t)
{
    static const org_kde_plasma_virtual_desktop_listener listener = {OnDesktopId, OnDesktopName, OnDesktopActivated,
        OnDesktopDeactivated, OnDesktopDone, OnDesktopRemoved};
    auto* self = static_cast<KWinCover*>(data);
    auto desktop = std::make_unique<VirtualDesktop>();
    desktop->owner = self;
    desktop->id = id;
    desktop->handle = org_kde_plasma_virtual_desktop_management_get_virtual_desktop(management, id);
    org_kde_plasma_virtual_desktop_add_listener(desktop->handle, &listener, desktop.get());
    self->m_virtualDesktops.push_back(std::move(desktop));
}

void KWinCover::OnDesktopActivated(void* data, org_kde_plasma_virtual_desktop*)
{
    auto* desktop = static_cast<VirtualDesktop*>(data);
    desktop->active = true;
    desktop->owner->changed();
}

// The record stays, since the desktop still exists; it merely drops out of the set that desktop()
// builds.
void KWinCover::OnDesktopDeactivated(void* data, org_kde_plasma_virtual_desktop*)
{
    auto* desktop = static_cast<VirtualDesktop*>(data);
    desktop->active = false;
    desktop->owner->changed();
}

void KWinCover::OnDesktopRemoved(void* data, org_kde_plasma_virtual_desktop* handle)
{
    auto* desktop = static_cast<VirtualDesktop*>(data);
    // The owner is taken out first, because erasing the record below frees the memory that desktop
    // points to. This event of the desktop's own does the removal, so the manager's event for it,
    // OnDesktopRemovedById(), has nothing left to do.
    KWinCover* self = desktop->owner;
    org_kde_plasma_virtual_desktop_destroy(handle);
    std::erase_if(self->m_virtualDesktops, [&](const auto& known) { return known.get() == desktop; });
    self->changed();
}

} // namespace wayland

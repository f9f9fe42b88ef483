/*
 * Keeps a list of the compositor's toplevels, fed by wlr-foreign-toplevel-management events, and
 * answers from it what covers an output. Create binds the manager and waits for the first account;
 * from then on the static callbacks update the entries, each reached through its listener's data
 * pointer. coveredBy only reads that list and sends nothing. changed() is called once a toplevel's
 * batch of events is complete or the toplevel is gone.
 */
#include "ToplevelCover.h"

#include "Connection.h"
#include "wayland/wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>

namespace wayland {

namespace {

void OnAppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

} // namespace

std::unique_ptr<ToplevelCover> ToplevelCover::Create(Connection& connection)
{
    const Connection::Global* global = connection.offered(zwlr_foreign_toplevel_manager_v1_interface.name);
    if (!global)
        return nullptr;
    std::unique_ptr<ToplevelCover> watch(new ToplevelCover(connection, global->name, global->version));
    // Every toplevel there is, with its state and outputs, comes before this returns.
    connection.roundtrip();
    return watch;
}

// Binds at most version 3, the newest one the listeners here have slots for: an offer of 2 binds
// 2, an offer of 4 binds 3.
ToplevelCover::ToplevelCover(Connection& connection, std::uint32_t global, std::uint32_t version)
    : m_connection(connection)
{
    // Version 2 added the fullscreen state.
    m_manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(connection.registry(), global,
        &zwlr_foreign_toplevel_manager_v1_interface, std::min<std::uint32_t>(version, 3)));
    // Static because libwayland keeps the pointer to the listener and does not copy it.
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {OnToplevel, OnFinished};
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &listener, this);
}

ToplevelCover::~ToplevelCover()
{
    if (m_connection.broken())
        return;
    for (const auto& toplevel : m_toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    // Null once OnFinished has run, which destroyed it already. Otherwise the proxy goes right
    // after the stop request, without waiting for the finished event.
    if (m_manager) {
        zwlr_foreign_toplevel_manager_v1_stop(m_manager);
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    }
    // Requests are only queued until a flush; this sends them now instead of with some later
    // traffic.
    m_connection.flush();
}

std::string ToplevelCover::coveredBy(const std::string& outputName) const
{
    // Toplevels store wl_output proxies, not names, so the name is first turned into the proxy
    // this connection holds for it.
    wl_output* output = nullptr;
    for (const auto& known : m_connection.outputs())
        if (known->name == outputName)
            output = known->output;
    if (!output)
        return {};
    for (const auto& toplevel : m_toplevels) {
        // Minimized outweighs the rest: a window both maximized and minimized covers nothing. One
        // both fullscreen and maximized is reported as fullscreen. The first match in the list's
        // order is named, whatever the stacking.
        if (toplevel->minimized || !(toplevel->fullscreen || toplevel->maximized))
            continue;
        const auto& on = toplevel->outputs;
        if (std::find(on.begin(), on.end(), output) != on.end())
            return std::string(toplevel->fullscreen ? "a fullscreen window \"" : "a maximized window \"")
                + toplevel->title + "\"";
    }
    return {};
}

void ToplevelCover::OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
{
    static const zwlr_foreign_toplevel_handle_v1_listener listener = {
        OnTitle, OnAppId, OnOutputEnter, OnOutputLeave, OnState, OnDone, OnClosed, OnParent};
    auto* self = static_cast<ToplevelCover*>(data);
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->owner = self;
    toplevel->handle = handle;
    // The listener holds the entry's raw address. It stays valid when the vector grows, since the
    // vector moves only the unique_ptr and not the Toplevel.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, toplevel.get());
    self->m_toplevels.push_back(std::move(toplevel));
}

void ToplevelCover::OnFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
{
    // The compositor has destroyed its end; the toplevels known stay as they are.
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    static_cast<ToplevelCover*>(data)->m_manager = nullptr;
}

void ToplevelCover::OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title)
{
    static_cast<Toplevel*>(data)->title = title;
}

void ToplevelCover::OnOutputEnter(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output)
{
    auto* toplevel = static_cast<Toplevel*>(data);
    // Null for an output whose global we have already let go.
    if (output && std::find(toplevel->outputs.begin(), toplevel->outputs.end(), output) == toplevel->outputs.end())
        toplevel->outputs.push_back(output);
}

void ToplevelCover::OnOutputLeave(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output)
{
    // Does nothing when the output is not in the list, as with one that OnOutputEnter passed over.
    std::erase(static_cast<Toplevel*>(data)->outputs, output);
}

void ToplevelCover::OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states)
{
    auto* toplevel = static_cast<Toplevel*>(data);
    // Each event brings the full set of states, so one that is missing has ended: after
    // {maximized}, an empty array means a plain window again.
    toplevel->fullscreen = toplevel->maximized = toplevel->minimized = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    // The array's size is in bytes: 8 bytes hold two states.
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN)
            toplevel->fullscreen = true;
        else if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED)
            toplevel->maximized = true;
        else if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED)
            toplevel->minimized = true;
    }
}

// Title, outputs and state arrive as separate events and are written at once; done closes the
// batch, so listeners are told once and not in the middle of a change.
void ToplevelCover::OnDone(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    static_cast<Toplevel*>(data)->owner->changed();
}

void ToplevelCover::OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* toplevel = static_cast<Toplevel*>(data);
    // Read before the erase below, which frees the entry; after it, toplevel must not be used.
    // changed() comes last, so that whoever asks again no longer finds the closed window.
    ToplevelCover* self = toplevel->owner;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    std::erase_if(self->m_toplevels, [&](const auto& known) { return known.get() == toplevel; });
    self->changed();
}

} // namespace wayland

#pragma once
// The wlroots family's list of toplevel windows (zwlr_foreign_toplevel_manager_v1): each window's
// state and the outputs it shows on. A fullscreen or maximized window that is not minimized covers
// its outputs; the list tells no places, so nothing else is known to cover anything.

#include "CoverWatch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_array;
struct wl_output;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace wayland {

/// The toplevels as the compositor lists them to our connection; GUI thread only.
class ToplevelCover : public CoverWatch {
public:
    /// Binds the list and waits for its first account; null when the compositor does not offer it.
    static std::unique_ptr<ToplevelCover> Create(Connection& connection);
    ~ToplevelCover() override;

    std::string coveredBy(const std::string& output) const override;
    const char* source() const override { return "the compositor's list of toplevel windows"; }

private:
    struct Toplevel {
        ToplevelCover* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::string title;
        std::vector<wl_output*> outputs;
        bool fullscreen = false;
        bool maximized = false;
        bool minimized = false;
    };

    ToplevelCover(Connection& connection, std::uint32_t global, std::uint32_t version);

    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1* manager,
        zwlr_foreign_toplevel_handle_v1* handle);
    static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager);
    static void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title);
    static void OnOutputEnter(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_output* output);
    static void OnOutputLeave(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_output* output);
    static void OnState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states);
    static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle);

    Connection& m_connection;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    std::vector<std::unique_ptr<Toplevel>> m_toplevels;
};

} // namespace wayland

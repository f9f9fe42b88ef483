#pragma once
// Whether other windows cover an output entirely, as far as the compositor tells a client: sway's
// own tree over its IPC socket (workspaces, fullscreen windows, tiles), else the wlroots family's
// list of toplevels (fullscreen or maximized windows and the outputs they show on), else KWin's
// window management (fullscreen or maximized windows and their places). Where none is offered
// nothing is known here, and only the frame callbacks that stop tell.

#include <functional>
#include <map>
#include <memory>
#include <string>

class QObject;

namespace wayland {

class Connection;

/// One compositor's account of its windows; GUI thread only.
class CoverWatch {
public:
    /// Told, from the event loop, whenever what covers an output may have changed.
    using Handler = std::function<void()>;

    virtual ~CoverWatch();
    CoverWatch(const CoverWatch&) = delete;
    CoverWatch& operator=(const CoverWatch&) = delete;

    /// What covers the whole output of that name on the shared connection's compositor, as the log
    /// tells it ("a fullscreen window \"Films\""); empty when nothing is known to. The watch is made
    /// at the first call.
    static std::string CoveredBy(const std::string& output);
    /// Calls handler (owner: whoever asks) after each change, until Unwatch(owner).
    static void Watch(const void* owner, Handler handler);
    static void Unwatch(const void* owner);

    /// The watch for connection: sway's tree where SWAYSOCK leads to the sway that shows its
    /// outputs, else the toplevel list where offered, else KWin's window management where it lets
    /// us bind it; null where the compositor tells none of them.
    static std::unique_ptr<CoverWatch> Create(Connection& connection);

    /// What covers the output of that name, empty when nothing is known to.
    virtual std::string coveredBy(const std::string& output) const = 0;
    /// What this watch learns from ("sway's tree").
    virtual const char* source() const = 0;

    void watch(const void* owner, Handler handler) { m_watchers[owner] = std::move(handler); }
    void unwatch(const void* owner) { m_watchers.erase(owner); }

protected:
    CoverWatch();
    /// Something changed: every watcher is told once, from the event loop, not from inside the
    /// handler that read the change.
    void changed();

private:
    std::map<const void*, Handler> m_watchers;
    std::unique_ptr<QObject> m_receiver;
    bool m_queued = false;
};

} // namespace wayland

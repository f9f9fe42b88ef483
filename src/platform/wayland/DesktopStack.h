#pragma once
// Several instances of ours on one compositor: the one that took the desktop last shows its
// layers, and the others close theirs until it lets go. Within one layer the compositor's order of
// surfaces is its own (sway 1.7 draws a later-mapped one beneath the earlier ones), so the newest
// would otherwise lie hidden under the oldest. A file in the runtime folder lists the holders'
// process ids in the order they took the desktop; each one watches it, and the holder on top.

#include <QFileSystemWatcher>

#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

class QSocketNotifier;

namespace wayland {

/// This process's place among the holders of the desktop on one compositor; GUI thread only.
class DesktopStack {
public:
    /// Puts this process on top of the holders on the compositor of displayName (a socket's path or
    /// name); changed(covered) is called from the event loop whenever another one comes above it
    /// or it is on top again.
    DesktopStack(const std::string& displayName, std::function<void(bool covered)> changed);
    /// Takes this process out: the one beneath is on top again.
    ~DesktopStack();
    DesktopStack(const DesktopStack&) = delete;
    DesktopStack& operator=(const DesktopStack&) = delete;

    /// Whether another holder lies above this one.
    bool covered() const { return m_covered; }

private:
    // Rewrites the list under a lock: the living holders, without or with this one on top.
    void rewrite(bool withSelf);
    // Reads who is on top and watches it.
    void reread();

    std::string m_path;
    std::function<void(bool)> m_changed;
    QFileSystemWatcher m_watcher;
    std::unique_ptr<QSocketNotifier> m_topGone; // readable once the holder on top has ended
    int m_topFd = -1;
    pid_t m_top = 0;
    bool m_covered = false;
};

} // namespace wayland

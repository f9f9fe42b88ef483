#include "x11/ErrorTrap.h"

#include "x11/XlibProcess.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

namespace x11 {

namespace {

// Every live trap of the process, oldest first. An error reaches the handler on the thread that
// met it (mpv's threads for mpv's connections), so the list and the counts are shared under a lock.
std::mutex& TrapsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<ErrorTrap*>& LiveTraps()
{
    static std::vector<ErrorTrap*> traps;
    return traps;
}

} // namespace

ErrorTrap::ErrorTrap(Display* display)
    : m_display(display)
    , m_firstSerial(ULONG_MAX)
{
    RouteErrors();
    {
        const std::lock_guard guard(TrapsLock());
        LiveTraps().push_back(this);
    }
    // Watched before the sync, and counting only after it: what the sync brings in belongs to
    // earlier requests, for the trap around this one or for nobody.
    XSync(m_display, False);
    const std::lock_guard guard(TrapsLock());
    m_firstSerial = NextRequest(m_display);
}

ErrorTrap::~ErrorTrap()
{
    XSync(m_display, False);
    const std::lock_guard guard(TrapsLock());
    std::vector<ErrorTrap*>& traps = LiveTraps();
    traps.erase(std::find(traps.begin(), traps.end(), this));
}

bool ErrorTrap::failed()
{
    XSync(m_display, False);
    return errors() > 0;
}

int ErrorTrap::errors() const
{
    const std::lock_guard guard(TrapsLock());
    return m_errors;
}

bool ErrorTrap::take(Display* display, const XErrorEvent& event)
{
    const std::lock_guard guard(TrapsLock());
    const std::vector<ErrorTrap*>& traps = LiveTraps();
    bool watched = false;
    for (auto trap = traps.rbegin(); trap != traps.rend(); ++trap) {
        if ((*trap)->m_display != display)
            continue;
        watched = true;
        if (event.serial >= (*trap)->m_firstSerial) {
            ++(*trap)->m_errors;
            return true;
        }
    }
    return watched;
}

} // namespace x11

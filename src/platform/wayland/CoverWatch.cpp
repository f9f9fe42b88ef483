/*
 * Chooses one source of window coverage for the process and passes its change notices on to
 * watchers. The static calls go through a shared watch made on first use, and Create() tries the
 * sources in order until one gives a watch. A source reports through changed(), which merges a
 * burst of changes into one later round of handlers.
 */
#include "CoverWatch.h"

#include "Connection.h"
#include "KWinCover.h"
#include "SwayCover.h"
#include "ToplevelCover.h"

#include <QCoreApplication>
#include <QObject>

#include <cstdlib>
#include <vector>

namespace wayland {

namespace {

std::unique_ptr<CoverWatch> shared;
// Set even when the attempt yields nothing, so a failure is not retried; calls before the
// application exists leave it false.
bool sharedTried = false;

CoverWatch* Shared()
{
    if (!sharedTried && QCoreApplication::instance()) {
        sharedTried = true;
        if (Connection* connection = Connection::Shared()) {
            shared = CoverWatch::Create(*connection);
            // Added after the connection's, so run before it closes.
            qAddPostRoutine([] { shared.reset(); });
        }
    }
    return shared.get();
}

} // namespace

CoverWatch::CoverWatch()
    : m_receiver(std::make_unique<QObject>())
{
}

CoverWatch::~CoverWatch() = default;

std::string CoverWatch::CoveredBy(const std::string& output)
{
    const CoverWatch* watch = Shared();
    return watch ? watch->coveredBy(output) : std::string();
}

void CoverWatch::Watch(const void* owner, Handler handler)
{
    if (CoverWatch* watch = Shared())
        watch->watch(owner, std::move(handler));
}

void CoverWatch::Unwatch(const void* owner)
{
    // Reads the pointer directly, so unwatching never creates a watch and does nothing once it is
    // gone.
    if (shared)
        shared->unwatch(owner);
}

std::unique_ptr<CoverWatch> CoverWatch::Create(Connection& connection)
{
    std::unique_ptr<CoverWatch> watch;
    if (const char* socket = std::getenv("SWAYSOCK"); socket && *socket)
        watch = SwayCover::Create(connection, socket);
    if (!watch)
        watch = ToplevelCover::Create(connection);
    if (!watch)
        watch = KWinCover::Create(connection);
    if (watch)
        qCInfo(lcWayland, "windows covering an output: learnt from %s", watch->source());
    else
        qCInfo(lcWayland, "windows covering an output: the compositor tells nothing of them");
    return watch;
}

void CoverWatch::changed()
{
    if (m_queued)
        return;
    m_queued = true;
    // The receiver is the call's context: destroying the watch drops a queued call that would use
    // this.
    QMetaObject::invokeMethod(m_receiver.get(), [this] {
        // Cleared before the handlers run, so a change during them queues another round.
        m_queued = false;
        // A handler may stop watching.
        std::vector<Handler> handlers;
        for (const auto& watcher : m_watchers)
            handlers.push_back(watcher.second);
        for (const Handler& handler : handlers)
            handler();
    }, Qt::QueuedConnection);
}

} // namespace wayland

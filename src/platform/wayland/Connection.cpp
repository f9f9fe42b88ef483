/*
 * Holds the program's own link to the Wayland compositor: it binds the globals it needs, keeps a
 * list of outputs and feeds the compositor's events into Qt's event loop. The constructor makes
 * two round trips, one for the globals and one for what the outputs say of themselves. After that
 * a socket notifier reads and dispatches, while output changes collect into one queued pass that
 * tells the desktop layers first and then the watchers. An error on the display marks the
 * connection broken for good, after which reading, flushing and round trips do nothing.
 */
#include "Connection.h"

#include "DesktopLayer.h"
#include "LayerShell.h"
#include "lifetime/DisplayLoss.h"
#include "wayland/fractional-scale-v1-client-protocol.h"
#include "wayland/viewporter-client-protocol.h"
#include "wayland/xdg-output-unstable-v1-client-protocol.h"
#include "wayland/xdg-shell-client-protocol.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <poll.h>

namespace wayland {

// Warnings and worse show by default; the info lines about outputs and the layer shell appear only
// when the category is enabled.
Q_LOGGING_CATEGORY(lcWayland, "loopwall.wayland", QtWarningMsg)

namespace {

// One attempt per process: the flag remembers that it was made, so a failed connection is not
// tried again on each call.
std::unique_ptr<Connection> shared;
bool sharedTried = false;

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
    std::uint32_t wanted)
{
    // Asking for more than the compositor offers is a protocol error, which would end the
    // connection. Wanted 4 and offered 3 binds 3; offered 6 still binds 4, the newest version
    // these listeners are written for.
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void OnOutputGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
    const char*, int32_t transform)
{
    auto* output = static_cast<Output*>(data);
    output->transform = transform;
    // Only until xdg-output tells the logical position.
    if (!output->xdgOutput) {
        output->x = x;
        output->y = y;
    }
}

void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    auto* output = static_cast<Output*>(data);
    // An output may list several modes; only the current one counts. The mode is in device pixels,
    // so without xdg-output width and height are not divided by the scale.
    if (!output->xdgOutput && (flags & WL_OUTPUT_MODE_CURRENT)) {
        output->width = width;
        output->height = height;
    }
}

// Sent after the output's description, xdg-output's included, and after every change.
void OnOutputDone(void* data, wl_output*)
{
    auto* output = static_cast<Output*>(data);
    // With xdg-output in use, a done that comes before the logical size is held back, since width
    // and height would still be zero or the old mode's.
    if (!output->xdgOutput || output->logicalKnown)
        output->connection->outputDone(*output);
}

void OnOutputScale(void* data, wl_output*, int32_t factor)
{
    static_cast<Output*>(data)->scale = factor;
}

void OnOutputName(void* data, wl_output*, const char* name)
{
    static_cast<Output*>(data)->name = name;
}

void OnOutputDescription(void*, wl_output*, const char*) {}

constexpr wl_output_listener outputListener = {
    OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale, OnOutputName, OnOutputDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y)
{
    auto* output = static_cast<Output*>(data);
    output->x = x;
    output->y = y;
}

void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height)
{
    auto* output = static_cast<Output*>(data);
    output->width = width;
    output->height = height;
    output->logicalKnown = true;
}

// Older xdg-output versions end their description here, not with the output's done.
void OnXdgDone(void* data, zxdg_output_v1*)
{
    auto* output = static_cast<Output*>(data);
    // Only the first description is reported from here; once the output is described, later
    // changes are reported by its own done.
    if (!output->described && output->logicalKnown)
        output->connection->outputDone(*output);
}

void OnXdgName(void* data, zxdg_output_v1*, const char* name)
{
    static_cast<Output*>(data)->name = name;
}

void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

constexpr zxdg_output_v1_listener xdgOutputListener = {
    OnLogicalPosition, OnLogicalSize, OnXdgDone, OnXdgName, OnXdgDescription};

void OnPing(void*, xdg_wm_base* shell, uint32_t serial)
{
    // A compositor may treat a client that leaves pings unanswered as hung.
    xdg_wm_base_pong(shell, serial);
}

constexpr xdg_wm_base_listener pingListener = {OnPing};

} // namespace

Connection* Connection::Shared()
{
    // Without an application object the attempt is not used up, so a call made too early returns
    // null and a later one can still connect. After the post routine has run the result is null
    // again.
    if (!sharedTried && QCoreApplication::instance()) {
        sharedTried = true;
        try {
            shared = std::make_unique<Connection>();
            // Closed while the event loop still exists, before the application object goes.
            qAddPostRoutine([] { shared.reset(); });
        } catch (const std::exception& e) {
            qCWarning(lcWayland, "%s", e.what());
        }
    }
    return shared.get();
}

namespace {

// What wl_display_connect reaches for that name.
std::string DisplayName(const char* given)
{
    if (given)
        return given;
    // This variable hands over an already open socket, so there is no name to tell.
    if (std::getenv("WAYLAND_SOCKET"))
        return {};
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display ? display : "wayland-0";
}

} // namespace

Connection::Connection(const char* displayName)
    : m_displayName(DisplayName(displayName))
    , m_display(wl_display_connect(displayName))
{
    if (!m_display) {
        const char* name = displayName ? displayName : std::getenv("WAYLAND_DISPLAY");
        throw std::runtime_error(std::string("Cannot connect to the Wayland display \"") + (name ? name : "")
            + "\": " + std::strerror(errno));
    }
    static const wl_registry_listener listener = {OnGlobal, OnGlobalRemove};
    // The registry announces its globals only as events, so the listener has to be in place before
    // the round trip dispatches them.
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // The globals, then what the outputs say about themselves.
    wl_display_roundtrip(m_display);
    // Reaches the outputs announced before the manager; describeOutput skips those that already
    // have their xdg-output.
    if (m_xdgOutputManager)
        for (const auto& output : m_outputs)
            describeOutput(*output);
    wl_display_roundtrip(m_display);
    checkError();
    // Until here outputDone only marks outputs as described: the first set is the starting state,
    // not a change to report.
    m_started = true;

    // Without an application there is no notifier: events are then handled only inside round
    // trips, and output changes are not passed on.
    if (QCoreApplication::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_notifier.get(), [this] {
                // Runs each time the event loop is about to sleep. Another thread's read may have
                // put events in our queue without leaving the socket readable, and requests may
                // still sit in the send buffer; both would otherwise wait for the next wake.
                if (m_broken)
                    return;
                wl_display_dispatch_pending(m_display);
                flush();
            });
    }
    for (const auto& output : m_outputs)
        qCInfo(lcWayland, "output %s at %d,%d size %dx%d scale %d", output->name.c_str(), output->x, output->y,
            output->width, output->height, output->scale);
    qCInfo(lcWayland, "layer shell %s", m_layerShell ? "offered" : "not offered");
}

Connection::~Connection()
{
    // The layers go first, while the globals and the display still exist.
    DesktopLayer::EndAll(*this);
    // Queued calls and the dispatcher's connection use the notifier as their context, so they end
    // with it and cannot reach a destroyed Connection.
    m_notifier.reset();
    for (const auto& output : m_outputs) {
        if (output->xdgOutput)
            zxdg_output_v1_destroy(output->xdgOutput);
        wl_output_destroy(output->output);
    }
    if (m_xdgOutputManager)
        zxdg_output_manager_v1_destroy(m_xdgOutputManager);
    if (m_xdgWmBase)
        xdg_wm_base_destroy(m_xdgWmBase);
    if (m_fractionalScale)
        wp_fractional_scale_manager_v1_destroy(m_fractionalScale);
    if (m_viewporter)
        wp_viewporter_destroy(m_viewporter);
    if (m_layerShell)
        zwlr_layer_shell_v1_destroy(m_layerShell);
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_subcompositor)
        wl_subcompositor_destroy(m_subcompositor);
    if (m_compositor)
        wl_compositor_destroy(m_compositor);
    wl_registry_destroy(m_registry);
    // Sends the destroy requests still in the buffer; disconnecting does not do so.
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
}

const Output* Connection::output(const std::string& name) const
{
    for (const auto& output : m_outputs)
        if (output->name == name)
            return output.get();
    // An unknown name, such as that of an unplugged output, gives the first output; null means
    // there are none. A caller that needs exactly this output must compare the name.
    return m_outputs.empty() ? nullptr : m_outputs.front().get();
}

const Connection::Global* Connection::offered(const std::string& interface) const
{
    const auto found = m_offered.find(interface);
    return found == m_offered.end() ? nullptr : &found->second;
}

bool Connection::roundtrip()
{
    // Handlers of waiting events run inside this call, so the list of outputs may differ once it
    // returns.
    if (!m_broken && wl_display_roundtrip(m_display) < 0)
        checkError();
    return !m_broken;
}

void Connection::flush()
{
    // EAGAIN means the socket is full for now: the rest stays buffered for a later flush.
    if (!m_broken && wl_display_flush(m_display) < 0 && errno != EAGAIN)
        checkError();
}

void Connection::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
    std::uint32_t version)
{
    auto* self = static_cast<Connection*>(data);
    const std::string_view which = interface;
    // Every global is noted, bound here or not, so that offered() can answer for other interfaces.
    // A second global of the same interface replaces the first entry.
    self->m_offered[interface] = {name, version};
    if (which == wl_compositor_interface.name)
        self->m_compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    else if (which == wl_subcompositor_interface.name)
        self->m_subcompositor = Bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1);
    else if (which == wl_shm_interface.name)
        self->m_shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    else if (which == zwlr_layer_shell_v1_interface.name)
        self->m_layerShell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
    else if (which == wp_viewporter_interface.name)
        self->m_viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    else if (which == wp_fractional_scale_manager_v1_interface.name)
        self->m_fractionalScale = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    else if (which == zxdg_output_manager_v1_interface.name)
        self->m_xdgOutputManager = Bind<zxdg_output_manager_v1>(
            registry, name, &zxdg_output_manager_v1_interface, version, 3);
    else if (which == xdg_wm_base_interface.name) {
        self->m_xdgWmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
        xdg_wm_base_add_listener(self->m_xdgWmBase, &pingListener, nullptr);
    } else if (which == wl_output_interface.name)
        self->addOutput(name, version);
}

void Connection::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* self = static_cast<Connection*>(data);
    // A removal gives only the global's number, hence the search by value instead of by interface.
    std::erase_if(self->m_offered, [&](const auto& global) { return global.second.name == name; });
    auto& outputs = self->m_outputs;
    const auto gone = std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) { return o->global == name; });
    if (gone == outputs.end())
        return;
    qCInfo(lcWayland, "output %s removed", (*gone)->name.c_str());
    // Our surfaces on it have gone with it, whether or not the compositor says so first.
    DesktopLayer::OutputGone(*self, (*gone)->name);
    if ((*gone)->xdgOutput)
        zxdg_output_v1_destroy((*gone)->xdgOutput);
    wl_output_destroy((*gone)->output);
    // Frees the Output that both listeners point to, so its proxies must be destroyed before this.
    outputs.erase(gone);
    self->outputsChanged();
}

void Connection::outputDone(Output& output)
{
    const bool added = !output.described;
    output.described = true;
    if (!m_started)
        return;
    if (added)
        qCInfo(lcWayland, "output %s added at %d,%d size %dx%d scale %d", output.name.c_str(), output.x, output.y,
            output.width, output.height, output.scale);
    // Also an output that stays: turned on again, it may take the layers its compositor closed.
    outputsChanged();
}

void Connection::outputsChanged()
{
    // Not from inside the handler that read the event: the layers make surfaces and wait for answers.
    if (m_outputsQueued || !m_notifier)
        return;
    // Several changes before the event loop gets round to it make a single pass: three outputs
    // reporting at once queue one call.
    m_outputsQueued = true;
    QMetaObject::invokeMethod(m_notifier.get(), [this] {
        // Cleared before the work, so a change that arrives during it queues another pass.
        m_outputsQueued = false;
        if (m_broken)
            return;
        DesktopLayer::Replug(*this);
        // A watcher may stop watching, or another one, while it is told.
        const auto watchers = m_outputWatchers;
        // Walks a copy, since a callback may alter the list; a holder added meanwhile is first
        // told of the next change.
        for (const auto& watcher : watchers)
            if (std::any_of(m_outputWatchers.begin(), m_outputWatchers.end(),
                    [&](const auto& w) { return w.first == watcher.first; }))
                watcher.second();
    }, Qt::QueuedConnection);
}

void Connection::watchOutputs(const void* holder, std::function<void()> changed)
{
    // One callback per holder: watching again replaces the earlier one. The holder is only
    // compared as a key, and must stop watching before anything its callback uses goes away.
    unwatchOutputs(holder);
    m_outputWatchers.emplace_back(holder, std::move(changed));
}

void Connection::unwatchOutputs(const void* holder)
{
    std::erase_if(m_outputWatchers, [&](const auto& watcher) { return watcher.first == holder; });
}

void Connection::addOutput(std::uint32_t global, std::uint32_t version)
{
    auto output = std::make_unique<Output>();
    output->global = global;
    output->connection = this;
    output->output = Bind<wl_output>(m_registry, global, &wl_output_interface, version, 4);
    // The listener keeps this raw address; it stays valid when the vector grows, because the
    // vector moves only the owning pointers.
    wl_output_add_listener(output->output, &outputListener, output.get());
    // At the start the manager may come after the outputs; the constructor describes those.
    if (m_xdgOutputManager)
        describeOutput(*output);
    m_outputs.push_back(std::move(output));
}

void Connection::describeOutput(Output& output)
{
    if (output.xdgOutput)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(m_xdgOutputManager, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &xdgOutputListener, &output);
}

void Connection::readEvents()
{
    if (m_broken)
        return;
    // The socket was readable, but a render thread may have read it since: read without blocking
    // (wl_display_dispatch would sleep until the next event), then handle what came; what the
    // handlers asked for goes out at once.
    if (wl_display_prepare_read(m_display) == 0) {
        pollfd socket = {wl_display_get_fd(m_display), POLLIN, 0};
        // A zero timeout only asks whether data is there now. A successful prepare must be
        // followed by a read or a cancel, or other threads reading this display would wait for
        // ever.
        if (poll(&socket, 1, 0) > 0 && (socket.revents & POLLIN)) {
            if (wl_display_read_events(m_display) < 0)
                checkError();
        } else {
            wl_display_cancel_read(m_display);
        }
    }
    // Also reached when the prepare failed, which means that events are already queued and must be
    // handled before any new read.
    if (wl_display_dispatch_pending(m_display) < 0)
        checkError();
    flush();
}

void Connection::wakeForPending()
{
    // Nothing waiting in our queue: the GUI thread sleeps on.
    if (wl_display_prepare_read(m_display) == 0) {
        // Preparing succeeds only with an empty queue, so it serves as the test here; nothing is
        // to be read, so the claim is given back.
        wl_display_cancel_read(m_display);
        return;
    }
    // The atomic exchange lets several threads call this with one wake queued at most; the
    // notifier is tested first so that the flag is not left set with no call to clear it.
    if (!m_notifier || m_wakeQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(m_notifier.get(), [this] {
        // Cleared before dispatching, so events queued from now on can ask for a wake of their
        // own.
        m_wakeQueued.store(false);
        if (m_broken)
            return;
        if (wl_display_dispatch_pending(m_display) < 0)
            checkError();
        flush();
    }, Qt::QueuedConnection);
}

void Connection::checkError()
{
    const int error = wl_display_get_error(m_display);
    if (!error || m_broken)
        return;
    // The compositor closed the connection: it has gone, and with it every surface of ours.
    if (error == EPIPE || error == ECONNRESET)
        lifetime::EndForLostDisplay("the Wayland compositor");
    // Other errors, such as a protocol error, are final for this display too. The flag comes first
    // in every later check, so the warning is given once.
    m_broken = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    qCWarning(lcWayland, "the Wayland connection broke: %s", std::strerror(error));
}

} // namespace wayland

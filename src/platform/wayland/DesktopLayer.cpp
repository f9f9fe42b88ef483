#include "DesktopLayer.h"

#include "Connection.h"
#include "DesktopStack.h"
#include "LayerShell.h"
#include "PrimaryOutput.h"
#include "ShmBuffer.h"
#include "wayland/fractional-scale-v1-client-protocol.h"
#include "wayland/viewporter-client-protocol.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wayland {

namespace {

// Every layer alive, so that the connection can end them before it closes.
std::vector<DesktopLayer*>& LiveLayers()
{
    static std::vector<DesktopLayer*> layers;
    return layers;
}

bool Alive(const DesktopLayer* layer)
{
    const auto& live = LiveLayers();
    return std::find(live.begin(), live.end(), layer) != live.end();
}

// This process's place among the instances that hold the desktop, while any layer of ours lives.
std::unique_ptr<DesktopStack>& Stack()
{
    static std::unique_ptr<DesktopStack> stack;
    return stack;
}

// The compositor's socket as every instance names it.
std::string DisplayPath()
{
    std::string name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0")).toStdString();
    if (!name.empty() && name.front() != '/')
        name = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString() + "/" + name;
    return name;
}

// Another instance took the desktop above ours: our layers stay closed until it lets go.
bool Yielded()
{
    return Stack() && Stack()->covered();
}

// Weak, so that the list itself keeps no layer alive; Acquire sweeps out the expired entries.
std::vector<std::weak_ptr<DesktopLayer>>& SharedLayers()
{
    static std::vector<std::weak_ptr<DesktopLayer>> layers;
    return layers;
}

// With all four edges anchored, the size of 0 by 0 asked for in make() leaves both dimensions to
// the compositor.
constexpr std::uint32_t AllEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
    | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

} // namespace

std::shared_ptr<DesktopLayer> DesktopLayer::Acquire(const std::string& outputName)
{
    Connection* connection = Connection::Shared();
    if (!connection || !connection->layerShell() || connection->broken())
        return nullptr;
    auto& shared = SharedLayers();
    shared.erase(std::remove_if(shared.begin(), shared.end(), [](const auto& w) { return w.expired(); }), shared.end());
    if (outputName.empty())
        return AcquireDesktop(*connection);
    const Output* output = connection->output(outputName);
    if (!output)
        return nullptr;
    for (const auto& weak : shared)
        if (auto layer = weak.lock(); layer && layer->open() && layer->m_outputName == output->name)
            return layer;
    std::shared_ptr<DesktopLayer> layer(new DesktopLayer(*connection, output));
    layer->m_wanted = output->name;
    shared.push_back(layer);
    return layer;
}

std::shared_ptr<DesktopLayer> DesktopLayer::AcquireDesktop(Connection& connection)
{
    // The key colour and the pictures above it share one layer, on one output, whichever of them
    // comes first and wherever the program's window has gone since.
    LogWindowOutputs();
    auto& shared = SharedLayers();
    for (const auto& weak : shared)
        if (auto layer = weak.lock(); layer && layer->m_connection == &connection) {
            // Closed while its output stayed: made again now, since no output change may follow.
            if (const Output* output = layer->open() || Yielded() ? nullptr : PrimaryOutput(connection)) {
                layer->make(*output);
                TellReplugged({layer.get()});
            }
            return layer;
        }
    std::shared_ptr<DesktopLayer> layer(new DesktopLayer(connection, PrimaryOutput(connection)));
    shared.push_back(layer);
    return layer;
}

DesktopLayer::DesktopLayer(Connection& connection, const Output* output)
    : m_connection(&connection)
{
    if (!Stack() && &connection == Connection::Shared())
        Stack() = std::make_unique<DesktopStack>(DisplayPath(), [&connection](bool covered) { GiveWay(connection, covered); });
    if (output && !Yielded())
        make(*output);
    else
        qCInfo(lcWayland, "desktop layer waits for %s", output ? "the instance above to let go" : "an output");
    LiveLayers().push_back(this);
}

void DesktopLayer::GiveWay(Connection& connection, bool covered)
{
    if (!covered) {
        Replug(connection);
        return;
    }
    for (DesktopLayer* layer : LiveLayers())
        if (layer->m_connection == &connection && layer->open())
            layer->close();
}

// Overwrites the protocol pointers, so it may run only on a new layer or after end(). m_color is
// left alone, and the first configure paints it.
void DesktopLayer::make(const Output& output)
{
    Connection& connection = *m_connection;
    m_outputName = output.name;
    m_scale = std::max(1, output.scale);
    // Holds present() back until the new surface is configured, and makes that configure count as
    // a resize even when the size is the same as before.
    m_configured = false;
    m_preferred = 0;
    // libwayland keeps the pointer to a listener, not a copy, hence static.
    static const zwlr_layer_surface_v1_listener listener = {OnConfigure, OnClosed};
    m_surface = wl_compositor_create_surface(connection.compositor());
    // Clicks and keys belong to whatever lies beneath.
    wl_region* nothing = wl_compositor_create_region(connection.compositor());
    // The compositor copies the region, so it can be destroyed at once.
    wl_surface_set_input_region(m_surface, nothing);
    wl_region_destroy(nothing);
    m_layer = zwlr_layer_shell_v1_get_layer_surface(connection.layerShell(), m_surface, output.output,
        ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, "loopwall-desktop");
    zwlr_layer_surface_v1_set_anchor(m_layer, AllEdges);
    // -1 lets the surface reach beneath panels instead of being moved out of the space they
    // reserve.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    zwlr_layer_surface_v1_set_size(m_layer, 0, 0);
    zwlr_layer_surface_v1_add_listener(m_layer, &listener, this);
    // Both are needed: a fractional scale is of use only when a viewport can show the odd-sized
    // buffer at its logical size.
    if (connection.viewporter() && connection.fractionalScale()) {
        static const wp_fractional_scale_v1_listener scaleListener = {OnPreferredScale};
        m_viewport = wp_viewporter_get_viewport(connection.viewporter(), m_surface);
        m_fractional = wp_fractional_scale_manager_v1_get_fractional_scale(connection.fractionalScale(), m_surface);
        wp_fractional_scale_v1_add_listener(m_fractional, &scaleListener, this);
    }
    // The layer shell wants a first commit without a buffer; attaching one before the configure is
    // acknowledged is a protocol error.
    wl_surface_commit(m_surface);
    connection.flush();
    qCInfo(lcWayland, "desktop layer on %s", m_outputName.c_str());
}

DesktopLayer::~DesktopLayer()
{
    auto& live = LiveLayers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (live.empty())
        Stack().reset(); // the instance beneath shows again
    qCInfo(lcWayland, "desktop layer on %s removed", m_outputName.c_str());
    end();
    if (m_connection)
        m_connection->flush();
}

void DesktopLayer::EndAll(const Connection& connection)
{
    for (DesktopLayer* layer : LiveLayers()) {
        if (layer->m_connection != &connection)
            continue;
        layer->end();
        layer->m_connection = nullptr;
    }
    if (&connection == Connection::Shared())
        Stack().reset();
}

void DesktopLayer::OutputGone(const Connection& connection, const std::string& outputName)
{
    for (DesktopLayer* layer : LiveLayers())
        if (layer->m_connection == &connection && layer->open() && layer->m_outputName == outputName) {
            qCInfo(lcWayland, "desktop layer on %s: its output has gone", outputName.c_str());
            layer->close();
        }
}

void DesktopLayer::Replug(Connection& connection)
{
    // A layer's watchers may drop layers, or acquire new ones, while they are told.
    const std::vector<DesktopLayer*> layers = LiveLayers();
    std::vector<DesktopLayer*> made;
    std::vector<DesktopLayer*> rescaled;
    if (Yielded())
        return;
    for (DesktopLayer* layer : layers) {
        if (layer->m_connection != &connection)
            continue;
        if (layer->open()) {
            if (layer->followScale()) {
                layer->present();
                rescaled.push_back(layer);
            }
            continue;
        }
        // Where a new layer would go: the output it was on may be back, but the window has moved.
        // One asked for on an output of its own waits for that one.
        const Output* output = PrimaryOutput(connection);
        if (!layer->m_wanted.empty()) {
            output = connection.output(layer->m_wanted);
            if (!output || output->name != layer->m_wanted || !output->described)
                continue;
        }
        if (!output) {
            qCInfo(lcWayland, "desktop layer on %s waits for an output", layer->m_outputName.c_str());
            continue;
        }
        layer->make(*output);
        made.push_back(layer);
    }
    connection.flush();
    for (DesktopLayer* layer : rescaled)
        if (Alive(layer))
            layer->tellChanged();
    TellReplugged(made);
}

bool DesktopLayer::followScale()
{
    // The compositor tells a new integer scale with the output's own events, not to the surface.
    const Output* output = m_connection->output(m_outputName);
    if (!output || output->name != m_outputName || std::max(1, output->scale) == m_scale)
        return false;
    m_scale = std::max(1, output->scale);
    qCInfo(lcWayland, "desktop layer on %s: scale %d", m_outputName.c_str(), m_scale);
    return true;
}

void DesktopLayer::tellChanged()
{
    // A watcher may stop watching while it is told.
    const auto watchers = m_scaleWatchers;
    for (const auto& watcher : watchers)
        watcher.second();
}

void DesktopLayer::TellReplugged(const std::vector<DesktopLayer*>& made)
{
    for (DesktopLayer* layer : made) {
        if (!Alive(layer))
            continue;
        const auto watchers = layer->m_replugWatchers;
        for (const auto& watcher : watchers) {
            if (!Alive(layer))
                break;
            const auto& now = layer->m_replugWatchers;
            if (std::any_of(now.begin(), now.end(), [&](const auto& w) { return w.first == watcher.first; }))
                watcher.second();
        }
    }
}

// One callback per holder: a second call replaces the first.
void DesktopLayer::watchReplug(const void* holder, std::function<void()> replugged)
{
    unwatchReplug(holder);
    m_replugWatchers.emplace_back(holder, std::move(replugged));
}

void DesktopLayer::unwatchReplug(const void* holder)
{
    m_replugWatchers.erase(std::remove_if(m_replugWatchers.begin(), m_replugWatchers.end(),
                               [&](const auto& watcher) { return watcher.first == holder; }),
        m_replugWatchers.end());
}

// Keeps the colour and the watchers for the next make(); width() and height() give 0 until then.
void DesktopLayer::close()
{
    end();
    // Pictures on it have gone with its surface; a layer made again shows its colour until one
    // covers it once more.
    m_coverers.clear();
    m_configured = false;
    if (m_connection)
        m_connection->flush();
}

// The surface goes last, after the objects that extend it or give it its role; destroying it
// before its role object breaks the protocol. The pointers are nulled, so a second call, as from
// the destructor after close(), does nothing.
void DesktopLayer::end()
{
    if (m_fractional)
        wp_fractional_scale_v1_destroy(m_fractional);
    m_fractional = nullptr;
    if (m_viewport)
        wp_viewport_destroy(m_viewport);
    m_viewport = nullptr;
    if (m_layer)
        zwlr_layer_surface_v1_destroy(m_layer);
    m_layer = nullptr;
    if (m_surface)
        wl_surface_destroy(m_surface);
    m_surface = nullptr;
    m_buffer.reset();
}

void DesktopLayer::setColor(std::optional<std::uint32_t> rgb)
{
    // The top byte goes before the comparison, so 0xff102030 and 0x00102030 are the same colour
    // and cause no second redraw.
    if (rgb)
        *rgb &= 0x00ffffff;
    if (rgb == m_color)
        return;
    m_color = rgb;
    present();
    if (m_connection)
        m_connection->flush();
}

// Redraws only when the first coverer comes or the last one goes. If A and then B cover, only A's
// call draws the clear pixel; if A then uncovers nothing changes, and B's uncovering brings the
// colour back.
void DesktopLayer::setCovered(const void* holder, bool covered)
{
    const auto it = std::find(m_coverers.begin(), m_coverers.end(), holder);
    const bool before = !m_coverers.empty();
    if (covered && it == m_coverers.end())
        m_coverers.push_back(holder);
    else if (!covered && it != m_coverers.end())
        m_coverers.erase(it);
    if (before == !m_coverers.empty())
        return;
    present();
    if (m_connection)
        m_connection->flush();
}

int DesktopLayer::drawnScale120() const
{
    // A preferred 150 (1.25) is returned as it is. A preferred 240 is a whole scale and falls
    // through to 120 * m_scale, as does 0, when nothing has been said yet.
    if (m_viewport && m_preferred > 0 && m_preferred % 120 != 0)
        return static_cast<int>(m_preferred);
    return 120 * m_scale;
}

void DesktopLayer::watchScale(const void* holder, std::function<void()> changed)
{
    unwatchScale(holder);
    m_scaleWatchers.emplace_back(holder, std::move(changed));
}

void DesktopLayer::unwatchScale(const void* holder)
{
    m_scaleWatchers.erase(std::remove_if(m_scaleWatchers.begin(), m_scaleWatchers.end(),
                              [&](const auto& watcher) { return watcher.first == holder; }),
        m_scaleWatchers.end());
}

void DesktopLayer::OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale)
{
    auto* self = static_cast<DesktopLayer*>(data);
    const int before = self->drawnScale120();
    self->m_preferred = scale;
    qCInfo(lcWayland, "desktop layer on %s: the compositor prefers scale %g", self->m_outputName.c_str(), scale / 120.0);
    if (self->drawnScale120() == before)
        return;
    self->present();
    if (self->m_connection)
        self->m_connection->flush();
    self->tellChanged();
}

void DesktopLayer::OnConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
    std::uint32_t height)
{
    auto* self = static_cast<DesktopLayer*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    const bool first = !self->m_configured;
    const bool resized = first || static_cast<int>(width) != self->m_width
        || static_cast<int>(height) != self->m_height;
    self->m_width = static_cast<int>(width);
    self->m_height = static_cast<int>(height);
    self->m_configured = true;
    qCInfo(lcWayland, "desktop layer on %s configured to %ux%u", self->m_outputName.c_str(), width, height);
    if (!resized) {
        wl_surface_commit(self->m_surface);
        return;
    }
    // A new scale changes the logical size too, and its output told it first: pictures placed
    // again now draw at it from their first frame.
    if (!first)
        self->followScale();
    self->present();
    // Pictures on it were placed by its size before: a mode, scale or turn of the output changed it.
    if (!first)
        self->tellChanged();
}

// Watchers are not told here; they hear once the layer has a new surface.
void DesktopLayer::OnClosed(void* data, zwlr_layer_surface_v1*)
{
    auto* self = static_cast<DesktopLayer*>(data);
    qCInfo(lcWayland, "desktop layer on %s closed by the compositor", self->m_outputName.c_str());
    self->close();
}

void DesktopLayer::present()
{
    if (!m_configured || !m_surface || !m_connection || m_width <= 0 || m_height <= 0)
        return;
    // Full size at the scale drawn at: the compositor then copies it as it is, never scales it.
    // Beneath a covering picture one clear pixel is enough to keep the surface mapped.
    const int drawn = drawnScale120();
    const bool fractional = drawn != 120 * m_scale;
    // Rounds to the nearest pixel: 1366 logical pixels at 150 are 1707.5, so 1708.
    const auto pixels = [&](int logical) { return static_cast<int>(std::lround(logical * (drawn / 120.0))); };
    // A buffer's sides must be multiples of its buffer scale, so at scale 2 the clear patch is 2
    // by 2, one logical pixel. The fractional path uses buffer scale 1 and a 1 by 1 destination.
    const int width = covered() ? (fractional ? 1 : m_scale) : pixels(m_width);
    const int height = covered() ? (fractional ? 1 : m_scale) : pixels(m_height);
    // The buffer is made and filled before any request on the surface, so an exception leaves the
    // old picture and m_buffer in place.
    try {
        const bool colour = m_color && !covered();
        auto buffer = std::make_unique<ShmBuffer>(m_connection->shm(), width, height,
            colour ? ShmBuffer::Alpha::Opaque : ShmBuffer::Alpha::Premultiplied);
        buffer->fill(colour ? (0xff000000u | *m_color) : 0u);
        wl_surface_set_buffer_scale(m_surface, fractional ? 1 : m_scale);
        // A destination of -1 by -1 unsets an earlier fractional one; the surface's size then
        // follows from the buffer and its scale again.
        if (m_viewport) {
            if (fractional)
                wp_viewport_set_destination(m_viewport, covered() ? 1 : m_width, covered() ? 1 : m_height);
            else
                wp_viewport_set_destination(m_viewport, -1, -1);
        }
        wl_surface_attach(m_surface, buffer->buffer(), 0, 0);
        wl_surface_damage_buffer(m_surface, 0, 0, width, height);
        wl_surface_commit(m_surface);
        // The old buffer goes once the new one is attached; the compositor keeps its own mapping.
        m_buffer = std::move(buffer);
    } catch (const std::exception& e) {
        qCWarning(lcWayland, "desktop layer: %s", e.what());
    }
}

} // namespace wayland

/*
 * Small Wayland clients for the compositor tests: a panel that reserves space, an ordinary window,
 * a virtual mouse and a see-through desktop surface that counts clicks. Each has a connection of
 * its own, so the compositor sees it as separate from the code under test. The surfaces share one
 * handshake: commit without a buffer, receive the configure event in a roundtrip, acknowledge it,
 * then attach a buffer and commit. Constructors and destructors end in a roundtrip, so the
 * compositor has handled their requests by the time they return.
 */
#include "TestClients.h"

#include "wayland/LayerShell.h"
#include "wayland/ShmBuffer.h"
#include "wayland/xdg-shell-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <linux/input-event-codes.h>

#include <stdexcept>

namespace testclients {

namespace {

void OnLayerConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width, std::uint32_t height)
{
    *static_cast<Configured*>(data) = {serial, width, height, true};
}

void OnLayerClosed(void*, zwlr_layer_surface_v1*) {}

// libwayland keeps the pointer to a listener rather than a copy, so these tables need static
// storage.
constexpr zwlr_layer_surface_v1_listener layerListener = {OnLayerConfigure, OnLayerClosed};

// This event carries only a serial; width and height are left as they were.
void OnXdgConfigure(void* data, xdg_surface*, std::uint32_t serial)
{
    auto* c = static_cast<Configured*>(data);
    c->serial = serial;
    c->done = true;
}

constexpr xdg_surface_listener xdgListener = {OnXdgConfigure};

// Empty handlers still have to exist: libwayland aborts when an event arrives for a null listener
// entry.
void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void OnToplevelClose(void*, xdg_toplevel*) {}
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

constexpr xdg_toplevel_listener toplevelListener = {
    OnToplevelConfigure, OnToplevelClose, OnToplevelBounds, OnToplevelCapabilities};

} // namespace

// The condition is tested before any event is processed and once more at the end, so it must bear
// repeated calls, and the last call decides the result. The limit is checked only between rounds,
// so a slow condition can overrun it.
bool RunUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) {
        QEventLoop loop;
        // Returns as soon as nothing is pending, so the loop polls; the 20 ms cap keeps a steady
        // stream of events from putting off the next test of the condition.
        loop.processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

Panel::Panel(const char* display, int height, std::uint32_t rgb, const std::string& output)
    : m_connection(display)
{
    // The listener holds a pointer to this member, not to a local, because further configure
    // events can arrive in later roundtrips.
    Configured& configured = m_configured;
    const wayland::Output* on = output.empty() ? nullptr : m_connection.output(output);
    m_surface = wl_compositor_create_surface(m_connection.compositor());
    m_layer = zwlr_layer_shell_v1_get_layer_surface(m_connection.layerShell(), m_surface, on ? on->output : nullptr,
        ZWLR_LAYER_SHELL_V1_LAYER_TOP, "test-panel");
    zwlr_layer_surface_v1_set_anchor(m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT
            | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Width 0 asks the compositor to choose it, which the protocol allows only with both left and
    // right anchored.
    zwlr_layer_surface_v1_set_size(m_layer, 0, static_cast<std::uint32_t>(height));
    // Reserves the panel's full height: on a 768 pixel high output a panel of 30 leaves 738, and a
    // second of 25 leaves 713.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, height);
    zwlr_layer_surface_v1_add_listener(m_layer, &layerListener, &configured);
    // The commit without a buffer asks for the first configure; attaching a buffer before that is
    // acknowledged would be a protocol error.
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
    if (!configured.done)
        throw std::runtime_error("the test panel was not configured");
    zwlr_layer_surface_v1_ack_configure(m_layer, configured.serial);
    m_buffer = std::make_unique<wayland::ShmBuffer>(m_connection.shm(), static_cast<int>(configured.width), height,
        wayland::ShmBuffer::Alpha::Opaque);
    // The top byte is alpha, so 0x00ff00 becomes the opaque 0xff00ff00.
    m_buffer->fill(0xff000000u | rgb);
    wl_surface_attach(m_surface, m_buffer->buffer(), 0, 0);
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
}

Panel::~Panel()
{
    // The layer surface goes before the wl_surface it gives a role to. After the roundtrip a test
    // can read the free area and find the panel's share returned.
    zwlr_layer_surface_v1_destroy(m_layer);
    wl_surface_destroy(m_surface);
    m_connection.roundtrip();
}

Window::Window(const char* display, int width, int height, std::uint32_t rgb, Sizing sizing)
    : m_connection(display)
    , m_rgb(rgb)
{
    Configured& configured = m_configured;
    m_surface = wl_compositor_create_surface(m_connection.compositor());
    m_xdgSurface = xdg_wm_base_get_xdg_surface(m_connection.xdgWmBase(), m_surface);
    m_toplevel = xdg_surface_get_toplevel(m_xdgSurface);
    // Equal minimum and maximum sizes rule out resizing; the desktop tests count on a 200 x 100
    // window staying in the middle of the screen with the corners uncovered. The other mode passes
    // this object to the listeners, so that they can redraw at the size they are given.
    if (sizing == Sizing::Fixed) {
        xdg_surface_add_listener(m_xdgSurface, &xdgListener, &configured);
        xdg_toplevel_add_listener(m_toplevel, &toplevelListener, nullptr);
        xdg_toplevel_set_min_size(m_toplevel, width, height);
        xdg_toplevel_set_max_size(m_toplevel, width, height);
    } else {
        static constexpr xdg_surface_listener followingSurface = {OnSurfaceConfigure};
        // Inside the class OnToplevelConfigure means the member that stores the size, which hides
        // the empty free function of that name.
        static constexpr xdg_toplevel_listener followingToplevel = {
            OnToplevelConfigure, OnToplevelClose, OnToplevelBounds, OnToplevelCapabilities};
        xdg_surface_add_listener(m_xdgSurface, &followingSurface, this);
        xdg_toplevel_add_listener(m_toplevel, &followingToplevel, this);
    }
    xdg_toplevel_set_app_id(m_toplevel, "loopwall-test-window");
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
    if (!configured.done)
        throw std::runtime_error("the test window was not configured");
    // The first configure is acknowledged here in both modes, as OnSurfaceConfigure only records
    // it while there is no buffer. The first buffer has the size asked for, whatever that
    // configure said.
    xdg_surface_ack_configure(m_xdgSurface, configured.serial);
    m_buffer = std::make_unique<wayland::ShmBuffer>(m_connection.shm(), width, height, wayland::ShmBuffer::Alpha::Opaque);
    m_buffer->fill(0xff000000u | rgb);
    wl_surface_attach(m_surface, m_buffer->buffer(), 0, 0);
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
}

Window::~Window()
{
    // xdg-shell requires this order: the toplevel, then its xdg_surface, then the wl_surface.
    xdg_toplevel_destroy(m_toplevel);
    xdg_surface_destroy(m_xdgSurface);
    wl_surface_destroy(m_surface);
    m_connection.roundtrip();
}

void Window::request(State state)
{
    switch (state) {
    case State::Normal:
        // No record is kept of the current state, so both are undone.
        xdg_toplevel_unset_fullscreen(m_toplevel);
        xdg_toplevel_unset_maximized(m_toplevel);
        break;
    case State::Maximized:
        xdg_toplevel_set_maximized(m_toplevel);
        break;
    case State::Fullscreen:
        xdg_toplevel_set_fullscreen(m_toplevel, nullptr);
        break;
    // Returns without waiting, since xdg-shell does not tell a client that it has been minimized.
    case State::Minimized:
        xdg_toplevel_set_minimized(m_toplevel);
        m_connection.flush();
        return;
    }
    // The compositor may configure a moment later, from its own event loop.
    const std::uint32_t before = m_configured.serial;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Either listener stores the new serial during a roundtrip, which ends the wait; so do five
    // seconds or a failed roundtrip. The caller is not told which, so tests check the outcome
    // themselves.
    while (m_configured.serial == before && std::chrono::steady_clock::now() < end && m_connection.roundtrip())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Sends the acknowledgement and commit that OnSurfaceConfigure queued while the last roundtrip
    // was dispatching.
    m_connection.flush();
}

// Only stores the size: it takes effect with the xdg_surface configure that ends the sequence.
// Zero means the client may choose, and negative values are treated the same.
void Window::OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*)
{
    auto* self = static_cast<Window*>(data);
    self->m_configured.width = static_cast<std::uint32_t>(std::max(width, 0));
    self->m_configured.height = static_cast<std::uint32_t>(std::max(height, 0));
}

// After the first, every configure is answered at once with a buffer of the size it gives (or the
// one shown where it leaves the size to us).
void Window::OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    auto* self = static_cast<Window*>(data);
    self->m_configured.serial = serial;
    self->m_configured.done = true;
    if (!self->m_buffer)
        return;
    xdg_surface_ack_configure(surface, serial);
    const int width = static_cast<int>(self->m_configured.width);
    const int height = static_cast<int>(self->m_configured.height);
    // A 200 x 100 window told 1920 x 1080 gets a new buffer; told 0 x 0, or its present size, it
    // keeps the one it has.
    if (width > 0 && height > 0 && (width != self->m_buffer->width() || height != self->m_buffer->height())) {
        // The compositor may still be reading the old buffer until the new one is committed, so it
        // is kept alive until the next resize.
        self->m_shown = std::move(self->m_buffer);
        self->m_buffer = std::make_unique<wayland::ShmBuffer>(self->m_connection.shm(), width, height,
            wayland::ShmBuffer::Alpha::Opaque);
        self->m_buffer->fill(0xff000000u | self->m_rgb);
        wl_surface_attach(self->m_surface, self->m_buffer->buffer(), 0, 0);
        wl_surface_damage(self->m_surface, 0, 0, width, height);
    }
    // Needed even when the size is unchanged, because an acknowledged configure takes effect only
    // with the next commit.
    wl_surface_commit(self->m_surface);
}

namespace {

void OnPointerManager(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    // The data is the address of the pointer's m_manager, which stays null if the compositor does
    // not offer this interface.
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        *static_cast<zwlr_virtual_pointer_manager_v1**>(data) = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener pointerRegistryListener = {OnPointerManager, OnGlobalRemove};

// Milliseconds for event timestamps: 5 s and 250000000 ns give 5250. The cast to 32 bits wraps
// after about 49.7 days of uptime.
std::uint32_t Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

void OnEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void OnLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void OnMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
// Counts presses only, so a press with its release is one click, whichever button it is.
void OnButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state)
{
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        ++*static_cast<int*>(data);
}
void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, std::uint32_t, int32_t) {}
void OnAxisValue120(void*, wl_pointer*, std::uint32_t, int32_t) {}

constexpr wl_pointer_listener pointerListener = {
    OnEnter, OnLeave, OnMotion, OnButton, OnAxis, OnFrame, OnAxisSource, OnAxisStop, OnAxisDiscrete, OnAxisValue120};

void OnSeatName(void*, wl_seat*, const char*) {}

} // namespace

Pointer::Pointer(const char* display)
    : m_connection(display)
{
    m_registry = wl_display_get_registry(m_connection.display());
    wl_registry_add_listener(m_registry, &pointerRegistryListener, &m_manager);
    // The globals are announced during this roundtrip, so the manager can be tested only after it.
    m_connection.roundtrip();
    if (!m_manager)
        throw std::runtime_error("no virtual pointer manager");
    m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(m_manager, nullptr);
    m_connection.roundtrip();
    // Starts from a known place, away from the middle where test windows appear.
    park();
}

Pointer::~Pointer()
{
    park();
    zwlr_virtual_pointer_v1_destroy(m_pointer);
    zwlr_virtual_pointer_manager_v1_destroy(m_manager);
    wl_registry_destroy(m_registry);
    m_connection.roundtrip();
}

void Pointer::moveTo(int x, int y)
{
    const wayland::Output* output = m_connection.output("");
    // Giving the output's size as the extent makes x and y plain pixels. Both must not be
    // negative, as they are cast to unsigned.
    zwlr_virtual_pointer_v1_motion_absolute(m_pointer, Now(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
        static_cast<std::uint32_t>(output->width), static_cast<std::uint32_t>(output->height));
    zwlr_virtual_pointer_v1_frame(m_pointer);
    m_connection.roundtrip();
}

void Pointer::park()
{
    const wayland::Output* output = m_connection.output("");
    // The middle of the right edge: (1023, 384) on a 1024 x 768 output.
    moveTo(output->width - 1, output->height / 2);
}

// Press and release go in separate frames, as two distinct events at the place just moved to.
void Pointer::click(int x, int y)
{
    moveTo(x, y);
    zwlr_virtual_pointer_v1_button(m_pointer, Now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(m_pointer);
    zwlr_virtual_pointer_v1_button(m_pointer, Now(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(m_pointer);
    m_connection.roundtrip();
}

void DesktopCatcher::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* self = static_cast<DesktopCatcher*>(data);
    // Only the first seat is used. Version 5 is the first with wl_seat_release, which the
    // destructor calls.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat) {
        static const wl_seat_listener seatListener = {OnCapabilities, OnSeatName};
        self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        wl_seat_add_listener(self->m_seat, &seatListener, self);
    }
}

void DesktopCatcher::OnCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    auto* self = static_cast<DesktopCatcher*>(data);
    // Capabilities can be announced again when devices come or go; the check keeps a second
    // wl_pointer from counting each click twice.
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !self->m_pointer) {
        self->m_pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(self->m_pointer, &pointerListener, &self->m_clicks);
    }
}

DesktopCatcher::DesktopCatcher(const char* display)
    : m_connection(display)
{
    static const wl_registry_listener listener = {OnGlobal, OnGlobalRemove};
    m_registry = wl_display_get_registry(m_connection.display());
    wl_registry_add_listener(m_registry, &listener, this);
    // The first roundtrip finds and binds the seat; the second brings the capabilities sent in
    // answer to that, from which the pointer is obtained.
    m_connection.roundtrip();
    m_connection.roundtrip();
    Configured& configured = m_configured;
    m_surface = wl_compositor_create_surface(m_connection.compositor());
    m_layer = zwlr_layer_shell_v1_get_layer_surface(m_connection.layerShell(), m_surface, nullptr,
        ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "test-desktop");
    zwlr_layer_surface_v1_set_anchor(m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
            | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // With -1 the surface ignores the zones panels reserve and reaches all four edges of the
    // output.
    zwlr_layer_surface_v1_set_exclusive_zone(m_layer, -1);
    zwlr_layer_surface_v1_add_listener(m_layer, &layerListener, &configured);
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
    if (!configured.done)
        throw std::runtime_error("the test desktop was not configured");
    zwlr_layer_surface_v1_ack_configure(m_layer, configured.serial);
    m_buffer = std::make_unique<wayland::ShmBuffer>(m_connection.shm(), static_cast<int>(configured.width),
        static_cast<int>(configured.height), wayland::ShmBuffer::Alpha::Premultiplied);
    // Fully transparent, so the wallpaper still shows; clicks arrive all the same because the
    // input region is left at its default, the whole surface.
    m_buffer->fill(0);
    wl_surface_attach(m_surface, m_buffer->buffer(), 0, 0);
    wl_surface_commit(m_surface);
    m_connection.roundtrip();
}

DesktopCatcher::~DesktopCatcher()
{
    zwlr_layer_surface_v1_destroy(m_layer);
    wl_surface_destroy(m_surface);
    // Both stay null if no seat, or no pointer on it, was announced.
    if (m_pointer)
        wl_pointer_release(m_pointer);
    if (m_seat)
        wl_seat_release(m_seat);
    wl_registry_destroy(m_registry);
    m_connection.roundtrip();
}

// Button events wait in the connection until it is read, so a roundtrip collects them first. The
// count is a running total and is not reset by reading.
int DesktopCatcher::clicks()
{
    m_connection.roundtrip();
    return m_clicks;
}

} // namespace testclients

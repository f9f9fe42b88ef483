#pragma once
// The process's own connection to the Wayland compositor, beside Qt's: it carries the surfaces that
// Qt cannot make (layer-shell surfaces) and is driven by Qt's event loop, with no thread of its own.

#include <QLoggingCategory>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct wl_subcompositor;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace wayland {

/// The category of the connection, its outputs and our own surfaces ("loopwall.wayland").
Q_DECLARE_LOGGING_CATEGORY(lcWayland)

class Connection;

/// One output as the compositor describes it, in its layout's logical pixels.
struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::uint32_t global = 0;
    /// The connector's name ("HEADLESS-1"), the same that Qt's QScreen::name() gives.
    std::string name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    /// The integer buffer scale the compositor suggests.
    std::int32_t scale = 1;
    /// How the output is turned or flipped (wl_output_transform).
    std::int32_t transform = 0;
    /// The connection it belongs to, and whether it has told its name, place and size once.
    Connection* connection = nullptr;
    bool logicalKnown = false;
    bool described = false;
};

/// A raw wl_display connection read through a socket notifier on its file descriptor and flushed
/// whenever the event loop is about to sleep, so requests made anywhere on the GUI thread go out
/// without a timer.
class Connection {
public:
    /// The connection to WAYLAND_DISPLAY, made at the first call once the Qt application exists and
    /// closed when it goes; null when there is no compositor to reach. GUI thread only.
    static Connection* Shared();

    /// Connects to displayName (WAYLAND_DISPLAY when null) and waits until every global and output is
    /// known. Throws std::runtime_error when it cannot connect.
    explicit Connection(const char* displayName = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return m_display; }
    /// The name of the display connected to, for another connection to the same compositor; empty
    /// where it was handed over as a socket (WAYLAND_SOCKET) and cannot be reached again.
    const std::string& displayName() const { return m_displayName; }
    wl_compositor* compositor() const { return m_compositor; }
    wl_subcompositor* subcompositor() const { return m_subcompositor; }
    wl_shm* shm() const { return m_shm; }
    /// Null when the compositor offers no layer shell.
    zwlr_layer_shell_v1* layerShell() const { return m_layerShell; }
    /// Null when not offered.
    wp_viewporter* viewporter() const { return m_viewporter; }
    /// Null when not offered.
    wp_fractional_scale_manager_v1* fractionalScale() const { return m_fractionalScale; }
    /// The shell for ordinary windows (its pings are answered here); null when not offered.
    xdg_wm_base* xdgWmBase() const { return m_xdgWmBase; }

    /// A global the compositor offers, to be bound by whoever needs it.
    struct Global {
        std::uint32_t name = 0;
        std::uint32_t version = 0;
    };
    /// The global of that interface as last announced; nullptr when not offered.
    const Global* offered(const std::string& interface) const;
    wl_registry* registry() const { return m_registry; }

    /// The outputs in the order the compositor announced them.
    const std::vector<std::unique_ptr<Output>>& outputs() const { return m_outputs; }
    /// The output of that name; else the first one; null when there is none.
    const Output* output(const std::string& name) const;

    /// Sends every request made so far and handles the answers; false once the connection is broken.
    bool roundtrip();
    /// Sends every request made so far without waiting.
    void flush();
    /// True once the compositor has closed the connection or reported a protocol error.
    bool broken() const { return m_broken; }
    /// Any thread, after reading the socket for a queue of its own: has the GUI thread handle the
    /// events that came for it meanwhile (its socket notifier will not see them again).
    void wakeForPending();

    /// The output has told its name, place and size, or what changed of them (its own listeners).
    void outputDone(Output& output);
    /// Calls changed from the event loop whenever outputs came, went or changed, once our layers
    /// have gone where they can; until unwatchOutputs(holder).
    void watchOutputs(const void* holder, std::function<void()> changed);
    void unwatchOutputs(const void* holder);

private:
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
        std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void addOutput(std::uint32_t global, std::uint32_t version);
    void describeOutput(Output& output);
    // Outputs came or went: our layers go where they can, from the event loop.
    void outputsChanged();
    void readEvents();
    void checkError();

    std::string m_displayName;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_subcompositor* m_subcompositor = nullptr;
    wl_shm* m_shm = nullptr;
    zwlr_layer_shell_v1* m_layerShell = nullptr;
    wp_viewporter* m_viewporter = nullptr;
    wp_fractional_scale_manager_v1* m_fractionalScale = nullptr;
    xdg_wm_base* m_xdgWmBase = nullptr;
    zxdg_output_manager_v1* m_xdgOutputManager = nullptr;
    std::vector<std::unique_ptr<Output>> m_outputs;
    std::map<std::string, Global> m_offered; // every global by interface, bound or not
    std::vector<std::pair<const void*, std::function<void()>>> m_outputWatchers;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_broken = false;
    bool m_started = false; // the outputs of the start are known
    bool m_outputsQueued = false;
    std::atomic<bool> m_wakeQueued{false};
};

} // namespace wayland

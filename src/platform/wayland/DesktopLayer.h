#pragma once
// Our own surface beneath every window on one output: the desktop that wallpaper mode shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct wl_surface;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct zwlr_layer_surface_v1;

namespace wayland {

class Connection;
class ShmBuffer;
struct Output;

/// A layer surface on the BOTTOM layer (above the BACKGROUND layer where wallpaper clients such as
/// swaybg draw, beneath every window and panel), covering the whole output, exclusive zone -1, no
/// keyboard, an empty input region. It shows one colour (the key colour while the desktop is taken
/// over) or nothing at all, and nothing either while a picture of ours covers the output.
///
/// The picture of wallpaper mode belongs in a subsurface of surface(): within one layer the order of
/// separate surfaces is the compositor's (sway 1.7 draws a later-mapped one beneath the earlier ones,
/// newer compositors above), while a subsurface is always above its parent. The subsurface should be
/// desynchronized and given an empty input region of its own (a parent's does not cover it).
/// Coordinates in surface() are the output's logical pixels from its top-left corner; parts beyond
/// the output are cut off.
///
/// Where the compositor offers fractional scales and viewports, the layer draws at the scale it
/// prefers for the surface (a buffer of that many pixels, shown at the output's logical size), and
/// tells those who watch when that scale comes or changes: the compositor says it only once the
/// surface shows. Elsewhere, and at whole scales, it draws at the output's integer scale.
class DesktopLayer {
public:
    /// Without a name, the desktop's layer: the one of ours there is already (also one that waits
    /// for an output), else one on the primary output (the program's window's, else the first),
    /// which waits when there is no output at all. With a name, the layer of the output of that
    /// name (else the first); null without an output. Made at the first call and shared while
    /// anyone holds it; null without a connection or a layer shell.
    static std::shared_ptr<DesktopLayer> Acquire(const std::string& outputName = {});

    ~DesktopLayer();
    DesktopLayer(const DesktopLayer&) = delete;
    DesktopLayer& operator=(const DesktopLayer&) = delete;

    /// Shows the colour (0x00RRGGBB) over the whole output; nullopt shows nothing of ours.
    void setColor(std::optional<std::uint32_t> rgb);
    /// The colour on show.
    std::optional<std::uint32_t> color() const { return m_color; }

    /// Whether a picture of holder's, on a subsurface, now covers the whole output with opaque
    /// pixels. While any does, the layer draws nothing but one clear pixel at its corner (it must
    /// stay mapped for the subsurface to show), since the compositor would otherwise composite the
    /// colour beneath the picture at every frame. Tell it before the picture leaves any part of the
    /// output uncovered, and only once its covering frame is on the screen.
    void setCovered(const void* holder, bool covered);
    /// True while some picture covers the output and the colour is drawn nowhere.
    bool covered() const { return !m_coverers.empty(); }
    /// The output's integer scale, the one device pixels count.
    int scale() const { return m_scale; }
    /// The scale our surfaces on this layer draw at, in 120ths: the compositor's preferred one
    /// when it is a fraction and a viewport can show it, else 120 times scale().
    int drawnScale120() const;
    /// Calls changed whenever scale(), drawnScale120() or the size changes, until unwatchScale(holder).
    void watchScale(const void* holder, std::function<void()> changed);
    void unwatchScale(const void* holder);
    /// The output's size in logical pixels, once the compositor has said it (else 0 by 0).
    int width() const { return m_configured ? m_width : 0; }
    int height() const { return m_configured ? m_height : 0; }

    /// The parent for the picture's subsurface.
    wl_surface* surface() const { return m_surface; }
    /// The connector's name of the output it covers.
    const std::string& outputName() const { return m_outputName; }
    /// False once the compositor closed it (its output went away or was turned off), or while it
    /// waits for a first output, and until an output comes.
    bool open() const { return m_layer != nullptr; }
    /// Calls replugged once the layer is made again with a new surface(), on the primary output
    /// when outputs came or went: pictures on the old one have gone with it.
    void watchReplug(const void* holder, std::function<void()> replugged);
    void unwatchReplug(const void* holder);

    /// Ends the surfaces of every layer on that connection; it calls this before it closes.
    static void EndAll(const Connection& connection);
    /// Ends the surfaces of the layers on that output, which the compositor has removed.
    static void OutputGone(const Connection& connection, const std::string& outputName);
    /// Outputs came, went or changed: every open layer on that connection takes its output's scale,
    /// and every closed one is made again on the primary output, with its colour.
    static void Replug(Connection& connection);
    /// Another instance of ours took the desktop after this one (covered): every layer closes, as
    /// if its output had gone, until it lets go and they are made again.
    static void GiveWay(Connection& connection, bool covered);

private:
    // Waits for an output when there is none.
    DesktopLayer(Connection& connection, const Output* output);
    void make(const Output& output);
    static std::shared_ptr<DesktopLayer> AcquireDesktop(Connection& connection);
    // Tells the watchers of each layer made again, as long as layer and watcher are there.
    static void TellReplugged(const std::vector<DesktopLayer*>& made);
    void close();
    // Takes its output's integer scale, to be drawn at from the next present(); true when it changed.
    bool followScale();
    // Tells the scale watchers.
    void tellChanged();
    static void OnConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
        std::uint32_t height);
    static void OnClosed(void* data, zwlr_layer_surface_v1* layer);
    static void OnPreferredScale(void* data, wp_fractional_scale_v1* fractional, std::uint32_t scale);
    void present();
    void end();

    Connection* m_connection = nullptr; // null once the connection closed
    std::string m_outputName;
    std::string m_wanted; // the output it was asked for on; empty: the desktop's, wherever that is
    wl_surface* m_surface = nullptr;
    zwlr_layer_surface_v1* m_layer = nullptr;
    wp_viewport* m_viewport = nullptr;           // null without a viewporter or fractional scales
    wp_fractional_scale_v1* m_fractional = nullptr;
    std::uint32_t m_preferred = 0; // the compositor's preferred scale in 120ths; 0 until it says
    std::vector<std::pair<const void*, std::function<void()>>> m_scaleWatchers;
    std::vector<std::pair<const void*, std::function<void()>>> m_replugWatchers;
    std::unique_ptr<ShmBuffer> m_buffer;
    std::optional<std::uint32_t> m_color;
    std::vector<const void*> m_coverers;
    int m_scale = 1;
    int m_width = 0;
    int m_height = 0;
    bool m_configured = false;
};

} // namespace wayland

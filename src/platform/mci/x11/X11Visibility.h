#pragma once
// Whether any pixel of the picture's surface can be seen, learnt from the X server's events alone:
// the surface and the windows it hangs in mapped, not covered (the server's own visibility where
// no compositor runs and the picture has no mirror on another monitor; else the places of the
// windows stacked above it and its mirrors), its top-level window
// neither minimized, shaded nor on another desktop.

#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
struct _XDisplay;

namespace mci {

/// Watches one window on a connection of its own; GUI thread only.
class X11Visibility {
public:
    /// Told each time the picture becomes hidden (true) or visible (false).
    using Handler = std::function<void(bool hidden)>;

    /// Watches surface; null when there is no X display.
    static std::unique_ptr<X11Visibility> create(unsigned long surface);
    ~X11Visibility();
    X11Visibility(const X11Visibility&) = delete;
    X11Visibility& operator=(const X11Visibility&) = delete;

    /// True when no pixel of the surface can be seen.
    bool hidden() const { return m_hidden; }
    /// Where changes go from now on (empty: nowhere).
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    /// Takes in what the surface's own connection did (moved, reparented, mapped or unmapped it)
    /// before anyone asks again; its requests must have reached the server. mapRequested: the
    /// surface was asked to show, and counts as visible until it is mapped.
    void refresh(bool mapRequested);

private:
    X11Visibility(_XDisplay* display, unsigned long surface);

    void handleEvents();
    // Takes in the events there are, and evaluates where they matter.
    void takeEvents();
    // Takes in what came in with the server's answers meanwhile.
    void takeQueued();
    void watchTree();
    void evaluate();
    std::string hiddenBecause();
    bool compositorRunning();
    // Whether a window at the top of the tree mirrors the surface's picture onto a monitor: the
    // surface is then redirected, and the server counts a redirected window as never covered.
    bool mirrored();
    bool coveredAbove();

    _XDisplay* m_display;
    unsigned long m_root;
    unsigned long m_surface;
    unsigned long m_client = 0;          // the managed top-level window the surface shows in
    std::map<unsigned long, long> m_watched; // window -> event mask selected on it
    bool m_treeChanged = true;
    bool m_mirrored = false;
    bool m_mirrorsChanged = true; // windows came or went at the top of the tree since mirrored()
    bool m_obscured = false; // the server says: fully covered
    bool m_mapPending = false;
    bool m_hidden = true;    // unmapped at first
    std::string m_reason = "not mapped";
    Handler m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace mci

#pragma once
// The frame counter of the window manager's frame protocol (_NET_WM_FRAME_DRAWN, mutter's): a
// window whose counter is odd is being drawn and is held back; even, it is complete, and the
// manager tells once it is on the screen.

using XWindow = unsigned long;
struct _XDisplay;

namespace mci {

/// The counters of one window, made when first asked for. Their values go with the connection.
class FrameCounter {
public:
    FrameCounter(_XDisplay* display, XWindow window);

    /// True where the window manager tells of drawn frames; the counters are then named on the window.
    bool supported();
    /// A frame begins: the counter odd.
    void begin();
    /// The frame is drawn: the counter even.
    void end();

private:
    void set();

    _XDisplay* m_display;
    XWindow m_window;
    unsigned long m_syncCounter = 0, m_frameCounter = 0; // _NET_WM_SYNC_REQUEST_COUNTER's pair
    long long m_frame = 0; // the frame counter's value
};

} // namespace mci

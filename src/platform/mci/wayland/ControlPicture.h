#pragma once
// The picture inside a control, on Wayland: the render thread draws mpv's frames into an image,
// and this paints the latest one into the control's widget, beneath the widget's own painting,
// or straight into its window's backing store when only the pixels changed. It also tells whether
// the compositor still asks for frames of that window. The only part of the picture output that
// touches the toolkit's widgets; GUI thread only.

#include "mci/mci.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

class QObject;
class QRectF;
class QWidget;
class QWindow;

namespace mci {

/// Paints a picture's frames into one control's widget at a time.
class ControlPicture {
public:
    /// frame gives the latest frame (device pixels; null: none to show); exposed is called from
    /// the event loop whenever the control's window has been exposed or hidden.
    ControlPicture(std::function<QImage()> frame, std::function<void()> exposed);
    ~ControlPicture();
    ControlPicture(const ControlPicture&) = delete;
    ControlPicture& operator=(const ControlPicture&) = delete;

    /// Whether a display window's widget is one a picture can be painted in.
    static bool CanShowIn(QObject* widget);
    /// Whether it paints in widget now.
    bool showsIn(QObject* widget) const;
    /// Whether it paints in a control.
    bool showing() const;
    /// Paints in widget (one it CanShowIn) at rect (left, top, width, height, device pixels from
    /// the widget's origin) from now on, and has the widget repainted.
    void show(QObject* widget, const RECT& rect);
    /// Stops painting; the control repaints without the picture.
    void leave();
    /// True when the control's window is not exposed: Qt counts a window whose frames the
    /// compositor stops answering (100 ms) as not exposed, and as exposed again when the answer
    /// comes.
    bool windowHidden() const;
    /// A new frame: painted at once where only the pixels changed, else the control repaints.
    void newFrame();

private:
    class Filter;

    // The control's paint event, before the control's own painting: draws the latest frame.
    void paint(QWidget* widget);
    // The latest frame drawn into the control's window at once; false when it must repaint instead.
    bool paintNow();
    // The picture's place in the widget, in its logical pixels.
    QRectF place() const;
    void watchWindow(QWidget* widget);

    std::function<QImage()> m_frame;
    std::function<void()> m_exposed;
    std::unique_ptr<QObject> m_filter; // queued calls to it die with it
    QPointer<QWidget> m_widget;
    QPointer<QWindow> m_window; // the widget's top-level window, whose exposure tells its visibility
    RECT m_rect{};
};

} // namespace mci

#pragma once
// The picture output of a Wayland session: mpv hands its frames over the render API (vo=libmpv,
// software frames), and we draw them ourselves: on our desktop layer beneath every window when
// the display window is a top-level window that is never shown, or inside the control's own widget.
// One render context serves the handle for its whole life; moving the picture only changes where
// it draws (freeing the context would take the video track away from a file without sound).

#include "PictureOutput.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <memory>

class QObject;
class QWidget;
struct mpv_render_context;

namespace mci {

class DesktopPicture;

/// One handle's render context and the place it draws to.
class RenderOutput : public PictureOutput {
public:
    RenderOutput();
    ~RenderOutput() override;

    void configure(MpvOptions&) override {}
    void attach(mpv_handle* mpv) override;
    void detach() override;
    bool present(const DisplayWindow& display, const RECT& rect) override;
    void hide() override;
    bool onDesktop() const override { return m_desktop != nullptr; }

    /// Draws the current frame into widget's paint event; false when the widget is not ours.
    bool paint(QWidget* widget);

private:
    static void OnUpdate(void* context);
    void update();
    void redraw();
    void render(void* pixels, int width, int height, std::size_t stride, const char* format);
    void leaveWidget();

    mpv_render_context* m_context = nullptr;
    std::unique_ptr<QObject> m_receiver; // queued updates and the widget's event filter die with it
    std::atomic<bool> m_updateQueued{false};
    bool m_frameSeen = false; // mpv has a real frame: never draw before, it would come out black
    bool m_dirty = false;     // a new frame, or a new place, not drawn yet
    std::unique_ptr<DesktopPicture> m_desktop;
    QPointer<QWidget> m_widget;
    RECT m_rect{};
    QImage m_image; // the widget's last frame, device pixels
};

/// Render-API outputs with software frames: wl_shm buffers on the desktop, the widget's own
/// painting inside a control.
class RenderOutputs : public PictureOutputs {
public:
    RenderOutputs();
    const MpvOptions& videoOptions() const override { return m_videoOptions; }
    std::unique_ptr<PictureOutput> create() override;

private:
    MpvOptions m_videoOptions;
};

} // namespace mci

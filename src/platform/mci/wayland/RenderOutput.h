#pragma once
// The picture output of a Wayland session: mpv hands its frames over the render API (vo=libmpv,
// software frames or OpenGL on EGL), and we draw them ourselves: on our desktop layer beneath every
// window when the display window is a top-level window that is never shown, or inside the control's
// own widget.
// One render context serves the handle for its whole life; moving the picture only changes where
// it draws (freeing the context would take the video track away from a file without sound).

#include "mci/mpv/DrawnPicture.h"
#include "mci/mpv/PictureOutput.h"
#include "mci/mpv/PictureVisibility.h"
#include "mci/mpv/SharedSurface.h"
#include "mci/wayland/VisibleCrop.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;
class QWidget;
class QWindow;
struct mpv_render_context;
struct wl_surface;
struct wp_viewport;

namespace wayland {
class EventQueue;
}

namespace mci {

class DesktopPicture;
class EglRenderer;
class SurfaceFrames;

/// One handle's render context and the place it draws to. mpv's frames are drawn on a thread of
/// the output's own, so that mpv never waits for the GUI thread (which waits for mpv while a file
/// opens): into the desktop picture's buffers there, or into an image the widget paints.
class RenderOutput : public PictureOutput, public PictureVisibility, public SharedSurface, public DrawnPicture {
public:
    /// How mpv's frames are drawn: by mpv's software renderer, or with OpenGL on EGL (where that
    /// cannot be had for the handle, software frames instead).
    enum class Form { Software, OpenGl };

    explicit RenderOutput(Form form = Form::Software);
    ~RenderOutput() override;

    void configure(MpvOptions&) override {}
    void attach(mpv_handle* mpv) override;
    void detach() override;
    bool present(const DisplayWindow& display, const RECT& rect) override;
    void hide() override;
    bool attachPicture(mpv_handle* picture) override;
    void detachPicture() override;
    void soundAlone(bool alone) override;
    void prepareSize(const RECT& rect) override;
    bool onDesktop() const override { return m_desktop != nullptr; }
    bool pictureHidden() const override { return m_hidden; }
    void setVisibilityHandler(std::function<void(bool hidden)> handler) override
    {
        m_visibilityHandler = std::move(handler);
    }
    void loading() override;

    /// Draws the latest frame into widget's paint event; false when the widget is not ours.
    bool paint(QWidget* widget);
    /// The widget's window has been exposed or hidden.
    void windowExposed();

private:
    // Where the render thread draws: nowhere (frames are taken and dropped), the desktop picture's
    // surface, or the widget's image, of width by height pixels.
    struct Target {
        wl_surface* surface = nullptr;
        int scale = 1;                   // the buffer scale
        wp_viewport* viewport = nullptr; // drawn at a fraction: shown at logicalWidth by logicalHeight
        int logicalWidth = 0;
        int logicalHeight = 0;
        bool widget = false;
        bool ahead = false; // nowhere yet, but each new frame is drawn ahead at width by height
        int width = 0;
        int height = 0;
        bool connected = true; // false: the surface's connection has gone, destroy nothing of it
        bool held = false;     // the picture shown stays until told again; new frames are taken
        bool covers = false;   // the surface covers its output: say so once a frame is on it
        std::uint64_t placement = 0; // which present() made it
    };

    // A frame drawn while the output is hidden, at the size it will be shown at (bgr0 rows).
    struct AheadFrame {
        std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, nullptr};
        int width = 0;
        int height = 0;
        std::size_t stride = 0;
    };

    static void OnUpdate(void* context);
    void wake();
    void retarget(const Target& target);
    // Places the picture on the desktop at rect and draws there.
    bool placeDesktop(const RECT& rect);
    // Moves the render thread to target with mpv's geometry set to crop, no frame drawn between.
    void drawWith(const Target& target, const VisibleCrop& crop);
    // GUI thread: a frame of that placement went out.
    void frameShown(std::uint64_t placement);
    void run();
    void drawAhead(const Target& target, AheadFrame& ahead);
    // Render thread: takes what mpv has new; true when the context that draws now (context, null
    // while nothing may draw) has a new frame.
    bool takeUpdate(mpv_render_context*& context);
    // GUI thread: waits until the render thread has gone once round with what it was told, and
    // has made the call there, if any.
    void syncThread(const std::function<void()>& call = {});
    // GUI thread: the OpenGL render context for mpv, or null (then software frames).
    mpv_render_context* createGlContext(mpv_handle* mpv);
    void freeContext(mpv_render_context* context);
    /// Copies ahead into a buffer of the same size; false when it has none of that size.
    static bool CopyAhead(const AheadFrame& ahead, void* pixels, int width, int height, std::size_t stride);
    void awaitFirstFrame();
    void leaveWidget();
    void dropDesktop();
    // The desktop layer was made again on an output that came back: the picture is made again there.
    void replugDesktop();
    void dropQueue();
    int watchFrames(const SurfaceFrames* frames);
    void postVisibility();
    void watchWindow(QWidget* widget);
    // GUI thread: the latest frame drawn into the widget's window at once; false when the widget
    // must repaint instead.
    bool paintNow();
    void updateVisibility();

    Form m_form;
    std::unique_ptr<EglRenderer> m_gl; // null: software frames
    mpv_render_context* m_context = nullptr;
    mpv_handle* m_mpv = nullptr;
    mpv_handle* m_secondMpv = nullptr; // GUI thread only
    std::unique_ptr<QObject> m_receiver; // posted frames and the widget's event filter die with it
    std::unique_ptr<wayland::EventQueue> m_queue;
    std::thread m_thread;
    int m_wakeFd = -1;
    std::atomic<bool> m_update{false};    // mpv has something new for the render context
    std::atomic<bool> m_posted{false};    // a frame for the widget posted, not yet taken
    std::atomic<bool> m_frameSeen{false}; // mpv has a real frame: never draw before, it would come out black
    std::atomic<bool> m_desktopHidden{false}; // the compositor has stopped answering our frames
    std::atomic<bool> m_windowHidden{false};  // the control's window is not exposed
    std::atomic<bool> m_visibilityPosted{false};
    bool m_framesLate = false; // render thread only: the frame that went out is answered late
    std::atomic<bool> m_soundAlone{false}; // the handle's picture track is off: nothing of it is drawn
    std::atomic<bool> m_secondSeen{false}; // the second handle has a real frame

    std::mutex m_lock; // guards what follows, shared with the render thread
    std::condition_variable m_applied;
    Target m_next;
    std::uint64_t m_asked = 0;
    std::uint64_t m_done = 0;
    bool m_stop = false;
    const std::function<void()>* m_call = nullptr; // to be made on the render thread
    bool m_aheadDrawn = false; // the frame drawn ahead is one of the file now loaded
    QImage m_front; // the widget's latest frame, device pixels
    mpv_render_context* m_second = nullptr; // a second handle's, which draws in the first one's stead

    // GUI thread only.
    std::unique_ptr<DesktopPicture> m_desktop;
    RECT m_desktopRect{};
    QPointer<QWidget> m_widget;
    QPointer<QWindow> m_window; // the widget's top-level window, whose exposure tells its visibility
    RECT m_rect{};
    VisibleCrop m_crop;
    std::uint64_t m_placements = 0;
    Target m_target; // the render thread's place, as last told
    bool m_hidden = false;
    std::function<void(bool hidden)> m_visibilityHandler;
};

/// Render-API outputs: wl_shm buffers or EGL windows on the desktop, the widget's own painting
/// inside a control. OpenGL where a GPU renders it, chosen at start; software frames otherwise.
class RenderOutputs : public PictureOutputs {
public:
    RenderOutputs();
    const MpvOptions& videoOptions() const override { return m_videoOptions; }
    std::unique_ptr<PictureOutput> create() override;

private:
    MpvOptions m_videoOptions;
    RenderOutput::Form m_form;
};

} // namespace mci

#pragma once
// The picture output of a Wayland session: mpv hands its frames over the render API (vo=libmpv,
// software frames or OpenGL on EGL), and we draw them ourselves: on our desktop layer beneath every
// window when the display window is a top-level window that is never shown, or inside the control's
// own widget.
// One render context serves the handle for its whole life; moving the picture only changes where
// it draws (freeing the context would take the video track away from a file without sound).

#include "mci/PictureMonitors.h"
#include "mci/mpv/DrawnPicture.h"
#include "mci/mpv/PictureOutput.h"
#include "mci/mpv/PictureVisibility.h"
#include "mci/mpv/SharedSurface.h"
#include "mci/wayland/ControlPicture.h"
#include "mci/wayland/OutputPictures.h"
#include "mci/wayland/RenderThread.h"
#include "mci/wayland/VisibleCrop.h"

#include "wayland/UsableArea.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace mci {

class DesktopPicture;

/// One handle's render context and the place it draws to. mpv's frames are drawn on a thread of
/// the output's own (RenderThread), so that mpv never waits for the GUI thread (which waits for
/// mpv while a file opens): into the desktop picture's buffers there, or into an image that the
/// control's picture paints. What is here is the GUI thread's: where the picture goes, and whether
/// it can be seen.
class RenderOutput : public PictureOutput, public PictureVisibility, public SharedSurface, public DrawnPicture {
public:
    /// How mpv's frames are drawn: by mpv's software renderer, or with OpenGL on EGL.
    using Form = RenderThread::Form;

    explicit RenderOutput(Form form = Form::Software, PictureMonitors monitors = PictureMonitors::Every);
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
    bool inControl() const override { return m_control.showing(); }
    bool pictureHidden() const override { return m_hidden; }
    void setVisibilityHandler(std::function<void(bool hidden)> handler) override
    {
        m_visibilityHandler = std::move(handler);
    }
    void loading() override;

private:
    void retarget(const RenderTarget& target);
    // The program places the picture on the desktop at rect, by the work area there is now.
    bool placeDesktop(const RECT& rect);
    // The desktop picture on the desktop's layer, watched; false without a layer shell.
    bool makeDesktop();
    // Shows the desktop picture at rect and draws there.
    void showDesktop(const RECT& rect);
    // The desktop's output changed: the picture is placed again by its work area now.
    void followDesktop();
    // Where the picture goes on the desktop's output as it is now: the program's rectangle while
    // the work area keeps the size it was placed by, else the same box laid out for the new one.
    RECT followedRect();
    // The work area of the desktop's output in device pixels, as the program reads it.
    std::optional<wayland::AreaSize> desktopArea() const;
    // The render target of the desktop picture as placed, at the crop's size, with the copies
    // of the other outputs' pictures.
    RenderTarget desktopTarget(const VisibleCrop& crop, const std::vector<CopyTarget>& copies);
    // Places the picture on the other outputs, by the size of the picture now drawn.
    void placeOthers();
    // The size mpv shows the drawing handle's picture at; 0 by 0 while it has none.
    std::pair<int, int> videoSize() const;
    // Outputs came, went or changed: the pictures follow, from the event loop.
    void outputsChanged();
    // Places the picture in the display window's control at rect and draws there.
    bool placeInControl(QObject* widget, const RECT& rect);
    // Moves the render thread to target with mpv's geometry set to crop, no frame drawn between.
    void drawWith(const RenderTarget& target, const VisibleCrop& crop);
    // What the render thread has told, taken and acted on.
    void takeNews();
    // A frame of that placement went out.
    void frameShown(std::uint64_t placement);
    void leaveControl();
    void dropDesktop();
    // The desktop layer was made again on an output that came back: the picture is made again there.
    void replugDesktop();
    std::string coveredOutputs() const;
    void updateVisibility();

    Form m_form;
    PictureMonitors m_monitors;
    mpv_handle* m_mpv = nullptr;
    mpv_handle* m_secondMpv = nullptr;
    std::unique_ptr<QObject> m_receiver; // calls posted to the GUI thread die with it
    ControlPicture m_control;
    std::unique_ptr<DesktopPicture> m_desktop;
    OutputPictures m_others; // the picture on the outputs besides the desktop's
    RECT m_desktopRect{};                       // where the desktop picture is
    RECT m_given{};                             // where the program placed it
    std::optional<wayland::AreaSize> m_givenArea; // the work area it placed it by
    VisibleCrop m_crop;
    std::uint64_t m_placements = 0;
    RenderTarget m_target; // the render thread's place, as last told
    bool m_hidden = false;
    std::function<void(bool hidden)> m_visibilityHandler;
    RenderThread m_thread; // last, so that it stops before what it posts to goes
};

/// Render-API outputs: wl_shm buffers or EGL windows on the desktop, the widget's own painting
/// inside a control. OpenGL where a GPU renders it, chosen at start; software frames otherwise.
class RenderOutputs : public PictureOutputs {
public:
    explicit RenderOutputs(PictureMonitors monitors = PictureMonitors::Every);
    const MpvOptions& videoOptions() const override { return m_videoOptions; }
    std::unique_ptr<PictureOutput> create() override;

private:
    MpvOptions m_videoOptions;
    RenderOutput::Form m_form;
    PictureMonitors m_monitors;
};

} // namespace mci

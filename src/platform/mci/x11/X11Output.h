#pragma once
// The picture output of an X11 session: mpv renders into an X11 surface window handed to it as
// wid (its own video output, vo=x11 or vo=gpu), and the surface is moved to where the display
// window wants the picture.

#include "mci/PictureMonitors.h"
#include "mci/mpv/HeldFrame.h"
#include "mci/mpv/PictureOnScreen.h"
#include "mci/mpv/PictureOutput.h"
#include "mci/mpv/PictureVisibility.h"
#include "mci/mpv/SharedSurface.h"
#include "mci/x11/X11Surface.h"

namespace mci {

/// One handle's X11 surface. Each vo=x11/gpu started with its window makes a window of its own
/// inside it: a second handle draws there by itself, beside or over the first one's.
class X11Output : public PictureOutput,
                  public PictureVisibility,
                  public SharedSurface,
                  public HeldFrame,
                  public PictureOnScreen {
public:
    /// Makes the surface, its desktop picture shown on those monitors; null when there is no X display.
    static std::unique_ptr<X11Output> create(PictureMonitors monitors = PictureMonitors::Every);

    void configure(MpvOptions& options) override;
    // mpv's own video output draws into the window configure gave it: the handle is kept only
    // for the picture's size, which places it on the other monitors.
    void attach(mpv_handle* mpv) override { m_mpv = mpv; }
    void detach() override { m_mpv = nullptr; }
    bool present(const DisplayWindow& display, const RECT& rect) override;
    void hide() override;
    bool onDesktop() const override;
    bool inControl() const override { return m_surface->placement() == X11Surface::Placement::Child; }

    bool pictureHidden() const override { return m_surface->pictureHidden(); }
    void setVisibilityHandler(std::function<void(bool hidden)> handler) override
    {
        m_surface->setVisibilityHandler(std::move(handler));
    }

    void prepareSize(const RECT& rect) override;
    // The second handle's video output makes its window in the surface, and takes it down with it.
    bool attachPicture(mpv_handle*) override { return true; }
    void detachPicture() override {}

    void holdFrame(const unsigned char* bgr0, int width, int height, int stride) override
    {
        m_surface->holdPicture(bgr0, width, height, stride);
    }
    void releaseFrame() override { m_surface->releasePicture(); }

    void whenOnScreen(std::function<void()> shown) override { m_surface->whenOnScreen(std::move(shown)); }
    void whenDrawn(std::function<void()> drawn) override { m_surface->whenPainted(std::move(drawn)); }

    /// The surface mpv renders into.
    const X11Surface& surface() const { return *m_surface; }

private:
    explicit X11Output(std::unique_ptr<X11Surface> surface);

    std::unique_ptr<X11Surface> m_surface;
    mpv_handle* m_mpv = nullptr; // a second handle plays the same file: its size is this one's
};

/// X11 outputs. The video output is chosen once, from what the display offers: vo=gpu
/// (gpu-context=x11egl, hardware decoding) when a GPU drives it (a DRI render node and the DRI3
/// extension), vo=x11 otherwise; on Mesa's software GL (Xvfb, say) vo=x11 costs a fraction of
/// vo=gpu. The choice goes to the loopwall.media log.
class X11Outputs : public PictureOutputs {
public:
    explicit X11Outputs(PictureMonitors monitors = PictureMonitors::Every);
    const MpvOptions& videoOptions() const override { return m_videoOptions; }
    std::unique_ptr<PictureOutput> create() override;

private:
    MpvOptions m_videoOptions;
    PictureMonitors m_monitors;
};

} // namespace mci

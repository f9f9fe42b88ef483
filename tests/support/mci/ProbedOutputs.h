#pragma once
// The session's picture outputs, each one watched through the seam the player uses: which handle
// draws into it, which second handle, and which device has it.

#include "mci/mpv/OutputCapabilities.h"
#include "mci/mpv/PictureOutput.h"

#include <memory>
#include <vector>

namespace mci {

class MciDevice;
class ProbedOutput;

/// The outputs alive, and the device being opened (the one that takes an output now).
struct ProbeRegistry {
    std::vector<ProbedOutput*> outputs;
    const MciDevice* opening = nullptr;
};

/// One output in the real one's stead: everything goes on to it, and is noted on the way.
class ProbedOutput : public PictureOutput, public PictureVisibility, public SharedSurface {
public:
    ProbedOutput(std::unique_ptr<PictureOutput> real, std::shared_ptr<ProbeRegistry> registry);
    ~ProbedOutput() override;

    void configure(MpvOptions& options) override { m_real->configure(options); }
    void attach(mpv_handle* mpv) override;
    void detach() override;
    bool present(const DisplayWindow& display, const RECT& rect) override { return m_real->present(display, rect); }
    void hide() override { m_real->hide(); }
    bool onDesktop() const override { return m_real->onDesktop(); }
    bool inControl() const override { return m_real->inControl(); }

    bool pictureHidden() const override { return m_can.visibility->pictureHidden(); }
    void setVisibilityHandler(std::function<void(bool hidden)> handler) override;

    void prepareSize(const RECT& rect) override { m_can.shared->prepareSize(rect); }
    bool attachPicture(mpv_handle* picture) override;
    void detachPicture() override;

    /// The real output.
    const PictureOutput& real() const { return *m_real; }
    /// The handle that draws here; null before it has started and after it went.
    mpv_handle* mpv() const { return m_mpv; }
    /// The second handle that draws here; null without one.
    mpv_handle* picture() const { return m_picture; }
    /// The open device whose picture this is; null while no device has it.
    const MciDevice* device() const { return m_device; }

protected:
    OutputCapabilities m_can; // of the real output

private:
    std::unique_ptr<PictureOutput> m_real;
    std::shared_ptr<ProbeRegistry> m_registry;
    mpv_handle* m_mpv = nullptr;
    mpv_handle* m_picture = nullptr;
    const MciDevice* m_device = nullptr;
};

/// Makes the real outputs, each in a probed one that has the same capabilities.
class ProbedOutputs : public PictureOutputs {
public:
    ProbedOutputs(std::shared_ptr<PictureOutputs> real, std::shared_ptr<ProbeRegistry> registry);

    const MpvOptions& videoOptions() const override { return m_real->videoOptions(); }
    std::unique_ptr<PictureOutput> create() override;

private:
    std::shared_ptr<PictureOutputs> m_real;
    std::shared_ptr<ProbeRegistry> m_registry;
};

} // namespace mci

/*
 * Wraps each real picture output in one that forwards the calls and notes the mpv handles and the
 * device on the way. ProbedOutputs::create picks the wrapper that offers the same optional
 * interface as the real output, held frames or a drawn picture. The wrapper enters itself in the
 * shared registry, where the probes find it.
 */
#include "mci/ProbedOutputs.h"

#include <algorithm>
#include <stdexcept>

namespace mci {

namespace {

// An X11 output's: it holds the frames it is given.
class ProbedHeldFrame final : public ProbedOutput, public HeldFrame {
public:
    using ProbedOutput::ProbedOutput;

    void holdFrame(const unsigned char* bgr0, int width, int height, int stride) override
    {
        m_can.heldFrame->holdFrame(bgr0, width, height, stride);
    }
    void releaseFrame() override { m_can.heldFrame->releaseFrame(); }
};

// A render output's: it draws the frames itself.
class ProbedDrawnPicture final : public ProbedOutput, public DrawnPicture {
public:
    using ProbedOutput::ProbedOutput;

    void loading() override { m_can.drawn->loading(); }
    void soundAlone(bool alone) override { m_can.drawn->soundAlone(alone); }
};

} // namespace

// m_can is declared before m_real, so it is filled while real still holds the output. The move
// changes only the owner, not the object's address, so the pointers in m_can stay good.
ProbedOutput::ProbedOutput(std::unique_ptr<PictureOutput> real, std::shared_ptr<ProbeRegistry> registry)
    : m_can(OutputCapabilities::Of(real.get()))
    , m_real(std::move(real))
    , m_registry(std::move(registry))
{
    m_registry->outputs.push_back(this);
}

ProbedOutput::~ProbedOutput()
{
    // The registry keeps bare pointers, so an output has to leave it before it is gone.
    auto& outputs = m_registry->outputs;
    outputs.erase(std::remove(outputs.begin(), outputs.end(), this), outputs.end());
}

void ProbedOutput::attach(mpv_handle* mpv)
{
    m_mpv = mpv;
    m_real->attach(mpv);
}

void ProbedOutput::detach()
{
    m_real->detach();
    m_mpv = nullptr;
}

// The device is not passed in, so it is taken from registry->opening, which ProbedDevices::create
// set last. A handler set outside an open would be credited to the device created most recently.
void ProbedOutput::setVisibilityHandler(std::function<void(bool hidden)> handler)
{
    // A device asks for the picture's visibility when it takes the output, during its open, and
    // lets go when it leaves it.
    m_device = handler ? m_registry->opening : nullptr;
    m_can.visibility->setVisibilityHandler(std::move(handler));
}

bool ProbedOutput::attachPicture(mpv_handle* picture)
{
    // A handle the real output refuses is not noted, so picture() keeps its former value.
    const bool attached = m_can.shared->attachPicture(picture);
    if (attached)
        m_picture = picture;
    return attached;
}

void ProbedOutput::detachPicture()
{
    m_can.shared->detachPicture();
    m_picture = nullptr;
}

ProbedOutputs::ProbedOutputs(std::shared_ptr<PictureOutputs> real, std::shared_ptr<ProbeRegistry> registry)
    : m_real(std::move(real))
    , m_registry(std::move(registry))
{
}

std::unique_ptr<PictureOutput> ProbedOutputs::create()
{
    std::unique_ptr<PictureOutput> real = m_real->create();
    if (!real)
        return nullptr;
    const OutputCapabilities can = OutputCapabilities::Of(real.get());
    // ProbedOutput calls visibility and shared without a null check, so both are required. Exactly
    // one of heldFrame and drawn must be there too; both or neither ends in the throw below.
    if (can.visibility && can.shared && can.heldFrame && !can.drawn)
        return std::make_unique<ProbedHeldFrame>(std::move(real), m_registry);
    if (can.visibility && can.shared && can.drawn && !can.heldFrame)
        return std::make_unique<ProbedDrawnPicture>(std::move(real), m_registry);
    throw std::logic_error("a picture output with capabilities the probe does not mirror");
}

} // namespace mci

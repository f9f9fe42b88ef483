/*
 * Builds a router over real libmpv devices whose picture outputs are wrapped in ProbedOutput, and
 * reads their state back for tests. UseProbedMpvDevices gives one ProbeRegistry to both factories:
 * the device factory notes the device about to open, and the outputs list themselves there.
 * ProbeDevice and LoadedFiles then search the registry kept by Latest(), so they see only the set
 * made last.
 */
#include "mci/MpvProbe.h"

#include "mci/MciCommands.h"
#include "mci/MciRouter.h"
#include "mci/ProbedOutputs.h"
#include "mci/devices/MciDevices.h"
#include "mci/mpv/MpvDevices.h"
#include "mci/x11/X11Output.h"

#include <mpv/client.h>

#include <stdexcept>
#include <string>

namespace mci {

namespace {

// The real devices; tells the outputs which device is being opened.
class ProbedDevices : public DeviceFactory {
public:
    ProbedDevices(std::unique_ptr<DeviceFactory> real, std::shared_ptr<ProbeRegistry> registry)
        : m_real(std::move(real))
        , m_registry(std::move(registry))
    {
    }

    std::unique_ptr<MciDevice> create(const std::string& element) override
    {
        std::unique_ptr<MciDevice> device = m_real->create(element);
        // The output reads this pointer when its device sets a visibility handler, so it must be
        // in place before the open begins. It only observes; ownership goes to the caller.
        m_registry->opening = device.get(); // the router opens it next
        return device;
    }

private:
    std::unique_ptr<DeviceFactory> m_real;
    std::shared_ptr<ProbeRegistry> m_registry;
};

std::shared_ptr<ProbeRegistry>& Latest()
{
    // Starts as an empty registry, so a lookup before the first UseProbedMpvDevices finds no
    // outputs instead of meeting a null pointer.
    static std::shared_ptr<ProbeRegistry> registry = std::make_shared<ProbeRegistry>();
    return registry;
}

double Seconds(mpv_handle* mpv, const char* property)
{
    double seconds = -1;
    return mpv && mpv_get_property(mpv, property, MPV_FORMAT_DOUBLE, &seconds) >= 0 ? seconds : -1;
}

const X11Surface* Surface(const ProbedOutput& output)
{
    const auto* x11 = dynamic_cast<const X11Output*>(&output.real());
    return x11 ? &x11->surface() : nullptr;
}

} // namespace

// Holds a reference and no share in the output, so a probe must not be used once its device has
// closed and the output is destroyed.
MpvDeviceProbe::MpvDeviceProbe(const ProbedOutput& output)
    : m_output(output)
{
}

unsigned long MpvDeviceProbe::surfaceWindow() const
{
    const X11Surface* surface = Surface(m_output);
    return surface ? surface->window() : 0;
}

X11Surface::Placement MpvDeviceProbe::placement() const
{
    const X11Surface* surface = Surface(m_output);
    return surface ? surface->placement() : X11Surface::Placement::Hidden;
}

bool MpvDeviceProbe::pictureHidden() const
{
    return m_output.pictureHidden();
}

double MpvDeviceProbe::soundPosition() const
{
    return Seconds(m_output.mpv(), "audio-pts");
}

double MpvDeviceProbe::secondPicturePosition() const
{
    return Seconds(m_output.picture(), "time-pos");
}

void MpvDeviceProbe::setSoundSpeed(double speed) const
{
    if (m_output.mpv())
        mpv_set_property(m_output.mpv(), "speed", MPV_FORMAT_DOUBLE, &speed);
}

void UseProbedMpvDevices(PictureMonitors monitors)
{
    auto registry = std::make_shared<ProbeRegistry>();
    auto outputs = std::make_shared<ProbedOutputs>(SessionPictureOutputs(monitors), registry);
    UseMciCommands(std::make_unique<MciRouter>(
        std::make_unique<ProbedDevices>(std::make_unique<MpvDevices>(outputs), registry)));
    // The former registry lives on while an output of the former set still holds it, because such
    // an output takes itself out of that list in its destructor.
    Latest() = registry;
}

std::vector<std::string> LoadedFiles()
{
    std::vector<std::string> files;
    for (const ProbedOutput* output : Latest()->outputs) {
        char* path = nullptr;
        // A handle with no file loaded has no path and adds no entry, so the result can be shorter
        // than the list of outputs.
        if (output->mpv() && mpv_get_property(output->mpv(), "path", MPV_FORMAT_STRING, &path) >= 0) {
            files.emplace_back(path);
            // mpv allocated the string and files has its own copy by now, so it goes back through
            // mpv_free.
            mpv_free(path);
        }
    }
    return files;
}

MpvDeviceProbe ProbeDevice(MCIDEVICEID id)
{
    // An output's device is alive: it lets go of the output before it goes.
    for (const ProbedOutput* output : Latest()->outputs)
        if (output->device() && output->device()->id() == id)
            return MpvDeviceProbe(*output);
    throw std::logic_error("no open device " + std::to_string(id) + " with a picture output");
}

} // namespace mci

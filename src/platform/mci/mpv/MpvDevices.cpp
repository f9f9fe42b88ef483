#include "mci/mpv/MpvDevices.h"

#include "mci/MediaLog.h"

#include "mci/mpv/MpvDevice.h"

#include <utility>

namespace mci {

namespace {

// Every handle gets these: nothing from the user's mpv setup, no input of its own, the last frame
// held at the end, and no files beside the medium attached to it.
const MpvOptions kBaseOptions = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-cursor", "no"},
    {"cursor-autohide", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"keep-open", "yes"},
    {"keep-open-pause", "no"},
    {"audio-fallback-to-null", "yes"},
    {"audio-display", "no"},
    {"cover-art-auto", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"keepaspect", "no"},
    {"idle", "yes"},
    {"vd-lavc-o", "max_pixels=35389440"},
    {"pause", "yes"},
};

MpvOptions OptionsFor(const PictureOutputs& outputs)
{
    MpvOptions options = kBaseOptions;
    const MpvOptions& video = outputs.videoOptions();
    options.insert(options.end(), video.begin(), video.end());
    return options;
}

} // namespace

MpvDevices::MpvDevices(std::shared_ptr<PictureOutputs> outputs)
    : m_outputs(std::move(outputs))
    , m_options(OptionsFor(*m_outputs))
    , m_handOver(std::make_shared<MpvHandOver>(
          [options = m_options, outputs = m_outputs] { return MpvDevice::makePlayer(options, outputs); }))
{
}

MpvDevices::~MpvDevices()
{
    m_handOver->release();
}

std::unique_ptr<MciDevice> MpvDevices::create(const std::string&)
{
    return std::make_unique<MpvDevice>(m_options, m_outputs, m_handOver);
}

} // namespace mci

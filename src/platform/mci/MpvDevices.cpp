#include "MpvDevices.h"

#include "MediaLog.h"

#include "MpvDevice.h"
#include "X11Surface.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

// The render node and DRI3 together mean a GPU drives the display; a software GL (Mesa on Xvfb)
// would make vo=gpu cost several times what vo=x11 does.
bool HardwareGl()
{
    bool renderNode = false;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored))
        renderNode = renderNode || entry.path().filename().string().starts_with("renderD");
    if (!renderNode)
        return false;
    X11Surface::prepareXlib();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int opcode = 0, event = 0, error = 0;
    const bool dri3 = XQueryExtension(display, "DRI3", &opcode, &event, &error);
    XCloseDisplay(display);
    return dri3;
}

MpvOptions ChooseVideoOutput()
{
    MpvOptions options = kBaseOptions;
    const bool gpu = HardwareGl();
    if (gpu) {
        // Automatic context probing refuses some GL stacks and the file then fails: name it.
        options.insert(options.end(), {{"vo", "gpu"}, {"gpu-context", "x11egl"}, {"hwdec", "auto-safe"}});
    } else {
        options.emplace_back("vo", "x11");
    }
    qCInfo(lcMedia, "video output %s", gpu ? "vo=gpu (hardware GL found)" : "vo=x11 (no hardware GL)");
    return options;
}

} // namespace

MpvDevices::MpvDevices()
    : m_options(ChooseVideoOutput())
    , m_handOver(std::make_shared<MpvHandOver>())
{
}

MpvDevices::~MpvDevices()
{
    m_handOver->release();
}

std::unique_ptr<MciDevice> MpvDevices::create(const std::string&)
{
    return std::make_unique<MpvDevice>(m_options, m_handOver);
}

} // namespace mci

/*
 * Picks the mpv video output that suits the display and ties an mpv handle to an X11 surface.
 * X11Outputs keeps the chosen options and makes the outputs; configure() gives mpv the surface's
 * window, and present() passes the picture's size and then its target on to the surface, which
 * does the placing.
 */
#include "mci/x11/X11Output.h"

#include "mci/MediaLog.h"
#include "mci/mpv/MpvProperties.h"
#include "x11/XlibProcess.h"

#include <X11/Xlib.h>

#include <filesystem>
#include <string>
#include <utility>

namespace mci {

namespace {

// The render node and DRI3 together mean a GPU drives the display; a software GL (Mesa on Xvfb)
// would make vo=gpu cost several times what vo=x11 does.
bool HardwareGl()
{
    bool renderNode = false;
    std::error_code ignored;
    // With an error code given, a missing /dev/dri yields an empty range instead of an exception,
    // and so counts as no render node.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored))
        renderNode = renderNode || entry.path().filename().string().starts_with("renderD");
    if (!renderNode)
        return false;
    x11::PrepareXlib();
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
    MpvOptions options;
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

std::unique_ptr<X11Output> X11Output::create(PictureMonitors monitors)
{
    std::unique_ptr<X11Surface> surface = X11Surface::create(monitors);
    if (!surface)
        return nullptr;
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<X11Output>(new X11Output(std::move(surface)));
}

X11Output::X11Output(std::unique_ptr<X11Surface> surface)
    : m_surface(std::move(surface))
{
}

void X11Output::configure(MpvOptions& options)
{
    options.emplace_back("wid", std::to_string(m_surface->window()));
}

bool X11Output::present(const DisplayWindow& display, const RECT& rect)
{
    // Without a window getter the id stays 0, and the call returns false without placing the
    // surface.
    const unsigned long window = display.x11Window ? display.x11Window() : 0;
    // The size as shown, turned where the video output turns it.
    if (mpv_handle* drawn = m_mpv) {
        auto width = static_cast<int>(IntProperty(drawn, "video-out-params/dw"));
        auto height = static_cast<int>(IntProperty(drawn, "video-out-params/dh"));
        // A quarter turn swaps the sides: at 90 or 270 the remainder is 90 and 1920x1080 becomes
        // 1080x1920; at 0 or 180 it is 0 and the size stays.
        if (IntProperty(drawn, "video-out-params/rotate") % 180 == 90)
            std::swap(width, height);
        m_surface->setPictureSize(width, height);
    }
    return window != 0 && m_surface->present(window, display.kind, rect);
}

void X11Output::hide()
{
    m_surface->hide();
}

void X11Output::prepareSize(const RECT& rect)
{
    m_surface->resizeHidden(rect);
}

bool X11Output::onDesktop() const
{
    // Both desktop placements count, whether the window manager handles the window or not.
    const X11Surface::Placement shown = m_surface->placement();
    return shown == X11Surface::Placement::DesktopManaged || shown == X11Surface::Placement::DesktopBare;
}

// The probe for hardware GL runs here, with a short-lived display connection of its own, so
// create() never repeats it.
X11Outputs::X11Outputs(PictureMonitors monitors)
    : m_videoOptions(ChooseVideoOutput())
    , m_monitors(monitors)
{
}

std::unique_ptr<PictureOutput> X11Outputs::create()
{
    return X11Output::create(m_monitors);
}

} // namespace mci

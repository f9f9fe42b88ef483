#include "mci/wayland/RenderOutput.h"

#include "mci/CoverBox.h"
#include "mci/wayland/DesktopPicture.h"
#include "mci/wayland/EglRenderer.h"
#include "mci/MediaLog.h"
#include "mci/mpv/MpvProperties.h"

#include "wayland/Connection.h"
#include "wayland/CoverWatch.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace mci {

namespace {

// The largest frame drawn ahead for a picture not on the screen yet, each way.
constexpr long kLargestAhead = 16384;

// How long a picture about to be shown waits for its file's first frame, which mpv has decoded by
// then and is handing over.
constexpr std::chrono::milliseconds kFirstFrameLimit{500};

} // namespace

RenderOutput::RenderOutput(Form form, PictureMonitors monitors)
    : m_form(form)
    , m_monitors(monitors)
    , m_receiver(std::make_unique<QObject>())
    , m_control([this] { return m_thread.image(); }, [this] { updateVisibility(); })
    , m_others([this] { QMetaObject::invokeMethod(m_receiver.get(), [this] { outputsChanged(); }, Qt::QueuedConnection); })
    , m_thread([this] { QMetaObject::invokeMethod(m_receiver.get(), [this] { takeNews(); }, Qt::QueuedConnection); })
{
}

RenderOutput::~RenderOutput()
{
    leaveControl();
    detach();
}

void RenderOutput::attach(mpv_handle* mpv)
{
    m_mpv = mpv;
    m_thread.start(mpv, m_form);
}

void RenderOutput::detach()
{
    detachPicture();
    dropDesktop();
    if (!m_thread.running())
        return;
    m_thread.stop();
    m_mpv = nullptr;
}

void RenderOutput::retarget(const RenderTarget& target)
{
    // After this, nothing of the place before is touched any more.
    if (m_thread.retarget(target))
        m_target = target;
}

void RenderOutput::takeNews()
{
    const RenderThread::News news = m_thread.takeNews();
    if (news.shown)
        frameShown(news.shown);
    if (news.visibility)
        updateVisibility();
    if (news.image)
        m_control.newFrame();
}

bool RenderOutput::present(const DisplayWindow& display, const RECT& rect)
{
    if (rect.right <= 0 || rect.bottom <= 0) {
        hide();
        return true;
    }
    if (display.kind == DisplayWindow::Kind::HiddenTopLevel) {
        leaveControl();
        return placeDesktop(rect);
    }
    return placeInControl(display.widget, rect);
}

bool RenderOutput::placeInControl(QObject* widget, const RECT& rect)
{
    if (!ControlPicture::CanShowIn(widget))
        return false;
    RenderTarget target;
    target.control = true;
    target.width = rect.right;
    target.height = rect.bottom;
    target.connected = !m_desktop || m_desktop->connected();
    drawWith(target, VisibleCrop{});
    m_others.clear();
    if (m_desktop && m_desktop->connected())
        m_desktop->connection().unwatchOutputs(this);
    m_desktop.reset();
    if (!m_control.showsIn(widget))
        leaveControl();
    m_control.show(widget, rect);
    updateVisibility();
    return true;
}

bool RenderOutput::placeDesktop(const RECT& rect)
{
    if (!m_desktop && !makeDesktop())
        return false;
    m_given = rect;
    m_givenArea = desktopArea();
    showDesktop(rect);
    return true;
}

bool RenderOutput::makeDesktop()
{
    m_thread.awaitFirstFrame(kFirstFrameLimit);
    m_desktop = DesktopPicture::Create();
    if (!m_desktop)
        return false;
    m_thread.openQueue(m_desktop->connection());
    // The compositor may tell its scale at any time; placed again from the event loop, not from
    // inside whatever read that event.
    m_desktop->setRescaleHandler([this] {
        QMetaObject::invokeMethod(m_receiver.get(), [this] { followDesktop(); }, Qt::QueuedConnection);
    });
    m_desktop->setReplugHandler([this] {
        QMetaObject::invokeMethod(m_receiver.get(), [this] { replugDesktop(); }, Qt::QueuedConnection);
    });
    wayland::CoverWatch::Watch(this, [this] { updateVisibility(); });
    m_desktop->connection().watchOutputs(this, [this] {
        QMetaObject::invokeMethod(m_receiver.get(), [this] { outputsChanged(); }, Qt::QueuedConnection);
    });
    return true;
}

void RenderOutput::showDesktop(const RECT& rect)
{
    m_desktopRect = rect;
    m_desktop->place(rect);
    if (!m_desktop->connected())
        return;
    placeOthers();
    // Only the part on the output is drawn, at the output's size at most. With other outputs mpv
    // draws the whole picture once, and each output's part is cut from it.
    const std::vector<CopyTarget> copies = m_others.targets();
    const PicturePlace& place = m_desktop->placed();
    const VisibleCrop crop = copies.empty() ? VisibleCrop::For(m_mpv, place.rect, place.visible) : VisibleCrop{};
    drawWith(desktopTarget(crop, copies), crop);
    updateVisibility();
}

void RenderOutput::followDesktop()
{
    if (!m_desktop || !m_desktop->connected())
        return;
    if (m_desktop->turned())
        return replugDesktop();
    showDesktop(followedRect());
}

RECT RenderOutput::followedRect()
{
    const std::optional<wayland::AreaSize> area = desktopArea();
    if (!area || !m_givenArea || (area->width == m_givenArea->width && area->height == m_givenArea->height))
        return m_given;
    // As the program lays it out, from the picture's own size where known, else with the
    // proportions its box gave.
    auto [videoWidth, videoHeight] = videoSize();
    if (videoWidth <= 0 || videoHeight <= 0) {
        videoWidth = m_given.right;
        videoHeight = m_given.bottom;
    }
    const CoverRect box = CoverBox(videoWidth, videoHeight, area->width, area->height);
    if (!std::in_range<LONG>(box.x) || !std::in_range<LONG>(box.y) || !std::in_range<LONG>(box.width)
        || !std::in_range<LONG>(box.height))
        return m_given;
    return {static_cast<LONG>(box.x), static_cast<LONG>(box.y), static_cast<LONG>(box.width),
        static_cast<LONG>(box.height)};
}

std::optional<wayland::AreaSize> RenderOutput::desktopArea() const
{
    if (!m_desktop->connected())
        return std::nullopt;
    wayland::Connection& connection = m_desktop->connection();
    const std::string name = m_desktop->outputName();
    const wayland::Output* output = connection.output(name);
    if (!output || output->name != name || !output->described)
        return std::nullopt;
    const std::optional<wayland::AreaSize> free = wayland::UsableArea(connection, name);
    // Asking read events: the output may have gone or changed meanwhile.
    output = connection.output(name);
    if (!output || output->name != name)
        return std::nullopt;
    // Logical pixels to device pixels, as the desktop's work area counts them.
    const int scale = std::max(1, output->scale);
    return wayland::AreaSize{
        (free ? free->width : output->width) * scale, (free ? free->height : output->height) * scale};
}

RenderTarget RenderOutput::desktopTarget(const VisibleCrop& crop, const std::vector<CopyTarget>& copies)
{
    const PicturePlace& place = m_desktop->placed();
    const bool part = crop.on || !copies.empty();
    RenderTarget target;
    target.surface = m_desktop->surface();
    target.scale = m_desktop->bufferScale();
    target.viewport = m_desktop->viewport();
    target.width = part ? place.visible.right : place.rect.right;
    target.height = part ? place.visible.bottom : place.rect.bottom;
    target.logicalWidth = part ? place.visibleWidth : place.rectWidth;
    target.logicalHeight = part ? place.visibleHeight : place.rectHeight;
    target.covers = m_desktop->covers();
    target.placement = ++m_placements;
    if (!copies.empty()) {
        target.copies = copies;
        target.cut = OutputPictures::CutOf(place);
        std::vector<PicturePlace> places = m_others.places();
        places.push_back(place);
        const auto [videoWidth, videoHeight] = videoSize();
        OutputPictures::PictureSize(places, videoWidth, videoHeight, &target.pictureWidth, &target.pictureHeight);
    }
    return target;
}

void RenderOutput::placeOthers()
{
    if (!m_desktop->surface() || m_monitors == PictureMonitors::PrimaryOnly) {
        m_others.clear();
        return;
    }
    // The picture's own proportions count, not the desktop box's (truncated to whole pixels),
    // which stands in while mpv has no size.
    auto [videoWidth, videoHeight] = videoSize();
    if (videoWidth <= 0 || videoHeight <= 0) {
        videoWidth = m_desktopRect.right;
        videoHeight = m_desktopRect.bottom;
    }
    // The thread leaves the copies' surfaces before any of them goes; what it shows stays meanwhile.
    if (m_target.composed() && !m_others.keeps(m_desktop->connection(), m_desktop->outputName())) {
        RenderTarget held = m_target;
        held.copies.clear();
        held.held = true;
        retarget(held);
    }
    const bool before = m_others.empty();
    m_others.place(m_desktop->connection(), m_desktop->outputName(), videoWidth, videoHeight);
    if (before != m_others.empty())
        qCInfo(lcMedia, "the picture is on %s", m_others.empty() ? "its output alone" : "every output");
}

std::pair<int, int> RenderOutput::videoSize() const
{
    mpv_handle* drawn = m_secondMpv ? m_secondMpv : m_mpv;
    if (!drawn)
        return {0, 0};
    return {static_cast<int>(IntProperty(drawn, "video-out-params/dw")),
        static_cast<int>(IntProperty(drawn, "video-out-params/dh"))};
}

void RenderOutput::outputsChanged()
{
    followDesktop();
}

void RenderOutput::drawWith(const RenderTarget& target, const VisibleCrop& crop)
{
    if (crop != m_crop && m_mpv) {
        // No frame is drawn between the new place and mpv's geometry for it.
        if ((m_target.surface || m_target.control) && !m_target.held) {
            RenderTarget held = target;
            held.held = true;
            retarget(held);
        }
        crop.apply(m_mpv);
        if (m_secondMpv)
            crop.apply(m_secondMpv);
        m_crop = crop;
    }
    retarget(target);
}

void RenderOutput::loading()
{
    // Cut to the last file's size, the next file's frames would be misplaced until it is placed.
    if (!m_crop.on || !m_target.surface || m_target.held)
        return;
    RenderTarget held = m_target;
    held.held = true;
    retarget(held);
}

void RenderOutput::frameShown(std::uint64_t placement)
{
    if (m_desktop && placement == m_placements) {
        m_desktop->shown();
        m_others.shown();
    }
}

void RenderOutput::hide()
{
    dropDesktop();
    leaveControl();
    updateVisibility();
    if (m_target.ahead)
        retarget({}); // the frame drawn ahead goes
}

void RenderOutput::prepareSize(const RECT& rect)
{
    // A picture on the screen stays as it is. One of extreme proportions lies mostly beyond every
    // output (a 4096 x 2 clip covers 1228800 x 600 of an 800 x 600 one): that one is drawn afresh,
    // cut, once placed, and a frame ahead at its whole size would only take time and memory.
    if (m_desktop || m_control.showing() || rect.right <= 0 || rect.bottom <= 0 || rect.right > kLargestAhead
        || rect.bottom > kLargestAhead)
        return;
    // The frame drawn ahead is the whole picture, as it shows where all of it lies on the output; a
    // placement that cuts part of it off draws afresh.
    if (m_crop.on && m_mpv) {
        m_crop = VisibleCrop{};
        m_crop.apply(m_mpv);
    }
    RenderTarget target;
    target.ahead = true;
    target.width = rect.right;
    target.height = rect.bottom;
    retarget(target);
}

void RenderOutput::dropDesktop()
{
    if (!m_desktop)
        return;
    RenderTarget none;
    none.connected = m_desktop->connected();
    retarget(none);
    wayland::CoverWatch::Unwatch(this);
    m_others.clear();
    if (m_desktop->connected())
        m_desktop->connection().unwatchOutputs(this);
    m_desktop.reset();
}

void RenderOutput::replugDesktop()
{
    if (!m_desktop)
        return;
    dropDesktop();
    if (!makeDesktop())
        return;
    followDesktop();
    qCInfo(wayland::lcWayland, "the desktop picture is made again at %d,%d %dx%d", m_desktopRect.left, m_desktopRect.top,
        m_desktopRect.right, m_desktopRect.bottom);
}

void RenderOutput::leaveControl()
{
    if (!m_control.showing())
        return;
    if (!m_desktop)
        retarget({});
    m_control.leave();
    m_thread.dropImage();
}

bool RenderOutput::attachPicture(mpv_handle* picture)
{
    // Its frames follow the geometry of the picture from the first one drawn.
    m_crop.apply(picture);
    if (!m_thread.attachPicture(picture))
        return false;
    m_secondMpv = picture;
    return true;
}

void RenderOutput::detachPicture()
{
    if (!m_secondMpv)
        return;
    m_thread.detachPicture();
    m_secondMpv = nullptr;
}

void RenderOutput::soundAlone(bool alone)
{
    m_thread.setSoundAlone(alone);
}

// Hidden only where every output that shows the picture is covered. The frame callbacks are
// watched on the desktop's own output alone: with copies on others they cannot tell.
std::string RenderOutput::coveredOutputs() const
{
    std::vector<std::string> outputs = m_others.outputs();
    outputs.insert(outputs.begin(), m_desktop->outputName());
    std::string reason;
    for (const std::string& output : outputs) {
        const std::string cover = wayland::CoverWatch::CoveredBy(output);
        if (cover.empty())
            return {};
        reason += (reason.empty() ? "" : ", ") + cover + " covers output " + output;
    }
    return reason;
}

void RenderOutput::updateVisibility()
{
    std::string reason;
    if (m_desktop && !m_desktop->surface())
        reason = "no output to show the desktop on";
    if (m_desktop && reason.empty())
        reason = coveredOutputs();
    if (m_desktop && reason.empty() && m_others.empty() && m_thread.desktopHidden())
        reason = "the compositor has not asked for the next frame on the desktop in "
            + std::to_string(RenderThread::kUnanswered.count()) + " ms";
    if (reason.empty() && m_control.windowHidden())
        reason = "the compositor asks for no frames of its window";
    m_thread.setControlHidden(m_control.showing() && !reason.empty());
    const bool hidden = !reason.empty();
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    if (hidden)
        qCDebug(lcMedia, "picture hidden: %s", reason.c_str());
    else
        qCDebug(lcMedia, "picture visible");
    if (m_visibilityHandler)
        m_visibilityHandler(hidden);
}

namespace {

bool RenderNodeFound()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored))
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    return false;
}

// OpenGL where a GPU renders it: under a software GL (llvmpipe) it cost four times mpv's software
// frames. LOOPWALL_GL=1 draws with whatever GL there is, LOOPWALL_GL=0 never with GL.
RenderOutput::Form ChooseForm()
{
    const char* forced = std::getenv("LOOPWALL_GL");
    const std::string force = forced ? forced : "";
    std::string why;
    if (force == "1") {
        qCInfo(lcMedia, "video output vo=libmpv (OpenGL on EGL: LOOPWALL_GL=1)");
        return RenderOutput::Form::OpenGl;
    }
    if (force == "0") {
        why = "LOOPWALL_GL=0";
    } else if (!RenderNodeFound()) {
        why = "no GL renderer here";
    } else {
        wayland::Connection* connection = wayland::Connection::Shared();
        std::string error = "no Wayland connection";
        const std::string renderer = connection ? EglRenderer::RendererName(connection->display(), &error) : "";
        if (!renderer.empty() && !EglRenderer::DrawsInSoftware(renderer)) {
            qCInfo(lcMedia, "video output vo=libmpv (OpenGL on EGL: hardware GL found, %s)", renderer.c_str());
            return RenderOutput::Form::OpenGl;
        }
        why = renderer.empty() ? "no GL renderer here: " + error : "no GL renderer here but " + renderer + ", in software";
    }
    qCInfo(lcMedia, "video output vo=libmpv (software frames; %s)", why.c_str());
    return RenderOutput::Form::Software;
}

} // namespace

RenderOutputs::RenderOutputs(PictureMonitors monitors)
    // mpv hands a frame over 50 ms before its time by default, for outputs that wait for it; ours
    // draws at once, so frames would show that early, and the last one of a file would stay that
    // much longer (a loop's wrap froze two frames more than mpv's own). Handed over on time instead.
    // Hardware decoding stays off (mpv's default): not measured better here.
    : m_videoOptions({{"vo", "libmpv"}, {"video-timing-offset", "0"}})
    , m_form(ChooseForm())
    , m_monitors(monitors)
{
    // Nor are the interops for it loaded into each OpenGL render context (CUDA's among them).
    if (m_form == RenderOutput::Form::OpenGl)
        m_videoOptions.emplace_back("gpu-hwdec-interop", "no");
    // mpv's software renderer cannot turn frames, and the part of a picture on the output is cut
    // only from an unturned one: the handles turn them in filters instead, in either form.
    m_videoOptions.emplace_back("video-rotate", "no");
}

std::unique_ptr<PictureOutput> RenderOutputs::create()
{
    return std::make_unique<RenderOutput>(m_form, m_monitors);
}

} // namespace mci

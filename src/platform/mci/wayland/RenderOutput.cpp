#include "mci/wayland/RenderOutput.h"

#include "mci/wayland/DesktopPicture.h"
#include "mci/wayland/EglRenderer.h"
#include "mci/MediaLog.h"

#include "wayland/Connection.h"
#include "wayland/EventQueue.h"

#include <mpv/render.h>

#include <QBackingStore>
#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mci {

namespace {

// Paints the output's frame in the widget it draws into, before the widget's own painting.
class WidgetFilter : public QObject {
public:
    explicit WidgetFilter(RenderOutput& output)
        : m_output(output)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            return m_output.paint(static_cast<QWidget*>(watched));
        if (event->type() == QEvent::Expose) // of the widget's window, also filtered
            QMetaObject::invokeMethod(this, [this] { m_output.windowExposed(); }, Qt::QueuedConnection);
        return false;
    }

private:
    RenderOutput& m_output;
};

} // namespace

namespace {

// The compositor answers a frame when it next draws the surface: sway 1.7 (headless, 60 Hz) within
// 18 ms. One unanswered for longer is late, and mpv's frames are taken meanwhile without being
// drawn; one unanswered for far longer is not being drawn at all: the picture is hidden.
constexpr std::chrono::milliseconds kLate{40};
constexpr std::chrono::milliseconds kUnanswered{150};

void Render(mpv_render_context* context, void* pixels, int width, int height, std::size_t stride, const char* format)
{
    int size[2] = {width, height};
    int block = 0; // never hold the frame until its time: mpv hands it over when it is due
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(context, params);
}

// Takes mpv's frame without drawing it, so that mpv does not wait for a picture shown nowhere.
void Skip(mpv_render_context* context)
{
    int skip = 1;
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(context, params);
}

// How long a picture about to be shown waits for its file's first frame, which mpv has decoded by
// then and is handing over.
constexpr std::chrono::milliseconds kFirstFrameLimit{500};

void Sleep(int fd)
{
    pollfd wake = {fd, POLLIN, 0};
    while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

RenderOutput::RenderOutput(Form form)
    : m_form(form)
    , m_receiver(std::make_unique<WidgetFilter>(*this))
{
}

RenderOutput::~RenderOutput()
{
    leaveWidget();
    detach();
    dropQueue();
}

void RenderOutput::dropQueue()
{
    // The queue goes before its connection; one already closed took it along.
    if (m_queue && wayland::Connection::Shared() != &m_queue->connection())
        (void)m_queue.release();
    m_queue.reset();
}

void RenderOutput::attach(mpv_handle* mpv)
{
    m_mpv = mpv;
    if (m_form == Form::OpenGl)
        m_context = createGlContext(mpv);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (!m_context && mpv_render_context_create(&m_context, mpv, params) < 0) {
        qCWarning(lcMedia, "mpv refused a software render context: no picture");
        m_context = nullptr;
        return;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        qCWarning(lcMedia, "no event descriptor for the render thread: no picture");
        freeContext(m_context);
        m_context = nullptr;
        m_gl.reset();
        return;
    }
    m_thread = std::thread([this] {
        if (m_gl)
            m_gl->enter();
        run();
        if (m_gl)
            m_gl->leave();
    });
    mpv_render_context_set_update_callback(m_context, &RenderOutput::OnUpdate, this);
}

void RenderOutput::detach()
{
    detachPicture();
    dropDesktop();
    if (!m_context)
        return;
    mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    {
        const std::lock_guard lock(m_lock);
        m_stop = true;
    }
    wake();
    m_thread.join();
    freeContext(m_context);
    m_context = nullptr;
    m_gl.reset();
    m_mpv = nullptr;
    close(m_wakeFd);
    m_wakeFd = -1;
    dropQueue();
}

mpv_render_context* RenderOutput::createGlContext(mpv_handle* mpv)
{
    std::string error = "no Wayland connection";
    if (wayland::Connection* connection = wayland::Connection::Shared())
        m_gl = EglRenderer::Create(connection->display(), &error);
    mpv_render_context* context = nullptr;
    if (m_gl) {
        const EglRenderer::Current current(*m_gl);
        context = m_gl->createContext(mpv);
        error = "mpv refused an OpenGL render context";
    }
    if (!context) {
        m_gl.reset();
        qCWarning(lcMedia, "OpenGL on EGL failed for this player (%s): software frames instead", error.c_str());
        return nullptr;
    }
    qCDebug(lcMedia, "the player draws with OpenGL on EGL");
    return context;
}

void RenderOutput::freeContext(mpv_render_context* context)
{
    // The render thread has gone, and with it the place its context was current.
    std::optional<EglRenderer::Current> current;
    if (m_gl)
        current.emplace(*m_gl);
    mpv_render_context_free(context);
}

void RenderOutput::OnUpdate(void* context)
{
    // mpv's thread: only wake the render thread.
    auto* self = static_cast<RenderOutput*>(context);
    self->m_update.store(true);
    self->wake();
}

void RenderOutput::wake()
{
    const std::uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
}

void RenderOutput::retarget(const Target& target)
{
    if (!m_context)
        return;
    // The render thread never waits for this one, so the answer comes at once: after it, nothing
    // of the place before is touched any more.
    m_target = target;
    std::unique_lock lock(m_lock);
    m_next = target;
    const std::uint64_t asked = ++m_asked;
    wake();
    m_applied.wait(lock, [&] { return m_done >= asked; });
}

void RenderOutput::drawAhead(const Target& target, AheadFrame& ahead)
{
    // The first frame of a standby's file, at the size it will be shown at: once the picture is
    // placed there it goes out at once, without scaling it then.
    if (m_gl) {
        if (!m_gl->drawAhead(m_context, target.width, target.height))
            return Skip(m_context);
        const std::lock_guard lock(m_lock);
        m_aheadDrawn = true;
        m_applied.notify_all();
        return;
    }
    if (ahead.width != target.width || ahead.height != target.height) {
        ahead.stride = (static_cast<std::size_t>(target.width) * 4 + 63) & ~std::size_t{63};
        ahead.pixels = {static_cast<unsigned char*>(std::aligned_alloc(64, ahead.stride * target.height)), &std::free};
        ahead.width = ahead.pixels ? target.width : 0;
        ahead.height = ahead.pixels ? target.height : 0;
    }
    if (!ahead.pixels) {
        Skip(m_context);
        return;
    }
    Render(m_context, ahead.pixels.get(), ahead.width, ahead.height, ahead.stride, "bgr0");
    const std::lock_guard lock(m_lock);
    m_aheadDrawn = true;
    m_applied.notify_all();
}

bool RenderOutput::CopyAhead(const AheadFrame& ahead, void* pixels, int width, int height, std::size_t stride)
{
    if (!ahead.pixels || ahead.width != width || ahead.height != height)
        return false;
    const std::size_t line = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<unsigned char*>(pixels) + stride * y, ahead.pixels.get() + ahead.stride * y, line);
    return true;
}

void RenderOutput::run()
{
    Target current;
    std::unique_ptr<SurfaceFrames> frames;
    QImage back;
    AheadFrame ahead;
    bool dirty = false;   // a new frame, or a new place, not drawn yet
    bool untaken = false; // mpv has a frame not yet drawn nor skipped, and waits for it
    bool broken = false;  // the connection failed: frames are taken and dropped
    std::uint64_t shownPlacement = 0;
    const auto dropAhead = [&] {
        ahead = {};
        if (m_gl)
            m_gl->dropAhead();
    };
    for (;;) {
        std::uint64_t adopted = 0;
        const std::function<void()>* call = nullptr;
        {
            const std::lock_guard lock(m_lock);
            if (m_done != m_asked || m_stop) {
                const Target next = m_stop ? Target{} : m_next;
                if (frames && next.surface != current.surface) {
                    if (!next.connected)
                        frames->abandon();
                    frames.reset();
                }
                if (next.surface && !frames && m_queue)
                    frames = std::make_unique<SurfaceFrames>(*m_queue, next.surface,
                        m_gl ? m_gl->buffers(next.surface) : nullptr);
                // A new standby draws nothing of the file its player held before; a frame drawn
                // ahead is kept only for the surface it is shown on.
                if (next.ahead && !(current.ahead && next.width == current.width && next.height == current.height))
                    m_aheadDrawn = false;
                if ((next.ahead && !m_aheadDrawn) || (!next.ahead && !next.surface))
                    dropAhead();
                // The same frame again where the picture now is, or at its new size.
                if ((next.surface || next.widget)
                    && (next.surface != current.surface || next.widget != current.widget
                        || next.width != current.width || next.height != current.height
                        || next.scale != current.scale || next.logicalWidth != current.logicalWidth
                        || next.logicalHeight != current.logicalHeight))
                    dirty = true;
                current = next;
                adopted = m_asked;
                call = std::exchange(m_call, nullptr);
                if (m_stop) {
                    m_done = adopted;
                    m_applied.notify_all();
                    return;
                }
            }
        }
        if (call)
            (*call)();
        mpv_render_context* context = nullptr;
        if (takeUpdate(context)) {
            dirty = true;
            untaken = true;
            if (!current.ahead)
                dropAhead(); // a newer frame than the one drawn ahead
        }
        if (frames && !broken && !m_queue->dispatchPending())
            broken = true;
        watchFrames(broken ? nullptr : frames.get());
        if (!context && untaken) {
            Skip(m_context); // the handle's last frame before its picture went off
            untaken = false;
        }
        if (current.held) {
            // mpv must not wait meanwhile; the newest frame is drawn once the hold ends.
            if (untaken)
                Skip(context);
            untaken = false;
        } else if (dirty && context && (context != m_context || m_frameSeen.load())) {
            if (current.widget && m_windowHidden.load()) {
                // Nobody sees it: mpv's frame is taken, and drawn once the window shows again.
                if (untaken)
                    Skip(context);
                untaken = false;
            } else if (current.widget) {
                dirty = false;
                untaken = false;
                const QSize size(current.width, current.height);
                if (back.size() != size) {
                    back = QImage(size, QImage::Format_ARGB32_Premultiplied);
                    back.fill(Qt::black);
                }
                if (m_gl)
                    m_gl->drawImage(context, back);
                else
                    Render(context, back.bits(), size.width(), size.height(),
                        static_cast<std::size_t>(back.bytesPerLine()), "bgra");
                {
                    const std::lock_guard lock(m_lock);
                    std::swap(m_front, back);
                }
                if (!m_posted.exchange(true))
                    QMetaObject::invokeMethod(m_receiver.get(), [this] {
                        m_posted.store(false);
                        if (m_widget && !paintNow())
                            m_widget->update();
                    }, Qt::QueuedConnection);
            } else if (frames && !broken && current.width > 0 && current.height > 0) {
                // One frame per frame callback; a frame that comes meanwhile waits for the next one.
                if (frames->ready()) {
                    dirty = false;
                    untaken = false;
                    frames->draw(current.width, current.height,
                        {current.scale, current.viewport, current.logicalWidth, current.logicalHeight},
                        [&](void* pixels, int width, int height, std::size_t stride) {
                            if (m_gl)
                                m_gl->drawSurface(context, pixels, width, height, stride);
                            else if (!CopyAhead(ahead, pixels, width, height, stride))
                                Render(context, pixels, width, height, stride, "bgr0");
                        });
                    dropAhead();
                    if (current.covers && shownPlacement != current.placement) {
                        shownPlacement = current.placement;
                        QMetaObject::invokeMethod(m_receiver.get(),
                            [this, placement = current.placement] { frameShown(placement); }, Qt::QueuedConnection);
                    }
                } else if (untaken && m_framesLate) {
                    // mpv waits until its frame is taken, and a file without sound would fall
                    // behind the clock meanwhile: taken now, and the latest one is drawn the
                    // moment the compositor answers the frame that waits.
                    Skip(context);
                    untaken = false;
                }
            } else if (current.ahead) {
                dirty = false;
                untaken = false;
                if (context == m_context)
                    drawAhead(current, ahead);
            } else {
                dirty = false;
                untaken = false;
                Skip(context);
            }
        }
        // A widget's frame is ready before the widget paints again (it would show without one).
        if (adopted) {
            const std::lock_guard lock(m_lock);
            m_done = adopted;
            m_applied.notify_all();
        }
        // Asleep until mpv, the GUI thread or, while a frame is due, the compositor has something.
        if (frames && !broken && (frames->waiting() || dirty)) {
            if (!m_queue->wait(m_wakeFd, true, watchFrames(frames.get())))
                broken = true;
        } else {
            Sleep(m_wakeFd);
        }
        std::uint64_t count;
        (void)!read(m_wakeFd, &count, sizeof count);
    }
}

// Render thread. The compositor answers a frame when it draws the surface: the picture is hidden
// while one that went out has gone unanswered for longer than any frame takes, and shows again
// when the answer comes. Returns how long to wait at most before the next step of that (-1: no
// limit).
int RenderOutput::watchFrames(const SurfaceFrames* frames)
{
    bool hidden = m_desktopHidden.load();
    std::chrono::steady_clock::duration left{-1};
    if (!frames || !frames->waiting()) {
        hidden = false;
        m_framesLate = false;
    } else if (!hidden) {
        const auto waited = std::chrono::steady_clock::now() - frames->sentAt();
        m_framesLate = waited >= kLate;
        hidden = waited >= kUnanswered;
        if (!hidden)
            left = (m_framesLate ? kUnanswered : kLate) - waited;
    }
    if (m_desktopHidden.exchange(hidden) != hidden)
        postVisibility();
    return left.count() < 0 ? -1 : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void RenderOutput::postVisibility()
{
    if (!m_visibilityPosted.exchange(true))
        QMetaObject::invokeMethod(m_receiver.get(), [this] {
            m_visibilityPosted.store(false);
            updateVisibility();
        }, Qt::QueuedConnection);
}

void RenderOutput::windowExposed()
{
    updateVisibility();
}

// Qt counts a window whose frames the compositor stops answering (100 ms) as not exposed, and as
// exposed again when the answer comes.
void RenderOutput::watchWindow(QWidget* widget)
{
    QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(m_receiver.get());
    m_window = window;
    if (m_window)
        m_window->installEventFilter(m_receiver.get());
}

void RenderOutput::updateVisibility()
{
    std::string reason;
    if (m_desktop && !m_desktop->surface())
        reason = "no output to show the desktop on";
    else if (m_desktop && m_desktopHidden.load())
        reason = "the compositor has not asked for the next frame on the desktop in "
            + std::to_string(kUnanswered.count()) + " ms";
    else if (m_widget && m_window && !m_window->isExposed())
        reason = "the compositor asks for no frames of its window";
    const bool windowHidden = m_widget && !reason.empty();
    if (m_windowHidden.exchange(windowHidden) && !windowHidden)
        wake(); // the frames taken meanwhile: the latest is drawn now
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

bool RenderOutput::present(const DisplayWindow& display, const RECT& rect)
{
    if (rect.right <= 0 || rect.bottom <= 0) {
        hide();
        return true;
    }
    if (display.kind == DisplayWindow::Kind::HiddenTopLevel) {
        leaveWidget();
        return placeDesktop(rect);
    } else {
        auto* widget = qobject_cast<QWidget*>(display.widget);
        if (!widget)
            return false;
        m_rect = rect;
        Target target;
        target.widget = true;
        target.width = rect.right;
        target.height = rect.bottom;
        target.connected = !m_desktop || m_desktop->connected();
        drawWith(target, VisibleCrop{});
        m_desktop.reset();
        if (m_widget != widget) {
            leaveWidget();
            m_widget = widget;
            widget->installEventFilter(m_receiver.get());
        }
        watchWindow(widget);
        updateVisibility();
        widget->update();
    }
    return true;
}

bool RenderOutput::placeDesktop(const RECT& rect)
{
    if (!m_desktop) {
        awaitFirstFrame();
        m_desktop = DesktopPicture::Create();
        if (!m_desktop)
            return false;
        if (!m_queue)
            m_queue = std::make_unique<wayland::EventQueue>(m_desktop->connection());
        // The compositor may tell its scale at any time; placed again from the event loop, not
        // from inside whatever read that event.
        m_desktop->setRescaleHandler([this] {
            QMetaObject::invokeMethod(m_receiver.get(), [this] {
                if (m_desktop)
                    placeDesktop(m_desktopRect);
            }, Qt::QueuedConnection);
        });
        m_desktop->setReplugHandler([this] {
            QMetaObject::invokeMethod(m_receiver.get(), [this] { replugDesktop(); }, Qt::QueuedConnection);
        });
    }
    m_desktopRect = rect;
    m_desktop->place(rect);
    if (!m_desktop->connected())
        return true;
    // Only the part on the output is drawn, at the output's size at most.
    const PicturePlace& place = m_desktop->placed();
    const VisibleCrop crop = VisibleCrop::For(m_mpv, place.rect, place.visible);
    Target target;
    target.surface = m_desktop->surface();
    target.scale = m_desktop->bufferScale();
    target.viewport = m_desktop->viewport();
    target.width = crop.on ? place.visible.right : place.rect.right;
    target.height = crop.on ? place.visible.bottom : place.rect.bottom;
    target.logicalWidth = crop.on ? place.visibleWidth : place.rectWidth;
    target.logicalHeight = crop.on ? place.visibleHeight : place.rectHeight;
    target.covers = m_desktop->covers();
    target.placement = ++m_placements;
    drawWith(target, crop);
    updateVisibility();
    return true;
}

void RenderOutput::drawWith(const Target& target, const VisibleCrop& crop)
{
    if (crop != m_crop && m_mpv) {
        // No frame is drawn between the new place and mpv's geometry for it.
        if ((m_target.surface || m_target.widget) && !m_target.held) {
            Target held = target;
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
    Target held = m_target;
    held.held = true;
    retarget(held);
}

void RenderOutput::frameShown(std::uint64_t placement)
{
    if (m_desktop && placement == m_placements)
        m_desktop->shown();
}

void RenderOutput::hide()
{
    dropDesktop();
    leaveWidget();
    updateVisibility();
    bool ahead = false;
    {
        const std::lock_guard lock(m_lock);
        ahead = m_next.ahead;
    }
    if (ahead)
        retarget({}); // the frame drawn ahead goes
}

void RenderOutput::prepareSize(const RECT& rect)
{
    // A picture on the screen stays as it is.
    if (m_desktop || m_widget || rect.right <= 0 || rect.bottom <= 0)
        return;
    // The frame drawn ahead is the whole picture, as it shows where all of it lies on the output; a
    // placement that cuts part of it off draws afresh.
    if (m_crop.on && m_mpv) {
        m_crop = VisibleCrop{};
        m_crop.apply(m_mpv);
    }
    Target target;
    target.ahead = true;
    target.width = rect.right;
    target.height = rect.bottom;
    retarget(target);
}

void RenderOutput::awaitFirstFrame()
{
    // A standby, or a new handle, taken just after mpv decoded its file's first frame, before that
    // frame reached us: the picture before stays on the screen until this one has a frame to show.
    if (!m_context)
        return;
    std::unique_lock lock(m_lock);
    m_applied.wait_for(lock, kFirstFrameLimit, [&] { return m_next.ahead ? m_aheadDrawn : m_frameSeen.load(); });
}

void RenderOutput::dropDesktop()
{
    if (!m_desktop)
        return;
    Target none;
    none.connected = m_desktop->connected();
    retarget(none);
    m_desktop.reset();
}

void RenderOutput::replugDesktop()
{
    if (!m_desktop)
        return;
    qCInfo(wayland::lcWayland, "the desktop picture is made again at %d,%d %dx%d", m_desktopRect.left, m_desktopRect.top,
        m_desktopRect.right, m_desktopRect.bottom);
    dropDesktop();
    placeDesktop(m_desktopRect);
}

void RenderOutput::leaveWidget()
{
    if (!m_widget)
        return;
    if (!m_desktop)
        retarget({});
    m_widget->removeEventFilter(m_receiver.get());
    m_widget->update();
    m_widget = nullptr;
    watchWindow(nullptr);
    const std::lock_guard lock(m_lock);
    m_front = QImage();
}

bool RenderOutput::paint(QWidget* widget)
{
    if (widget != m_widget || !m_frameSeen.load() || !m_context)
        return false;
    QImage frame;
    {
        const std::lock_guard lock(m_lock);
        frame = m_front;
    }
    if (frame.isNull())
        return false;
    // A frame of the size before a resize is stretched until the next one comes.
    const qreal ratio = widget->devicePixelRatioF();
    const QRectF place(m_rect.left / ratio, m_rect.top / ratio, m_rect.right / ratio, m_rect.bottom / ratio);
    QPainter painter(widget);
    painter.drawImage(place, frame);
    qCDebug(lcFrames, "frame %dx%d", frame.width(), frame.height());
    return false;
}

bool RenderOutput::paintNow()
{
    // A new frame at the same place changes only the picture's pixels: drawn straight into the
    // window's backing store and sent, without a repaint of the widget (its background, its frame
    // and every event filter on the way), which costs the GUI thread more than the picture does.
    QWidget* top = m_widget->window();
    QWindow* window = top->windowHandle();
    QBackingStore* store = top->backingStore();
    if (!store || !window || !window->isExposed() || store->size() != top->size() || !m_frameSeen.load())
        return false;
    QImage frame;
    {
        const std::lock_guard lock(m_lock);
        frame = m_front;
    }
    const qreal ratio = m_widget->devicePixelRatioF();
    const QRectF place(m_rect.left / ratio, m_rect.top / ratio, m_rect.right / ratio, m_rect.bottom / ratio);
    // At a fraction of a pixel the widget's background shows at the edges: its own repaint.
    if (frame.isNull() || place != QRectF(place.toRect()))
        return false;
    const QPoint origin = m_widget->mapTo(top, QPoint());
    const QRegion region = m_widget->visibleRegion().intersected(m_widget->contentsRect()).intersected(place.toRect())
                               .translated(origin);
    if (region.isEmpty())
        return true;
    store->beginPaint(region);
    {
        QPainter painter(store->paintDevice());
        painter.setClipRegion(region);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(place.translated(origin), frame);
    }
    store->endPaint();
    store->flush(region, window);
    qCDebug(lcFrames, "frame %dx%d", frame.width(), frame.height());
    return true;
}

bool RenderOutput::takeUpdate(mpv_render_context*& context)
{
    mpv_render_context* second = nullptr;
    {
        const std::lock_guard lock(m_lock);
        second = m_second;
    }
    // The handle's own frames are taken and dropped while a second one draws or its sound plays
    // alone: the frame shown stays until the second one has a real frame of its own.
    const bool first = !second && !m_soundAlone.load();
    bool fresh = false;
    if (m_update.exchange(false)) {
        if (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) {
            if (!first) {
                Skip(m_context);
            } else {
                fresh = true;
                if (!m_frameSeen.exchange(true)) {
                    const std::lock_guard lock(m_lock);
                    m_applied.notify_all();
                }
            }
        }
        if (second && (mpv_render_context_update(second) & MPV_RENDER_UPDATE_FRAME)) {
            m_secondSeen.store(true);
            fresh = true;
        }
    }
    context = first ? m_context : second && m_secondSeen.load() ? second : nullptr;
    return fresh;
}

void RenderOutput::syncThread(const std::function<void()>& call)
{
    std::unique_lock lock(m_lock);
    if (call)
        m_call = &call;
    const std::uint64_t asked = ++m_asked;
    wake();
    m_applied.wait(lock, [&] { return m_done >= asked; });
}

bool RenderOutput::attachPicture(mpv_handle* picture)
{
    if (!m_context || m_second)
        return false;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* context = nullptr;
    if (m_gl) // in the context the first one's frames are drawn in
        syncThread([&] { context = m_gl->createContext(picture); });
    else if (mpv_render_context_create(&context, picture, params) < 0)
        context = nullptr;
    if (!context)
        return false;
    m_secondMpv = picture;
    m_crop.apply(picture);
    m_secondSeen.store(false);
    mpv_render_context_set_update_callback(context, &RenderOutput::OnUpdate, this);
    const std::lock_guard lock(m_lock);
    m_second = context;
    return true;
}

void RenderOutput::detachPicture()
{
    if (!m_secondMpv)
        return;
    mpv_render_context* context = nullptr;
    {
        const std::lock_guard lock(m_lock);
        context = m_second;
        m_second = nullptr;
    }
    // The render thread is done with it before it goes; the surface holds its last frame.
    syncThread();
    mpv_render_context_set_update_callback(context, nullptr, nullptr);
    if (m_gl)
        syncThread([&] { mpv_render_context_free(context); });
    else
        mpv_render_context_free(context);
    m_secondMpv = nullptr;
}

void RenderOutput::soundAlone(bool alone)
{
    if (m_soundAlone.exchange(alone) != alone && !alone)
        wake(); // the handle's own frames are drawn again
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

RenderOutputs::RenderOutputs()
    // mpv hands a frame over 50 ms before its time by default, for outputs that wait for it; ours
    // draws at once, so frames would show that early, and the last one of a file would stay that
    // much longer (a loop's wrap froze two frames more than mpv's own). Handed over on time instead.
    // Hardware decoding stays off (mpv's default): not measured better here.
    : m_videoOptions({{"vo", "libmpv"}, {"video-timing-offset", "0"}})
    , m_form(ChooseForm())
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
    return std::make_unique<RenderOutput>(m_form);
}

} // namespace mci

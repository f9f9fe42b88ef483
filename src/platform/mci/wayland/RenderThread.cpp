#include "mci/wayland/RenderThread.h"

#include "mci/wayland/DesktopPicture.h"
#include "mci/wayland/EglRenderer.h"
#include "mci/wayland/MpvRender.h"
#include "mci/MediaLog.h"

#include "wayland/Connection.h"
#include "wayland/EventQueue.h"

#include <mpv/render.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mci {

namespace {

// The compositor answers a frame when it next draws the surface: sway 1.7 (headless, 60 Hz) within
// 18 ms. One unanswered for longer is late, and mpv's frames are taken meanwhile without being
// drawn; one unanswered for far longer is not being drawn at all: the picture is hidden.
constexpr std::chrono::milliseconds kLate{40};

void Sleep(int fd)
{
    pollfd wake = {fd, POLLIN, 0};
    while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

RenderThread::RenderThread(std::function<void()> newsHandler)
    : m_newsHandler(std::move(newsHandler))
{
}

RenderThread::~RenderThread()
{
    stop();
    dropQueue();
}

void RenderThread::start(mpv_handle* mpv, Form form)
{
    if (form == Form::OpenGl)
        m_context = CreateGlContext(mpv, m_gl);
    if (!m_context && !(m_context = CreateSoftwareContext(mpv))) {
        qCWarning(lcMedia, "mpv refused a software render context: no picture");
        return;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        qCWarning(lcMedia, "no event descriptor for the render thread: no picture");
        FreeContext(m_context, m_gl.get());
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
    mpv_render_context_set_update_callback(m_context, &RenderThread::OnUpdate, this);
}

void RenderThread::stop()
{
    if (!m_context)
        return;
    mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    {
        const std::lock_guard lock(m_lock);
        m_shared.stop = true;
    }
    wake();
    m_thread.join();
    FreeContext(m_context, m_gl.get());
    m_context = nullptr;
    m_gl.reset();
    close(m_wakeFd);
    m_wakeFd = -1;
    dropQueue();
}

void RenderThread::openQueue(wayland::Connection& connection)
{
    const std::lock_guard lock(m_lock);
    if (!m_shared.queue)
        m_shared.queue = std::make_unique<wayland::EventQueue>(connection);
}

void RenderThread::dropQueue()
{
    // The queue goes before its connection; one already closed took it along.
    const std::lock_guard lock(m_lock);
    if (m_shared.queue && wayland::Connection::Shared() != &m_shared.queue->connection())
        (void)m_shared.queue.release();
    m_shared.queue.reset();
}

void RenderThread::OnUpdate(void* context)
{
    // mpv's thread: only wake the render thread.
    auto* self = static_cast<RenderThread*>(context);
    self->m_update.store(true);
    self->wake();
}

void RenderThread::wake()
{
    const std::uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
}

bool RenderThread::retarget(const RenderTarget& target)
{
    if (!m_context)
        return false;
    // The render thread never waits for this one, so the answer comes at once.
    std::unique_lock lock(m_lock);
    m_shared.next = target;
    const std::uint64_t asked = ++m_shared.asked;
    wake();
    m_applied.wait(lock, [&] { return m_shared.done >= asked; });
    return true;
}

void RenderThread::sync(const std::function<void()>& call)
{
    std::unique_lock lock(m_lock);
    if (call)
        m_shared.call = &call;
    const std::uint64_t asked = ++m_shared.asked;
    wake();
    m_applied.wait(lock, [&] { return m_shared.done >= asked; });
}

void RenderThread::awaitFirstFrame(std::chrono::milliseconds limit)
{
    if (!m_context)
        return;
    std::unique_lock lock(m_lock);
    m_applied.wait_for(lock, limit, [&] { return m_shared.next.ahead ? m_shared.aheadDrawn : m_shared.frameSeen; });
}

bool RenderThread::attachPicture(mpv_handle* picture)
{
    if (!m_context || m_shared.second) // the GUI thread is the only one that sets it
        return false;
    mpv_render_context* context = nullptr;
    if (m_gl) // in the context the first one's frames are drawn in
        sync([&] { context = m_gl->createContext(picture); });
    else
        context = CreateSoftwareContext(picture);
    if (!context)
        return false;
    mpv_render_context_set_update_callback(context, &RenderThread::OnUpdate, this);
    const std::lock_guard lock(m_lock);
    m_shared.secondSeen = false;
    m_shared.second = context;
    return true;
}

void RenderThread::detachPicture()
{
    mpv_render_context* context = nullptr;
    {
        const std::lock_guard lock(m_lock);
        context = std::exchange(m_shared.second, nullptr);
    }
    if (!context)
        return;
    // The render thread is done with it before it goes; the surface holds its last frame.
    sync();
    mpv_render_context_set_update_callback(context, nullptr, nullptr);
    if (m_gl)
        sync([&] { mpv_render_context_free(context); });
    else
        mpv_render_context_free(context);
}

void RenderThread::setSoundAlone(bool alone)
{
    bool before = false;
    {
        const std::lock_guard lock(m_lock);
        before = std::exchange(m_shared.soundAlone, alone);
    }
    if (before != alone && !alone)
        wake(); // the handle's own frames are drawn again
}

void RenderThread::setControlHidden(bool hidden)
{
    bool before = false;
    {
        const std::lock_guard lock(m_lock);
        before = std::exchange(m_shared.controlHidden, hidden);
    }
    if (before && !hidden)
        wake(); // the frames taken meanwhile: the latest is drawn now
}

bool RenderThread::desktopHidden() const
{
    const std::lock_guard lock(m_lock);
    return m_shared.desktopHidden;
}

QImage RenderThread::image() const
{
    if (!m_context)
        return {};
    const std::lock_guard lock(m_lock);
    return m_shared.frameSeen ? m_shared.front : QImage();
}

void RenderThread::dropImage()
{
    const std::lock_guard lock(m_lock);
    m_shared.front = QImage();
}

RenderThread::News RenderThread::takeNews()
{
    const std::lock_guard lock(m_lock);
    return std::exchange(m_shared.news, News{});
}

void RenderThread::tell(const News& add)
{
    bool first = false;
    {
        const std::lock_guard lock(m_lock);
        News& news = m_shared.news;
        first = !news.image && !news.visibility && !news.shown;
        news.image = news.image || add.image;
        news.visibility = news.visibility || add.visibility;
        if (add.shown)
            news.shown = add.shown;
    }
    if (first)
        m_newsHandler();
}

bool RenderThread::frameSeen() const
{
    const std::lock_guard lock(m_lock);
    return m_shared.frameSeen;
}

void RenderThread::run()
{
    for (;;) {
        std::uint64_t adopted = 0;
        const std::function<void()>* call = nullptr;
        if (!adopt(&adopted, &call))
            return;
        if (call)
            (*call)();
        step();
        // A control's image is ready before the control paints again (it would show without one).
        if (adopted) {
            const std::lock_guard lock(m_lock);
            m_shared.done = adopted;
            m_applied.notify_all();
        }
        sleep();
    }
}

bool RenderThread::adopt(std::uint64_t* adopted, const std::function<void()>** call)
{
    const std::lock_guard lock(m_lock);
    if (m_shared.done == m_shared.asked && !m_shared.stop)
        return true;
    const RenderTarget next = m_shared.stop ? RenderTarget{} : m_shared.next;
    // Copies are painted into memory: in OpenGL the surface then leaves its EGL window.
    if (m_frames && (next.surface != m_current.surface || (m_gl && next.composed() != m_composedFrames))) {
        if (!next.connected)
            m_frames->abandon();
        m_frames.reset();
        m_copies.dropBorrowed(); // it may have been the frame of those buffers
    }
    if (next.surface && !m_frames && m_shared.queue) {
        m_queue = m_shared.queue.get();
        m_composedFrames = next.composed();
        m_frames = std::make_unique<SurfaceFrames>(
            *m_queue, next.surface, m_gl && !m_composedFrames ? m_gl->buffers(next.surface) : nullptr);
    }
    if (next.composed() || m_current.composed()) {
        m_copies.adopt(next.copies, m_shared.queue.get(), next.connected);
        m_copyDue = true;
        m_dirty = m_dirty || next.pictureWidth != m_current.pictureWidth || next.pictureHeight != m_current.pictureHeight;
    }
    // A new standby draws nothing of the file its player held before; a frame drawn ahead is kept
    // only for the surface it is shown on.
    if (next.ahead && !(m_current.ahead && next.width == m_current.width && next.height == m_current.height))
        m_shared.aheadDrawn = false;
    if ((next.ahead && !m_shared.aheadDrawn) || (!next.ahead && !next.surface))
        dropAhead();
    // The same frame again where the picture now is, or at its new size.
    if ((next.surface || next.control)
        && (next.surface != m_current.surface || next.control != m_current.control || next.width != m_current.width
            || next.height != m_current.height || next.scale != m_current.scale
            || next.logicalWidth != m_current.logicalWidth || next.logicalHeight != m_current.logicalHeight))
        m_dirty = true;
    m_current = next;
    *adopted = m_shared.asked;
    *call = std::exchange(m_shared.call, nullptr);
    if (!m_shared.stop)
        return true;
    m_shared.done = *adopted;
    m_applied.notify_all();
    return false;
}

void RenderThread::step()
{
    mpv_render_context* context = nullptr;
    if (takeUpdate(context)) {
        m_dirty = true;
        m_untaken = true;
        if (!m_current.ahead)
            dropAhead(); // a newer frame than the one drawn ahead
    }
    if (m_frames && !m_broken && !m_queue->dispatchPending())
        m_broken = true;
    watchFrames(m_broken ? nullptr : m_frames.get());
    if (!context && m_untaken) {
        SkipFrame(m_context); // the handle's last frame before its picture went off
        m_untaken = false;
    }
    if (m_current.held) {
        // mpv must not wait meanwhile; the newest frame is drawn once the hold ends.
        if (m_untaken)
            SkipFrame(context);
        m_untaken = false;
    } else if (m_dirty && context && (context != m_context || frameSeen())) {
        draw(context);
    }
    if (m_current.composed() && !m_current.held && m_frames && !m_broken)
        sendCopies();
}

void RenderThread::draw(mpv_render_context* context)
{
    bool controlHidden = false;
    {
        const std::lock_guard lock(m_lock);
        controlHidden = m_shared.controlHidden;
    }
    if (m_current.control && controlHidden) {
        // Nobody sees it: mpv's frame is taken, and drawn once the window shows again.
        if (m_untaken)
            SkipFrame(context);
        m_untaken = false;
    } else if (m_current.control) {
        drawImage(context);
    } else if (m_frames && !m_broken && m_current.composed() && !m_current.drawnWhole()) {
        drawPicture(context);
    } else if (m_frames && !m_broken && m_current.width > 0 && m_current.height > 0) {
        drawFrame(context);
    } else if (m_current.ahead) {
        m_dirty = false;
        m_untaken = false;
        if (context == m_context)
            drawAhead();
    } else {
        m_dirty = false;
        m_untaken = false;
        SkipFrame(context);
    }
}

void RenderThread::drawImage(mpv_render_context* context)
{
    m_dirty = false;
    m_untaken = false;
    const QSize size(m_current.width, m_current.height);
    if (m_back.size() != size) {
        m_back = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_back.fill(Qt::black);
    }
    if (m_gl)
        m_gl->drawImage(context, m_back);
    else
        RenderSoftware(context, m_back.bits(), size.width(), size.height(), static_cast<std::size_t>(m_back.bytesPerLine()),
            "bgra");
    {
        const std::lock_guard lock(m_lock);
        std::swap(m_shared.front, m_back);
    }
    tell({.image = true});
}

void RenderThread::drawFrame(mpv_render_context* context)
{
    if (!m_frames->ready()) {
        if (m_untaken && m_framesLate) {
            // mpv waits until its frame is taken, and a file without sound would fall behind the
            // clock meanwhile: taken now, and the latest one is drawn the moment the compositor
            // answers the frame that waits.
            SkipFrame(context);
            m_untaken = false;
        }
        return;
    }
    // One frame per frame callback; a frame that comes meanwhile waits for the next one.
    m_dirty = false;
    m_untaken = false;
    // The buffers the copies were made from may go with a new size.
    m_copies.dropBorrowed();
    m_frames->draw(m_current.width, m_current.height,
        {m_current.scale, m_current.viewport, m_current.logicalWidth, m_current.logicalHeight},
        [&](void* pixels, int width, int height, std::size_t stride) {
            if (m_gl)
                m_gl->drawSurface(context, pixels, width, height, stride);
            else if (!m_ahead.copyTo(pixels, width, height, stride))
                RenderSoftware(context, pixels, width, height, stride, "bgr0");
            if (pixels && m_current.composed())
                m_copies.borrow(pixels, width, height, stride);
        });
    dropAhead();
    tellShown();
}

void RenderThread::tellShown()
{
    if (m_current.covers && m_shownPlacement != m_current.placement) {
        m_shownPlacement = m_current.placement;
        tell({.shown = m_current.placement});
    }
}

void RenderThread::drawPicture(mpv_render_context* context)
{
    // Every frame is taken as it comes: each surface shows the newest at its own frame callback.
    m_dirty = false;
    m_untaken = false;
    m_copies.drawPicture(context, m_gl.get(), m_current.pictureWidth, m_current.pictureHeight);
    m_copyDue = true;
    dropAhead();
}

void RenderThread::sendCopies()
{
    if (!m_copies.hasPicture())
        return;
    if (m_copyDue && !m_current.drawnWhole() && m_frames->ready() && m_current.width > 0 && m_current.height > 0) {
        m_copyDue = false;
        m_frames->draw(m_current.width, m_current.height,
            {m_current.scale, m_current.viewport, m_current.logicalWidth, m_current.logicalHeight},
            [&](void* pixels, int width, int height, std::size_t stride) {
                m_copies.paint(m_current.cut, pixels, width, height, stride);
            });
        tellShown();
    }
    m_copies.sendDue();
}

void RenderThread::drawAhead()
{
    // The first frame of a standby's file, at the size it will be shown at: once the picture is
    // placed there it goes out at once, without scaling it then.
    if (m_gl) {
        if (!m_gl->drawAhead(m_context, m_current.width, m_current.height))
            return SkipFrame(m_context);
    } else if (!m_ahead.draw(m_context, m_current.width, m_current.height)) {
        return SkipFrame(m_context);
    }
    const std::lock_guard lock(m_lock);
    m_shared.aheadDrawn = true;
    m_applied.notify_all();
}

void RenderThread::dropAhead()
{
    m_ahead.drop();
    if (m_gl)
        m_gl->dropAhead();
}

void RenderThread::sleep()
{
    // Asleep until mpv, the GUI thread or, while a frame is due, the compositor has something.
    const bool copiesWait = m_current.composed() && (m_copyDue || m_copies.waiting());
    if (m_frames && !m_broken && (m_frames->waiting() || m_dirty || copiesWait)) {
        if (!m_queue->wait(m_wakeFd, true, watchFrames(m_frames.get())))
            m_broken = true;
    } else {
        Sleep(m_wakeFd);
    }
    std::uint64_t count;
    (void)!read(m_wakeFd, &count, sizeof count);
}

bool RenderThread::takeUpdate(mpv_render_context*& context)
{
    mpv_render_context* second = nullptr;
    bool soundAlone = false;
    {
        const std::lock_guard lock(m_lock);
        second = m_shared.second;
        soundAlone = m_shared.soundAlone;
    }
    // The handle's own frames are taken and dropped while a second one draws or its sound plays
    // alone: the frame shown stays until the second one has a real frame of its own.
    const bool first = !second && !soundAlone;
    bool fresh = false;
    if (m_update.exchange(false)) {
        if (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) {
            if (!first) {
                SkipFrame(m_context);
            } else {
                fresh = true;
                const std::lock_guard lock(m_lock);
                if (!std::exchange(m_shared.frameSeen, true))
                    m_applied.notify_all();
            }
        }
        if (second && (mpv_render_context_update(second) & MPV_RENDER_UPDATE_FRAME)) {
            const std::lock_guard lock(m_lock);
            m_shared.secondSeen = true;
            fresh = true;
        }
    }
    bool secondSeen = false;
    {
        const std::lock_guard lock(m_lock);
        secondSeen = m_shared.secondSeen;
    }
    context = first ? m_context : second && secondSeen ? second : nullptr;
    return fresh;
}

// The compositor answers a frame when it draws the surface: the picture is hidden while one that
// went out has gone unanswered for longer than any frame takes, and shows again when the answer
// comes.
int RenderThread::watchFrames(const SurfaceFrames* frames)
{
    bool hidden = false;
    {
        const std::lock_guard lock(m_lock);
        hidden = m_shared.desktopHidden;
    }
    const bool before = hidden;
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
    if (hidden != before) {
        {
            const std::lock_guard lock(m_lock);
            m_shared.desktopHidden = hidden;
        }
        tell({.visibility = true});
    }
    return left.count() < 0 ? -1 : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace mci

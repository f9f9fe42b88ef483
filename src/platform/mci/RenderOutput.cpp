/*
 * Fetches software-rendered frames from mpv and draws them either on a desktop picture or inside a
 * widget, with at most one of the two in use. mpv's callback posts update() to the receiver's
 * thread, which marks the picture dirty and calls redraw(); present() picks the place and marks it
 * dirty too. A desktop picture is drawn straight away when it is ready, while a widget is only
 * asked to repaint and gets its pixels in paint(). The context from attach() must be freed by
 * detach() before the mpv handle is destroyed.
 */
#include "RenderOutput.h"

#include "DesktopPicture.h"
#include "MediaLog.h"

#include <mpv/render.h>

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace mci {

namespace {

// Paints the output's frame in the widget it draws into, before the widget's own painting.
class WidgetFilter : public QObject {
public:
    explicit WidgetFilter(RenderOutput& output)
        : m_output(output)
    {
    }

    // The event is not consumed: paint() returns false in every case, so the widget's own painting
    // follows on top of the frame.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            return m_output.paint(static_cast<QWidget*>(watched));
        return false;
    }

private:
    RenderOutput& m_output;
};

} // namespace

RenderOutput::RenderOutput()
    : m_receiver(std::make_unique<WidgetFilter>(*this))
{
}

RenderOutput::~RenderOutput()
{
    leaveWidget();
    m_desktop.reset();
    detach();
}

void RenderOutput::attach(mpv_handle* mpv)
{
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // Without a context playback can go on, only without a picture: update() and paint() return
    // early.
    if (mpv_render_context_create(&m_context, mpv, params) < 0) {
        qCWarning(lcMedia, "mpv refused a software render context: no picture");
        m_context = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(m_context, &RenderOutput::OnUpdate, this);
}

void RenderOutput::detach()
{
    if (!m_context)
        return;
    // The callback goes first, so that mpv does not call into this object while the context is
    // being freed. Clearing the pointer lets the destructor call detach() again after an explicit
    // one.
    mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    mpv_render_context_free(m_context);
    m_context = nullptr;
}

void RenderOutput::OnUpdate(void* context)
{
    // mpv's thread: only post, one at a time.
    auto* self = static_cast<RenderOutput*>(context);
    if (self->m_updateQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(self->m_receiver.get(), [self] { self->update(); }, Qt::QueuedConnection);
}

void RenderOutput::update()
{
    // Cleared before mpv is asked: a callback that arrives during the call below then queues
    // another update instead of being lost.
    m_updateQueued.store(false);
    if (!m_context || !(mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME))
        return;
    m_frameSeen = true;
    m_dirty = true;
    // m_dirty stays set here, so a later present() draws the current frame without waiting for a
    // new one.
    if (!m_desktop && !m_widget) {
        // Shown nowhere: the frame is taken without drawing, so that mpv does not wait for us.
        int skip = 1;
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_context, params);
        return;
    }
    redraw();
}

void RenderOutput::redraw()
{
    if (!m_frameSeen || !m_dirty)
        return;
    // While the desktop picture is not ready m_dirty stays set, and its ready callback, installed
    // in present(), comes back here to draw the newest frame.
    if (m_desktop) {
        // One frame per frame callback; a frame that comes meanwhile waits for the next one.
        if (!m_desktop->ready())
            return;
        m_dirty = false;
        m_desktop->draw([this](void* pixels, int width, int height, std::size_t stride) {
            render(pixels, width, height, stride, "bgr0");
        });
    } else if (m_widget) {
        // Only schedules a paint event; paint() renders and clears m_dirty.
        m_widget->update();
    }
}

void RenderOutput::render(void* pixels, int width, int height, std::size_t stride, const char* format)
{
    int size[2] = {width, height};
    int block = 0; // never hold the event loop until the frame's time: it is due now
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_context, params);
}

// Left and top are an offset, while right and bottom are used as width and height, not as edges.
// An empty size hides the picture and counts as success; false means that there was no place to
// draw.
bool RenderOutput::present(const DisplayWindow& display, const RECT& rect)
{
    if (rect.right <= 0 || rect.bottom <= 0) {
        hide();
        return true;
    }
    if (display.kind == DisplayWindow::Kind::HiddenTopLevel) {
        leaveWidget();
        if (!m_desktop) {
            m_desktop = DesktopPicture::Create();
            if (!m_desktop)
                return false;
            m_desktop->onReady([this] { redraw(); });
        }
        m_desktop->place(rect);
    } else {
        auto* widget = qobject_cast<QWidget*>(display.widget);
        if (!widget)
            return false;
        // The desktop picture goes before the widget takes over, because redraw() prefers it
        // whenever it exists.
        m_desktop.reset();
        if (m_widget != widget) {
            leaveWidget();
            m_widget = widget;
            widget->installEventFilter(m_receiver.get());
        }
        m_rect = rect;
    }
    // A move needs a redraw even if mpv sends nothing new, as with a paused file.
    m_dirty = true;
    redraw();
    return true;
}

// The render context stays, so update() goes on taking frames from mpv without drawing them.
void RenderOutput::hide()
{
    m_desktop.reset();
    leaveWidget();
}

void RenderOutput::leaveWidget()
{
    if (!m_widget)
        return;
    m_widget->removeEventFilter(m_receiver.get());
    // With the filter removed, this repaint shows the widget without the picture.
    m_widget->update();
    m_widget = nullptr;
    m_image = QImage();
}

bool RenderOutput::paint(QWidget* widget)
{
    if (widget != m_widget || !m_frameSeen || !m_context)
        return false;
    const qreal ratio = widget->devicePixelRatioF();
    const QSize size(m_rect.right, m_rect.bottom);
    // A new size needs a new buffer, black until it is rendered into. At an unchanged size, a
    // repaint without a new frame reuses the stored image and does not call mpv.
    if (m_image.size() != size) {
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::black);
        m_dirty = true;
    }
    if (m_dirty) {
        m_dirty = false;
        render(m_image.bits(), size.width(), size.height(), static_cast<std::size_t>(m_image.bytesPerLine()), "bgra");
    }
    m_image.setDevicePixelRatio(ratio);
    QPainter painter(widget);
    // The rectangle is in device pixels and the painter works in logical ones. With left 10, top
    // 20, size 320 by 240 and a ratio of 2, the image lands at 5, 10 and covers 160 by 120 logical
    // units, one image pixel to each device pixel.
    painter.drawImage(QPointF(m_rect.left / ratio, m_rect.top / ratio), m_image);
    return false;
}

// With vo=libmpv, mpv opens no window of its own and leaves its frames to the render context that
// attach() creates.
RenderOutputs::RenderOutputs()
    : m_videoOptions({{"vo", "libmpv"}})
{
    qCInfo(lcMedia, "video output vo=libmpv (software frames; no GL renderer here)");
}

std::unique_ptr<PictureOutput> RenderOutputs::create()
{
    return std::make_unique<RenderOutput>();
}

} // namespace mci

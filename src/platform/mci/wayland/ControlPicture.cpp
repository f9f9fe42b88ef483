#include "mci/wayland/ControlPicture.h"

#include "mci/MediaLog.h"

#include <QBackingStore>
#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

namespace mci {

namespace {

// The picture that paints in a widget: the one shown there last. The player a close kept shows in
// the control until the next turn of the event loop, beneath the next file's picture.
constexpr const char* kPainter = "loopwallPicture";

} // namespace

// Paints the frame in the widget, before the widget's own painting, and passes on its window's
// exposure.
class ControlPicture::Filter : public QObject {
public:
    explicit Filter(ControlPicture& picture)
        : m_picture(picture)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            m_picture.paint(static_cast<QWidget*>(watched));
        if (event->type() == QEvent::Expose) // of the widget's window, also filtered
            QMetaObject::invokeMethod(this, [this] { m_picture.m_exposed(); }, Qt::QueuedConnection);
        return false;
    }

private:
    ControlPicture& m_picture;
};

ControlPicture::ControlPicture(std::function<QImage()> frame, std::function<void()> exposed)
    : m_frame(std::move(frame))
    , m_exposed(std::move(exposed))
    , m_filter(std::make_unique<Filter>(*this))
{
}

ControlPicture::~ControlPicture() = default;

bool ControlPicture::CanShowIn(QObject* widget)
{
    return qobject_cast<QWidget*>(widget) != nullptr;
}

bool ControlPicture::showsIn(QObject* widget) const
{
    return m_widget == qobject_cast<QWidget*>(widget);
}

bool ControlPicture::showing() const
{
    return m_widget != nullptr;
}

void ControlPicture::show(QObject* object, const RECT& rect)
{
    auto* widget = qobject_cast<QWidget*>(object);
    m_rect = rect;
    if (m_widget != widget) {
        leave();
        m_widget = widget;
        widget->installEventFilter(m_filter.get());
    }
    widget->setProperty(kPainter, QVariant::fromValue(static_cast<void*>(this)));
    watchWindow(widget);
    widget->update();
}

void ControlPicture::leave()
{
    if (!m_widget)
        return;
    m_widget->removeEventFilter(m_filter.get());
    if (m_widget->property(kPainter).value<void*>() == this)
        m_widget->setProperty(kPainter, QVariant());
    m_widget->update();
    m_widget = nullptr;
    watchWindow(nullptr);
}

bool ControlPicture::windowHidden() const
{
    return m_widget && m_window && !m_window->isExposed();
}

void ControlPicture::newFrame()
{
    if (m_widget && m_widget->property(kPainter).value<void*>() == this && !paintNow())
        m_widget->update();
}

QRectF ControlPicture::place() const
{
    // A frame of the size before a resize is stretched until the next one comes.
    const qreal ratio = m_widget->devicePixelRatioF();
    return QRectF(m_rect.left / ratio, m_rect.top / ratio, m_rect.right / ratio, m_rect.bottom / ratio);
}

void ControlPicture::paint(QWidget* widget)
{
    if (widget != m_widget || widget->property(kPainter).value<void*>() != this)
        return;
    const QImage frame = m_frame();
    if (frame.isNull())
        return;
    QPainter painter(widget);
    painter.drawImage(place(), frame);
    qCDebug(lcFrames, "frame %dx%d", frame.width(), frame.height());
}

bool ControlPicture::paintNow()
{
    // A new frame at the same place changes only the picture's pixels: drawn straight into the
    // window's backing store and sent, without a repaint of the widget (its background, its frame
    // and every event filter on the way), which costs the GUI thread more than the picture does.
    QWidget* top = m_widget->window();
    QWindow* window = top->windowHandle();
    QBackingStore* store = top->backingStore();
    if (!store || !window || !window->isExposed() || store->size() != top->size())
        return false;
    const QImage frame = m_frame();
    const QRectF place = this->place();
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

void ControlPicture::watchWindow(QWidget* widget)
{
    QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(m_filter.get());
    m_window = window;
    if (m_window)
        m_window->installEventFilter(m_filter.get());
}

} // namespace mci

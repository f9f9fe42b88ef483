/*
 * Holds one whole picture and sends each surface its own scaled part of it. The picture is either
 * drawn here by mpv or borrowed from pixels that were drawn elsewhere; both mark every copy as
 * due. sendDue() then serves the surfaces that are ready and leaves the others due, so a slow
 * surface later gets the newest picture rather than a queue of old ones.
 */
#include "mci/wayland/PictureCopies.h"

#include "mci/wayland/DesktopPicture.h"
#include "mci/wayland/EglRenderer.h"
#include "mci/wayland/MpvRender.h"

#include <QPainter>

#include <algorithm>

namespace mci {

struct PictureCopies::Copy {
    CopyTarget target;
    std::unique_ptr<SurfaceFrames> frames;
    bool due = false;
};

PictureCopies::PictureCopies() = default;

PictureCopies::~PictureCopies() = default;

void PictureCopies::adopt(const std::vector<CopyTarget>& copies, wayland::EventQueue* queue, bool connected)
{
    std::vector<std::unique_ptr<Copy>> kept;
    for (const CopyTarget& target : copies) {
        // Matched by surface alone, so a change of size, scale or cut keeps the surface's frames;
        // null entries are copies already moved to kept.
        const auto same = std::find_if(m_copies.begin(), m_copies.end(),
            [&](const auto& copy) { return copy && copy->target.surface == target.surface; });
        std::unique_ptr<Copy> copy;
        if (same != m_copies.end()) {
            copy = std::move(*same);
        } else if (queue && target.surface) {
            copy = std::make_unique<Copy>();
            copy->frames = std::make_unique<SurfaceFrames>(*queue, target.surface);
        }
        if (!copy)
            continue;
        // Due even if nothing changed, so the surface gets the present picture without waiting for
        // mpv's next frame.
        copy->target = target;
        copy->due = true;
        kept.push_back(std::move(copy));
    }
    // Must come before the old list is replaced, which destroys the frames of these surfaces.
    for (const auto& gone : m_copies)
        if (gone && !connected)
            gone->frames->abandon();
    m_copies = std::move(kept);
    if (m_copies.empty()) {
        m_picture = QImage();
        m_borrowed = false;
    }
}

void PictureCopies::drawPicture(mpv_render_context* context, EglRenderer* gl, int width, int height)
{
    const QSize size(std::max(1, width), std::max(1, height));
    // Comes before the size test, which would otherwise take a borrowed buffer of equal size for a
    // picture of our own.
    dropBorrowed();
    if (m_picture.size() != size) {
        m_picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // With no memory for the picture the frame is still taken, so that mpv does not wait on
        // it.
        if (m_picture.isNull())
            return SkipFrame(context);
        m_picture.fill(Qt::black);
    }
    if (gl)
        gl->drawImage(context, m_picture);
    else
        RenderSoftware(context, m_picture.bits(), size.width(), size.height(),
            static_cast<std::size_t>(m_picture.bytesPerLine()), "bgra");
    for (const auto& copy : m_copies)
        copy->due = true;
}

void PictureCopies::borrow(const void* pixels, int width, int height, std::size_t stride)
{
    // QImage wraps these pixels without copying them, so they must stay valid and unchanged until
    // dropBorrowed().
    m_picture = QImage(static_cast<const uchar*>(pixels), width, height, static_cast<qsizetype>(stride), QImage::Format_RGB32);
    m_borrowed = true;
    for (const auto& copy : m_copies)
        copy->due = true;
}

void PictureCopies::dropBorrowed()
{
    if (!m_borrowed)
        return;
    m_picture = QImage();
    m_borrowed = false;
}

void PictureCopies::paint(const PictureCut& cut, void* pixels, int width, int height, std::size_t stride) const
{
    QImage target(static_cast<uchar*>(pixels), width, height, static_cast<qsizetype>(stride), QImage::Format_RGB32);
    if (m_picture.isNull()) {
        target.fill(Qt::black);
        return;
    }
    QPainter painter(&target);
    // Source mode overwrites the surface's old pixels instead of blending the picture's alpha with
    // them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF source(cut.x() * m_picture.width(), cut.y() * m_picture.height(), cut.width() * m_picture.width(),
        cut.height() * m_picture.height());
    painter.drawImage(QRectF(0, 0, width, height), m_picture, source);
}

void PictureCopies::sendDue()
{
    if (m_picture.isNull())
        return;
    for (const auto& copy : m_copies) {
        const CopyTarget& t = copy->target;
        if (!copy->due || !copy->frames->ready() || t.width <= 0 || t.height <= 0)
            continue;
        // Cleared only for a surface that is served now; one that is not ready stays due for a
        // later call.
        copy->due = false;
        copy->frames->draw(t.width, t.height, t.scale,
            [&](void* pixels, int width, int height, std::size_t stride) { paint(t.cut, pixels, width, height, stride); });
    }
}

bool PictureCopies::waiting() const
{
    return std::any_of(m_copies.begin(), m_copies.end(), [](const auto& copy) { return copy->due && copy->frames->waiting(); });
}

} // namespace mci

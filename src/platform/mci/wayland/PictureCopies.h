#pragma once
// The picture on several outputs at once. mpv draws each frame once, whole, into a picture of our
// own, and every output's surface shows its own part of it, scaled to its own pixels: one decoder
// and one draw by mpv however many outputs there are, and a scaled copy for each. mpv cannot cut a
// different part for each target itself: its geometry options belong to the handle, not to a draw.

#include "mci/wayland/SurfaceScale.h"

#include <QImage>
#include <QRectF>

#include <cstddef>
#include <memory>
#include <vector>

struct mpv_render_context;
struct wl_surface;

namespace wayland {
class EventQueue;
}

namespace mci {

class EglRenderer;
class SurfaceFrames;

/// A part of the whole picture: left, top, width and height in fractions of its size.
using PictureCut = QRectF;

/// One more surface that shows a copy of the picture, and the part of the picture it shows.
struct CopyTarget {
    wl_surface* surface = nullptr;
    SurfaceScale scale;
    int width = 0; // drawn pixels
    int height = 0;
    PictureCut cut{0, 0, 1, 1};
    bool operator==(const CopyTarget&) const = default;
};

/// The whole picture and the surfaces its copies go to; render thread only.
class PictureCopies {
public:
    PictureCopies();
    ~PictureCopies();
    PictureCopies(const PictureCopies&) = delete;
    PictureCopies& operator=(const PictureCopies&) = delete;

    /// The copies wanted now, on queue's surfaces; the frames of surfaces no longer wanted go
    /// (abandoned when their connection has gone). Every copy is due again.
    void adopt(const std::vector<CopyTarget>& copies, wayland::EventQueue* queue, bool connected);
    /// Draws context's frame into the whole picture of width by height pixels; every copy is due.
    void drawPicture(mpv_render_context* context, EglRenderer* gl, int width, int height);
    /// Whether a frame has been drawn into the picture.
    bool hasPicture() const { return !m_picture.isNull(); }
    /// Paints the part cut of the picture into pixels (XRGB8888, stride bytes a line), scaled.
    void paint(const PictureCut& cut, void* pixels, int width, int height, std::size_t stride) const;
    /// Sends a copy to every surface that is due and ready for a frame.
    void sendDue();
    /// Whether a copy is due and its surface still has a frame out.
    bool waiting() const;
    /// The whole picture is the frame just drawn into pixels (bgr0, stride bytes a line), which
    /// stays there until dropBorrowed(); every copy is due.
    void borrow(const void* pixels, int width, int height, std::size_t stride);
    /// Forgets a frame borrowed, before its buffer is drawn into again or goes.
    void dropBorrowed();

private:
    struct Copy;
    std::vector<std::unique_ptr<Copy>> m_copies;
    QImage m_picture;
    bool m_borrowed = false; // m_picture lies in a surface's buffer
};

} // namespace mci

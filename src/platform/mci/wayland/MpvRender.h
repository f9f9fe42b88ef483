#pragma once
// mpv's render API as the render thread calls it: software render contexts, frames drawn into
// memory or taken without drawing them.

#include <cstddef>
#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace mci {

class EglRenderer;

/// An OpenGL render context for mpv on EGL, its renderer in gl; null (gl empty) where EGL or mpv
/// refuses it, and software frames are drawn instead.
mpv_render_context* CreateGlContext(mpv_handle* mpv, std::unique_ptr<EglRenderer>& gl);
/// Frees context, current in gl's context where it was made with OpenGL.
void FreeContext(mpv_render_context* context, EglRenderer* gl);
/// mpv's software render context for mpv; null when mpv refuses it.
mpv_render_context* CreateSoftwareContext(mpv_handle* mpv);
/// Draws context's frame into pixels (width by height, stride bytes a line, in format: "bgr0",
/// "bgra"), at once, without waiting for the frame's time.
void RenderSoftware(mpv_render_context* context, void* pixels, int width, int height, std::size_t stride,
    const char* format);
/// Takes context's frame without drawing it, so that mpv does not wait for a picture shown nowhere.
void SkipFrame(mpv_render_context* context);
/// The bytes a line of a software frame width pixels wide takes (four a pixel).
std::size_t SoftwareStride(int width);

} // namespace mci

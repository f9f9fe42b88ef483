/*
 * Makes and frees mpv's render contexts and takes frames from them, either with OpenGL through an
 * EglRenderer or as software frames written into the caller's memory. A context made with OpenGL
 * is freed together with its renderer, a software one with a null renderer. Both ways of taking a
 * frame here turn off mpv's wait for the frame's time, so the calling thread is not held until
 * then.
 */
#include "mci/wayland/MpvRender.h"

#include "mci/MediaLog.h"
#include "mci/wayland/EglRenderer.h"

#include "wayland/Connection.h"

#include <mpv/render.h>

#include <optional>
#include <string>

namespace mci {

mpv_render_context* CreateGlContext(mpv_handle* mpv, std::unique_ptr<EglRenderer>& gl)
{
    std::string error = "no Wayland connection";
    if (wayland::Connection* connection = wayland::Connection::Shared())
        gl = EglRenderer::Create(connection->display(), &error);
    mpv_render_context* context = nullptr;
    if (gl) {
        // Current only for this block: the thread has its earlier context back before the reset
        // below can destroy the renderer.
        const EglRenderer::Current current(*gl);
        context = gl->createContext(mpv);
        error = "mpv refused an OpenGL render context";
    }
    if (!context) {
        gl.reset();
        qCWarning(lcMedia, "OpenGL on EGL failed for this player (%s): software frames instead", error.c_str());
        return nullptr;
    }
    qCDebug(lcMedia, "the player draws with OpenGL on EGL");
    return context;
}

void FreeContext(mpv_render_context* context, EglRenderer* gl)
{
    // The render thread has gone, and with it the place its context was current.
    std::optional<EglRenderer::Current> current;
    // With a renderer, current outlives the free call below, because mpv releases its OpenGL
    // objects there; a software context needs none.
    if (gl)
        current.emplace(*gl);
    mpv_render_context_free(context);
}

mpv_render_context* CreateSoftwareContext(mpv_handle* mpv)
{
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* context = nullptr;
    if (mpv_render_context_create(&context, mpv, params) < 0)
        return nullptr;
    return context;
}

void RenderSoftware(mpv_render_context* context, void* pixels, int width, int height, std::size_t stride,
    const char* format)
{
    int size[2] = {width, height};
    int block = 0; // never hold the frame until its time: mpv hands it over when it is due
    // The list points at the locals above and at the caller's pixels, so they must stay valid
    // until the render call returns.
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

void SkipFrame(mpv_render_context* context)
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

// Rounds four bytes a pixel up to a multiple of 64: a width of 1366 gives 5464 bytes and a stride
// of 5504, while 1920 gives 7680, which stays.
std::size_t SoftwareStride(int width)
{
    // mpv's software renderer is fastest with lines on 64-byte boundaries.
    return (static_cast<std::size_t>(width) * 4 + 63) & ~std::size_t{63};
}

} // namespace mci

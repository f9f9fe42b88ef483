/*
 * Draws mpv's frames with OpenGL and delivers them in one of three ways: read back into memory,
 * drawn straight into a surface's EGL window, or drawn ahead into an offscreen framebuffer and
 * copied into the window later. Create() makes the context and looks up the GL calls; a drawing
 * thread then brackets its work with enter() and leave(). For a window, EglWindow::resize() comes
 * first, as it makes the window current, then drawSurface(), then swap(). The windows use the
 * renderer's one context and keep a reference to it, so they must be destroyed before it.
 */
#include "mci/wayland/EglRenderer.h"

#include "mci/wayland/DesktopPicture.h"
#include "mci/MediaLog.h"

#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <wayland-egl.h>

#include <QImage>

#include <cstdio>
#include <map>
#include <vector>

namespace mci {

// The calls of ours beyond mpv's, looked up like mpv's through EGL, so that no GL library is linked.
struct EglRenderer::Functions {
    decltype(&glGetString) GetString = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    decltype(&glGenTextures) GenTextures = nullptr;
    decltype(&glDeleteTextures) DeleteTextures = nullptr;
    decltype(&glBindTexture) BindTexture = nullptr;
    decltype(&glTexImage2D) TexImage2D = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
    decltype(&glReadPixels) ReadPixels = nullptr;
    decltype(&glPixelStorei) PixelStorei = nullptr;

    bool load()
    {
        // The parameter's decltype is a reference, which is stripped to leave the member's own
        // function pointer type for the cast.
        const auto get = [](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(eglGetProcAddress(name));
            return function != nullptr;
        };
        // One missing entry fails the whole load, and Create() then gives no renderer, so the
        // calls elsewhere need no null checks.
        return get(GetString, "glGetString") && get(GenFramebuffers, "glGenFramebuffers")
            && get(DeleteFramebuffers, "glDeleteFramebuffers") && get(BindFramebuffer, "glBindFramebuffer")
            && get(FramebufferTexture2D, "glFramebufferTexture2D")
            && get(CheckFramebufferStatus, "glCheckFramebufferStatus") && get(GenTextures, "glGenTextures")
            && get(DeleteTextures, "glDeleteTextures") && get(BindTexture, "glBindTexture")
            && get(TexImage2D, "glTexImage2D") && get(BlitFramebuffer, "glBlitFramebuffer")
            && get(ReadPixels, "glReadPixels") && get(PixelStorei, "glPixelStorei");
    }
};

namespace {

// eglGetError also resets the thread's error, so this has to come straight after the failed call,
// and once: a second call would report success.
std::string EglError(const char* call)
{
    char text[80];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%x)", call, static_cast<unsigned>(eglGetError()));
    return text;
}

// One EGL display for each Wayland connection, initialised once and never terminated: every
// output's context lives on it, and terminating it would take them all.
EGLDisplay DisplayOf(wl_display* native, std::string* error)
{
    static std::map<wl_display*, std::pair<EGLDisplay, std::string>> displays;
    auto found = displays.find(native);
    // A failure is kept as well, with its reason: later calls for the same connection get the same
    // answer without trying again. On success the reason is empty, which clears the caller's
    // error.
    if (found == displays.end()) {
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, native, nullptr);
        std::string reason;
        if (display == EGL_NO_DISPLAY) {
            reason = EglError("eglGetPlatformDisplay");
        } else if (!eglInitialize(display, nullptr, nullptr)) {
            reason = EglError("eglInitialize");
            display = EGL_NO_DISPLAY;
        }
        found = displays.emplace(native, std::pair{display, reason}).first;
    }
    *error = found->second.second;
    return found->second.first;
}

// 8 bits a channel: EGL lists deeper configs first, and a 10-bit buffer cost a pixman compositor
// some half a CPU-second a second to read. Opaque where there is such a config.
EGLConfig ChooseConfig(EGLDisplay display)
{
    // EGL takes these sizes as minimums, so deeper configs come back too; the loop below looks for
    // exactly 8.
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
        EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    // Without an array the call tells just the count, which sizes the vector for the second call.
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0)
        return nullptr;
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglChooseConfig(display, wanted, configs.data(), count, &count);
    EGLConfig withAlpha = nullptr;
    for (EGLConfig config : configs) {
        EGLint red = 0, green = 0, blue = 0, alpha = 0;
        eglGetConfigAttrib(display, config, EGL_RED_SIZE, &red);
        eglGetConfigAttrib(display, config, EGL_GREEN_SIZE, &green);
        eglGetConfigAttrib(display, config, EGL_BLUE_SIZE, &blue);
        eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alpha);
        if (red != 8 || green != 8 || blue != 8)
            continue;
        // A config of 8/8/8 with no alpha wins at once. One of 8/8/8/8 is kept, the first such,
        // and returned if no opaque one follows; 10/10/10/2 has been skipped above.
        if (alpha == 0)
            return config;
        if (!withAlpha)
            withAlpha = config;
    }
    return withAlpha;
}

// The first argument is the context pointer from mpv's init parameters, which createContext() sets
// to null.
void* ProcAddress(void*, const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void Render(mpv_render_context* context, GLuint framebuffer, int width, int height, bool flip)
{
    // Framebuffer 0 is the current window's own; its format is passed as 0, which mpv reads as
    // unknown. The offscreen targets have the GL_RGBA8 texture that prepare() makes.
    mpv_opengl_fbo target{static_cast<int>(framebuffer), width, height, framebuffer ? GL_RGBA8 : 0};
    int flipY = flip ? 1 : 0;
    int block = 0; // mpv hands the frame over when it is due
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(context, params);
}

// The EGL window of one surface; made, drawn and destroyed on the render thread.
class EglWindow : public SurfaceBuffers {
public:
    EglWindow(EglRenderer& renderer, EGLDisplay display, EGLSurface surface, wl_egl_window* window)
        : m_renderer(renderer)
        , m_display(display)
        , m_surface(surface)
        , m_window(window)
    {
    }

    ~EglWindow() override
    {
        if (m_abandoned)
            return;
        // EGL puts off destroying a surface that is still current. The context moves off it first,
        // so that the surface is really gone before the native window under it is destroyed.
        if (eglGetCurrentSurface(EGL_DRAW) == m_surface)
            m_renderer.makeCurrent(nullptr);
        eglDestroySurface(m_display, m_surface);
        wl_egl_window_destroy(m_window);
    }

    void resize(int width, int height) override
    {
        if (width != m_width || height != m_height)
            wl_egl_window_resize(m_window, width, height, 0, 0);
        m_width = width;
        m_height = height;
        // Current only once at its size: Mesa takes the buffer of the frame when it is made current,
        // and a resize after that applies from the next frame only.
        if (eglGetCurrentSurface(EGL_DRAW) != m_surface) {
            // The swap interval below applies to the surface that is current, so it can be set
            // only after this.
            m_renderer.makeCurrent(m_surface);
            // Paced by the surface's own frame callbacks: the swap never waits for the compositor.
            eglSwapInterval(m_display, 0);
        }
    }

    void swap() override
    {
        if (!eglSwapBuffers(m_display, m_surface))
            qCWarning(lcMedia, "%s", EglError("eglSwapBuffers").c_str());
    }

    void abandon() override { m_abandoned = true; }

private:
    EglRenderer& m_renderer;
    EGLDisplay m_display;
    EGLSurface m_surface;
    wl_egl_window* m_window;
    // The size buffers() creates the window at, so the first resize() to any other size reaches
    // it.
    int m_width = 1;
    int m_height = 1;
    bool m_abandoned = false; // the connection has gone, and Mesa's objects on it
};

} // namespace

std::string EglRenderer::RendererName(wl_display* display, std::string* error)
{
    const std::unique_ptr<EglRenderer> renderer = Create(display, error);
    if (!renderer)
        return {};
    // Declared after renderer and so destroyed before it: the caller's context is back in place
    // when the temporary one is destroyed.
    const Current current(*renderer);
    const auto* name = reinterpret_cast<const char*>(renderer->m_gl->GetString(GL_RENDERER));
    if (!name)
        *error = "no GL_RENDERER";
    // The text belongs to the context; it is copied into the result before current and renderer
    // go.
    return name ? name : "";
}

// Looks for the names anywhere in the text, since a driver may add details around its own, and
// minds upper and lower case. An empty name, as RendererName() gives on failure, counts as not
// software.
bool EglRenderer::DrawsInSoftware(const std::string& renderer)
{
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer.find(software) != std::string::npos)
            return true;
    return false;
}

std::unique_ptr<EglRenderer> EglRenderer::Create(wl_display* native, std::string* error)
{
    EGLDisplay display = DisplayOf(native, error);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    EGLConfig config = ChooseConfig(display);
    if (!config) {
        *error = "no EGL config of 8 bits a channel for OpenGL windows";
        return nullptr;
    }
    // The bound API decides what kind of context eglCreateContext makes, so this must come first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = EglError("eglBindAPI(OpenGL)");
        return nullptr;
    }
    // A core context where there is one; mpv draws in either.
    const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, core);
    if (context == EGL_NO_CONTEXT)
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        *error = EglError("eglCreateContext");
        return nullptr;
    }
    // From here the renderer owns the context, and the error returns below destroy it.
    std::unique_ptr<EglRenderer> renderer(new EglRenderer(display, config, context));
    // The widget's image and the frame drawn ahead go into framebuffers of a context on no surface.
    EGLContext before = eglGetCurrentContext();
    EGLDisplay beforeDisplay = eglGetCurrentDisplay();
    EGLSurface beforeDraw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface beforeRead = eglGetCurrentSurface(EGL_READ);
    // Also proves that the context works without a surface, on which enter() and Current depend.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        *error = EglError("eglMakeCurrent on no surface");
        return nullptr;
    }
    const bool loaded = renderer->m_gl->load();
    // With no context before, there is no earlier display to name either, so the release goes
    // through this one.
    if (before != EGL_NO_CONTEXT)
        eglMakeCurrent(beforeDisplay, beforeDraw, beforeRead, before);
    else
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Tested after the caller's context is back, so that a failure leaves it in place too.
    if (!loaded) {
        *error = "OpenGL without framebuffer objects";
        return nullptr;
    }
    return renderer;
}

EglRenderer::EglRenderer(void* display, void* config, void* context)
    : m_display(display)
    , m_config(config)
    , m_context(context)
    , m_gl(std::make_unique<Functions>())
{
}

EglRenderer::~EglRenderer()
{
    // Deleting GL objects needs the context current. The inner scope gives the former context back
    // before this one is destroyed.
    if (m_ahead.framebuffer || m_image.framebuffer) {
        const Current current(*this);
        drop(m_ahead);
        drop(m_image);
    }
    eglDestroyContext(m_display, m_context);
}

EglRenderer::Current::Current(const EglRenderer& renderer)
    : m_display(eglGetCurrentDisplay())
    , m_draw(eglGetCurrentSurface(EGL_DRAW))
    , m_read(eglGetCurrentSurface(EGL_READ))
    , m_context(eglGetCurrentContext())
    , m_api(eglQueryAPI())
{
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(renderer.m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, renderer.m_context))
        qCWarning(lcMedia, "%s", EglError("eglMakeCurrent").c_str());
    // With no earlier context the current display is EGL_NO_DISPLAY, which the release in the
    // destructor could not use.
    m_display = m_context == EGL_NO_CONTEXT ? renderer.m_display : m_display;
}

EglRenderer::Current::~Current()
{
    // Done while OpenGL is still the bound API: a release without a context acts on the bound
    // API's own, so binding the former one first could leave the renderer's context current.
    if (m_context != EGL_NO_CONTEXT)
        eglMakeCurrent(m_display, m_draw, m_read, m_context);
    else
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglBindAPI(m_api);
}

// mpv sets up its GL objects in here, so the renderer's context must be current on the calling
// thread. The caller owns the result, and must free it with that context current; null on failure.
mpv_render_context* EglRenderer::createContext(mpv_handle* mpv) const
{
    mpv_opengl_init_params init{&ProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* context = nullptr;
    if (mpv_render_context_create(&context, mpv, params) < 0)
        return nullptr;
    return context;
}

// The bound API and the current context belong to the calling thread, so the drawing thread has to
// call this itself. A context can be current on one thread at a time: another must have let go of
// it first.
void EglRenderer::enter() const
{
    eglBindAPI(EGL_OPENGL_API);
    makeCurrent(nullptr);
}

void EglRenderer::leave() const
{
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Drops EGL's state for this thread, the bound API included, so drawing here again needs
    // enter() first.
    eglReleaseThread();
}

// With null the context is current on no surface: the offscreen targets can be drawn into, but
// framebuffer 0 has nothing behind it.
void EglRenderer::makeCurrent(void* surface) const
{
    EGLSurface drawn = surface ? surface : EGL_NO_SURFACE;
    if (!eglMakeCurrent(m_display, drawn, drawn, m_context))
        qCWarning(lcMedia, "%s", EglError("eglMakeCurrent").c_str());
}

bool EglRenderer::prepare(Target& target, int width, int height)
{
    // Frames of an unchanged size reuse the target; going from 1920x1080 to 1280x720 drops it and
    // makes a new one.
    if (target.framebuffer && target.width == width && target.height == height)
        return true;
    drop(target);
    m_gl->GenTextures(1, &target.texture);
    m_gl->BindTexture(GL_TEXTURE_2D, target.texture);
    // Null data reserves the storage without filling it; mpv's drawing supplies the content.
    m_gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    m_gl->BindTexture(GL_TEXTURE_2D, 0);
    m_gl->GenFramebuffers(1, &target.framebuffer);
    m_gl->BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    m_gl->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    const bool complete = m_gl->CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        qCWarning(lcMedia, "no framebuffer of %dx%d", width, height);
        drop(target);
        return false;
    }
    // Recorded only for a complete framebuffer, so the check at the top never accepts a failed
    // one.
    target.width = width;
    target.height = height;
    return true;
}

// The context must be current. Clearing names and size makes the next prepare() start anew, and a
// second drop() does nothing.
void EglRenderer::drop(Target& target)
{
    if (target.framebuffer)
        m_gl->DeleteFramebuffers(1, &target.framebuffer);
    if (target.texture)
        m_gl->DeleteTextures(1, &target.texture);
    target = {};
}

void EglRenderer::drawImage(mpv_render_context* context, QImage& image)
{
    // bits() detaches the image from any copies sharing its pixels, so those keep their frame. The
    // image must have 32-bit pixels, as readInto() writes four bytes for each.
    readInto(context, image.bits(), image.width(), image.height(), static_cast<std::size_t>(image.bytesPerLine()));
}

void EglRenderer::readInto(mpv_render_context* context, void* pixels, int width, int height, std::size_t stride)
{
    // On failure the caller's pixels stay as they were.
    if (!prepare(m_image, width, height))
        return;
    // Unflipped, the framebuffer's first row is the picture's top one: read back top down.
    Render(context, m_image.framebuffer, width, height, false);
    m_gl->BindFramebuffer(GL_FRAMEBUFFER, m_image.framebuffer);
    // GL counts the row length in pixels, not bytes: a stride of 4032 gives 1008, so rows 1000
    // pixels wide leave 8 untouched at their end. The stride must be a multiple of 4.
    m_gl->PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(stride / 4));
    m_gl->ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    // mpv draws in the same context and expects the default pack state.
    m_gl->PixelStorei(GL_PACK_ROW_LENGTH, 0);
    m_gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool EglRenderer::drawAhead(mpv_render_context* context, int width, int height)
{
    // Cleared first, so that a failed prepare() cannot leave an older frame marked as ready.
    m_aheadDrawn = false;
    if (!prepare(m_ahead, width, height))
        return false;
    // Flipped as in the window it is drawn into later, which it then goes into as it is.
    Render(context, m_ahead.framebuffer, width, height, true);
    // Stays set after drawSurface() has used the frame: until the next drawAhead() or dropAhead(),
    // a draw at this size shows the same frame again.
    m_aheadDrawn = true;
    return true;
}

void EglRenderer::dropAhead()
{
    m_aheadDrawn = false;
    if (m_ahead.framebuffer)
        drop(m_ahead);
}

void EglRenderer::drawSurface(mpv_render_context* context, void* pixels, int width, int height, std::size_t stride)
{
    // Memory to fill means a wl_shm buffer, and no window has to be current.
    if (pixels) {
        readInto(context, pixels, width, height, stride);
        return;
    }
    // A frame drawn ahead at 1920x1080 is no use to a window now 1280x720, so mpv draws straight
    // into the window instead.
    if (!m_aheadDrawn || m_ahead.width != width || m_ahead.height != height) {
        Render(context, 0, width, height, true);
        return;
    }
    m_gl->BindFramebuffer(GL_READ_FRAMEBUFFER, m_ahead.framebuffer);
    m_gl->BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Both sides have the same size and the same flip, so the copy is pixel for pixel and nothing
    // is scaled.
    m_gl->BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // GL_FRAMEBUFFER binds both the read and the draw side, undoing the two separate bindings
    // above.
    m_gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::unique_ptr<SurfaceBuffers> EglRenderer::buffers(wl_surface* surface)
{
    // The size is provisional, as resize() sets the real one before the first frame. Null from
    // here lets SurfaceFrames work with wl_shm buffers instead.
    wl_egl_window* window = wl_egl_window_create(surface, 1, 1);
    if (!window) {
        qCWarning(lcMedia, "no EGL window for the picture: its frames are read back");
        return nullptr;
    }
    EGLSurface drawn = eglCreatePlatformWindowSurface(m_display, m_config, window, nullptr);
    if (drawn == EGL_NO_SURFACE) {
        qCWarning(lcMedia, "%s: the picture's frames are read back", EglError("eglCreatePlatformWindowSurface").c_str());
        // No EglWindow exists yet to own the native window, so it is released here.
        wl_egl_window_destroy(window);
        return nullptr;
    }
    return std::make_unique<EglWindow>(*this, m_display, drawn, window);
}

} // namespace mci

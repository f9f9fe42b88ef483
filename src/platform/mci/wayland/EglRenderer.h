#pragma once
// The OpenGL form of the render output: mpv draws with OpenGL on EGL, on the display of our own
// Wayland connection, into the desktop picture's EGL window, or into framebuffers of our own for
// the frame drawn ahead and for the widget's image. One EGL context per output, in which every
// render context of the output draws (the handle's own and a second handle's); current only on the
// output's render thread, and on the GUI thread only while a render context is made or freed there
// before or after that thread.

#include <cstddef>
#include <memory>
#include <string>

class QImage;
struct mpv_handle;
struct mpv_render_context;
struct wl_display;
struct wl_surface;

namespace mci {

class SurfaceBuffers;

/// One output's EGL context and the framebuffers it draws into besides the surface's.
class EglRenderer {
public:
    /// The GL renderer EGL offers on display (GL_RENDERER); empty with the reason in *error when it
    /// offers none. GUI thread.
    static std::string RendererName(wl_display* display, std::string* error);
    /// Whether a renderer of that name draws on the CPU (Mesa's llvmpipe, softpipe, swrast).
    static bool DrawsInSoftware(const std::string& renderer);
    /// A context on display, current nowhere; null with the reason in *error when EGL cannot make
    /// one there. GUI thread.
    static std::unique_ptr<EglRenderer> Create(wl_display* display, std::string* error);
    ~EglRenderer();
    EglRenderer(const EglRenderer&) = delete;
    EglRenderer& operator=(const EglRenderer&) = delete;

    /// Makes the context current on this thread while it lives, and gives the thread its
    /// context before back after.
    class Current {
    public:
        explicit Current(const EglRenderer& renderer);
        ~Current();
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

    private:
        void* m_display;
        void* m_draw;
        void* m_read;
        void* m_context;
        unsigned m_api;
    };

    // What follows runs where the context is current: on the render thread, or inside a Current.

    /// mpv's OpenGL render context for mpv; null when mpv refuses it.
    mpv_render_context* createContext(mpv_handle* mpv) const;
    /// Makes the context current on the render thread, on no surface, from its start to its end.
    void enter() const;
    void leave() const;
    /// Draws context's frame into image (32 bits a pixel, B, G, R, A in memory), through a
    /// framebuffer of image's size read back.
    void drawImage(mpv_render_context* context, QImage& image);
    /// Draws context's frame ahead into a framebuffer of width by height, kept until dropped or
    /// drawn into a surface; false when there is no memory for it.
    bool drawAhead(mpv_render_context* context, int width, int height);
    void dropAhead();
    /// Draws into the surface's EGL window (current, of width by height): the frame drawn ahead
    /// where it is of that size, else context's frame. Into pixels instead (B, G, R, X in memory,
    /// stride bytes a line) where the surface has no EGL window.
    void drawSurface(mpv_render_context* context, void* pixels, int width, int height, std::size_t stride);
    /// The EGL window of surface that its frames go out through; null when EGL refuses one.
    std::unique_ptr<SurfaceBuffers> buffers(wl_surface* surface);

    /// Called with the EGL window surface that now draws (null: none), when it changes.
    void makeCurrent(void* surface) const;

private:
    struct Functions;
    struct Target {
        unsigned framebuffer = 0;
        unsigned texture = 0;
        int width = 0;
        int height = 0;
    };

    EglRenderer(void* display, void* config, void* context);
    bool prepare(Target& target, int width, int height);
    void readInto(mpv_render_context* context, void* pixels, int width, int height, std::size_t stride);
    void drop(Target& target);

    void* m_display;
    void* m_config;
    void* m_context;
    std::unique_ptr<Functions> m_gl;
    Target m_ahead;
    bool m_aheadDrawn = false;
    Target m_image;
};

} // namespace mci

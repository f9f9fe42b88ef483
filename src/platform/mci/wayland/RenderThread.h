#pragma once
// The render thread of one Wayland picture output. It sleeps until mpv's update callback, the GUI
// thread or, while a frame is due, the compositor's frame callback has something, and then draws
// mpv's newest frame where it was told: into the desktop picture's surface, into an image that a
// control paints, ahead into a frame kept for a standby, or nowhere (the frame is taken and
// dropped). mpv never waits for the GUI thread that way, which waits for mpv while a file opens.
//
// The hand-off with the GUI thread is one struct (Shared) under one mutex, with one condition the
// GUI thread waits on:
//   The GUI thread writes, the render thread reads: where to draw and how many such orders were
//     given, a call to make on the render thread, the stop, the event queue of the surfaces, the
//     second handle's render context (whose frames are drawn in the first one's stead), whether
//     the handle plays its sound alone and whether the control's window is hidden. Each order
//     wakes the render thread, and the GUI thread waits until it has gone round once with it.
//   The render thread writes, the GUI thread reads: how many orders it has gone round with,
//     whether mpv has had a real frame (the first or the second handle's), whether a frame was
//     drawn ahead, whether the compositor has stopped answering frames on the desktop, the
//     control's latest image, and news. News (a new image, a change of visibility, the placement
//     whose first frame went out) is collected there; the news handler is called, on the render
//     thread, only when news comes while none was waiting, and must only post to the GUI thread,
//     which then takes all of it with takeNews().
// mpv's update callback, from mpv's threads, only sets a flag of its own and wakes the thread.

#include "mci/wayland/AheadFrame.h"
#include "mci/wayland/PictureCopies.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct mpv_handle;
struct mpv_render_context;
struct wl_surface;
struct wp_viewport;

namespace wayland {
class Connection;
class EventQueue;
} // namespace wayland

namespace mci {

class EglRenderer;
class SurfaceFrames;

/// Where the render thread draws: nowhere (frames are taken and dropped), a surface, or the
/// control's image, of width by height pixels.
struct RenderTarget {
    wl_surface* surface = nullptr;
    int scale = 1;                   // the buffer scale
    wp_viewport* viewport = nullptr; // drawn at a fraction: shown at logicalWidth by logicalHeight
    int logicalWidth = 0;
    int logicalHeight = 0;
    bool control = false; // into the image a control paints
    bool ahead = false;   // nowhere yet, but each new frame is drawn ahead at width by height
    int width = 0;
    int height = 0;
    bool connected = true; // false: the surface's connection has gone, destroy nothing of it
    bool held = false;     // the picture shown stays until told again; new frames are taken
    bool covers = false;   // the surface covers its output: say so once a frame is on it
    std::uint64_t placement = 0; // which placement made it; its first frame out is news
    // Other outputs' surfaces too: mpv then draws the whole picture once, at pictureWidth by
    // pictureHeight, and each surface (this one included, its part being cut) shows a copy.
    std::vector<CopyTarget> copies;
    PictureCut cut{0, 0, 1, 1};
    int pictureWidth = 0;
    int pictureHeight = 0;
    bool composed() const { return !copies.empty(); }
    // Copies, and this surface shows the whole picture at its own size: mpv draws into it, and the
    // copies are made from its frame, with no picture of their own in memory.
    bool drawnWhole() const
    {
        return composed() && cut == PictureCut(0, 0, 1, 1) && width == pictureWidth && height == pictureHeight;
    }
};

/// One handle's render context (and a second handle's beside it) and the thread that draws their
/// frames. Its public members are the GUI thread's.
class RenderThread {
public:
    /// How mpv's frames are drawn: by mpv's software renderer, or with OpenGL on EGL (where that
    /// cannot be had for the handle, software frames instead).
    enum class Form { Software, OpenGl };

    /// What the render thread has to tell the GUI thread since it last asked.
    struct News {
        bool image = false;      // a new frame is in the control's image
        bool visibility = false; // the desktop's frames have stopped or started being answered
        std::uint64_t shown = 0; // the latest placement a frame went out for on a covering surface; 0: none
    };

    /// How long a frame on the desktop goes unanswered before the picture counts as hidden: well
    /// past what a compositor busy with other work takes to answer a frame it does draw.
    static constexpr std::chrono::milliseconds kUnanswered{500};

    /// Called on the render thread when news comes while none was waiting: it posts to the GUI
    /// thread, and nothing else.
    explicit RenderThread(std::function<void()> newsHandler);
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    /// Makes mpv's render context in form and starts the thread; without a context (mpv refused
    /// it) nothing runs, and the picture shows nowhere.
    void start(mpv_handle* mpv, Form form);
    /// Stops the thread and frees the render context; nothing draws with the handle after this.
    void stop();
    /// Whether the thread runs.
    bool running() const { return m_context != nullptr; }

    /// The event queue of the surfaces the thread draws on, made on connection unless there is
    /// one already.
    void openQueue(wayland::Connection& connection);
    /// Moves the thread to target; returns once it has left the place before (nothing of it is
    /// touched any more), false when the thread does not run.
    bool retarget(const RenderTarget& target);
    /// Waits at most limit for the first frame of the handle's file: drawn ahead when the target
    /// is ahead, else had from mpv.
    void awaitFirstFrame(std::chrono::milliseconds limit);

    /// Draws picture's frames in the handle's stead from its first real frame on, in the same
    /// form; false when that cannot be had. detachPicture before picture is destroyed.
    bool attachPicture(mpv_handle* picture);
    /// Stops drawing the second handle's frames and frees its render context; the surface keeps
    /// its last frame.
    void detachPicture();
    /// The handle's picture track is off (its own frames are taken and dropped) or on again.
    void setSoundAlone(bool alone);
    /// The control's window is hidden: its frames are taken and the latest is drawn once it shows.
    void setControlHidden(bool hidden);

    /// Whether the compositor has stopped answering frames on the desktop.
    bool desktopHidden() const;
    /// The control's latest frame (device pixels); null while the thread does not run or before
    /// mpv's first real frame.
    QImage image() const;
    /// Forgets the control's image.
    void dropImage();
    /// What has happened since the last call.
    News takeNews();

private:
    // The hand-off with the GUI thread, under m_lock; see the comment at the top.
    struct Shared {
        // Written by the GUI thread.
        RenderTarget next;
        std::uint64_t asked = 0;
        bool stop = false;
        const std::function<void()>* call = nullptr; // to be made on the render thread
        std::unique_ptr<wayland::EventQueue> queue;
        mpv_render_context* second = nullptr;
        bool soundAlone = false;
        bool controlHidden = false;
        // Written by the render thread.
        std::uint64_t done = 0;
        bool frameSeen = false;  // never draw before: the frame would come out black
        bool secondSeen = false; // the second handle's; the GUI thread clears it with a new second
        bool aheadDrawn = false; // the frame drawn ahead is one of the file now loaded
        bool desktopHidden = false;
        QImage front; // the control's latest image; the GUI thread drops it when the control goes
        News news;
    };

    static void OnUpdate(void* context);
    void wake();
    // The render context of mpv in OpenGL, or null (then software frames).
    // Waits until the render thread has gone once round with what it was told, and has made the
    // call there, if any.
    void sync(const std::function<void()>& call = {});
    void dropQueue();
    // Adds to the news, and calls the handler when there was none.
    void tell(const News& add);
    bool frameSeen() const;

    // What follows runs on the render thread.
    void run();
    // Takes the GUI thread's orders; the number of the last one taken (0: none new) and the call
    // to make in *adopted and *call. False when told to stop.
    bool adopt(std::uint64_t* adopted, const std::function<void()>** call);
    // Takes what mpv has new and draws it where it may.
    void step();
    void draw(mpv_render_context* context);
    void drawImage(mpv_render_context* context);
    void drawFrame(mpv_render_context* context);
    // The whole picture for every output's copy, and the copies that can go out now.
    void drawPicture(mpv_render_context* context);
    void sendCopies();
    // A frame went out on a covering surface: its placement's first is news.
    void tellShown();
    void drawAhead();
    void dropAhead();
    void sleep();
    // Takes what mpv has new; true when the context that draws now (context, null while nothing
    // may draw) has a new frame.
    bool takeUpdate(mpv_render_context*& context);
    // How long to wait at most before the next look at the frame that waits (-1: no limit).
    int watchFrames(const SurfaceFrames* frames);

    std::function<void()> m_newsHandler;
    std::unique_ptr<EglRenderer> m_gl; // null: software frames
    mpv_render_context* m_context = nullptr;
    std::thread m_thread;
    int m_wakeFd = -1;
    std::atomic<bool> m_update{false}; // mpv has something new for a render context

    mutable std::mutex m_lock;
    std::condition_variable m_applied; // orders done, a first frame seen or drawn ahead
    Shared m_shared;

    // The render thread's own.
    RenderTarget m_current;
    wayland::EventQueue* m_queue = nullptr; // taken from the shared state with a surface
    std::unique_ptr<SurfaceFrames> m_frames;
    QImage m_back; // the control's image being drawn
    AheadFrame m_ahead; // in software frames
    PictureCopies m_copies;
    bool m_composedFrames = false; // m_frames were made for copies of the whole picture
    bool m_copyDue = false;        // the surface's own copy waits for its frame callback
    bool m_dirty = false;   // a new frame, or a new place, not drawn yet
    bool m_untaken = false; // mpv has a frame not yet drawn nor skipped, and waits for it
    bool m_broken = false;  // the connection failed: frames are taken and dropped
    bool m_framesLate = false; // the frame that went out is answered late
    std::uint64_t m_shownPlacement = 0;
};

} // namespace mci

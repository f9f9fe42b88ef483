#pragma once
// One libmpv handle: created with its options, its events drained on the GUI thread.

#include <mpv/client.h>

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mci {

/// Options given to a handle before it starts, as name and value.
using MpvOptions = std::vector<std::pair<std::string, std::string>>;

/// An initialised mpv handle. The wakeup callback only posts to the GUI thread, which drains the
/// events; destruction stops the callbacks first, then terminates mpv. Each file is decoded with
/// the threads its picture needs (DecoderThreads). Given video-rotate=no, the turn a file's stream
/// asks for is done in its filter chain instead, before the frames reach the video output.
class MpvHandle {
public:
    /// Handles one event; runs on the GUI thread.
    using EventHandler = std::function<void(const mpv_event&)>;

    /// Creates and starts a handle; throws std::runtime_error when mpv refuses.
    explicit MpvHandle(const MpvOptions& options);
    ~MpvHandle();
    MpvHandle(const MpvHandle&) = delete;
    MpvHandle& operator=(const MpvHandle&) = delete;

    /// The raw handle for property calls.
    mpv_handle* get() const { return m_handle; }
    /// Where events go from now on.
    void setEventHandler(EventHandler handler) { m_handler = std::move(handler); }
    /// Blocks for this handle's next event, at most seconds; MPV_EVENT_NONE on time-out.
    const mpv_event& waitEvent(double seconds);
    /// Hands every queued event to the handler.
    void drain();
    /// The turn, clockwise, done in filters for the file last loaded; its frames reach the video
    /// output turned already, and mpv's own figures of its picture before them do not have it.
    std::int64_t turnedInFilters() const { return m_turned; }
    /// Runs a command given as arguments (never parsed from a string); an mpv error code.
    int command(std::vector<const char*> args);
    /// How long a seek to an exact frame is likely to take in this handle's player, ms (0: nothing
    /// learned yet); it stays with the handle from one file to the next.
    long long seekMs() const { return m_seekMs; }
    /// What the last seek taught.
    void learnSeek(long long ms) { m_seekMs = ms; }

private:
    static void wakeup(void* context);
    void answer(const mpv_event& event);
    void turnInFilters();

    mpv_handle* m_handle = nullptr;
    EventHandler m_handler;
    std::unique_ptr<QObject> m_receiver; // queued drains die with it
    std::atomic<bool> m_drainQueued{false};
    bool m_hooked = false; // each load waits at on_preloaded for answer()
    bool m_turnInFilters = false;
    std::int64_t m_turned = 0;
    long long m_seekMs = 0;
};

} // namespace mci

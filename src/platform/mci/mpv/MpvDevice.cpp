#include "mci/mpv/MpvDevice.h"

#include "mci/MediaLog.h"
#include "mci/mpv/MpvProperties.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace mci {

namespace {

// How long an open may take before the device gives up on mpv.
constexpr std::chrono::seconds kOpenLimit{5};

// The largest picture opened, 8K's: a header declaring more could have the decoder's threads hold
// gigabytes of frames.
constexpr std::int64_t kMaxPixels = 8192LL * 4320;

DWORD Milliseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return static_cast<DWORD>(std::min(std::llround(seconds * 1000.0), 0xFFFFFFFFLL));
}

MCIERROR LoadError(const mpv_event_end_file& end)
{
    if (end.reason == MPV_END_FILE_REASON_REDIRECT)
        return MCIERR_INVALID_FILE; // a playlist, not a medium
    if (end.reason != MPV_END_FILE_REASON_ERROR)
        return MCIERR_HARDWARE;
    switch (end.error) {
    case MPV_ERROR_UNKNOWN_FORMAT:
    case MPV_ERROR_NOTHING_TO_PLAY:
    case MPV_ERROR_LOADING_FAILED:
        return MCIERR_INVALID_FILE;
    default:
        return MCIERR_HARDWARE;
    }
}

// The size a picture is shown at: turned a quarter for a rotation of 90 or 270 degrees.
std::pair<LONG, LONG> Turned(std::int64_t width, std::int64_t height, std::int64_t rotation)
{
    const auto clamped = [](std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, 0, 0x7FFFFFFF)); };
    if (rotation % 180 == 90)
        std::swap(width, height);
    return {clamped(width), clamped(height)};
}

} // namespace

MpvDevice::MpvDevice(MpvOptions options, std::shared_ptr<PictureOutputs> outputs,
                     std::shared_ptr<MpvHandOver> handOver)
    : m_options(std::move(options))
    , m_outputs(std::move(outputs))
    , m_handOver(std::move(handOver))
{
}

MpvDevice::~MpvDevice()
{
    // Only a picture on the desktop layer stays for the next file. Inside a control it leaves with
    // the close (the control's window may go next); a hidden surface may be gone with its window.
    const bool onDesktop = m_output && m_output->onDesktop();
    m_hiddenPlayback.close();
    if (m_can.visibility)
        m_can.visibility->setVisibilityHandler({});
    MpvHandOver::Player player{std::move(m_output), std::move(m_mpv), m_window, m_file, m_can};
    if (m_handOver && onDesktop) {
        m_handOver->park(std::move(player));
    } else {
        MpvHandOver::destroy(player);
        if (m_handOver)
            m_handOver->releaseLater(); // a standby that no open takes
    }
}

MCIERROR MpvDevice::open(const std::string& element)
{
    if (element.empty())
        return MCIERR_FILENAME_REQUIRED;
    struct stat info {};
    if (stat(element.c_str(), &info) != 0)
        return errno == EACCES ? MCIERR_FILE_READ : MCIERR_FILE_NOT_FOUND;
    if (!S_ISREG(info.st_mode))
        return MCIERR_INVALID_FILE; // a folder would be played as a playlist, a pipe would block
    if (access(element.c_str(), R_OK) != 0)
        return MCIERR_FILE_READ;
    // Always a local path: a name like "http:x" or "-" relative to the working folder stays a file.
    std::error_code failed;
    const std::string path = std::filesystem::absolute(element, failed).string();
    if (failed)
        return MCIERR_FILE_NOT_FOUND;

    const FileIdentity file = FileIdentity::of(info);
    if (MpvHandOver::Player ready = m_handOver ? m_handOver->takeStandby(path, file) : MpvHandOver::Player{})
        return adopt(std::move(ready), path);
    // Another file than the kept player holds, not foreseen: loaded where it cannot be seen, so
    // that the picture before stays until this one is placed.
    if (m_handOver && !(m_handOver->parkedFile() == file))
        if (MpvHandOver::Player hidden = m_handOver->takeHidden(path))
            return openHidden(std::move(hidden), path, file);
    MpvHandOver::Player player = m_handOver ? m_handOver->take() : MpvHandOver::Player{};
    const bool reused = static_cast<bool>(player);
    // The file the handle has just played, unchanged: its demuxer and decoder are kept.
    const bool same = reused && !player.file.empty() && player.file == file;
    if (reused) {
        m_output = std::move(player.output);
    m_can = player.can;
        m_can = player.can;
        m_mpv = std::move(player.mpv);
        m_window = player.window;
    } else if (const MCIERROR started = start(); started != MMSYSERR_NOERROR) {
        return started;
    }
    m_mpv->setEventHandler([this](const mpv_event& event) { handleEvent(event); });
    if (m_can.visibility)
        m_can.visibility->setVisibilityHandler(
            [this](bool hidden) { m_hiddenPlayback.setHidden(hidden, m_mode == DeviceMode::Playing && !m_atEnd); });
    m_hiddenPlayback.loading(m_mpv.get(), m_can);
    m_rewound = same && rewind();
    if (m_rewound)
        qCDebug(lcMedia, "%s sought back to its start", path.c_str());
    if (reused && !m_rewound && m_can.drawn)
        m_can.drawn->loading();
    const MCIERROR result = m_rewound ? MMSYSERR_NOERROR : load(path, reused);
    if (result == MMSYSERR_NOERROR) {
        m_file = file;
        readShownSize();
        m_hiddenPlayback.loaded(m_mpv.get(), m_can, hasVideo(), HasAudio(m_mpv->get()), m_length, path);
    }
    // The last frame of a picture before stays until this file shows its own; without one it goes.
    if (result == MMSYSERR_NOERROR && reused && m_output && !hasVideo())
        m_output->hide();
    // A picture taken over stays where it is until this file is placed.
    if (result == MMSYSERR_NOERROR && reused && hasVideo())
        placeLater();
    if (result == MMSYSERR_NOERROR)
        opened(path);
    return result;
}

MCIERROR MpvDevice::openHidden(MpvHandOver::Player player, const std::string& path, const FileIdentity& file)
{
    m_output = std::move(player.output);
    m_can = player.can;
    m_mpv = std::move(player.mpv);
    m_window = m_handOver->parkedWindow();
    m_mpv->setEventHandler([this](const mpv_event& event) { handleEvent(event); });
    if (m_can.visibility)
        m_can.visibility->setVisibilityHandler(
            [this](bool hidden) { m_hiddenPlayback.setHidden(hidden, m_mode == DeviceMode::Playing && !m_atEnd); });
    // A player that has shown a picture keeps its video output, as a taken-over one does.
    int configured = 0;
    const bool kept = mpv_get_property(m_mpv->get(), "vo-configured", MPV_FORMAT_FLAG, &configured) >= 0 && configured;
    m_hiddenPlayback.loading(m_mpv.get(), m_can);
    const MCIERROR result = load(path, kept, true);
    if (result != MMSYSERR_NOERROR) {
        // The open fails as any other would; the player before stays kept.
        if (m_can.visibility)
            m_can.visibility->setVisibilityHandler({});
        MpvHandOver::Player failed{std::move(m_output), std::move(m_mpv), 0, {}, m_can};
        m_can = {};
        MpvHandOver::destroy(failed);
        m_mode = DeviceMode::NotReady;
        return result;
    }
    qCDebug(lcMedia, "%s was loaded beside the picture before", path.c_str());
    m_handOver->adopted();
    m_file = file;
    readShownSize();
    m_hiddenPlayback.loaded(m_mpv.get(), m_can, hasVideo(), HasAudio(m_mpv->get()), m_length, path);
    if (hasVideo())
        placeLater();
    else
        m_handOver->hideParked(); // nothing of this file to show: the picture before goes now
    opened(path);
    return MMSYSERR_NOERROR;
}

MCIERROR MpvDevice::adopt(MpvHandOver::Player player, const std::string& path)
{
    // The file is loaded and its first frame decoded already; its picture shows once it is placed,
    // over the last frame of the file before, which stays until then.
    qCDebug(lcMedia, "%s was loaded beforehand", path.c_str());
    m_output = std::move(player.output);
    m_can = player.can;
    m_mpv = std::move(player.mpv);
    m_file = player.file;
    m_preloaded = true;
    m_window = m_handOver->parkedWindow();
    m_mpv->setEventHandler([this](const mpv_event& event) { handleEvent(event); });
    if (m_can.visibility)
        m_can.visibility->setVisibilityHandler(
            [this](bool hidden) { m_hiddenPlayback.setHidden(hidden, m_mode == DeviceMode::Playing && !m_atEnd); });
    readMedium();
    readShownSize();
    m_mode = DeviceMode::Stopped;
    m_hiddenPlayback.loaded(m_mpv.get(), m_can, hasVideo(), HasAudio(m_mpv->get()), m_length, path);
    if (hasVideo())
        placeLater();
    opened(path);
    return MMSYSERR_NOERROR;
}

void MpvDevice::opened(const std::string& path)
{
    m_path = path;
    if (!m_handOver)
        return;
    m_handOver->opened(path);
    // Once this file is placed and under way, the file that followed it last time is made ready.
    if (!m_receiver)
        m_receiver = std::make_unique<QObject>();
    QMetaObject::invokeMethod(m_receiver.get(), [this, path] {
        if (m_output && m_output->onDesktop() && m_can.shared)
            m_handOver->prepareAfter(path);
    }, Qt::QueuedConnection);
}

MpvHandOver::Player MpvDevice::makePlayer(const MpvOptions& base, const std::shared_ptr<PictureOutputs>& outputs)
{
    MpvHandOver::Player player;
    MpvOptions options = base;
    player.output = outputs ? outputs->create() : nullptr;
    if (player.output)
        player.output->configure(options);
    else
        options.emplace_back("vo", "null"); // nowhere to show a picture: sound only
    try {
        player.mpv = std::make_unique<MpvHandle>(options);
    } catch (const std::exception&) {
        player.output.reset();
        return {};
    }
    player.can = OutputCapabilities::Of(player.output.get());
    if (player.output)
        player.output->attach(player.mpv->get());
    mpv_observe_property(player.mpv->get(), 0, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(player.mpv->get(), 0, "vo-configured", MPV_FORMAT_FLAG);
    return player;
}

std::unique_ptr<MpvHandle> MpvDevice::makePicture() const
{
    if (!m_output || !m_can.shared)
        return nullptr;
    MpvOptions options = m_options;
    m_output->configure(options);
    options.emplace_back("aid", "no");
    std::unique_ptr<MpvHandle> picture;
    try {
        picture = std::make_unique<MpvHandle>(options);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!m_can.shared->attachPicture(picture->get()))
        return nullptr;
    return picture;
}

MCIERROR MpvDevice::start()
{
    MpvHandOver::Player player = makePlayer(m_options, m_outputs);
    if (!player)
        return MCIERR_HARDWARE;
    m_output = std::move(player.output);
    m_can = player.can;
    m_mpv = std::move(player.mpv);
    return MMSYSERR_NOERROR;
}

MCIERROR MpvDevice::load(const std::string& path, bool reused, bool drawn)
{
    // A handle taken over keeps its video output, and with it the window mpv maps in the surface:
    // the file is ready once it has loaded, and its first frame replaces the last one shown.
    int configured = 0;
    bool voConfigured =
        reused && mpv_get_property(m_mpv->get(), "vo-configured", MPV_FORMAT_FLAG, &configured) >= 0 && configured;
    if (m_mpv->command({"loadfile", path.c_str()}) < 0)
        return MCIERR_HARDWARE;
    // Wait on this handle only; whatever else it reports is handled as usual.
    const auto deadline = std::chrono::steady_clock::now() + kOpenLimit;
    std::int64_t entry = -1;
    bool loaded = false;
    bool firstFrame = false;
    bool ready = false;     // the picture is there to be shown
    bool restarted = false; // and drawn, where nobody sees it yet
    const auto done = [&] {
        ready = true;
        return !drawn || restarted;
    };
    for (;;) {
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (left.count() <= 0)
            return MCIERR_HARDWARE;
        const mpv_event& event = m_mpv->waitEvent(left.count());
        switch (event.event_id) {
        case MPV_EVENT_NONE:
            break;
        case MPV_EVENT_START_FILE:
            if (entry < 0)
                entry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
            break;
        case MPV_EVENT_FILE_LOADED: {
            const std::int64_t stored = readMedium();
            m_mode = DeviceMode::Stopped;
            // Nothing to show or hear (a picture track of a size no decoder takes), or too much to show.
            if ((!hasVideo() && !HasAudio(m_mpv->get())) || stored > kMaxPixels)
                return MCIERR_INVALID_FILE;
            if (!hasVideo() || !m_output)
                return MMSYSERR_NOERROR;
            loaded = true;
            if (((voConfigured && !reused) || firstFrame) && done())
                return MMSYSERR_NOERROR;
            break;
        }
        case MPV_EVENT_VIDEO_RECONFIG:
            // A taken-over output is reconfigured by this file's first frame; a file without one
            // ends first (below) and fails like any other.
            firstFrame = reused && entry >= 0;
            if (firstFrame && loaded && done())
                return MMSYSERR_NOERROR;
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            handleEvent(event);
            restarted = loaded;
            if (restarted && ready)
                return MMSYSERR_NOERROR;
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            // mpv maps its own window inside the surface when it has the first frame; a map of
            // the surface seen before then makes it skip that (it takes the surface's MapNotify
            // for its own). So the picture is ready before open returns.
            const auto& property = *static_cast<const mpv_event_property*>(event.data);
            if (std::strcmp(property.name, "vo-configured") == 0 && property.format == MPV_FORMAT_FLAG) {
                voConfigured = *static_cast<const int*>(property.data) != 0;
                if (voConfigured && loaded && done())
                    return MMSYSERR_NOERROR;
                break;
            }
            // The end before the first frame: a track without one picture that decodes.
            if (loaded && std::strcmp(property.name, "eof-reached") == 0 && property.format == MPV_FORMAT_FLAG
                && *static_cast<const int*>(property.data))
                return MCIERR_INVALID_FILE;
            handleEvent(event);
            break;
        }
        case MPV_EVENT_END_FILE: {
            const auto& end = *static_cast<const mpv_event_end_file*>(event.data);
            if (entry < 0 || end.playlist_entry_id != entry)
                break; // the end of the file played before in this handle
            return LoadError(end);
        }
        default:
            handleEvent(event);
            break;
        }
    }
}

bool MpvDevice::rewind()
{
    // Back to the start of the file shown now: its first frame replaces the last one directly, and
    // nothing is probed, opened or allocated again. Any failure loads the file afresh.
    if (m_mpv->command({"seek", "0", "absolute+exact"}) < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kOpenLimit;
    bool seeking = false;
    for (;;) {
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (left.count() <= 0)
            return false;
        const mpv_event& event = m_mpv->waitEvent(left.count());
        switch (event.event_id) {
        case MPV_EVENT_NONE:
            break;
        case MPV_EVENT_SEEK:
            seeking = true;
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (!seeking)
                break; // the restart of an earlier load or seek
            readMedium();
            m_mode = DeviceMode::Stopped;
            return true;
        case MPV_EVENT_END_FILE:
        case MPV_EVENT_START_FILE:
            return false;
        default:
            handleEvent(event);
            break;
        }
    }
}

std::int64_t MpvDevice::readMedium()
{
    mpv_handle* mpv = m_mpv->get();
    double duration = 0;
    if (mpv_get_property(mpv, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0)
        m_length = Milliseconds(duration);
    std::int64_t stored = 0;
    if (const std::string track = PictureTrack(mpv); !track.empty()) {
        // Until the first frame tells, the demuxer's figures: the sample aspect widens or heightens
        // the stored picture as mpv does (it never shrinks one), then the rotation turns it.
        std::int64_t width = IntProperty(mpv, track + "demux-w");
        std::int64_t height = IntProperty(mpv, track + "demux-h");
        stored = width * height;
        const double aspect = DoubleProperty(mpv, track + "demux-par", 1.0);
        if (aspect > 1.0)
            width = std::llround(static_cast<double>(width) * aspect);
        else if (aspect > 0.0 && aspect < 1.0)
            height = std::llround(static_cast<double>(height) / aspect);
        std::tie(m_naturalWidth, m_naturalHeight) = Turned(width, height, IntProperty(mpv, track + "demux-rotation"));
    }
    if (hasVideo())
        m_destination = {0, 0, m_naturalWidth, m_naturalHeight};
    return stored;
}

void MpvDevice::readShownSize()
{
    // Once the decoder has its first frame (the open waits for it where there is a picture to
    // show), its display size, sample aspect applied, and its rotation are what the picture is
    // shown at; a turn done in filters comes after the decoder.
    mpv_handle* mpv = m_mpv->get();
    std::int64_t width = 0, height = 0;
    if (hasVideo() && mpv_get_property(mpv, "video-params/dw", MPV_FORMAT_INT64, &width) >= 0
        && mpv_get_property(mpv, "video-params/dh", MPV_FORMAT_INT64, &height) >= 0 && width > 0 && height > 0) {
        std::tie(m_naturalWidth, m_naturalHeight) = Turned(width, height, IntProperty(mpv, "video-params/rotate") + m_mpv->turnedInFilters());
        m_destination = {0, 0, m_naturalWidth, m_naturalHeight};
    }
}

void MpvDevice::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto& property = *static_cast<const mpv_event_property*>(event.data);
        if (std::strcmp(property.name, "time-pos") == 0 && property.format == MPV_FORMAT_DOUBLE) {
            m_hiddenPlayback.positionChanged(m_mpv->get(), *static_cast<const double*>(property.data));
            break;
        }
        if (std::strcmp(property.name, "eof-reached") != 0 || property.format != MPV_FORMAT_FLAG)
            break;
        // keep-open holds the last frame and sends no end-file: this flag is the end of the play.
        if (*static_cast<const int*>(property.data) && !m_atEnd && m_mode != DeviceMode::NotReady
            && !m_hiddenPlayback.soundEnded())
            endReached();
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        m_hiddenPlayback.seekDone();
        break;
    case MPV_EVENT_END_FILE:
        // The file broke off while playing.
        if (m_mode != DeviceMode::NotReady) {
            m_mode = DeviceMode::Stopped;
            finishPending(MCI_NOTIFY_FAILURE);
        }
        break;
    default:
        break;
    }
}

void MpvDevice::endReached()
{
    m_atEnd = true;
    m_mode = DeviceMode::Stopped;
    reachedEnd();
}

MCIERROR MpvDevice::play()
{
    if (!m_mpv)
        return MCIERR_DEVICE_NOT_READY;
    if (m_atEnd) {
        // Nothing left to play: the play ends at once.
        m_mode = DeviceMode::Stopped;
        reachedEnd();
        return MMSYSERR_NOERROR;
    }
    // Nobody sees the picture of a file without sound: its clock plays instead.
    if (m_hiddenPlayback.play()) {
        m_mode = DeviceMode::Playing;
        return MMSYSERR_NOERROR;
    }
    // Not waited for: right after an open mpv is busy with the file's first frame, and the play
    // has nothing to wait for.
    int pause = 0;
    if (mpv_set_property_async(m_mpv->get(), 0, "pause", MPV_FORMAT_FLAG, &pause) < 0)
        return MCIERR_HARDWARE;
    m_mode = DeviceMode::Playing;
    return MMSYSERR_NOERROR;
}

MCIERROR MpvDevice::pause()
{
    if (!m_mpv)
        return MCIERR_DEVICE_NOT_READY;
    int pause = 1;
    if (mpv_set_property(m_mpv->get(), "pause", MPV_FORMAT_FLAG, &pause) < 0)
        return MCIERR_HARDWARE;
    m_hiddenPlayback.pause();
    m_mode = DeviceMode::Paused;
    return MMSYSERR_NOERROR;
}

DWORD MpvDevice::position() const
{
    if (m_atEnd)
        return m_length; // mpv's own time at the end falls short of the duration or passes it
    if (const long long clock = m_hiddenPlayback.position(); clock >= 0)
        return static_cast<DWORD>(clock);
    double seconds = 0;
    if (!m_mpv || mpv_get_property(m_mpv->get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return 0;
    // Only the end reports the length itself.
    return std::min(Milliseconds(seconds), m_length > 0 ? m_length - 1 : 0);
}

MCIERROR MpvDevice::putDestination(const RECT& rect)
{
    m_destination = rect;
    m_placementDue = false;
    return present();
}

MCIERROR MpvDevice::setWindow(HWND window)
{
    m_window = window;
    if (!hasVideo() || !m_output)
        return MMSYSERR_NOERROR; // remembered for the next picture
    if (window != 0 && !FindDisplayWindow(window)) {
        m_window = 0;
        m_output->hide();
        return MCIERR_NO_WINDOW;
    }
    // A window is named before its rectangle is put (after an open, at the natural size): the
    // picture moves with that placement, so no frame shows where the caller does not leave it.
    placeLater();
    return MMSYSERR_NOERROR;
}

void MpvDevice::placeLater()
{
    // Without a placement in this turn of the event loop, the picture goes where it was told.
    m_placementDue = true;
    if (!m_receiver)
        m_receiver = std::make_unique<QObject>();
    QMetaObject::invokeMethod(m_receiver.get(), [this] {
        if (m_placementDue) {
            m_placementDue = false;
            present();
        }
    }, Qt::QueuedConnection);
}

MCIERROR MpvDevice::present()
{
    if (!hasVideo() || !m_output)
        return MMSYSERR_NOERROR; // remembered for nothing: there is no picture
    if (m_window == 0) {
        m_output->hide();
        return MMSYSERR_NOERROR;
    }
    const DisplayWindow* display = FindDisplayWindow(m_window);
    if (!display || !m_output->present(*display, m_destination)) {
        m_window = 0;
        m_output->hide();
        return MCIERR_NO_WINDOW;
    }
    if (m_handOver && !m_path.empty())
        m_handOver->placed(m_path, m_destination);
    return MMSYSERR_NOERROR;
}

} // namespace mci

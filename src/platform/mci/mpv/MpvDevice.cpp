#include "mci/mpv/MpvDevice.h"

#include "mci/MediaLog.h"
#include "mci/mpv/MpvProperties.h"
#include "mci/mpv/OpenErrors.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>


namespace mci {

namespace {

// How long an open may take before the device gives up on mpv.
constexpr std::chrono::seconds kOpenLimit{5};

// How long a play waits for mpv to draw the first frame of a picture shown anew; it draws within
// a few milliseconds of the map, and should that never be told, the play starts anyway.
constexpr std::chrono::milliseconds kDrawLimit{250};

// The largest picture opened, 8K's: a header declaring more could have the decoder's threads hold
// gigabytes of frames.
constexpr std::int64_t kMaxPixels = 8192LL * 4320;

bool VoConfigured(mpv_handle* mpv)
{
    int configured = 0;
    return mpv_get_property(mpv, "vo-configured", MPV_FORMAT_FLAG, &configured) >= 0 && configured;
}

bool IsFlag(const mpv_event_property& property, const char* name)
{
    return std::strcmp(property.name, name) == 0 && property.format == MPV_FORMAT_FLAG;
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
    // A picture on the desktop or inside a control stays for the next file; a control's window
    // that goes first takes it along (MpvHandOver::windowGone). A hidden surface may be gone with
    // its window.
    const bool shows = MpvHandOver::Shows(m_output.get());
    m_hiddenPlayback.close();
    MpvHandOver::Player player = release();
    if (m_handOver && shows) {
        m_handOver->park(std::move(player));
    } else {
        MpvHandOver::destroy(player);
        if (m_handOver)
            m_handOver->releaseLater(); // a standby that no open takes
    }
}

MCIERROR MpvDevice::open(const std::string& element)
{
    std::string path;
    FileIdentity file;
    if (const MCIERROR refused = ReadableFile(element, path, file); refused != MMSYSERR_NOERROR)
        return refused;
    auto [player, source] = takePlayer(path, file);
    if (!player)
        return MCIERR_HARDWARE;
    // The file the handle has just played, unchanged: its demuxer and decoder are kept.
    const bool same = source == Source::TakenOver && !player.file.empty() && player.file == file;
    bind(std::move(player));
    const MCIERROR result = prepare(path, source, same);
    if (result != MMSYSERR_NOERROR) {
        if (source == Source::Beside) { // the open fails as any other would; the player before stays kept
            MpvHandOver::Player failed = release();
            MpvHandOver::destroy(failed);
            m_mode = DeviceMode::NotReady;
        }
        return result;
    }
    m_file = file;
    readShownSize();
    m_hiddenPlayback.loaded(m_mpv.get(), m_can, hasVideo(), HasAudio(m_mpv->get()), m_medium.length(), path);
    takeOver(path, source);
    opened(path);
    return MMSYSERR_NOERROR;
}

std::pair<MpvHandOver::Player, MpvDevice::Source> MpvDevice::takePlayer(const std::string& path,
                                                                        const FileIdentity& file)
{
    if (m_handOver) {
        // A standby, or a hidden player, shows for the window the kept player's picture shows for.
        if (MpvHandOver::Player ready = m_handOver->takeStandby(path, file)) {
            ready.window = m_handOver->parkedWindow();
            return {std::move(ready), Source::Preloaded};
        }
        // Another file than the kept player holds, not foreseen: loaded where it cannot be seen, so
        // that the picture before stays until this one is placed.
        if (!(m_handOver->parkedFile() == file)) {
            if (MpvHandOver::Player hidden = m_handOver->takeHidden(path)) {
                hidden.window = m_handOver->parkedWindow();
                return {std::move(hidden), Source::Beside};
            }
        }
        if (MpvHandOver::Player kept = m_handOver->take())
            return {std::move(kept), Source::TakenOver};
    }
    return {makePlayer(m_options, m_outputs), Source::New};
}

void MpvDevice::bind(MpvHandOver::Player player)
{
    m_output = std::move(player.output);
    m_can = player.can;
    m_mpv = std::move(player.mpv);
    m_window = player.window;
    m_mpv->setEventHandler([this](const mpv_event& event) { handleEvent(event); });
    if (m_can.visibility)
        m_can.visibility->setVisibilityHandler(
            [this](bool hidden) { m_hiddenPlayback.setHidden(hidden, m_mode == DeviceMode::Playing && !m_atEnd); });
}

MpvHandOver::Player MpvDevice::release()
{
    stopWaitingForDraw();
    if (m_can.visibility)
        m_can.visibility->setVisibilityHandler({});
    MpvHandOver::Player player{std::move(m_output), std::move(m_mpv), m_window, m_file, m_can};
    m_can = {};
    return player;
}

MCIERROR MpvDevice::prepare(const std::string& path, Source source, bool same)
{
    if (source == Source::Preloaded) {
        // The file is loaded and its first frame decoded already; its picture shows once it is
        // placed, over the last frame of the file before, which stays until then.
        qCDebug(lcMedia, "%s was loaded beforehand", path.c_str());
        readMedium();
        m_mode = DeviceMode::Stopped;
        return MMSYSERR_NOERROR;
    }
    // A handle taken over keeps its video output; so does a hidden one that has shown a picture
    // (asked before the hidden playback may switch its picture track on again).
    const bool kept = source == Source::TakenOver || (source == Source::Beside && VoConfigured(m_mpv->get()));
    m_hiddenPlayback.loading(m_mpv.get(), m_can);
    if (same && rewind()) {
        qCDebug(lcMedia, "%s sought back to its start", path.c_str());
        return MMSYSERR_NOERROR;
    }
    if (source == Source::TakenOver && m_can.drawn)
        m_can.drawn->loading();
    // A picture not on the screen yet is drawn before the open returns, where nobody sees it.
    return load(path, kept ? Handle::Used : Handle::Fresh, source == Source::Beside ? Wait::Drawn : Wait::Loaded);
}

void MpvDevice::takeOver(const std::string& path, Source source)
{
    // A picture ready beside the one before shows anew where it is placed.
    m_startOnDraw = (source == Source::Preloaded || source == Source::Beside) && hasVideo() && m_can.onScreen;
    if (source == Source::Beside) {
        qCDebug(lcMedia, "%s was loaded beside the picture before", path.c_str());
        m_handOver->adopted();
    }
    if (source == Source::New)
        return; // shown once it is placed
    if (hasVideo())
        placeLater(); // the picture before stays where it is until this file is placed
    else if (source == Source::Beside)
        m_handOver->hideParked(); // nothing of this file to show: the picture before goes now
    else if (source == Source::TakenOver && m_output)
        m_output->hide(); // the last frame of a picture before goes with it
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
        if (MpvHandOver::Shows(m_output.get()) && m_can.shared)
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

// What a load has seen so far of its handle's events.
struct MpvDevice::LoadProgress {
    Handle handle;
    Wait wait;
    bool voConfigured = false; // the video output has a picture's size (a used one: of the file before)
    std::int64_t entry = -1;   // mpv's entry of this file
    bool loaded = false;       // this file has loaded, and has a picture to show
    bool firstFrame = false;   // a used video output is reconfigured by this file's first frame
    bool ready = false;        // the picture is there to be shown
    bool restarted = false;    // and drawn, where nobody sees it yet

    bool done() const { return ready && (wait == Wait::Loaded || restarted); }
};

MCIERROR MpvDevice::load(const std::string& path, Handle handle, Wait wait)
{
    // A used handle keeps its video output, and with it the window mpv maps in the surface: the
    // file is ready once it has loaded, and its first frame replaces the last one shown.
    LoadProgress progress{handle, wait, handle == Handle::Used && VoConfigured(m_mpv->get())};
    if (m_mpv->command({"loadfile", path.c_str()}) < 0)
        return MCIERR_HARDWARE;
    // Wait on this handle only; whatever else it reports is handled as usual.
    const auto deadline = std::chrono::steady_clock::now() + kOpenLimit;
    for (;;) {
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (left.count() <= 0)
            return MCIERR_HARDWARE;
        if (const std::optional<MCIERROR> result = loadStep(m_mpv->waitEvent(left.count()), progress))
            return *result;
        if (progress.done())
            return MMSYSERR_NOERROR;
    }
}

std::optional<MCIERROR> MpvDevice::loadStep(const mpv_event& event, LoadProgress& progress)
{
    switch (event.event_id) {
    case MPV_EVENT_NONE:
        break;
    case MPV_EVENT_START_FILE:
        if (progress.entry < 0)
            progress.entry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        return fileLoaded(progress);
    case MPV_EVENT_VIDEO_RECONFIG:
        // A used output is reconfigured by this file's first frame; a file without one ends first
        // (below) and fails like any other.
        progress.firstFrame = progress.handle == Handle::Used && progress.entry >= 0;
        progress.ready = progress.ready || (progress.firstFrame && progress.loaded);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        handleEvent(event);
        progress.restarted = progress.loaded;
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        // mpv maps its own window inside the surface when it has the first frame; a map of the
        // surface seen before then makes it skip that (it takes the surface's MapNotify for its
        // own). So the picture is ready before open returns.
        const auto& property = *static_cast<const mpv_event_property*>(event.data);
        if (IsFlag(property, "vo-configured")) {
            progress.voConfigured = *static_cast<const int*>(property.data) != 0;
            progress.ready = progress.ready || (progress.voConfigured && progress.loaded);
            break;
        }
        // The end before the first frame: a track without one picture that decodes.
        if (progress.loaded && IsFlag(property, "eof-reached") && *static_cast<const int*>(property.data))
            return MCIERR_INVALID_FILE;
        handleEvent(event);
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto& end = *static_cast<const mpv_event_end_file*>(event.data);
        if (progress.entry >= 0 && end.playlist_entry_id == progress.entry)
            return LoadError(end);
        break; // the end of the file played before in this handle
    }
    default:
        handleEvent(event);
        break;
    }
    return std::nullopt;
}

std::optional<MCIERROR> MpvDevice::fileLoaded(LoadProgress& progress)
{
    const std::int64_t stored = readMedium();
    m_mode = DeviceMode::Stopped;
    // Nothing to show or hear (a picture track of a size no decoder takes), or too much to show.
    if ((!hasVideo() && !HasAudio(m_mpv->get())) || stored > kMaxPixels)
        return MCIERR_INVALID_FILE;
    if (!hasVideo() || !m_output)
        return MMSYSERR_NOERROR;
    progress.loaded = true;
    progress.ready = progress.ready || (progress.voConfigured && progress.handle == Handle::Fresh) || progress.firstFrame;
    return std::nullopt;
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
    const std::int64_t stored = m_medium.readLoaded(m_mpv->get());
    if (hasVideo())
        m_destination = m_medium.natural();
    return stored;
}

void MpvDevice::readShownSize()
{
    if (m_medium.readShown(*m_mpv))
        m_destination = m_medium.natural();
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
        if (!IsFlag(property, "eof-reached"))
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
    if (m_startOnDraw) {
        m_mode = DeviceMode::Playing; // before: a frame drawn already starts the play at once
        startOnDraw();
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

void MpvDevice::startOnDraw()
{
    // mpv draws the paused first frame of a picture mapped anew a moment after the map; played at
    // once it often shows the second frame first, and the file before seems to end a frame late.
    // Started once that frame is drawn, every file shows each of its frames for their time.
    m_startOnDraw = false;
    if (!m_drawLimit) {
        m_drawLimit = std::make_unique<QTimer>();
        m_drawLimit->setSingleShot(true);
        QObject::connect(m_drawLimit.get(), &QTimer::timeout, [this] { unpause(); });
    }
    m_drawLimit->start(kDrawLimit);
    m_can.onScreen->whenDrawn([this] { unpause(); });
}

void MpvDevice::unpause()
{
    stopWaitingForDraw();
    int pause = 0;
    if (m_mpv && m_mode == DeviceMode::Playing)
        mpv_set_property_async(m_mpv->get(), 0, "pause", MPV_FORMAT_FLAG, &pause);
}

void MpvDevice::stopWaitingForDraw()
{
    if (m_drawLimit)
        m_drawLimit->stop();
    if (m_can.onScreen)
        m_can.onScreen->whenDrawn({});
}

MCIERROR MpvDevice::pause()
{
    if (!m_mpv)
        return MCIERR_DEVICE_NOT_READY;
    m_startOnDraw = false;
    stopWaitingForDraw();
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
        return m_medium.length(); // mpv's own time at the end falls short of the duration or passes it
    if (const long long clock = m_hiddenPlayback.position(); clock >= 0)
        return static_cast<DWORD>(clock);
    double seconds = 0;
    if (!m_mpv || mpv_get_property(m_mpv->get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return 0;
    // Only the end reports the length itself.
    const DWORD length = m_medium.length();
    return std::min(Milliseconds(seconds), length > 0 ? length - 1 : 0);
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

#pragma once
// A device that plays one file with libmpv and shows its picture through the session's picture output.

#include "mci/MciDevice.h"
#include "mci/mpv/MpvHandOver.h"
#include "mci/mpv/MpvHandle.h"
#include "mci/mpv/MpvHiddenPlayback.h"
#include "mci/mpv/MpvMedium.h"
#include "mci/mpv/PictureOutput.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

class QObject;
class QTimer;

namespace mci {

/// One file in one mpv handle. Open waits for the file to load; everything after is event-driven.
/// A device opened right after another one closed takes over its handle and picture output.
class MpvDevice : public MciDevice {
public:
    /// options: the handle's options without its picture output's own; outputs: what makes the
    /// picture output of a new handle. handOver: where a closed device leaves its player for the
    /// next open (may be null).
    MpvDevice(MpvOptions options, std::shared_ptr<PictureOutputs> outputs, std::shared_ptr<MpvHandOver> handOver);
    /// Leaves a player whose picture is on the desktop layer to the next open; destroys any other.
    ~MpvDevice() override;

    MCIERROR open(const std::string& element) override;
    MCIERROR play() override;
    MCIERROR pause() override;
    DeviceMode mode() const override { return m_mode; }
    DWORD position() const override;
    DWORD length() const override { return m_medium.length(); }
    bool hasVideo() const override { return m_medium.hasVideo(); }
    RECT destination() const override { return m_destination; }
    MCIERROR putDestination(const RECT& rect) override;
    MCIERROR setWindow(HWND window) override;

    /// A fresh player: a started handle and its picture output; empty when mpv refuses.
    static MpvHandOver::Player makePlayer(const MpvOptions& options, const std::shared_ptr<PictureOutputs>& outputs);

private:
    /// Where the player an open uses comes from, which tells what it holds and shows.
    enum class Source {
        Preloaded, // the standby: this file loaded, its first frame decoded
        Beside,    // hidden beside the kept player, whose picture stays until this one is placed
        TakenOver, // the kept player: its picture stays until this file shows its own
        New,       // a fresh one
    };
    /// Whether a handle's video output has shown a file before this one.
    enum class Handle { Fresh, Used };
    /// What a load waits for: the picture ready to show, or drawn too (not on the screen yet).
    enum class Wait { Loaded, Drawn };
    struct LoadProgress;

    std::pair<MpvHandOver::Player, Source> takePlayer(const std::string& path, const FileIdentity& file);
    /// Makes player this device's, its events and visibility coming here.
    void bind(MpvHandOver::Player player);
    /// The player as it is, for the hand-over; its visibility comes here no more.
    MpvHandOver::Player release();
    /// Loads the file into the player bound, or finds it loaded; same: the handle holds it already.
    MCIERROR prepare(const std::string& path, Source source, bool same);
    /// The file has loaded: what the player showed before gives way to it.
    void takeOver(const std::string& path, Source source);
    void opened(const std::string& path);
    /// A handle without sound that draws into this device's picture output.
    std::unique_ptr<MpvHandle> makePicture() const;
    MCIERROR load(const std::string& path, Handle handle, Wait wait);
    std::optional<MCIERROR> loadStep(const mpv_event& event, LoadProgress& progress);
    std::optional<MCIERROR> fileLoaded(LoadProgress& progress);
    /// Seeks the file the handle holds back to its start; false when it has to be loaded afresh.
    bool rewind();
    std::int64_t readMedium();
    void readShownSize();
    void handleEvent(const mpv_event& event);
    MCIERROR present();
    void endReached();
    void placeLater();
    void startOnDraw();
    void unpause();
    void stopWaitingForDraw();

    MpvOptions m_options;
    std::shared_ptr<PictureOutputs> m_outputs;
    std::shared_ptr<MpvHandOver> m_handOver;
    std::unique_ptr<PictureOutput> m_output; // outlives the handle: mpv renders into it
    OutputCapabilities m_can;                // of m_output
    std::unique_ptr<MpvHandle> m_mpv;
    DeviceMode m_mode = DeviceMode::NotReady;
    bool m_atEnd = false;
    std::string m_path;  // the file open, as mpv was given it
    FileIdentity m_file; // as it was when it was opened
    MpvMedium m_medium;
    RECT m_destination;
    HWND m_window = 0;
    bool m_placementDue = false; // the picture waits for a placement or the next turn of the event loop
    bool m_startOnDraw = false;  // shown anew: the play starts once its first frame is drawn
    std::unique_ptr<QTimer> m_drawLimit; // the play waits for that draw
    std::unique_ptr<QObject> m_receiver; // the queued placement dies with it
    MpvHiddenPlayback m_hiddenPlayback{[this] { endReached(); }, [this] { return makePicture(); }};
};

} // namespace mci

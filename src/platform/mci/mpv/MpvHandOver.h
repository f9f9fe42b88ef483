#pragma once
// What a closed libmpv device leaves to the next open: its mpv handle and the picture output it
// renders into, still showing the last frame. The program closes one file and opens the next within one
// handler; the next device loads into the same handle, so the picture goes straight from the last
// frame of one file to the first of the next, and no handle is made or torn down in between.

#include "mci/mpv/FileIdentity.h"
#include "mci/mpv/MpvHandle.h"
#include "mci/mpv/OutputCapabilities.h"
#include "mci/mpv/PictureOutput.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QTimer;

namespace mci {

/// Keeps one closed device's player until the next open takes it, or until the event loop runs
/// again without an open: then the player goes as a close without a next open would take it.
class MpvHandOver {
public:
    /// A handle and its picture output; the handle goes first, it must not render into a window
    /// that is gone.
    struct Player {
        std::unique_ptr<PictureOutput> output;
        std::unique_ptr<MpvHandle> mpv;
        HWND window = 0; // the display window the picture showed for
        FileIdentity file; // the file loaded in the handle, as it was when it was opened
        OutputCapabilities can; // of output, asked for when it was made
        explicit operator bool() const { return mpv != nullptr; }
    };
    /// Makes a player with a fresh handle and output; an empty one when mpv refuses.
    using PlayerMaker = std::function<Player()>;

    /// maker: how a standby player for the next file is made (none: no standby).
    explicit MpvHandOver(PlayerMaker maker = {});
    /// Releases a player still kept.
    ~MpvHandOver();
    MpvHandOver(const MpvHandOver&) = delete;
    MpvHandOver& operator=(const MpvHandOver&) = delete;

    /// Keeps player (paused, its events going nowhere) for an open that follows before the event
    /// loop runs again; one kept before goes.
    void park(Player player);
    /// The kept player, or an empty one.
    Player take();
    /// The window the kept player's picture shows for (0: none kept).
    HWND parkedWindow() const { return m_parked.window; }
    /// The file the kept player holds, as it was when it was opened (empty: none kept).
    const FileIdentity& parkedFile() const { return m_parked.file; }
    /// Destroys the kept player, the standby and the spare, if any: the picture goes.
    void release();
    /// Releases what is kept at the next turn of the event loop, unless an open takes it first.
    void releaseLater();

    /// An open of path succeeded: the file opened before it is remembered as followed by it.
    void opened(const std::string& path);
    /// The picture of path was placed at rect (the size its standby is made ready at next time).
    void placed(const std::string& path, const RECT& rect)
    {
        m_places[path] = rect;
        m_lastPlace = rect;
    }
    /// Loads the file that followed path the last time into a standby player, paused at its first
    /// frame with its picture hidden and sized as it was placed last time (one never placed: as the
    /// picture placed last), for an open of it that comes next; a standby of another file goes.
    void prepareAfter(const std::string& path);
    /// The standby player when it holds path, unchanged since (file), with its first frame ready;
    /// otherwise an empty one, and the standby goes.
    Player takeStandby(const std::string& path, const FileIdentity& file);
    /// For an open of path that no standby foresaw, while the kept player's picture is on the
    /// desktop beside which another may wait: a player whose picture is hidden (the spare, else a
    /// new one), sized as path was placed last time. Otherwise an empty one.
    Player takeHidden(const std::string& path);
    /// An open took a hidden player and shows its picture once placed: the kept player's picture
    /// stays until the next turn of the event loop, or until the new picture is on the screen
    /// where that comes later, and the player then becomes the spare, its file unloaded.
    void adopted() { m_adopted = true; }
    /// Takes the kept player's picture off the screen.
    void hideParked()
    {
        if (m_parked.output)
            m_parked.output->hide();
    }
    /// The display window is about to go: a player kept that showed for it goes first, so that no
    /// handle is left drawing into a window destroyed with it.
    void windowGone(HWND window);
    /// Releases the players of every hand-over (the application is going).
    static void releaseAll();
    /// Whether the output shows a picture that the next file can take over where it is.
    static bool Shows(const PictureOutput* output) { return output && (output->onDesktop() || output->inControl()); }

    /// Destroys a player in the order it needs.
    static void destroy(Player& player);

private:
    void settle();
    void watchCover(Player& player);
    void covered(unsigned generation);
    void finishCover();
    void unloadSpare();
    void prepareSize(Player& player, const std::string& path) const;
    void handleStandbyEvent(const mpv_event& event);
    void releaseStandby();

    PlayerMaker m_maker;
    Player m_parked;
    Player m_standby;
    std::string m_standbyPath;
    std::int64_t m_standbyEntry = -1; // mpv's entry of the file it loads
    bool m_standbyLoaded = false;
    bool m_standbyShown = false; // its video output has the first frame
    bool m_adopted = false;      // an open took the standby: the parked player is kept as the spare
    Player m_spare;              // a hidden player, its file unloaded once its picture has gone, for the next standby
    bool m_coverDue = false;     // the adopted player's picture is not on the screen yet
    bool m_spareShown = false;   // so the spare's picture, the one before, stays until it is
    unsigned m_cover = 0;        // counts the adopted pictures watched, to tell a late answer
    std::string m_prepareDue;    // a standby to make ready once the spare's picture has gone
    std::unique_ptr<QTimer> m_coverLimit;
    std::string m_lastOpened;
    std::map<std::string, std::string> m_next; // each file opened, and the one opened after it last
    std::map<std::string, RECT> m_places;      // each file placed, and where it was placed last
    std::optional<RECT> m_lastPlace;           // where any picture was placed last
    std::unique_ptr<QObject> m_receiver; // the queued release dies with it
};

} // namespace mci

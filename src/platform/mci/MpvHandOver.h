#pragma once
// What a closed libmpv device leaves to the next open: its mpv handle and the picture output it
// renders into, still showing the last frame. The program closes one file and opens the next within one
// handler; the next device loads into the same handle, so the picture goes straight from the last
// frame of one file to the first of the next, and no handle is made or torn down in between.

#include "FileIdentity.h"
#include "MpvHandle.h"
#include "PictureOutput.h"

#include <memory>

class QObject;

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
        explicit operator bool() const { return mpv != nullptr; }
    };

    MpvHandOver();
    /// Releases a player still kept.
    ~MpvHandOver();
    MpvHandOver(const MpvHandOver&) = delete;
    MpvHandOver& operator=(const MpvHandOver&) = delete;

    /// Keeps player (paused, its events going nowhere) for an open that follows before the event
    /// loop runs again; one kept before goes.
    void park(Player player);
    /// The kept player, or an empty one.
    Player take();
    /// Destroys the kept player, if any: the picture goes.
    void release();
    /// Releases the players of every hand-over (the application is going).
    static void releaseAll();

    /// Destroys a player in the order it needs.
    static void destroy(Player& player);

private:
    Player m_parked;
    std::unique_ptr<QObject> m_receiver; // the queued release dies with it
};

} // namespace mci

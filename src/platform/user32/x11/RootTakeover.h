#pragma once
// What the instances that take the X11 root over share, kept where the desktop lives: root
// properties, which die with the session. Used inside the X11 backend only.

#include "user32/x11/RootBackground.h"

#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace user32 {

struct RootAtoms;

/// The holders of the root's takeover and the user's background they saved. A holder is a window
/// of its own connection, marked and listed in _LOOPWALL_HOLDERS: the server destroys it with a
/// killed process, so a listed window without the mark belongs to a dead holder. The background
/// sits in the _LOOPWALL_SAVED properties. Run every read-modify-write under an x11::ServerGrab.
class RootTakeover {
public:
    enum class Prune { No, Yes };

    RootTakeover(Display* display, const RootAtoms& atoms);

    /// The listed holders that are alive; with Prune::Yes the list drops the dead ones.
    std::vector<unsigned long> liveHolders(Prune prune = Prune::Yes);
    /// Lists exactly these holders (none removes the list).
    void listHolders(const std::vector<unsigned long>& holders);
    /// A new holder window of this connection, marked as one but not yet listed.
    unsigned long createHolder();

    /// The saved background; nullopt when none is saved or it is of another version.
    std::optional<SavedBackground> load();
    void store(const SavedBackground& saved);
    void drop();

private:
    Display* m_display;
    Window m_root;
    const RootAtoms& m_atoms;
};

} // namespace user32

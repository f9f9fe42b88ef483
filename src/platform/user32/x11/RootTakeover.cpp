/*
 * Stores a shared takeover as root window properties: one lists the holder windows, three carry
 * the saved background as numbers, wallpaper text and an optional path. A window from createHolder
 * counts only once listHolders has written it, since liveHolders looks through that list alone.
 * Nothing is cached between calls, so each read asks the server afresh.
 */
#include "user32/x11/RootTakeover.h"

#include "user32/x11/X11Properties.h"
#include "x11/ErrorTrap.h"
#include "x11/Properties.h"

#include <X11/Xatom.h>

#include <unistd.h>

namespace user32 {

RootTakeover::RootTakeover(Display* display, const RootAtoms& atoms)
    : m_display(display)
    , m_root(DefaultRootWindow(display))
    , m_atoms(atoms)
{
}

std::vector<unsigned long> RootTakeover::liveHolders(Prune prune)
{
    const std::vector<unsigned long> listed = x11::ReadLongs(m_display, m_root, m_atoms.holders, XA_WINDOW);
    std::vector<unsigned long> live;
    // The trap is made anew for each window, so one dead id does not count against the next.
    for (const unsigned long window : listed) {
        // A holder's window goes with its connection; an id handed out again lacks the mark.
        x11::ErrorTrap trap(m_display);
        const std::vector<unsigned long> mark = x11::ReadLongs(m_display, window, m_atoms.holderMark, XA_CARDINAL);
        if (!trap.failed() && !mark.empty())
            live.push_back(window);
    }
    // With {A, B} listed and B gone, live is {A} and the list is rewritten; an unchanged list
    // costs no write.
    if (prune == Prune::Yes && live != listed)
        listHolders(live);
    return live;
}

void RootTakeover::listHolders(const std::vector<unsigned long>& holders)
{
    if (holders.empty())
        XDeleteProperty(m_display, m_root, m_atoms.holders);
    else
        x11::WriteLongs(m_display, m_root, m_atoms.holders, XA_WINDOW, holders);
}

unsigned long RootTakeover::createHolder()
{
    XSetWindowAttributes attributes{};
    const Window holder = XCreateWindow(m_display, m_root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
    // liveHolders tests only that the mark is present, not the pid in it.
    x11::WriteLong(m_display, holder, m_atoms.holderMark, XA_CARDINAL, static_cast<unsigned long>(getpid()));
    return holder;
}

std::optional<SavedBackground> RootTakeover::load()
{
    const std::vector<unsigned long> n = x11::ReadLongs(m_display, m_root, m_atoms.saved, XA_CARDINAL);
    // The size is compared first, so n[0] and the indexes below stay in range.
    if (n.size() != SavedBackground().numbers().size() || n[0] != SavedBackground::Version)
        return std::nullopt;
    SavedBackground saved;
    saved.kind = n[1];
    saved.value = n[2];
    saved.color = n[3];
    saved.rootPixmap = n[4];
    saved.esetroot = n[5];
    saved.xsetroot = n[6];
    saved.ourPixmap = n[7];
    saved.ourColor = n[8];
    saved.taken = n[9];
    saved.wallpaper = x11::ReadString(m_display, m_root, m_atoms.savedWallpaper).value_or("");
    saved.path = x11::ReadString(m_display, m_root, m_atoms.savedPath);
    return saved;
}

void RootTakeover::store(const SavedBackground& saved)
{
    x11::WriteLongs(m_display, m_root, m_atoms.saved, XA_CARDINAL, saved.numbers());
    x11::WriteString(m_display, m_root, m_atoms.savedWallpaper, saved.wallpaper);
    // A path left by an earlier store must go, or load would return it with this background.
    if (saved.path)
        x11::WriteString(m_display, m_root, m_atoms.savedPath, *saved.path);
    else
        XDeleteProperty(m_display, m_root, m_atoms.savedPath);
}

void RootTakeover::drop()
{
    for (const Atom property : {m_atoms.saved, m_atoms.savedWallpaper, m_atoms.savedPath})
        XDeleteProperty(m_display, m_root, property);
}

} // namespace user32

#pragma once
// The X11 root window's background as the user set it: reading it, keeping it while a takeover
// lasts, and putting it back exactly. Used inside the X11 backend only.

#include "user32/user32.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace user32 {

struct DrawableGeometry;
struct RootAtoms;

/// The user's background while the desktop is held. Numbers in _LOOPWALL_SAVED, in field order
/// (x11::UserBackground reads the first three).
struct SavedBackground {
    enum Kind : unsigned long { Pixel = 1, Pixmap = 2, Copy = 3 };
    static constexpr unsigned long Version = 1;
    static constexpr unsigned long Absent = 0xffffffff;

    unsigned long kind = Pixel;
    unsigned long value = 0;      // the pixel, or the pixmap the root showed (Copy: ours, freed when done)
    unsigned long color = 0;      // the colour reads answered (COLORREF)
    unsigned long rootPixmap = 0; // the properties as they were; 0 when absent
    unsigned long esetroot = 0;
    unsigned long xsetroot = 0;
    unsigned long ourPixmap = 0;
    unsigned long ourColor = Absent;
    unsigned long taken = 0; // the pixel the takeover shows
    std::string wallpaper;   // what wallpaper reads answered
    std::optional<std::string> path;

    std::vector<unsigned long> numbers() const
    {
        return {Version, kind, value, color, rootPixmap, esetroot, xsetroot, ourPixmap, ourColor, taken};
    }
};

/// The background of one connection's root, of every kind a setter leaves: a pixel, a pixmap
/// published in _XROOTPMAP_ID/ESETROOT_PMAP_ID, or one that nothing names (kept as a copy that
/// Composite gives of the whole background).
class RootBackground {
public:
    /// A pixel of the root where no mapped top-level window covers it.
    struct Sample {
        int x = 0;
        int y = 0;
        unsigned long pixel = 0;
    };

    RootBackground(Display* display, const RootAtoms& atoms);

    /// A pixel no mapped top-level window covers; nullopt when every point looked at is covered.
    std::optional<Sample> sample();
    /// The published root pixmap when the root shows it (at the sample, when there is one), else 0.
    unsigned long shownPixmap(const std::optional<Sample>& sample);
    /// True for a pixmap of the root's screen and depth (not a window).
    bool pixmapExists(unsigned long pixmap);
    /// True for any drawable that exists.
    bool drawableExists(unsigned long drawable);
    unsigned long pixelOf(COLORREF color);
    COLORREF colorOf(unsigned long pixel);

    /// What a wallpaper read answers while the root shows that pixmap (0: none).
    std::string wallpaperAnswer(unsigned long shown);
    /// What a colour read answers: the colour we set last unless the screen contradicts it.
    COLORREF colorAnswer(const std::optional<Sample>& sample);

    /// A copy of the whole background in a pixmap that outlives this connection; 0 without
    /// Composite. Takes a connection of its own: never call it under a server grab.
    unsigned long copy();
    /// The background now, with every property that named it; copy (from copy()) is kept when no
    /// published pixmap shows and the background is not one plain colour.
    SavedBackground snapshot(unsigned long copy);
    /// True while the root still shows the takeover that saved was taken for.
    bool inPlace(const SavedBackground& saved);
    /// Shows the saved background again, with its properties; frees a copy.
    void putBack(const SavedBackground& saved);
    /// Puts back, part by part, what a takeover a crash left still shows: the saved background
    /// while the root shows the takeover's colour, each property the takeover removed that nothing
    /// set since, and our colour while it is the takeover's. What the user set since stays; frees
    /// a copy. Returns the names of the parts that stayed.
    std::vector<std::string> recover(const SavedBackground& saved);
    /// Frees the copy a saved background keeps, when it has one.
    void freeCopy(const SavedBackground& saved);
    /// Shows our colour where the wallpaper was and removes the properties that named it. Nothing
    /// is freed: the saved background needs it.
    void showTaken();

private:
    /// A pixmap's geometry when it is a pixmap of the root's screen and depth, else nullopt.
    std::optional<DrawableGeometry> pixmapGeometry(unsigned long pixmap);
    /// True while the root itself shows the takeover's colour, whatever the properties say.
    bool showsTaken(const SavedBackground& saved);
    /// Shows the saved pixmap or pixel on the root, without its properties.
    void showSaved(const SavedBackground& saved);
    /// The pixmap properties that a takeover removes, with the ids they named before.
    std::vector<std::pair<Atom, unsigned long>> removedProperties(const SavedBackground& saved) const;
    /// Names id in the property, or removes the property when id is 0 or gone.
    void restoreProperty(Atom property, unsigned long id);
    void restorePath(const SavedBackground& saved);
    void restoreColor(const SavedBackground& saved);
    std::string nameOf(Atom property) const;

    Display* m_display;
    Window m_root;
    int m_screen;
    const RootAtoms& m_atoms;
};

} // namespace user32

#pragma once
// The desktop of a Wayland session whose compositor keeps no background settings of its own (the
// wlroots family: sway, Hyprland, river …, where a client such as swaybg draws the wallpaper).
// Session-only, like the X11 root window: nothing is written anywhere, and everything goes with the
// process.

#include "user32/DesktopBackend.h"

#include <memory>
#include <string>

namespace wayland {
class DesktopLayer;
}

namespace user32 {

/// The user's wallpaper client can be neither read nor changed. The wallpaper therefore reads as
/// empty and only the empty path can be set (there is nothing of ours to remove). The desktop
/// colour shows as our own layer above the wallpaper client and beneath every window, covering the
/// primary output, for as long as it differs from the colour the desktop reads as while nothing of
/// ours shows (black, what a compositor shows without a wallpaper client); setting that colour
/// again removes the layer, and the user's wallpaper shows again.
///
/// Work area: what the compositor leaves free of panels' exclusive zones on the primary output (the
/// output of the program's visible window, else the first; while the colour layer shows, the output
/// it shows on), placed at that output's origin, in device pixels; while no output is plugged in,
/// the one read last, so that the picture keeps its place until an output comes.
class WaylandDesktop : public SettingsDesktop {
public:
    /// The colour the desktop reads as while nothing of ours shows.
    static constexpr COLORREF UserColor = 0x00000000;

    /// True when this process can have such a desktop: Qt runs on Wayland and the compositor offers
    /// the layer shell.
    static bool Available();

    WaylandDesktop();
    ~WaylandDesktop() override;
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    std::optional<std::string> wallpaper() override;
    bool setWallpaper(const std::string& path) override;
    COLORREF backgroundColor() override;
    /// False when the layer cannot be made (no compositor to take it).
    bool setBackgroundColor(COLORREF color) override;
    RECT workArea() override;

private:
    std::shared_ptr<wayland::DesktopLayer> m_layer;
    RECT m_workArea{0, 0, 0, 0};
};

} // namespace user32

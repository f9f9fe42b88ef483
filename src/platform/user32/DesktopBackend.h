#pragma once
// The seam behind the user32 calls: what a desktop must offer, and the one choice made at start.

#include "user32.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace user32 {

/// Receives the user32 calls exactly as made (so a recording backend can check every argument).
class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;

    /// SystemParametersInfoA as called.
    virtual BOOL systemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni) = 0;
    /// GetSysColor as called.
    virtual DWORD getSysColor(int nIndex) = 0;
    /// SetSysColors as called.
    virtual BOOL setSysColors(int cElements, const int* lpaElements, const COLORREF* lpaRgbValues) = 0;
};

/// A desktop described by its settings; turns the raw calls into them (buffer rules in one place).
class SettingsDesktop : public DesktopBackend {
public:
    BOOL systemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni) override;
    DWORD getSysColor(int nIndex) override;
    BOOL setSysColors(int cElements, const int* lpaElements, const COLORREF* lpaRgbValues) override;

    /// The current wallpaper path as bytes; empty when there is none, nullopt when it cannot be read.
    virtual std::optional<std::string> wallpaper() = 0;
    /// Sets the wallpaper; the empty path removes it. False when the desktop refuses the path.
    virtual bool setWallpaper(const std::string& path) = 0;
    /// The desktop background colour (COLORREF).
    virtual COLORREF backgroundColor() = 0;
    /// Sets the desktop background colour for the running desktop. False when it was refused.
    virtual bool setBackgroundColor(COLORREF color) = 0;
    /// The primary monitor's work area in screen pixels.
    virtual RECT workArea() = 0;

protected:
    /// True when a wallpaper read back is the saved one: the program reads it into MAX_PATH bytes,
    /// so a longer one comes back cut.
    static bool SameWallpaper(const std::string& now, const std::string& saved);

private:
    // Elements other than the desktop background only colour this process's own windows (none of
    // which asks for them), so they live here.
    std::array<COLORREF, COLOR_MAX + 1> m_otherColors{};
};

/// Makes backend the one the calls use from now on; returns it.
DesktopBackend& UseDesktopBackend(std::unique_ptr<DesktopBackend> backend);

/// Makes the backend that make gives the one the calls use from now on, made when first needed.
/// Should make throw, the call that needed it throws the same, and the next call tries again.
void UseDesktopBackendWhenNeeded(std::function<std::unique_ptr<DesktopBackend>()> make);

/// The backend in use, made now if it was left until needed. Throws std::logic_error when none
/// was chosen.
DesktopBackend& CurrentDesktopBackend();

} // namespace user32

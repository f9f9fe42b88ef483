#pragma once
// Desktop settings in the shape of the classic user32 calls: the wallpaper path, the work area and
// the system colours. The calls go to a backend chosen once at start (DesktopBackend.h).

#include <cstdint>

namespace user32 {

using BOOL = int;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using COLORREF = std::uint32_t;
using LONG = std::int32_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

constexpr UINT SPI_SETDESKWALLPAPER = 0x0014;
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETDESKWALLPAPER = 0x0073;

constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
constexpr UINT SPIF_SENDWININICHANGE = 0x0002;

constexpr int COLOR_BACKGROUND = 1;
/// The highest display element index (COLOR_MENUBAR).
constexpr int COLOR_MAX = 30;

constexpr UINT MAX_PATH = 260;

/// SPI_GETDESKWALLPAPER: copies at most uiParam bytes of the path into pvParam (no terminator added
/// when it fills them). SPI_SETDESKWALLPAPER: pvParam is a zero-terminated path; empty removes the
/// wallpaper, null asks for the default one (here: the wallpaper stays). SPI_GETWORKAREA: pvParam is a RECT
/// of the primary monitor's work area. FALSE for other actions and for a null pvParam where one is
/// needed.
BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni);

/// The colour of a display element; COLOR_BACKGROUND is the desktop background. 0 for an unknown index.
DWORD GetSysColor(int nIndex);

/// Sets the colours of display elements for the running desktop; FALSE when any of them was refused.
BOOL SetSysColors(int cElements, const int* lpaElements, const COLORREF* lpaRgbValues);

} // namespace user32

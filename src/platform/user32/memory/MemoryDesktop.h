#pragma once
// A desktop held in memory for tests: settings a test can set and read, every call recorded as made,
// and scripted answers for the wallpaper calls.

#include "user32/DesktopBackend.h"

#include <string>
#include <vector>

namespace user32 {

/// A desktop that changes nothing outside the process and records every call with its arguments.
/// Starts with no wallpaper, the colour 0x00808000 and a work area of (0, 0)-(1024, 768).
class MemoryDesktop : public SettingsDesktop {
public:
    /// One call as it was made.
    struct Call {
        enum class Kind { SystemParametersInfo, GetSysColor, SetSysColors };
        Kind kind = Kind::SystemParametersInfo;
        UINT action = 0;
        UINT uiParam = 0;
        bool pvParamNull = false;
        /// For SPI_SETDESKWALLPAPER with a pointer: the bytes it pointed to, up to the terminator.
        std::string text;
        UINT fWinIni = 0;
        /// GetSysColor's index.
        int index = 0;
        /// SetSysColors: the count as given, and the arrays' first count entries (when given).
        int count = 0;
        std::vector<int> elements;
        std::vector<COLORREF> values;

        bool operator==(const Call&) const = default;
    };

    /// How SPI_GETDESKWALLPAPER answers.
    enum class WallpaperRead {
        Path,         ///< copies the wallpaper path by the buffer rules
        WritesNothing ///< fails: leaves the buffer untouched and returns FALSE
    };

    /// How SPI_SETDESKWALLPAPER answers.
    enum class WallpaperWrite {
        Accept,        ///< every path is taken
        RefuseNonEmpty ///< a non-empty path is refused (as for a deleted file); removal still works
    };

    BOOL systemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni) override;
    DWORD getSysColor(int nIndex) override;
    BOOL setSysColors(int cElements, const int* lpaElements, const COLORREF* lpaRgbValues) override;

    // The settings themselves: tests set and read them directly, and only the raw calls are recorded.
    std::optional<std::string> wallpaper() override { return m_wallpaper; }
    bool setWallpaper(const std::string& path) override;
    COLORREF backgroundColor() override { return m_color; }
    bool setBackgroundColor(COLORREF color) override;
    RECT workArea() override { return m_workArea; }

    /// Sets the work area that SPI_GETWORKAREA reports.
    void setWorkArea(const RECT& area) { m_workArea = area; }
    /// Chooses how the wallpaper read answers from now on.
    void scriptWallpaperRead(WallpaperRead read) { m_read = read; }
    /// Chooses how the wallpaper write answers from now on.
    void scriptWallpaperWrite(WallpaperWrite write) { m_write = write; }

    /// Every call so far, oldest first.
    const std::vector<Call>& calls() const { return m_calls; }
    /// The calls as text, e.g. SystemParametersInfoA(0x0014, 0, "", 0), GetSysColor(1),
    /// SetSysColors(1, {1}, {0x00100010}); bytes outside printable ASCII as \xNN.
    std::vector<std::string> transcript() const;
    /// Forgets the calls so far.
    void clearCalls() { m_calls.clear(); }

    /// One call in the transcript's form.
    static std::string Describe(const Call& call);

private:
    std::string m_wallpaper;
    COLORREF m_color = 0x00808000;
    RECT m_workArea{0, 0, 1024, 768};
    WallpaperRead m_read = WallpaperRead::Path;
    WallpaperWrite m_write = WallpaperWrite::Accept;
    std::vector<Call> m_calls;
};

/// Prints a call in the transcript's form (GoogleTest picks it up).
void PrintTo(const MemoryDesktop::Call& call, std::ostream* out);

} // namespace user32

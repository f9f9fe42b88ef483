/*
 * Routes the desktop calls to one process-wide backend and gives backends built on a few plain
 * settings their shared argument handling. The free functions get the backend from
 * CurrentDesktopBackend, which makes a deferred one on first use, and log notable results.
 * SettingsDesktop checks the raw arguments and turns them into wallpaper, colour and work area
 * operations that a derived backend supplies. A backend must be chosen before the first call,
 * which throws otherwise.
 */
#include "DesktopBackend.h"
#include "Logging.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace user32 {

namespace {

std::unique_ptr<DesktopBackend>& Backend()
{
    static std::unique_ptr<DesktopBackend> backend;
    return backend;
}

// The backend chosen but not made yet.
std::function<std::unique_ptr<DesktopBackend>()>& Pending()
{
    static std::function<std::unique_ptr<DesktopBackend>()> make;
    return make;
}

bool IsElement(int index)
{
    return index >= 0 && index <= COLOR_MAX;
}

} // namespace

// Clears a pending choice, so that a deferred backend chosen earlier cannot replace this one. The
// returned reference ends with the next choice, which destroys this backend.
DesktopBackend& UseDesktopBackend(std::unique_ptr<DesktopBackend> backend)
{
    if (!backend)
        throw std::logic_error("UseDesktopBackend needs a backend");
    Pending() = nullptr;
    Backend() = std::move(backend);
    return *Backend();
}

void UseDesktopBackendWhenNeeded(std::function<std::unique_ptr<DesktopBackend>()> make)
{
    if (!make)
        throw std::logic_error("UseDesktopBackendWhenNeeded needs a way to make the backend");
    // The old backend goes at once, because CurrentDesktopBackend runs the pending maker only
    // while this slot is empty.
    Backend().reset();
    Pending() = std::move(make);
}

DesktopBackend& CurrentDesktopBackend()
{
    if (!Backend() && Pending()) {
        // If the maker throws or returns null, it stays pending and the next call tries again.
        std::unique_ptr<DesktopBackend> made = Pending()();
        if (!made)
            throw std::logic_error("The desktop backend chosen could not be made");
        UseDesktopBackend(std::move(made));
    }
    if (!Backend())
        throw std::logic_error("No desktop backend was chosen");
    return *Backend();
}

BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni)
{
    const BOOL result = CurrentDesktopBackend().systemParametersInfo(uiAction, uiParam, pvParam, fWinIni);
    if (uiAction == SPI_GETWORKAREA && result) {
        const RECT& r = *static_cast<const RECT*>(pvParam);
        qCDebug(lcDesktop, "work area %d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    } else if (uiAction == SPI_SETDESKWALLPAPER) {
        if (pvParam)
            qCInfo(lcDesktop, "set wallpaper \"%s\": %s", static_cast<const char*>(pvParam), result ? "done" : "refused");
        else
            qCInfo(lcDesktop, "set the default wallpaper: the wallpaper stays");
    } else if (uiAction == SPI_GETDESKWALLPAPER) {
        qCDebug(lcDesktop, "read wallpaper: %s", result ? "done" : "failed");
    }
    return result;
}

DWORD GetSysColor(int nIndex)
{
    return CurrentDesktopBackend().getSysColor(nIndex);
}

BOOL SetSysColors(int cElements, const int* lpaElements, const COLORREF* lpaRgbValues)
{
    const BOOL result = CurrentDesktopBackend().setSysColors(cElements, lpaElements, lpaRgbValues);
    if (lcDesktop().isInfoEnabled()) {
        for (int i = 0; lpaElements && lpaRgbValues && i < cElements; ++i)
            qCInfo(lcDesktop, "set colour %d to 0x%06x", lpaElements[i], static_cast<unsigned>(lpaRgbValues[i]));
        qCInfo(lcDesktop, "set colours: %s", result ? "done" : "refused");
    }
    return result;
}

BOOL SettingsDesktop::systemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT)
{
    // Every change here holds for the running desktop only, so the profile flags change nothing.
    switch (uiAction) {
    case SPI_GETDESKWALLPAPER: {
        if (!pvParam)
            return FALSE;
        const std::optional<std::string> path = wallpaper();
        if (!path)
            return FALSE;
        // With uiParam 260, a 10-byte path is copied with a zero at index 10; a 300-byte path
        // gives its first 260 bytes and no zero. Both answer TRUE.
        const std::size_t room = uiParam;
        const std::size_t copied = std::min(path->size(), room);
        std::memcpy(pvParam, path->data(), copied);
        // The terminator only when it fits: a path as long as the buffer fills it completely.
        if (copied < room)
            static_cast<char*>(pvParam)[copied] = '\0';
        return TRUE;
    }
    case SPI_SETDESKWALLPAPER:
        if (!pvParam)
            return TRUE;
        return setWallpaper(std::string(static_cast<const char*>(pvParam))) ? TRUE : FALSE;
    case SPI_GETWORKAREA:
        if (!pvParam)
            return FALSE;
        *static_cast<RECT*>(pvParam) = workArea();
        return TRUE;
    default:
        return FALSE;
    }
}

// A path read through a MAX_PATH buffer may have been cut, so exactly 260 bytes that match the
// start of a longer saved path count as equal. A 300-byte saved path matches its first 260 bytes,
// but not its first 259.
bool SettingsDesktop::SameWallpaper(const std::string& now, const std::string& saved)
{
    return now == saved
        || (now.size() == MAX_PATH && saved.size() > MAX_PATH && saved.compare(0, MAX_PATH, now) == 0);
}

DWORD SettingsDesktop::getSysColor(int nIndex)
{
    if (nIndex == COLOR_BACKGROUND)
        return backgroundColor();
    return IsElement(nIndex) ? m_otherColors[static_cast<std::size_t>(nIndex)] : 0;
}

BOOL SettingsDesktop::setSysColors(int cElements, const int* lpaElements, const COLORREF* lpaRgbValues)
{
    if (cElements <= 0 || !lpaElements || !lpaRgbValues)
        return FALSE;
    BOOL result = TRUE;
    // A refused element does not stop the rest. For elements 1, 5 and 40, 1 goes to
    // setBackgroundColor, 5 is stored and 40 is out of range: the result is FALSE although the
    // others may have taken effect.
    for (int i = 0; i < cElements; ++i) {
        const int element = lpaElements[i];
        const COLORREF value = lpaRgbValues[i];
        if (element == COLOR_BACKGROUND) {
            if (!setBackgroundColor(value))
                result = FALSE;
        } else if (IsElement(element)) {
            m_otherColors[static_cast<std::size_t>(element)] = value;
        } else {
            result = FALSE;
        }
    }
    return result;
}

} // namespace user32

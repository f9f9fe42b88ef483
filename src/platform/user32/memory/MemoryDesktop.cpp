/*
 * Records each raw desktop call with its arguments, then lets a scripted refusal answer it or
 * passes it to SettingsDesktop. Refused calls are therefore in the record too. The wallpaper and
 * colour setters only change the members held here and leave no trace in the calls. Describe turns
 * a recorded call into one line of text, which both transcript and PrintTo use.
 */
#include "user32/memory/MemoryDesktop.h"

#include <cstdio>
#include <ostream>

namespace user32 {

namespace {

// digits is a minimum padded with zeros: 0x14 with 4 digits gives "0x0014". The buffer has room
// for the prefix and the eight digits of a 32-bit value.
std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The bytes a, " and 0xE9 come out as "a\"\xE9". They are read as unsigned char, since a negative
// char would be widened with its sign and print as more than two digits.
std::string Quoted(const std::string& bytes)
{
    std::string out = "\"";
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out + "\"";
}

// format must return a std::string, to which the separator is joined; items 1 and 2 give {1, 2}
// and an empty list gives {}.
template <typename T, typename Format>
std::string List(const std::vector<T>& items, Format format)
{
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + format(items[i]);
    return out + "}";
}

} // namespace

BOOL MemoryDesktop::systemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni)
{
    Call call;
    call.action = uiAction;
    call.uiParam = uiParam;
    // Only whether the pointer was null is kept, not its address, so equal calls with different
    // buffers compare equal.
    call.pvParamNull = pvParam == nullptr;
    if (uiAction == SPI_SETDESKWALLPAPER && pvParam)
        call.text = static_cast<const char*>(pvParam);
    call.fWinIni = fWinIni;
    m_calls.push_back(call);

    if (uiAction == SPI_GETDESKWALLPAPER && m_read == WallpaperRead::WritesNothing)
        return FALSE;
    // A null pointer or an empty path passes on even while non-empty paths are refused.
    if (uiAction == SPI_SETDESKWALLPAPER && pvParam && m_write == WallpaperWrite::RefuseNonEmpty
        && !call.text.empty())
        return FALSE;
    return SettingsDesktop::systemParametersInfo(uiAction, uiParam, pvParam, fWinIni);
}

DWORD MemoryDesktop::getSysColor(int nIndex)
{
    Call call;
    call.kind = Call::Kind::GetSysColor;
    call.index = nIndex;
    m_calls.push_back(call);
    return SettingsDesktop::getSysColor(nIndex);
}

BOOL MemoryDesktop::setSysColors(int cElements, const int* lpaElements, const COLORREF* lpaRgbValues)
{
    Call call;
    call.kind = Call::Kind::SetSysColors;
    call.count = cElements;
    // A null array leaves its list empty, and a count of zero or less leaves both empty while
    // call.count keeps the number given. An array that is given must hold cElements entries.
    for (int i = 0; i < cElements; ++i) {
        if (lpaElements)
            call.elements.push_back(lpaElements[i]);
        if (lpaRgbValues)
            call.values.push_back(lpaRgbValues[i]);
    }
    m_calls.push_back(call);
    return SettingsDesktop::setSysColors(cElements, lpaElements, lpaRgbValues);
}

bool MemoryDesktop::setWallpaper(const std::string& path)
{
    // The scripted refusal applies to the raw call alone, so a direct set succeeds whatever
    // m_write says.
    m_wallpaper = path;
    return true;
}

bool MemoryDesktop::setBackgroundColor(COLORREF color)
{
    m_color = color;
    return true;
}

std::vector<std::string> MemoryDesktop::transcript() const
{
    std::vector<std::string> lines;
    for (const Call& call : m_calls)
        lines.push_back(Describe(call));
    return lines;
}

std::string MemoryDesktop::Describe(const Call& call)
{
    switch (call.kind) {
    case Call::Kind::GetSysColor:
        return "GetSysColor(" + std::to_string(call.index) + ")";
    case Call::Kind::SetSysColors:
        return "SetSysColors(" + std::to_string(call.count) + ", "
            + List(call.elements, [](int e) { return std::to_string(e); }) + ", "
            + List(call.values, [](COLORREF v) { return Hex(v, 8); }) + ")";
    case Call::Kind::SystemParametersInfo:
        break;
    }
    // A null pointer is told apart from an empty path, which prints as "". The contents of other
    // buffers were not recorded, so they appear just as the word buffer.
    std::string pointer = "buffer";
    if (call.pvParamNull)
        pointer = "null";
    else if (call.action == SPI_SETDESKWALLPAPER)
        pointer = Quoted(call.text);
    return "SystemParametersInfoA(" + Hex(call.action, 4) + ", " + std::to_string(call.uiParam) + ", "
        + pointer + ", " + std::to_string(call.fWinIni) + ")";
}

void PrintTo(const MemoryDesktop::Call& call, std::ostream* out)
{
    *out << MemoryDesktop::Describe(call);
}

} // namespace user32

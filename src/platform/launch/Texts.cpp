/*
 * Picks between the English and Japanese wording of a message and makes names fit to print. Both
 * the UTF-8 check and the quoting step through their bytes with one sequence measurer, which must
 * be given at least one byte; their loops see to that by running while something is left.
 */
#include "Texts.h"

#include <QLocale>
#include <QStringList>

#include <cstdio>

namespace launch {

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes, 0 when there is none: no
// overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t SequenceLength(std::string_view bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // A lower second byte after e0 would be an overlong form of a shorter sequence.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        // ed a0 and above would be the surrogates, U+D800 to U+DFFF.
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        // f4 90 would begin at U+110000.
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        // Continuation bytes 80 to bf, the overlong leads c0 and c1, and f5 to ff cannot begin a
        // sequence.
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return length;
}

} // namespace

Language UserLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return !languages.isEmpty() && languages.first().startsWith(QLatin1String("ja")) ? Language::Japanese
                                                                                       : Language::English;
}

std::string InUserLanguage(std::string english, std::string japanese)
{
    return UserLanguage() == Language::Japanese ? std::move(japanese) : std::move(english);
}

bool IsUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t length = SequenceLength(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string Quoted(std::string_view name)
{
    std::string line = "'";
    while (!name.empty()) {
        const std::size_t length = SequenceLength(name);
        const auto byte = static_cast<unsigned char>(name.front());
        if (length == 0 || byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
            name.remove_prefix(1);
            continue;
        }
        // A real backslash shows as two, so a name with the four characters \x0a differs from one
        // with a line break.
        if (byte == '\\' || byte == '\'')
            line += '\\';
        line += name.substr(0, length);
        name.remove_prefix(length);
    }
    return line + "'";
}

} // namespace launch

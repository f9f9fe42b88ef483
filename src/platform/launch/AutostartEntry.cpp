/*
 * Turns a program and its arguments into the text of a desktop entry, and writes or deletes such
 * an entry at one path under the user's configuration directory. Each argument is checked and
 * escaped while the text is built, so one that cannot be held throws before there is a text to
 * write. Writing and removing both work out the path afresh; nothing is kept between calls.
 */
#include "AutostartEntry.h"

#include "Texts.h"
#include "UserFiles.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace launch {

namespace {

// The characters that make an argument need quotes in an Exec key.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// The escapes of a string value: a backslash, and the white space a line cannot hold.
std::string EscapedValue(const std::string& value)
{
    std::string escaped;
    for (const char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string AutostartEntry::Path()
{
    return ConfigHome() + "/autostart/" LOOPWALL_APP_ID ".desktop";
}

std::string AutostartEntry::ExecArgument(const std::string& argument)
{
    if (!IsUtf8(argument))
        throw std::invalid_argument(InUserLanguage(Quoted(argument) + ": an autostart entry holds only UTF-8 names",
            Quoted(argument) + ": 自動起動エントリには UTF-8 の名前しか書けません"));
    for (const char c : argument) {
        // Where char is signed, the bytes of a multi-byte character are negative and would count
        // as below 0x20 without this cast, so a Japanese name would be refused.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f)
            throw std::invalid_argument(InUserLanguage(
                Quoted(argument) + ": an autostart entry cannot hold this name's control characters",
                Quoted(argument) + ": 自動起動エントリにはこの名前の制御文字を書けません"));
    }
    std::string quoted;
    // An empty argument is quoted too, as it would otherwise vanish from the command. '%' alone
    // calls for no quotes: 100% becomes 100%%.
    const bool quotes = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    for (const char c : argument) {
        if (quotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += '\\';
        quoted += c;
        // Field codes (%f, %F …) start with '%': a literal one is doubled.
        if (c == '%')
            quoted += '%';
    }
    // Quoting comes before escaping, since a reader undoes them in the reverse order: a$b becomes
    // "a\$b" and then "a\\$b", and one backslash in a name ends up as four.
    return EscapedValue(quotes ? "\"" + quoted + "\"" : quoted);
}

std::string AutostartEntry::Text(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string exec = ExecArgument(program);
    for (const std::string& argument : arguments)
        exec += " " + ExecArgument(argument);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=loopwall\n"
           "Comment=Plays media files in an endless loop from the start of the session\n"
           "Comment[ja]=セッションの開始からメディアファイルを繰り返し再生します\n"
           "Exec=" + exec + "\n"
           "Icon=" LOOPWALL_APP_ID "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void AutostartEntry::Write(const std::string& text)
{
    WriteAtomically(Path(), text);
}

bool AutostartEntry::Remove()
{
    const std::string path = Path();
    if (unlink(path.c_str()) == 0)
        return true;
    // A missing autostart directory gives the same error, and also counts as no entry.
    if (errno == ENOENT)
        return false;
    throw std::runtime_error("cannot remove " + path + ": " + std::strerror(errno));
}

} // namespace launch

/*
 * Parses playlist text line by line into entries that carry either a path or a problem, without
 * touching the disk. A line is trimmed, then blank and # lines drop out, a line with a scheme is
 * treated as a URL, and what remains is a path made absolute against the playlist's folder. Line
 * numbers count skipped lines too, so that a message points at the line an editor shows.
 */
#include "Playlist.h"

#include "Texts.h"

#include <QByteArray>

#include <cctype>
#include <filesystem>

namespace launch {

namespace {

std::string Lower(std::string s)
{
    // tolower is undefined for most negative values, which bytes above 0x7f are where char is
    // signed; hence the cast.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string Trimmed(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// "scheme:" as URLs begin (RFC 3986), two letters at least so that no drive letter counts.
std::size_t SchemeLength(const std::string& entry)
{
    std::size_t i = 0;
    while (i < entry.size() && (std::isalnum(static_cast<unsigned char>(entry[i])) || entry[i] == '+'
                                   || entry[i] == '-' || entry[i] == '.'))
        ++i;
    const bool scheme = i >= 2 && i < entry.size() && entry[i] == ':' && std::isalpha(static_cast<unsigned char>(entry[0]));
    return scheme ? i : 0;
}

Playlist::Entry FromUrl(const std::string& entry, std::size_t schemeLength, int line)
{
    Playlist::Entry result;
    result.line = line;
    std::string rest = entry.substr(schemeLength + 1);
    if (Lower(entry.substr(0, schemeLength)) == "file") {
        // file:///path, file://localhost/path and file:/path are this computer's; the query and the
        // fragment are no part of the path.
        std::string host;
        if (rest.compare(0, 2, "//") == 0) {
            // For //localhost/a.mp4 the slash is at 11: the host is the 9 characters from 2, and
            // rest becomes /a.mp4.
            const std::size_t slash = rest.find('/', 2);
            host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
            rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        }
        // Cut before decoding, so that an escaped %23 or %3F stays in the path as # or ?.
        rest = rest.substr(0, rest.find_first_of("?#"));
        if ((host.empty() || Lower(host) == "localhost") && !rest.empty() && rest[0] == '/') {
            result.path = QByteArray::fromPercentEncoding(QByteArray::fromStdString(rest)).toStdString();
            return result;
        }
    }
    result.problem = InUserLanguage(Quoted(entry) + " is not a file on this computer",
        Quoted(entry) + " はこのコンピュータのファイルではありません");
    return result;
}

} // namespace

bool Playlist::IsPlaylistName(const std::string& name)
{
    const std::string lower = Lower(name);
    return EndsWith(lower, ".m3u") || EndsWith(lower, ".m3u8");
}

Playlist Playlist::Parse(const std::string& text, const std::string& folder)
{
    Playlist playlist;
    std::size_t start = 0;
    // A byte order mark, as some writers put before UTF-8.
    if (text.compare(0, 3, "\xef\xbb\xbf") == 0)
        start = 3;
    // After a final newline start equals text.size() and gives one more, empty line, which is
    // skipped. For a last line without a newline end is the size, so start passes it and the loop
    // stops.
    for (int line = 1; start <= text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string entry = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (entry.empty() || entry[0] == '#')
            continue;
        if (const std::size_t scheme = SchemeLength(entry)) {
            playlist.m_entries.push_back(FromUrl(entry, scheme, line));
            continue;
        }
        const std::filesystem::path path = entry[0] == '/' ? std::filesystem::path(entry)
                                                           : std::filesystem::path(folder) / entry;
        playlist.m_entries.push_back({line, path.lexically_normal().string(), {}});
    }
    return playlist;
}

} // namespace launch

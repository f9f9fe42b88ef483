#pragma once
// M3U playlists, as players and file managers write them (.m3u, .m3u8).

#include <string>
#include <vector>

namespace launch {

/// The entries of one playlist.
class Playlist {
public:
    /// One entry: the path it names, or why it names none here.
    struct Entry {
        int line = 0;
        std::string path;    // absolute; empty when problem says why not
        std::string problem; // one line in the user's language, or empty
    };

    /// Whether name is a playlist's: it ends in .m3u or .m3u8, in any case.
    static bool IsPlaylistName(const std::string& name);

    /// Reads the text of a playlist that lies in folder: one entry a line, in order; relative
    /// paths taken from folder, file URLs read as paths; blank lines and # lines skipped.
    static Playlist Parse(const std::string& text, const std::string& folder);

    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

} // namespace launch

#pragma once
// What the names on a command line stand for: the media files to add, in order.

#include <string>
#include <vector>

namespace launch {

/// The files that names stand for, and what was left out.
struct MediaFiles {
    /// Absolute paths, in order: a file as it is (also one that does not exist or cannot be
    /// played: the player says so when its turn comes), a folder's media files by name, a
    /// playlist's entries, each entry taken the same way.
    std::vector<std::string> files;
    /// One line for each name or entry left out, saying why, in the user's language.
    std::vector<std::string> problems;

    /// At most this many files: a list beyond it is cut there.
    static constexpr std::size_t kMaxFiles = 100000;
    /// A larger playlist is left out unread.
    static constexpr std::size_t kMaxPlaylistBytes = 8 * 1024 * 1024;
    /// Playlists in playlists, this deep at most.
    static constexpr int kMaxNesting = 16;

    /// Takes names as given on a command line, relative ones from workingFolder.
    static MediaFiles Of(const std::vector<std::string>& names, const std::string& workingFolder);
};

/// name made absolute against folder, "." and ".." steps and doubled slashes taken out.
std::string AbsolutePath(const std::string& name, const std::string& folder);

} // namespace launch

#pragma once
// The media files directly in a folder, in the order a file manager shows them by name.

#include <string>
#include <vector>

namespace launch {

/// Lists one folder (not the folders in it).
class MediaFolder {
public:
    /// The regular files of folder whose content type is video, audio (a playlist is no medium) or
    /// GIF, as absolute paths in NameBefore order; hidden files left out. Throws std::runtime_error
    /// with the system's reason when the folder cannot be read.
    static std::vector<std::string> Files(const std::string& folder);

    /// A file manager's order by name: the user's language, letters without regard to case, runs of
    /// digits by their value ("clip 9" before "clip 10"), and byte order where that leaves a tie.
    static bool NameBefore(const std::string& a, const std::string& b);

    /// Whether the content type named is one the program plays: video/*, audio/* and image/gif, but
    /// not the playlists among them.
    static bool IsMediaType(const std::string& type);
};

} // namespace launch

#pragma once
// The user's own folders as the XDG base directories name them, and the small files the start reads
// and writes there: read without ever waiting on a pipe, written whole or not at all.

#include <cstddef>
#include <string>

namespace launch {

/// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or not absolute (as the XDG rules say).
std::string ConfigHome();
/// $XDG_STATE_HOME, or ~/.local/state likewise.
std::string StateHome();

/// What reading a file gave: its bytes, or why there are none.
struct FileRead {
    enum class Outcome { Read, Missing, NotRegular, TooLarge, Failed };
    Outcome outcome = Outcome::Failed;
    std::string bytes;
    /// The file's size (TooLarge), or the system's error text (Failed).
    std::string detail;
};

/// Reads path when it is a regular file of at most limit bytes; a pipe or a device is never opened
/// for reading, so nothing waits on a writer.
FileRead ReadRegularFile(const std::string& path, std::size_t limit);

/// Replaces path by bytes in one step (a file of its own, then renamed over it), making its folder
/// (mode 0700) when missing; throws std::runtime_error with the system's reason.
void WriteAtomically(const std::string& path, const std::string& bytes);

/// The folder part of path: everything before its last slash ("/" for "/a").
std::string FolderOf(const std::string& path);

} // namespace launch

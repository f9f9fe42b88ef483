#pragma once
// The folder the file dialog opens in: the one its last files came from, kept between runs.

#include <optional>
#include <string>

namespace launch {

/// The record $XDG_STATE_HOME/loopwall/dialog-folder.
class DialogFolder {
public:
    /// Where the record lies (~/.local/state when XDG_STATE_HOME is unset, empty or relative).
    static std::string Path();

    /// The folder kept, when the record is ours and names a folder that is there; nothing otherwise
    /// (no record, one that cannot be read, or one that something else wrote).
    static std::optional<std::string> Read();

    /// Keeps folder for the next dialog, replacing the record in one step; throws std::runtime_error.
    static void Write(const std::string& folder);

    /// The record's text for folder, and the folder that a record's text names.
    static std::string Text(const std::string& folder);
    static std::optional<std::string> FolderIn(const std::string& text);
};

} // namespace launch

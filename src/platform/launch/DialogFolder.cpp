/*
 * Turns a folder's path into a two-line record and back, and keeps that record under the state
 * folder. Writing escapes the path and hands the text to the atomic writer; reading goes the other
 * way and gives the folder back once it has passed the text check and a look at the disk. Escaping
 * and unescaping must change together, or records already written no longer read back as the same
 * folder.
 */
#include "DialogFolder.h"

#include "UserFiles.h"

#include <sys/stat.h>

namespace launch {

namespace {

// The first line says whose record it is; the second holds the folder, backslashes and line breaks
// escaped, since a folder's name may hold either.
constexpr std::string_view kHeader = "# loopwall: the folder of the files the file dialog gave last\n";
constexpr std::string_view kKey = "folder=";
constexpr std::size_t kMaxBytes = 64 * 1024;

} // namespace

std::string DialogFolder::Path()
{
    return StateHome() + "/loopwall/dialog-folder";
}

std::string DialogFolder::Text(const std::string& folder)
{
    std::string text(kHeader);
    text += kKey;
    for (const char c : folder) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    return text + "\n";
}

std::optional<std::string> DialogFolder::FolderIn(const std::string& text)
{
    const std::string start = std::string(kHeader) + std::string(kKey);
    // The prefix is compared first, so back() is not reached with an empty text.
    if (text.compare(0, start.size(), start) != 0 || text.back() != '\n')
        return std::nullopt;
    std::string folder;
    for (std::size_t i = start.size(); i + 1 < text.size(); ++i) {
        if (text[i] == '\n')
            return std::nullopt;
        if (text[i] != '\\') {
            folder += text[i];
            continue;
        }
        // The last newline ends the record and cannot be the second half of an escape: a text
        // ending in a backslash and that newline is refused here.
        if (++i + 1 >= text.size() || (text[i] != '\\' && text[i] != 'n'))
            return std::nullopt;
        folder += text[i] == 'n' ? '\n' : '\\';
    }
    if (folder.empty() || folder[0] != '/')
        return std::nullopt;
    return folder;
}

std::optional<std::string> DialogFolder::Read()
{
    const FileRead read = ReadRegularFile(Path(), kMaxBytes);
    if (read.outcome != FileRead::Outcome::Read)
        return std::nullopt;
    const std::optional<std::string> folder = FolderIn(read.bytes);
    struct stat info {};
    if (!folder || stat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return folder;
}

void DialogFolder::Write(const std::string& folder)
{
    WriteAtomically(Path(), Text(folder));
}

} // namespace launch

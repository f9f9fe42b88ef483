/*
 * Expands the names of a command line into one flat list of files, depth first, so that a
 * playlist's entries land where the playlist was named. Each name is made absolute, then sorted by
 * what the disk shows into folder, playlist or plain file; playlist entries come back through the
 * same step one level deeper. One walker serves a whole call, so the file limit and the single
 * notice about it hold across all names. A folder or playlist that cannot be read becomes a
 * problem line, and the walk goes on.
 */
#include "MediaFiles.h"

#include "MediaFolder.h"
#include "Playlist.h"
#include "Texts.h"
#include "UserFiles.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace launch {

namespace {

/// Walks names, folders and playlists once, keeping the playlists being read against cycles.
class Expansion {
public:
    explicit Expansion(MediaFiles& result) : m_result(result) {}

    // shown: how a message names it (as given, or the playlist's line).
    void Take(const std::string& path, const std::string& shown, int depth)
    {
        // stat follows symbolic links, so a link is taken as what it points to. When it fails the
        // path still goes to Add, even with a playlist's name. The folder test comes first: a
        // folder called x.m3u is listed, not parsed.
        struct stat info {};
        const bool exists = stat(path.c_str(), &info) == 0;
        if (exists && S_ISDIR(info.st_mode))
            TakeFolder(path, shown);
        else if (exists && Playlist::IsPlaylistName(path))
            TakePlaylist(path, shown, info, depth);
        else
            Add(path);
    }

private:
    void Add(const std::string& path)
    {
        if (m_result.files.size() < MediaFiles::kMaxFiles) {
            m_result.files.push_back(path);
        } else if (!m_cut) {
            // The flag makes the notice appear once, however many files follow.
            m_cut = true;
            const std::string most = std::to_string(MediaFiles::kMaxFiles);
            Say(InUserLanguage("only the first " + most + " files are added",
                "最初の " + most + " 個のファイルだけを加えます"));
        }
    }

    void Say(std::string problem) { m_result.problems.push_back(std::move(problem)); }

    void TakeFolder(const std::string& path, const std::string& shown)
    {
        // The listing is complete before the first Add, so a folder that fails halfway adds
        // nothing.
        try {
            for (const std::string& file : MediaFolder::Files(path))
                Add(file);
        } catch (const std::runtime_error& e) {
            Say(InUserLanguage("folder " + shown + " left out: it cannot be read (" + e.what() + ")",
                "フォルダ " + shown + " は加えません: 読み込めません (" + e.what() + ")"));
        }
    }

    void TakePlaylist(const std::string& path, const std::string& shown, const struct stat& info, int depth)
    {
        // Device and inode identify the file itself, so a cycle is caught also when it runs
        // through a link or another spelling of the path.
        const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
        if (std::find(m_reading.begin(), m_reading.end(), identity) != m_reading.end())
            return Say(InUserLanguage(shown + " left out: it names a playlist that is being read already",
                shown + " は加えません: 読み込み中のプレイリストを指しています"));
        // A playlist named on the command line has depth 0, so depths 0 to 15 are read and one at
        // depth 16 is left out.
        if (depth >= MediaFiles::kMaxNesting)
            return Say(InUserLanguage(shown + " left out: playlists nested more than "
                    + std::to_string(MediaFiles::kMaxNesting) + " deep",
                shown + " は加えません: プレイリストの入れ子が " + std::to_string(MediaFiles::kMaxNesting)
                    + " 段を超えています"));
        const std::optional<Playlist> playlist = Read(path, shown);
        if (!playlist)
            return;
        m_reading.push_back(identity);
        for (const Playlist::Entry& entry : playlist->Entries()) {
            const std::string line = std::to_string(entry.line);
            if (!entry.problem.empty())
                Say(InUserLanguage(shown + " line " + line + " left out: " + entry.problem,
                    shown + " の " + line + " 行目は加えません: " + entry.problem));
            else
                Take(entry.path, InUserLanguage(shown + " line " + line, shown + " の " + line + " 行目"), depth + 1);
        }
        // Taken off again, so that the list holds just the playlists on the way down to here:
        // naming the same one twice in a row is no cycle, and both times add its files.
        m_reading.pop_back();
    }

    // The playlist's entries; its text is let go before they are taken.
    std::optional<Playlist> Read(const std::string& path, const std::string& shown)
    {
        const FileRead read = ReadRegularFile(path, MediaFiles::kMaxPlaylistBytes);
        if (read.outcome != FileRead::Outcome::Read) {
            const auto [english, japanese] = Unread(read);
            Say(InUserLanguage("playlist " + shown + " left out: " + english,
                "プレイリスト " + shown + " は加えません: " + japanese));
            return std::nullopt;
        }
        // No path can hold a NUL byte, so a file with one is taken for binary and refused whole.
        if (read.bytes.find('\0') != std::string::npos) {
            Say(InUserLanguage("playlist " + shown + " left out: it is not text",
                "プレイリスト " + shown + " は加えません: テキストではありません"));
            return std::nullopt;
        }
        return Playlist::Parse(read.bytes, FolderOf(path));
    }

    // Why a playlist was not read, in English and in Japanese.
    static std::pair<std::string, std::string> Unread(const FileRead& read)
    {
        const std::string most = std::to_string(MediaFiles::kMaxPlaylistBytes / (1024 * 1024));
        switch (read.outcome) {
        case FileRead::Outcome::NotRegular:
            return {"it is not a regular file", "通常のファイルではありません"};
        case FileRead::Outcome::TooLarge:
            return {read.detail + " bytes, more than a playlist may have (" + most + " MiB)",
                read.detail + " バイトで、プレイリストの上限 (" + most + " MiB) を超えています"};
        // A file that is missing ends here, with the system's reason in detail.
        default:
            return {"it cannot be read (" + read.detail + ")", "読み込めません (" + read.detail + ")"};
        }
    }

    MediaFiles& m_result;
    std::vector<std::pair<dev_t, ino_t>> m_reading;
    bool m_cut = false;
};

} // namespace

std::string AbsolutePath(const std::string& name, const std::string& folder)
{
    const std::filesystem::path path = !name.empty() && name[0] == '/' ? std::filesystem::path(name)
                                                                       : std::filesystem::path(folder) / name;
    // Works on the text alone, with no look at the disk: /a/b/../c//d becomes /a/c/d even where b
    // is a link.
    return path.lexically_normal().string();
}

MediaFiles MediaFiles::Of(const std::vector<std::string>& names, const std::string& workingFolder)
{
    MediaFiles result;
    Expansion expansion(result);
    for (const std::string& name : names) {
        if (name.empty())
            result.problems.push_back(InUserLanguage("an empty name left out", "空の名前は加えません"));
        else
            expansion.Take(AbsolutePath(name, workingFolder), Quoted(name), 0);
    }
    return result;
}

} // namespace launch

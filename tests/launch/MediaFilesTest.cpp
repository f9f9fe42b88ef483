// What the names on a command line stand for: files as given, folders by name and content type,
// playlists entry by entry, and everything that fights back left out in one line, never waited on.

#include "launch/MediaFiles.h"
#include "launch/MediaFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The stream is a temporary that closes at the end of its statement, so the bytes are in place
// before a case resizes the file or removes its permissions.
void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Content types are judged by name and bytes: these begin as such files do.
const std::string kMp4 = std::string("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24);
const std::string kGif = "GIF89a\x01\0\x01\0\0\0\0;";
const std::string kPng = "\x89PNG\r\n\x1a\n";

// One run of the Expand test: make fills the folder, names go through Rooted into MediaFiles::Of,
// and files and problems must come back in this number and order. Empty problems therefore mean
// that nothing may be reported.
struct ExpandCase {
    const char* name;
    std::function<void(const fs::path& root)> make;
    Strings names;         // as given; "@" stands for the root folder
    Strings files;         // relative to the root
    Strings problems = {}; // a part of each line left out, in order
    bool asNonRoot = false; // root reads every file: the case needs a user who cannot
};

void PrintTo(const ExpandCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string Rooted(std::string s, const fs::path& root)
{
    for (std::size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at + 1))
        s.replace(at, 1, root.string());
    return s;
}

// Thirteen entries, of which seven are expected back. The hidden file, the text, the picture, the
// playlist, the subfolder and the pipe are passed over without a problem line.
void MediaFolderOfEveryKind(const fs::path& root)
{
    const fs::path d = root / "media";
    Write(d / "clip 10.mp4", kMp4);
    Write(d / "clip 9.mp4", kMp4);
    Write(d / "Clip 1.mkv", "\x1a\x45\xdf\xa3");
    Write(d / "song.mp3", "ID3\x04");
    Write(d / "loop", kGif);                   // a GIF by its bytes alone
    Write(d / "caf\xe9.mp4", kMp4);            // a name that is not UTF-8
    Write(d / ".hidden.mp4", kMp4);
    Write(d / "notes.txt", "hello");
    Write(d / "cover.png", kPng);
    Write(d / "list.m3u", "#EXTM3U\nclip 9.mp4\n");
    Write(d / "sub" / "inside.mp4", kMp4);
    // An ordinary open of a pipe for reading waits for a writer, and none comes here, so looking
    // inside it for a content type would hang the test.
    mkfifo((d / "pipe.mp4").c_str(), 0644);
    fs::create_symlink(d / "clip 9.mp4", d / "link.mp4");
}

// Writes length + 1 playlists, each naming the next, and only the last names a media file. With
// length 20, starting at p0 takes 21 nested playlists to reach end.mp4, over the limit of 16,
// while starting at p15 takes 6.
void Chain(const fs::path& root, int length)
{
    for (int i = 0; i < length; ++i)
        Write(root / ("p" + std::to_string(i) + ".m3u"), "p" + std::to_string(i + 1) + ".m3u\n");
    Write(root / ("p" + std::to_string(length) + ".m3u"), "end.mp4\n");
}

// The first case creates no files, so a name need not exist to be kept, and "sub/../a.mp4" is
// shortened although there is no sub to walk through.
const ExpandCase kCases[] = {
    {"FilesAsGivenInOrder", [](const fs::path&) {},
        {"b.mp4", "sub/../a.mp4", "./missing.mp4", "@/abs.mp4", "-dash.mp4", "two\nlines.mp4", "caf\xe9.mp4"},
        {"b.mp4", "a.mp4", "missing.mp4", "abs.mp4", "-dash.mp4", "two\nlines.mp4", "caf\xe9.mp4"}},
    {"AFoldersMediaByNameAndContent", MediaFolderOfEveryKind, {"media"},
        {"media/caf\xe9.mp4", "media/Clip 1.mkv", "media/clip 9.mp4", "media/clip 10.mp4", "media/link.mp4",
            "media/loop", "media/song.mp3"}},
    {"AFolderNamedLikeAPlaylist", [](const fs::path& r) { Write(r / "odd.m3u" / "a.mp4", kMp4); }, {"odd.m3u/"},
        {"odd.m3u/a.mp4"}},
    {"APlaylistsEntries", [](const fs::path& r) {
            Write(r / "pl" / "list.m3u8",
                "\xef\xbb\xbf#EXTM3U\r\n#EXTINF:1,Red\r\n../media/red.mp4\r\n\r\n" + r.string() + "/green.mp4\n"
                "file://" + r.string() + "/with%20space%E3%81%82.mp4\nfile://localhost" + r.string() + "/local.mp4\n"
                "   trimmed.mp4  \nhttp://example.com/a.mp4\nfile://elsewhere/x.mp4\nmissing.mp4\n# the end");
        },
        {"pl/list.m3u8"},
        {"media/red.mp4", "green.mp4", "with space\xe3\x81\x82.mp4", "local.mp4", "pl/trimmed.mp4", "pl/missing.mp4"},
        {"'pl/list.m3u8' line 9 left out: 'http://example.com/a.mp4' is not a file on this computer",
            "'pl/list.m3u8' line 10 left out: 'file://elsewhere/x.mp4'"}},
    {"APlaylistThatNamesItself", [](const fs::path& r) { Write(r / "self.m3u", "a.mp4\nself.m3u\n./SELF.M3U\nb.mp4\n");
            fs::create_symlink(r / "self.m3u", r / "SELF.M3U"); },
        {"self.m3u"}, {"a.mp4", "b.mp4"},
        {"'self.m3u' line 2 left out: it names a playlist that is being read already", "'self.m3u' line 3"}},
    {"PlaylistsThatNameEachOther", [](const fs::path& r) {
            // a.m3u gives 1, then 3 from b.m3u, whose way back is cut, then 2. b.m3u is then read
            // afresh and gives 3, 1, 2: only a playlist still being read is refused, not one
            // already finished.
            Write(r / "a.m3u", "1.mp4\nb.m3u\n2.mp4\n");
            Write(r / "b.m3u", "3.mp4\na.m3u\n");
        },
        {"a.m3u", "b.m3u"}, {"1.mp4", "3.mp4", "2.mp4", "3.mp4", "1.mp4", "2.mp4"},
        {"'a.m3u' line 2 line 2 left out", "'b.m3u' line 2 line 2 left out"}},
    {"PlaylistsNestedTooDeep", [](const fs::path& r) { Chain(r, 20); }, {"p0.m3u", "p15.m3u"}, {"end.mp4"},
        {"nested more than 16 deep"}},
    {"AGigabytePlaylist", [](const fs::path& r) {
            Write(r / "huge.m3u", "");
            // Sets the size without writing a gigabyte. The expected line speaks of the size and
            // not of missing text, so the length has to be judged before the zero bytes.
            fs::resize_file(r / "huge.m3u", 1024 * 1024 * 1024);
        },
        {"huge.m3u", "a.mp4"}, {"a.mp4"},
        {"playlist 'huge.m3u' left out: 1073741824 bytes, more than a playlist may have (8 MiB)"}},
    {"APipeNamedLikeAPlaylist", [](const fs::path& r) { mkfifo((r / "pipe.m3u").c_str(), 0644); },
        {"pipe.m3u", "a.mp4"}, {"a.mp4"}, {"playlist 'pipe.m3u' left out: it is not a regular file"}},
    {"APipeNamedLikeAFileIsTheirs", [](const fs::path& r) { mkfifo((r / "pipe.mp4").c_str(), 0644); },
        {"pipe.mp4"}, {"pipe.mp4"}},
    {"ABinaryPlaylist", [](const fs::path& r) { Write(r / "bin.m3u", std::string("\xff\xfe" "a\0.\0m\0p\0", 10)); },
        {"bin.m3u"}, {}, {"playlist 'bin.m3u' left out: it is not text"}},
    {"AMissingPlaylistIsAFileThePlayerReports", [](const fs::path&) {}, {"gone.m3u"}, {"gone.m3u"}},
    {"AnEmptyName", [](const fs::path&) {}, {"", "a.mp4"}, {"a.mp4"}, {"an empty name left out"}},
    {"AnUnreadablePlaylist", [](const fs::path& r) { Write(r / "locked.m3u", "a.mp4\n");
            fs::permissions(r / "locked.m3u", fs::perms::none); },
        {"locked.m3u"}, {}, {"playlist 'locked.m3u' left out: it cannot be read (Permission denied)"}, true},
    {"AnUnreadableFolder", [](const fs::path& r) { Write(r / "locked" / "a.mp4", kMp4);
            fs::permissions(r / "locked", fs::perms::owner_write); },
        {"locked"}, {}, {"folder 'locked' left out: it cannot be read (Permission denied)"}, true},
};

class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, GivesTheFilesInOrderAndSaysWhatItLeftOut)
{
    const ExpandCase& c = GetParam();
    // Root passes the permission checks, so the locked file would be read and the case would fail.
    // The helper's result then stands for the whole case, and the return keeps the checks below
    // from running as root.
    if (c.asNonRoot && geteuid() == 0) {
        std::string output;
        EXPECT_TRUE(testsupport::RunCurrentTestAs(65534, &output)) << output;
        return;
    }
    testsupport::TempDir dir;
    const fs::path root = dir.path();
    c.make(root);
    Strings names;
    for (const std::string& name : c.names)
        names.push_back(Rooted(name, root));

    const launch::MediaFiles media = launch::MediaFiles::Of(names, root.string());

    Strings expected;
    for (const std::string& file : c.files)
        expected.push_back((root / file).string());
    EXPECT_EQ(media.files, expected);
    ASSERT_EQ(media.problems.size(), c.problems.size()) << ::testing::PrintToString(media.problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_NE(media.problems[i].find(c.problems[i]), std::string::npos) << media.problems[i];
        EXPECT_EQ(media.problems[i].find('\n'), std::string::npos) << "one line";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, Expand, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

// With a limit of 100000, half.m3u has 50010 entries, so the second reading passes the limit by 20
// and the third can add nothing. One problem line is still expected, not one for each playlist cut
// short.
TEST(Expand, StopsAtTheMostFilesAListTakes)
{
    testsupport::TempDir dir;
    std::string text;
    for (std::size_t i = 0; i < launch::MediaFiles::kMaxFiles / 2 + 10; ++i)
        text += std::to_string(i) + ".mp4\n";
    Write(dir / "half.m3u", text);
    const launch::MediaFiles media = launch::MediaFiles::Of({"half.m3u", "half.m3u", "half.m3u"}, dir.path().string());
    EXPECT_EQ(media.files.size(), launch::MediaFiles::kMaxFiles);
    EXPECT_EQ(media.problems, Strings{"only the first 100000 files are added"});
}

// Digits compare as numbers and letters without case, so 2 comes before 10. Names that are equal
// by those rules still need a fixed order: "B.mp4" before "b.mp4", and "a 02b.mp4" before "a
// 2b.mp4".
TEST(NameBefore, OrdersAsAFileManagerDoes)
{
    const Strings sorted = {"1.mp4", "2.mp4", "10.mp4", "a 1.mp4", "A 2.mp4", "a 02b.mp4", "a 2b.mp4", "a10.mp4",
        "B.mp4", "b.mp4", "B2.mp4", "b10.mp4", "clip 9.mp4", "Clip 10.mp4"};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(launch::MediaFolder::NameBefore(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
        // Asking the other way round shows that the order is strict, as std::sort requires of a
        // comparison.
        EXPECT_FALSE(launch::MediaFolder::NameBefore(sorted[i + 1], sorted[i])) << sorted[i + 1] << " < " << sorted[i];
    }
}

// The part before the slash is not enough to decide: audio/x-mpegurl and video/vnd.mpegurl are
// playlists, and image/gif counts while image/png does not.
TEST(IsMediaType, VideoAudioAndGifButNoPlaylist)
{
    for (const char* type : {"video/mp4", "video/x-matroska", "audio/mpeg", "audio/flac", "image/gif"})
        EXPECT_TRUE(launch::MediaFolder::IsMediaType(type)) << type;
    for (const char* type : {"audio/x-mpegurl", "application/vnd.apple.mpegurl", "video/vnd.mpegurl", "audio/x-scpls",
             "audio/x-ms-asx", "image/png", "text/plain", "application/octet-stream"})
        EXPECT_FALSE(launch::MediaFolder::IsMediaType(type)) << type;
}

} // namespace

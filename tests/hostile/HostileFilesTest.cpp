// Files that break, lie or get in the way, added to the playlist of the real program on the real
// media devices: each one plays or shows one clear error, and the program goes on with its list, its
// desktop and the next good file.

#include "HostileMedia.h"
#include "HostileProgram.h"

#include "TestSupport.h"
#include "vcl/Dispatch.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

/// Good media, made once per run.
struct Media {
    testsupport::TempDir dir;
    fs::path good = dir / "good.mp4";   // 64 x 48, faststart-free as ffmpeg writes it
    fs::path noisy = dir / "noisy.mp4"; // 320 x 240, 2 s, several MB, moov first

    Media()
    {
        testsupport::MakeClip(good, {.colour = "red", .width = 64, .height = 48, .seconds = 1.0});
        MakeNoisyClip(noisy, 2.0);
    }
};

const Media& TheMedia()
{
    static const Media media;
    return media;
}

enum class Outcome { Plays, Fails };
enum class Meanwhile { Nothing, Delete, TruncateToNothing };

struct HostileCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;
    Outcome outcome;
    mci::MCIERROR error = 0; // the open's error when it fails
    int width = 0, height = 0; // the picture measured when it plays
    Meanwhile meanwhile = Meanwhile::Nothing; // done to the file while it plays
    mci::MCIERROR later = 0; // the error when the entry is chosen again after that
    bool asNonRoot = false;  // root reads every file: the case runs as nobody
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

fs::path Written(const fs::path& path, const std::string& bytes)
{
    WriteBytes(path, bytes);
    return path;
}

// A copy of a good file under a name relative to the row's folder, making folders on the way.
std::function<fs::path(const fs::path&)> GoodNamed(std::string name)
{
    return [name](const fs::path& dir) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        fs::copy_file(TheMedia().good, path);
        return path;
    };
}

fs::path CopyOfNoisy(const fs::path& dir)
{
    fs::copy_file(TheMedia().noisy, dir / "noisy copy.mp4");
    return dir / "noisy copy.mp4";
}

constexpr unsigned kNobody = 65534;

const HostileCase kCases[] = {
    {"EmptyFile", [](const fs::path& d) { return Written(d / "empty.mp4", ""); },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"TruncatedBeforeItsIndex", [](const fs::path& d) {
            return Written(d / "cut.mp4", Prefix(TheMedia().good, 0.5)); },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"TruncatedBeforeTheFirstFrame", [](const fs::path& d) {
            return Written(d / "cut.mp4", Prefix(TheMedia().noisy, 0.002)); },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"TruncatedHalfway", [](const fs::path& d) {
            return Written(d / "cut.mp4", Prefix(TheMedia().noisy, 0.6)); },
        Outcome::Plays, 0, 320, 240},
    {"RandomBytes", [](const fs::path& d) { return Written(d / "noise.mp4", Noise(64 * 1024)); },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"Directory", [](const fs::path& d) {
            fs::create_directory(d / "folder.mp4");
            fs::copy_file(TheMedia().good, d / "folder.mp4" / "inside.mp4");
            return d / "folder.mp4"; },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"Fifo", [](const fs::path& d) {
            mkfifo((d / "pipe.mp4").c_str(), 0644);
            return d / "pipe.mp4"; },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"Unreadable", [](const fs::path& d) {
            const fs::path path = GoodNamed("locked.mp4")(d);
            fs::permissions(path, fs::perms::none);
            return path; },
        Outcome::Fails, mci::MCIERR_FILE_READ, 0, 0, Meanwhile::Nothing, 0, true},
    {"DeletedWhilePlaying", CopyOfNoisy,
        Outcome::Plays, 0, 320, 240, Meanwhile::Delete, mci::MCIERR_FILE_NOT_FOUND},
    {"TruncatedWhilePlaying", CopyOfNoisy,
        Outcome::Plays, 0, 320, 240, Meanwhile::TruncateToNothing, mci::MCIERR_INVALID_FILE},
    {"ContainerWithoutFrames", [](const fs::path& d) {
            MakeFramelessAvi(d / "frameless.avi");
            return d / "frameless.avi"; },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"H264Declaring60000Square", [](const fs::path& d) {
            return Written(d / "huge.h264", H264Declaring(60000, 60000)); },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"H264Declaring8192Square", [](const fs::path& d) {
            return Written(d / "big.h264", H264Declaring(8192, 8192)); },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"Y4mDeclaring60000Square", [](const fs::path& d) {
            return Written(d / "huge.y4m", Y4mDeclaring(60000, 60000)); },
        Outcome::Fails, mci::MCIERR_INVALID_FILE},
    {"Mp4HeaderClaiming60000Square", [](const fs::path& d) {
            return Written(d / "claims.mp4", Mp4Claiming(TheMedia().good, 60000, 60000)); },
        Outcome::Plays, 0, 64, 48},
    {"Spaces", GoodNamed("a clip with  spaces .mp4"), Outcome::Plays, 0, 64, 48},
    {"Quotes", GoodNamed("it's \"quoted\".mp4"), Outcome::Plays, 0, 64, 48},
    {"Newline", GoodNamed("two\nlines.mp4"), Outcome::Plays, 0, 64, 48},
    {"LeadingDash", GoodNamed("--help.mp4"), Outcome::Plays, 0, 64, 48},
    {"NotUtf8", GoodNamed("caf\xe9 \xff\xfe.mp4"), Outcome::Plays, 0, 64, 48},
    {"FolderNamedLikeAUrl", GoodNamed("http:/example.com/clip.mp4"), Outcome::Plays, 0, 64, 48},
};

class HostileFile : public HostileProgram, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFile, PlaysOrFailsClearlyAndTheProgramGoesOn)
{
    const HostileCase& c = GetParam();
    if (c.asNonRoot && geteuid() == 0) {
        std::string output;
        EXPECT_TRUE(testsupport::RunCurrentTestAs(kNobody, &output)) << output;
        return;
    }
    testsupport::TempDir dir;
    const std::string path = c.make(dir.path()).string();
    const Strings list = {path, TheMedia().good.string()};
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const long peakBefore = PeakResidentKiB();

    addFiles(list);
    Strings shown; // what the error display is expected to have shown so far
    EXPECT_EQ(items(), list);
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
    if (c.outcome == Outcome::Plays) {
        EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPlaying);
        EXPECT_EQ(variable<std::int32_t>("VideoWidth"), c.width);
        EXPECT_EQ(variable<std::int32_t>("VideoHeight"), c.height);
        EXPECT_TRUE(desktopTaken()) << "a picture with the box ticked takes the desktop";
    } else {
        shown.push_back(errorText(c.error));
        EXPECT_NE(form->MediaPlayer1->Mode(), vcl::mpPlaying);
        EXPECT_FALSE(variable<bool>("HasVideo"));
        EXPECT_EQ(desktop->wallpaper(), kUserWallpaper) << "a failed first open leaves the desktop alone";
        EXPECT_EQ(desktop->backgroundColor(), kUserColour);
    }
    EXPECT_EQ(dialogs.errors, shown);

    switch (c.meanwhile) {
    case Meanwhile::Nothing:
        choose(1);
        break;
    case Meanwhile::Delete:
        fs::remove(path);
        break;
    case Meanwhile::TruncateToNothing:
        fs::resize_file(path, 0);
        break;
    }
    // The good entry plays: chosen, or next after what was left of the broken one.
    ASSERT_TRUE(runUntil([&] { return form->ComboBox1->ItemIndex() == 1; }));
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPlaying);
    EXPECT_EQ(variable<std::int32_t>("VideoWidth"), 64);
    EXPECT_TRUE(desktopTaken());
    EXPECT_TRUE(roundTrip());
    EXPECT_EQ(dialogs.errors, shown);

    // Chosen again while the good one plays: a failure keeps the desktop and the measured picture,
    // and the good file's play, cut short, then finds no file open.
    choose(0);
    EXPECT_TRUE(roundTrip());
    const mci::MCIERROR again = c.later ? c.later : c.error;
    if (again) {
        shown.push_back(errorText(again));
        shown.push_back(vcl::ErrorDisplayText("MCI デバイスがありません"));
        EXPECT_EQ(variable<std::int32_t>("VideoWidth"), 64);
    } else {
        EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPlaying);
    }
    EXPECT_EQ(dialogs.errors, shown);
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
    EXPECT_TRUE(desktopTaken());
    EXPECT_EQ(items(), list);

    choose(1);
    EXPECT_TRUE(roundTrip());
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPlaying);
    EXPECT_EQ(dialogs.errors, shown);
    EXPECT_EQ(items(), list);
    EXPECT_LT(PeakResidentKiB() - peakBefore, 1024 * 1024) << "peak memory grew by KiB";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace hostile

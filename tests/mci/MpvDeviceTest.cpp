// The libmpv device on a real X server: opening, playing to the end, pausing, failing opens.

#include "MciCalls.h"
#include "TestMedia.h"
#include "TestWindows.h"

#include "TestSupport.h"
#include "mci/MpvProbe.h"
#include "mci/RecordingDevices.h"
#include "mci/devices/MciDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>

#include <unistd.h>

using namespace mci;
using namespace mcitest;

namespace {

// Runs each test against real libmpv devices: SetUp switches the MCI calls over to them and
// TearDown switches back, so no device outlives its test. The parameterised suites below derive
// from this fixture to share its helpers. Tests act only through MCI calls and read the outcome
// from status values and from the notifications that log collects while the event loop runs.
class MpvDevice : public ::testing::Test {
protected:
    void SetUp() override { UseMpvDevices(); }
    void TearDown() override { UseRecordingDevices(); } // closes what a failed test left open

    // A failed open is recorded but does not stop the test, because a fatal assertion cannot be
    // used in a function that returns a value. The caller then goes on with whatever id was left.
    MCIDEVICEID OpenOk(const std::string& path)
    {
        MCIDEVICEID id = 0;
        EXPECT_EQ(Open(path, &id), MMSYSERR_NOERROR) << ErrorText(Open(path, &id));
        return id;
    }

    // Opens path and plays it on the desktop layer, as wallpaper video does.
    MCIDEVICEID PlayOnDesktop(TestWindows& windows, const std::string& path)
    {
        const MCIDEVICEID id = OpenOk(path);
        EXPECT_EQ(SetWindow(id, windows.hidden()), MMSYSERR_NOERROR);
        EXPECT_EQ(Put(id, {0, 0, 320, 240}), MMSYSERR_NOERROR);
        EXPECT_EQ(Play(id), MMSYSERR_NOERROR);
        return id;
    }

    // The count covers everything received since the log was last cleared, not just what is new. A
    // second wait in the same test therefore needs log.clear() first, or the old notification
    // satisfies it at once.
    bool WaitForNotification(size_t count = 1)
    {
        return RunUntil([&] { return log.received().size() >= count; });
    }

    const TestMedia& media = TestMedia::get();
    // GoogleTest builds a new fixture for each test, so the log starts fresh. As a member it
    // outlives TearDown, so its window is still there while leftover devices are closed.
    NotifyLog log;
};

TEST_F(MpvDevice, OpensAVideoAtItsNaturalSize)
{
    const MCIDEVICEID id = OpenOk(media / "red.mp4");
    EXPECT_TRUE(HasVideo(id));
    EXPECT_EQ(Where(id), (RECT{0, 0, 320, 240}));
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1000u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
}

struct ShownSizeCase {
    const char* file;
    LONG width, height; // as shown: sample aspect and rotation applied
};

// GoogleTest finds PrintTo through the parameter's namespace, so it must stay beside the struct.
// Without it a failure would show the struct's raw bytes.
void PrintTo(const ShownSizeCase& c, std::ostream* out)
{
    *out << c.file;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one from MpvDevice.
class ShownSize : public MpvDevice, public ::testing::WithParamInterface<ShownSizeCase> {};

TEST_P(ShownSize, IsTheNaturalSizeForAFreshAndATakenOverPlayer)
{
    const ShownSizeCase& c = GetParam();
    const MCIDEVICEID fresh = OpenOk(media / c.file);
    EXPECT_EQ(Where(fresh), (RECT{0, 0, c.width, c.height})) << "a player of its own";
    ASSERT_EQ(Simple(fresh, MCI_CLOSE), MMSYSERR_NOERROR);

    // The player of a plain 320 x 240 picture on the desktop layer goes on to the next file.
    TestWindows windows;
    const MCIDEVICEID before = OpenOk(media / "red.mp4");
    ASSERT_EQ(SetWindow(before, windows.hidden()), MMSYSERR_NOERROR);
    ASSERT_EQ(Put(before, {0, 0, 320, 240}), MMSYSERR_NOERROR);
    // The next open follows with no event loop run in between, because a kept player goes away
    // when no file comes. The size must then be that of the new file, not the 320 x 240 left from
    // this one.
    ASSERT_EQ(Simple(before, MCI_CLOSE), MMSYSERR_NOERROR);
    const MCIDEVICEID next = OpenOk(media / c.file);
    EXPECT_EQ(Where(next), (RECT{0, 0, c.width, c.height})) << "the player taken over";
    Simple(next, MCI_CLOSE);
}

// The sample aspect applies before the turn: sar2.mp4 shows as 640 x 240, and its version turned
// by 90 degrees swaps the sides to 240 x 640. Turning first and then doubling the width would give
// 480 x 320.
INSTANTIATE_TEST_SUITE_P(Table, ShownSize, ::testing::Values(
    ShownSizeCase{"red.mp4", 320, 240},
    ShownSizeCase{"red-rotate90.mp4", 240, 320},
    ShownSizeCase{"red-rotate180.mp4", 320, 240},
    ShownSizeCase{"red-rotate270.mp4", 240, 320},
    ShownSizeCase{"sar2.mp4", 640, 240},
    ShownSizeCase{"sar1-2.mp4", 320, 480},
    ShownSizeCase{"sar2-rotate90.mp4", 240, 640},
    ShownSizeCase{"sar1-2-rotate270.mp4", 480, 320}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so red-rotate90.mp4 becomes
        // red_rotate90.
        std::string name = std::filesystem::path(info.param.file).stem().string();
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

struct MediumCase {
    const char* file;
    bool hasVideo;
};

void PrintTo(const MediumCase& c, std::ostream* out)
{
    *out << c.file;
}

class PlaysToTheEnd : public MpvDevice, public ::testing::WithParamInterface<MediumCase> {};

TEST_P(PlaysToTheEnd, ThenPositionIsTheLengthAndThePlaySucceeded)
{
    const MCIDEVICEID id = OpenOk(media / GetParam().file);
    EXPECT_EQ(HasVideo(id), GetParam().hasVideo);
    if (!GetParam().hasVideo) {
        EXPECT_EQ(Where(id), (RECT{0, 0, 0, 0}));
    }
    // The length comes from the device rather than from the table, so the end position below is
    // compared with what the same file reported. The 900 is only a lower bound.
    const DWORD_PTR length = Status(id, MCI_STATUS_LENGTH);
    EXPECT_GT(length, 900u);

    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PLAY);
    ASSERT_TRUE(WaitForNotification());
    // Comparing the whole list also catches a second notification, a wrong device id or an aborted
    // play.
    EXPECT_EQ(log.received(), (std::vector<Notification>{{MCI_NOTIFY_SUCCESSFUL, id}}));
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), length);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);

    // A play at the end has nothing left: it succeeds at once, and the position stays.
    log.clear();
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitForNotification());
    EXPECT_EQ(log.received(), (std::vector<Notification>{{MCI_NOTIFY_SUCCESSFUL, id}}));
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), length);
}

INSTANTIATE_TEST_SUITE_P(Media, PlaysToTheEnd, ::testing::Values(
    MediumCase{"red.mp4", true},
    MediumCase{"sound.mp4", true},
    MediumCase{"tone.mp3", false},
    MediumCase{"cover.mp3", false}),
    [](const auto& info) { return std::filesystem::path(info.param.file).stem().string(); });

TEST_F(MpvDevice, PauseKeepsThePositionAndPlayGoesOnFromIt)
{
    const MCIDEVICEID id = OpenOk(media / "long.mp4");
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    // Pausing only once the position has reached 500 of 2000 makes sure that the play is under way
    // and that a rewind would show.
    ASSERT_TRUE(RunUntil([&] { return Status(id, MCI_STATUS_POSITION) >= 500; }));
    ASSERT_EQ(Simple(id, MCI_PAUSE), MMSYSERR_NOERROR);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_PAUSE);
    const DWORD_PTR paused = Status(id, MCI_STATUS_POSITION);
    RunFor(300);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), paused);
    // The pause ends the pending play, whose notification arrives as aborted. The later play has
    // to ask for its own.
    EXPECT_EQ(log.received(), (std::vector<Notification>{{MCI_NOTIFY_ABORTED, id}}));

    log.clear();
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    // At least, not equal: the play may already have moved on by the time the position is read.
    EXPECT_GE(Status(id, MCI_STATUS_POSITION), paused) << "play must not rewind";
    ASSERT_TRUE(WaitForNotification());
    EXPECT_EQ(log.received(), (std::vector<Notification>{{MCI_NOTIFY_SUCCESSFUL, id}}));
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 2000u);
}

TEST_F(MpvDevice, CloseCutsAPendingPlayShort)
{
    const MCIDEVICEID id = OpenOk(media / "long.mp4");
    ASSERT_EQ(Play(id, log.window()), MMSYSERR_NOERROR);
    ASSERT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitForNotification());
    // Gives a stray second notification time to arrive before the list is compared.
    RunFor(100);
    EXPECT_EQ(log.received(), (std::vector<Notification>{{MCI_NOTIFY_ABORTED, id}}));
    EXPECT_EQ(Simple(id, MCI_PAUSE), MCIERR_INVALID_DEVICE_ID);
}

struct FailureCase {
    const char* name;
    std::string path; // relative to the media folder unless empty
    MCIERROR expected;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpenFails : public MpvDevice, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFails, WithItsErrorAndText)
{
    // The empty path is passed on as it is. Joined to the media folder it would no longer be
    // empty, and the case would test something else.
    const std::string path = GetParam().path.empty() ? "" : media / GetParam().path;
    MCIDEVICEID id = 77;
    const MCIERROR result = Open(path, &id);
    EXPECT_EQ(result, GetParam().expected) << ErrorName(result);
    EXPECT_NE(ErrorText(result), "(none)");
    EXPECT_EQ(Simple(1, MCI_CLOSE), MCIERR_INVALID_DEVICE_ID) << "a failed open leaves no device";
}

// What exists but is no media file gives MCIERR_INVALID_FILE, even a folder named like a clip.
// What does not exist gives MCIERR_FILE_NOT_FOUND, whether the file or its folder is missing.
INSTANTIATE_TEST_SUITE_P(Table, OpenFails, ::testing::Values(
    FailureCase{"TextFile", "notes.txt", MCIERR_INVALID_FILE},
    FailureCase{"Missing", "missing.mp4", MCIERR_FILE_NOT_FOUND},
    FailureCase{"MissingFolder", "nowhere/clip.mp4", MCIERR_FILE_NOT_FOUND},
    FailureCase{"EmptyPath", "", MCIERR_FILENAME_REQUIRED},
    FailureCase{"Folder", "folder.mp4", MCIERR_INVALID_FILE}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that mpv would take for a URL, an option or stdin still open the local file.
class OddNames : public MpvDevice, public ::testing::WithParamInterface<const char*> {};

TEST_P(OddNames, OpenAsLocalFiles)
{
    const std::filesystem::path folder = media.folder();
    // Without overwrite_existing the copy would throw when an earlier run in the same folder had
    // already left the name there.
    std::filesystem::copy_file(folder / "red.mp4", folder / GetParam(),
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path before = std::filesystem::current_path();
    // Open must get the bare name. An absolute path begins with a slash, which would hide the
    // leading "-" or "http:" that the test is about.
    std::filesystem::current_path(folder);
    MCIDEVICEID id = 0;
    const MCIERROR result = Open(GetParam(), &id);
    // Restored before the assertion, which leaves the test on failure and would otherwise leave
    // later tests in the media folder.
    std::filesystem::current_path(before);
    ASSERT_EQ(result, MMSYSERR_NOERROR) << ErrorName(result);
    EXPECT_EQ(Where(id), (RECT{0, 0, 320, 240}));
}

// No name generator here, since these strings cannot be test names; the cases are numbered from 0
// instead.
INSTANTIATE_TEST_SUITE_P(Names, OddNames, ::testing::Values("http:clip.mp4", "-clip.mp4", "-", "日本語 の.mp4"));

} // namespace

namespace {

// Reads the process's resident memory from the kernel's figure in kB. For "VmRSS: 204800 kB", stol
// skips the blanks, stops after the digits and gives 204800, so the result is 200. It is -1 if the
// line is not found.
long ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

// A 4K clip, made once.
const std::string& BigClip()
{
    // Static and declared before the clip, so the folder exists when the clip is made on the first
    // call and stays until the process ends.
    static const testsupport::TempDir dir;
    static const std::string big = [] {
        const std::filesystem::path path = dir.path() / "big.mp4";
        testsupport::MakeClip(path, {.colour = "red", .width = 3840, .height = 2160, .seconds = 2.0});
        return path.string();
    }();
    return big;
}

// The frames of a big file are given back to the system once it is closed and nothing plays: not
// kept for files that may never come.
TEST_F(MpvDevice, ABigFileGivesItsMemoryBackWhenItCloses)
{
    TestWindows windows;
    const auto playAndClose = [&](const std::string& path) {
        const MCIDEVICEID id = PlayOnDesktop(windows, path);
        RunFor(1000);
        EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR);
        RunFor(500); // the player kept for a next file goes when none comes
    };
    // A small file goes through the same steps first, so that what any first play loads and keeps
    // is already part of the baseline.
    playAndClose(media / "red.mp4");
    const long before = ResidentMiB();
    playAndClose(BigClip());
    const long after = ResidentMiB();
    std::printf("[ MEASURE  ] resident %ld MiB after a small file, %ld MiB after a 4K one\n", before, after);
    // For scale, a 3840 x 2160 frame at 1.5 bytes a pixel takes about 12 MiB, so nine frames kept
    // would already break the limit.
    EXPECT_LT(after - before, 100) << "MiB kept after the 4K file closed";
}

// The player a big file played in stays beside the small one that follows it on the desktop, for
// the file after that; it keeps nothing of the big file meanwhile (its decoder, frames, packets).
TEST_F(MpvDevice, ASmallFileAfterABigOneKeepsNothingOfTheBigOneLoaded)
{
    // Replaces the devices chosen by SetUp before anything is opened, so that LoadedFiles can look
    // into the players.
    UseProbedMpvDevices();
    TestWindows windows;
    const MCIDEVICEID big = PlayOnDesktop(windows, BigClip());
    // Waits until the big file really plays, so that there is something to let go of when it
    // closes.
    ASSERT_TRUE(RunUntil([&] { return Status(big, MCI_STATUS_POSITION) > 0; }));
    ASSERT_EQ(Simple(big, MCI_CLOSE), MMSYSERR_NOERROR);
    const std::string small = media / "long.mp4";
    const MCIDEVICEID id = PlayOnDesktop(windows, small);
    const auto loaded = [](const std::string& path) {
        const std::vector<std::string> files = LoadedFiles();
        return std::count(files.begin(), files.end(), path);
    };
    // Polled, as the player may drop the file only after the event loop has run.
    EXPECT_TRUE(RunUntil([&] { return loaded(BigClip()) == 0; })) << "the 4K file stays loaded beside the small one";
    EXPECT_EQ(loaded(small), 1);
    Simple(id, MCI_CLOSE);
}

} // namespace

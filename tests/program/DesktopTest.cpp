// Taking over and restoring the desktop, as the calls that reach the desktop.

#include "ProgramFixture.h"

#include <functional>

namespace {

using P = TForm1Probe;

// One row of the table: the wallpaper set beforehand, the steps run on a fresh form, and the full
// list of desktop calls those steps must produce.
struct DesktopCase {
    const char* name;
    std::string wallpaper;                              // the desktop's wallpaper before
    std::function<void(TForm1&)> steps;
    std::vector<std::string> transcript;                // the calls, in order
};

// As long as the size the wallpaper read passes, 260, so a full buffer has no room left for a
// terminating zero. It must stay above the table, which copies it while being initialised in file
// order.
const std::string Long260(260, 'w');

// A takeover makes four calls: read the wallpaper, read the colour, write an empty wallpaper,
// write 0x00100010. A restore makes two, writing back what was read. In the first row the second
// takeover adds no call; if it read again, it would save the empty wallpaper and 0x00100010 over
// the user's own settings.
const DesktopCase desktopCases[] = {
    {"TwoTakeoversThenOneRestore", "/home/u/sea.png",
        [](TForm1& f) { P::TakeOverDesktop(f); P::TakeOverDesktop(f); P::RestoreDesktop(f); },
        {"SystemParametersInfoA(0x0073, 260, buffer, 0)", "GetSysColor(1)",
            "SystemParametersInfoA(0x0014, 0, \"\", 0)", "SetSysColors(1, {1}, {0x00100010})",
            "SystemParametersInfoA(0x0014, 0, \"/home/u/sea.png\", 0)", "SetSysColors(1, {1}, {0x00808000})"}},
    {"RestoreWithoutTakeoverMakesNoCall", "/home/u/sea.png",
        [](TForm1& f) { P::RestoreDesktop(f); }, {}},
    {"SecondRestoreDoesNothing", "/home/u/sea.png",
        [](TForm1& f) { P::TakeOverDesktop(f); P::RestoreDesktop(f); P::RestoreDesktop(f); },
        {"SystemParametersInfoA(0x0073, 260, buffer, 0)", "GetSysColor(1)",
            "SystemParametersInfoA(0x0014, 0, \"\", 0)", "SetSysColors(1, {1}, {0x00100010})",
            "SystemParametersInfoA(0x0014, 0, \"/home/u/sea.png\", 0)", "SetSysColors(1, {1}, {0x00808000})"}},
    {"NoWallpaperComesBackAsNone", "",
        [](TForm1& f) { P::TakeOverDesktop(f); P::RestoreDesktop(f); },
        {"SystemParametersInfoA(0x0073, 260, buffer, 0)", "GetSysColor(1)",
            "SystemParametersInfoA(0x0014, 0, \"\", 0)", "SetSysColors(1, {1}, {0x00100010})",
            "SystemParametersInfoA(0x0014, 0, \"\", 0)", "SetSysColors(1, {1}, {0x00808000})"}},
    {"A260BytePathComesBackWhole", Long260,
        [](TForm1& f) { P::TakeOverDesktop(f); P::RestoreDesktop(f); },
        {"SystemParametersInfoA(0x0073, 260, buffer, 0)", "GetSysColor(1)",
            "SystemParametersInfoA(0x0014, 0, \"\", 0)", "SetSysColors(1, {1}, {0x00100010})",
            "SystemParametersInfoA(0x0014, 0, \"" + Long260 + "\", 0)", "SetSysColors(1, {1}, {0x00808000})"}},
};

class DesktopTest : public ProgramTest, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(DesktopTest, MakesExactlyTheseCalls)
{
    desktop->setWallpaper(GetParam().wallpaper);
    // Empties the record so that the transcript starts with the first step.
    desktop->clearCalls();
    GetParam().steps(*form);
    // A local vector, because the loop below rewrites the line that holds a buffer address.
    std::vector<std::string> got = desktop->transcript();
    // The read's buffer address differs from run to run.
    for (std::string& line : got)
        if (line.rfind("SystemParametersInfoA(0x0073, 260, ", 0) == 0 && line.back() == ')')
            line = "SystemParametersInfoA(0x0073, 260, buffer, 0)";
    // Compares whole vectors, so a missing, extra or reordered call fails, and an empty expected
    // list demands that no call was made.
    EXPECT_EQ(got, GetParam().transcript);
}

// The row's name becomes part of the test's name, so GoogleTest needs it unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, DesktopTest, ::testing::ValuesIn(desktopCases),
    [](const auto& info) { return std::string(info.param.name); });

using DesktopState = ProgramTest;

// Follows one form through takeover, restore and a second takeover, checking the saved values as
// well as the desktop itself.
TEST_F(DesktopState, TakeoverSavesBothSettingsAndPaintsTheKeyColour)
{
    desktop->setWallpaper("/home/u/sea.png");
    // Differs from the 0x00808000 of the other tests, so a restore that wrote a fixed colour would
    // fail here.
    desktop->setBackgroundColor(0x00224466);
    P::TakeOverDesktop(*form);
    EXPECT_TRUE(P::DesktopTaken(*form));
    EXPECT_EQ(P::SavedWallpaper(*form), "/home/u/sea.png");
    EXPECT_EQ(P::SavedDesktopColor(*form), 0x00224466);
    EXPECT_EQ(desktop->wallpaper(), std::optional<std::string>(""));
    EXPECT_EQ(desktop->backgroundColor(), 0x00100010u);

    // The user changes the wallpaper meanwhile: the restore puts back the one saved at the takeover.
    desktop->setWallpaper("/home/u/new.png");
    P::RestoreDesktop(*form);
    EXPECT_FALSE(P::DesktopTaken(*form));
    EXPECT_EQ(desktop->wallpaper(), std::optional<std::string>("/home/u/sea.png"));
    EXPECT_EQ(desktop->backgroundColor(), 0x00224466u);

    // The next takeover captures the settings afresh.
    desktop->setWallpaper("/home/u/new.png");
    P::TakeOverDesktop(*form);
    EXPECT_EQ(P::SavedWallpaper(*form), "/home/u/new.png");
}

// The restore writes the wallpaper first and the colour second; a refusal of the first must not
// keep the second from happening or leave the form marked as holding the desktop.
TEST_F(DesktopState, ARefusedWallpaperStillRestoresTheColourAndReleases)
{
    desktop->setWallpaper("/home/u/gone.png");
    P::TakeOverDesktop(*form);
    // Scripted only after the takeover, so that the refusal meets the restore's write of the saved
    // path.
    desktop->scriptWallpaperWrite(user32::MemoryDesktop::WallpaperWrite::RefuseNonEmpty);
    P::RestoreDesktop(*form);
    EXPECT_FALSE(P::DesktopTaken(*form));
    EXPECT_EQ(desktop->backgroundColor(), 0x00808000u);
}

// The read leaves its buffer untouched, so the saved path is empty only if the buffer's earlier
// content is never taken for a path.
TEST_F(DesktopState, AFailedWallpaperReadSavesTheEmptyPath)
{
    desktop->setWallpaper("/home/u/sea.png");
    desktop->scriptWallpaperRead(user32::MemoryDesktop::WallpaperRead::WritesNothing);
    P::TakeOverDesktop(*form);
    EXPECT_EQ(P::SavedWallpaper(*form), "");
}

TEST_F(DesktopState, ASystemColourBeyondTheColourRangeFailsBeforeTheDesktopChanges)
{
    desktop->setWallpaper("/home/u/sea.png");
    // 0x80000005 is 2147483653, above 2147483647, the largest signed 32-bit value, so converting
    // it raises the range error.
    desktop->setBackgroundColor(0x80000005);
    desktop->clearCalls();
    EXPECT_THROW(P::TakeOverDesktop(*form), vcl::ERangeError);
    EXPECT_FALSE(P::DesktopTaken(*form));
    EXPECT_EQ(desktop->wallpaper(), std::optional<std::string>("/home/u/sea.png"));
    // The conversion fails after both reads and before the first write, which is why the wallpaper
    // is still in place.
    EXPECT_EQ(desktop->transcript().size(), 2u) << "only the two reads";
}

TEST_F(DesktopState, ClosingWhileTakenOverRestoresBeforeTheDeviceCloses)
{
    desktop->setWallpaper("/home/u/sea.png");
    // The box starts ticked, so adding the first file already takes over the desktop.
    addFiles({"/v/a.mp4"});
    ASSERT_TRUE(P::DesktopTaken(*form));
    desktop->clearCalls();
    devices->clear();
    form->Free();
    // The form is gone after Free; clearing the pointer keeps later code from reaching it. The
    // desktop and device records outlive it and can still be examined.
    form = nullptr;
    EXPECT_EQ(desktop->wallpaper(), std::optional<std::string>("/home/u/sea.png"));
    EXPECT_EQ(desktop->backgroundColor(), 0x00808000u);
    ASSERT_FALSE(devices->commands().empty());
    EXPECT_EQ(devices->commands().back().message, mci::MCI_CLOSE);
}

} // namespace

// The raw user32 calls against the memory desktop: buffer rules, set rules, colours, the call log.

#include "user32/MemoryDesktops.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using namespace user32;

namespace {

using Read = MemoryDesktop::WallpaperRead;
using Write = MemoryDesktop::WallpaperWrite;

std::string Repeat(std::size_t count, char c)
{
    return std::string(count, c);
}

// One row of the read table. uiParam is the size in bytes that the call is told, not the real size
// of the buffer, which is 300 bytes in each case.
struct ReadCase {
    const char* name;
    std::string path;
    UINT uiParam;
    Read read;
    BOOL result;
    std::string written; // the bytes the call must write; every later byte stays untouched
};

// GoogleTest finds this overload through the argument's type and prints the case name in its
// messages instead of a dump of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class WallpaperRead : public testing::TestWithParam<ReadCase> {};

TEST_P(WallpaperRead, WritesAtMostTheAnnouncedBytes)
{
    const ReadCase& c = GetParam();
    MemoryDesktop& desktop = UseMemoryDesktop();
    desktop.setWallpaper(c.path);
    desktop.scriptWallpaperRead(c.read);

    // The buffer is larger than the largest announced size, 260, so a write past the limit lands
    // in the '#' filler and shows up in the comparison instead of damaging other memory.
    std::string buffer = Repeat(300, '#');
    EXPECT_EQ(SystemParametersInfoA(SPI_GETDESKWALLPAPER, c.uiParam, buffer.data(), 0), c.result);
    // Compares all 300 bytes. For ShortPath, 15 characters and the zero make 16 written bytes, so
    // 284 '#' must remain. written must not be longer than 300, or the unsigned subtraction wraps
    // round.
    EXPECT_EQ(buffer, c.written + Repeat(300 - c.written.size(), '#'));
}

// The terminator is added as a char because a string built from a plain literal would stop at the
// zero and lose it. The lengths walk over the limit of 260: 259 characters leave room for the
// zero, 260 fill the buffer without one, and 299 are cut to 260, again without one.
INSTANTIATE_TEST_SUITE_P(Cases, WallpaperRead,
    testing::Values(
        ReadCase{"ShortPath", "/home/u/sea.png", 260, Read::Path, TRUE, std::string("/home/u/sea.png") + '\0'},
        ReadCase{"BytesPassUnchanged", "/home/\xe5\xa3\x81\xff.jpg", 260, Read::Path, TRUE,
            std::string("/home/\xe5\xa3\x81\xff.jpg") + '\0'},
        ReadCase{"PathOneShortOfTheBuffer", Repeat(259, 'a'), 260, Read::Path, TRUE, Repeat(259, 'a') + '\0'},
        ReadCase{"PathFillingTheBufferHasNoTerminator", Repeat(260, 'a'), 260, Read::Path, TRUE, Repeat(260, 'a')},
        ReadCase{"LongerPathIsCut", Repeat(299, 'a'), 260, Read::Path, TRUE, Repeat(260, 'a')},
        ReadCase{"NoWallpaper", "", 260, Read::Path, TRUE, std::string(1, '\0')},
        ReadCase{"NoRoomWritesNothing", "/x.png", 0, Read::Path, TRUE, ""},
        ReadCase{"FailedReadWritesNothing", "/x.png", 260, Read::WritesNothing, FALSE, ""}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(WallpaperReadAsTheProgramDoes, FullLengthPathIsEndedByTheExtraZeroByte)
{
    MemoryDesktop& desktop = UseMemoryDesktop();
    desktop.setWallpaper(Repeat(260, 'p'));
    // One byte more than the call is told about, and all zero. A path of 260 characters fills
    // bytes 0 to 259 without a terminator, and byte 260 still ends the string.
    char buffer[MAX_PATH + 1] = {};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0);
    EXPECT_EQ(std::string(buffer), Repeat(260, 'p'));
}

// One row of the write table: the text passed, how the desktop is scripted to react, and the
// call's result and the wallpaper expected afterwards.
struct WriteCase {
    const char* name;
    std::optional<std::string> text; // nullopt: a null pointer
    Write write;
    BOOL result;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class WallpaperWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(WallpaperWrite, ChangesTheWallpaperByTheRules)
{
    const WriteCase& c = GetParam();
    MemoryDesktop& desktop = UseMemoryDesktop();
    // A wallpaper is in place first, so that keeping it and removing it end in different values.
    desktop.setWallpaper("/before.png");
    desktop.scriptWallpaperWrite(c.write);

    // The call takes a pointer to non-const data, hence the local copy. An absent text also
    // becomes "" here, so the next line has to look at c.text itself to pass null: empty text
    // removes the wallpaper, a null pointer keeps it.
    std::string text = c.text.value_or("");
    EXPECT_EQ(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, c.text ? text.data() : nullptr, 0), c.result);
    EXPECT_EQ(desktop.wallpaper(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, WallpaperWrite,
    testing::Values(WriteCase{"PathReplaces", "/after.png", Write::Accept, TRUE, "/after.png"},
        WriteCase{"EmptyTextRemoves", "", Write::Accept, TRUE, ""},
        WriteCase{"NullPointerKeepsTheWallpaper", std::nullopt, Write::Accept, TRUE, "/before.png"},
        WriteCase{"RefusedPathLeavesTheWallpaper", "/deleted.png", Write::RefuseNonEmpty, FALSE, "/before.png"},
        WriteCase{"RemovalWorksDespiteRefusals", "", Write::RefuseNonEmpty, TRUE, ""}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(WorkArea, FillsTheRect)
{
    MemoryDesktop& desktop = UseMemoryDesktop();
    desktop.setWorkArea({0, 24, 1280, 800});
    // No expected edge is -1, so a field the call left unwritten would be noticed, even left,
    // whose right value is 0.
    RECT area{-1, -1, -1, -1};
    EXPECT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0), TRUE);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 24);
    EXPECT_EQ(area.right, 1280);
    EXPECT_EQ(area.bottom, 800);
}

TEST(Refusals, NullBuffersAndUnknownActionsFailWithoutChange)
{
    const struct {
        UINT action;
        UINT uiParam;
    } cases[] = {{SPI_GETDESKWALLPAPER, 260}, {SPI_GETWORKAREA, 0}, {0x0071, 0}};
    for (const auto& c : cases) {
        // Each action gets a new desktop, so a change made by one cannot carry over into the check
        // of the next.
        MemoryDesktop& desktop = UseMemoryDesktop();
        desktop.setWallpaper("/kept.png");
        EXPECT_EQ(SystemParametersInfoA(c.action, c.uiParam, nullptr, 0), FALSE) << c.action;
        EXPECT_EQ(desktop.wallpaper(), "/kept.png");
    }
    // A count of zero is refused as well, so a call that names no elements does not pass as a
    // success.
    EXPECT_EQ(SetSysColors(0, nullptr, nullptr), FALSE);
    EXPECT_EQ(SetSysColors(1, nullptr, nullptr), FALSE);
}

TEST(SysColors, EachElementIsSetAndReadBackUnchanged)
{
    MemoryDesktop& desktop = UseMemoryDesktop();
    // The bad index stands before element 0, so reading element 0 back proves that the call goes
    // on after a failure instead of stopping there.
    const int elements[] = {COLOR_BACKGROUND, 5, 99, 0};
    const COLORREF values[] = {0x00100010, 0x00ABCDEF, 0x00000001, 0x00302010};
    // 99 is no element: the call fails, but the others are set all the same.
    EXPECT_EQ(SetSysColors(4, elements, values), FALSE);

    // Indexes outside the table, too high or negative, read as 0. Element 0 was given a colour
    // other than 0, so an answer taken from it by mistake would differ.
    const struct {
        int index;
        DWORD color;
    } reads[] = {{COLOR_BACKGROUND, 0x00100010}, {5, 0x00ABCDEF}, {0, 0x00302010}, {99, 0}, {-1, 0}};
    for (const auto& r : reads)
        EXPECT_EQ(GetSysColor(r.index), r.color) << r.index;
    EXPECT_EQ(desktop.backgroundColor(), 0x00100010u);
}

TEST(CallLog, FreshDesktopHasNoCalls)
{
    UseMemoryDesktop();
    // Puts one call into the first desktop's log; without it the log would be empty whether or not
    // the next UseMemoryDesktop starts afresh.
    GetSysColor(COLOR_BACKGROUND);
    EXPECT_TRUE(UseMemoryDesktop().calls().empty());
}

TEST(CallLog, RecordsEveryCallExactlyAsMade)
{
    MemoryDesktop& desktop = UseMemoryDesktop();
    desktop.setWallpaper("/home/u/sea.png");
    desktop.scriptWallpaperRead(Read::WritesNothing); // a failed call is recorded just the same

    char buffer[MAX_PATH + 1] = {};
    RECT area;
    // Holds bytes above 0x7F, a quote and a backslash, the characters that the transcript has to
    // escape.
    char path[] = "/home/\xe5\xa3\x81\"\\.jpg";
    char empty[] = "";
    const int elements[] = {COLOR_BACKGROUND, 7};
    const COLORREF values[] = {0x00100010, 0x00FFFFFF};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0);
    GetSysColor(COLOR_BACKGROUND);
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, empty, 0);
    SetSysColors(2, elements, values);
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, nullptr, SPIF_UPDATEINIFILE);
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path, SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    SetSysColors(0, nullptr, nullptr);

    // The action is written as four hex digits and the flags in decimal, so SPIF_UPDATEINIFILE |
    // SPIF_SENDWININICHANGE gives 1 + 2 = 3. Output pointers appear only as "buffer", which is why
    // area may stay uninitialised, and null array pointers with a count of 0 appear as {}.
    EXPECT_EQ(desktop.transcript(), (std::vector<std::string>{
        "SystemParametersInfoA(0x0073, 260, buffer, 0)",
        "GetSysColor(1)",
        "SystemParametersInfoA(0x0014, 0, \"\", 0)",
        "SetSysColors(2, {1, 7}, {0x00100010, 0x00FFFFFF})",
        "SystemParametersInfoA(0x0014, 0, null, 1)",
        "SystemParametersInfoA(0x0014, 0, \"/home/\\xE5\\xA3\\x81\\\"\\\\.jpg\", 3)",
        "SystemParametersInfoA(0x0030, 0, buffer, 0)",
        "SetSysColors(0, {}, {})",
    }));
    // The structured record keeps the raw bytes.
    EXPECT_EQ(desktop.calls()[5].text, std::string(path));
    // Entry 4 passed a null pointer and entry 2 an empty text; the flag keeps the two apart in the
    // structured record.
    EXPECT_TRUE(desktop.calls()[4].pvParamNull);
    EXPECT_FALSE(desktop.calls()[2].pvParamNull);
}

} // namespace

TEST(BackendMadeWhenNeeded, TheFirstCallMakesItAndAFailedMakeIsTriedAgain)
{
    // The start chooses the session's desktop but makes it only once the window shows: until then
    // nothing is made, no call may reach the desktop used before, and a desktop that cannot be made
    // yet (the display refusing a connection) fails that call only.
    UseMemoryDesktop().setWallpaper("/before.png");
    int makes = 0;
    bool fails = true;
    MemoryDesktop* made = nullptr;
    UseDesktopBackendWhenNeeded([&]() -> std::unique_ptr<DesktopBackend> {
        ++makes;
        if (fails)
            throw std::runtime_error("Cannot open the X display");
        auto desktop = std::make_unique<MemoryDesktop>();
        desktop->setWallpaper("/made.png");
        // Kept before ownership passes to the caller, so that the identity of the backend in use
        // can be compared later.
        made = desktop.get();
        return desktop;
    });
    EXPECT_EQ(makes, 0) << "made before anything needed it";

    char buffer[MAX_PATH + 1] = {};
    EXPECT_THROW(SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0), std::runtime_error);
    // Had the earlier desktop answered, "/before.png" would stand here.
    EXPECT_STREQ(buffer, "") << "the desktop used before answered";
    fails = false;
    EXPECT_EQ(SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0), TRUE);
    EXPECT_STREQ(buffer, "/made.png");
    EXPECT_EQ(&CurrentDesktopBackend(), made);
    // One failed attempt and one that worked; the calls after that reuse the same desktop.
    EXPECT_EQ(makes, 2) << "made again once it was there";

    // A backend set outright replaces the one left to be made.
    UseDesktopBackendWhenNeeded([&]() -> std::unique_ptr<DesktopBackend> { ++makes; return nullptr; });
    // Must come before the test ends, because the pending factory refers to the local makes. The
    // unchanged count below shows that the factory was never run.
    MemoryDesktop& memory = UseMemoryDesktop();
    EXPECT_EQ(&CurrentDesktopBackend(), &memory);
    EXPECT_EQ(makes, 2);
}

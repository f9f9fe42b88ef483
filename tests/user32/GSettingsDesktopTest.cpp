// The GNOME-family background settings through the user32 calls, on real GIO with the keyfile
// backend: the choice of backend, takeover and exact restore for each schema, the wallpaper's
// forms, and takeovers that a killed process left behind.

#include "SettingsSandbox.h"

#include "Instance.h"

#include "user32/session/Desktops.h"
#include "user32/MemoryDesktops.h"
#include "user32/gsettings/GSettingsDesktop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace user32;
using namespace settingssandbox;
namespace fs = std::filesystem;

namespace {

constexpr char Gnome[] = "org.gnome.desktop.background";
constexpr char Cinnamon[] = "org.cinnamon.desktop.background";
constexpr char Mate[] = "org.mate.background";
// COLORREF holds red in its lowest byte and blue in its third. Both are 0x10 here, so this colour
// is "#100010" in either byte order; values such as 0x00CCBBAA for '#aBc' are what check the
// order.
constexpr COLORREF KeyColor = 0x00100010;

// The user's side of the settings: a plain GSettings object of its own.
class UserSettings {
public:
    // The schema must be installed: the lookup gives null for an unknown id, and the settings
    // object is built from its result. The null backend and path select GIO's default backend and
    // the schema's own path.
    explicit UserSettings(const char* schemaId)
        : m_schema(g_settings_schema_source_lookup(g_settings_schema_source_get_default(), schemaId, TRUE))
        , m_settings(g_settings_new_full(m_schema, nullptr, nullptr))
    {
    }
    ~UserSettings()
    {
        g_object_unref(m_settings);
        g_settings_schema_unref(m_schema);
    }

    /// Sets a key from GVariant text.
    void set(const std::string& key, const std::string& text)
    {
        // No type is passed, so the text decides it: 'solid' in quotes is a string, a bare true is
        // a boolean. The parser returns a full reference that g_settings_set_value does not take
        // over, hence the unref below.
        GVariant* value = g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, nullptr);
        // A text that does not parse is a fatal failure, but ASSERT returns from this function
        // only, so the calling test goes on.
        ASSERT_NE(value, nullptr) << text;
        g_settings_set_value(m_settings, key.c_str(), value);
        g_variant_unref(value);
        // Waits until the write has reached the store, so that another process started next can
        // see it.
        g_settings_sync();
    }
    /// The key's value as GVariant text.
    std::string text(const std::string& key)
    {
        // An unset key gives the schema's default here, so this text cannot tell a default from a
        // user's value that equals it. dump makes that distinction.
        GVariant* value = g_settings_get_value(m_settings, key.c_str());
        gchar* text = g_variant_print(value, FALSE);
        std::string result = text;
        g_free(text);
        g_variant_unref(value);
        return result;
    }
    /// Every key, with the user's value or "(default)" for a key the user never set.
    std::string dump()
    {
        gchar** keys = g_settings_schema_list_keys(m_schema);
        std::vector<std::string> names(keys, keys + g_strv_length(keys));
        g_strfreev(keys);
        // GIO promises no order for the key list. Sorting it lets two dumps be compared as plain
        // strings.
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names) {
            // Null for a key the user did not set. A restore that wrote the default value instead
            // of resetting the key would therefore show up as a changed line.
            GVariant* user = g_settings_get_user_value(m_settings, name.c_str());
            // Both branches allocate with GLib, so the one g_free below fits either.
            gchar* text = user ? g_variant_print(user, FALSE) : g_strdup("(default)");
            out += name + "=" + text + "\n";
            g_free(text);
            if (user)
                g_variant_unref(user);
        }
        return out;
    }
    // Removes the user's values, so dump then shows "(default)" for each key. The object stays in
    // delayed mode afterwards, and a later set on it would wait for another apply; SetUp therefore
    // calls this on a temporary.
    void resetAll()
    {
        // Held back and applied at once: one write of the store instead of one for each key.
        g_settings_delay(m_settings);
        gchar** keys = g_settings_schema_list_keys(m_schema);
        for (gchar** key = keys; *key; ++key)
            g_settings_reset(m_settings, *key);
        g_strfreev(keys);
        g_settings_apply(m_settings);
        g_settings_sync();
    }

private:
    // Declared before m_settings because members are initialised in this order and the settings
    // object is built from the schema.
    GSettingsSchema* m_schema;
    GSettings* m_settings;
};

// The program's own calls, byte for byte as its desktop routines make them.
std::string ReadWallpaper()
{
    // Zeroed and one byte longer than the size passed on, so the text is terminated even when the
    // call fills all MAX_PATH bytes. A call that writes nothing reads as an empty path.
    char buffer[MAX_PATH + 1] = {};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0);
    return buffer;
}

BOOL WriteWallpaper(const std::string& path)
{
    // The cast is needed because the parameter is a plain non-const pointer, shared by the actions
    // that read and those that write.
    return SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), 0);
}

BOOL WriteColor(COLORREF color)
{
    const int elements[1] = {COLOR_BACKGROUND};
    const COLORREF values[1] = {color};
    return SetSysColors(1, elements, values);
}

// The takeover and the restore as the program runs them: both settings read, then four writes.
struct Program {
    // What read found, and what steps 2 and 3 write back. Without an earlier read these are an
    // empty path and black.
    std::string wallpaper;
    COLORREF color = 0;

    // Takes whatever is current. Run during a takeover, it picks up the empty path and KeyColor
    // instead of the user's values.
    void read()
    {
        wallpaper = ReadWallpaper();
        color = GetSysColor(COLOR_BACKGROUND);
    }
    // Steps 0 and 1 take the desktop over, 2 and 3 give it back. Running the first n of them, as
    // TakeOverAndDie does, stops the sequence at a chosen moment.
    BOOL step(int index) const
    {
        switch (index) {
        case 0: return WriteWallpaper("");
        case 1: return WriteColor(KeyColor);
        case 2: return WriteWallpaper(wallpaper);
        default: return WriteColor(color);
        }
    }
};

// Null when the current backend is of another type, which is how the tests tell that no settings
// schema was chosen.
const GSettingsDesktop* ChosenSettings()
{
    return dynamic_cast<const GSettingsDesktop*>(&CurrentDesktopBackend());
}

// A user's desktop before the program starts.
struct UserDesktop {
    const char* name;
    const char* schema;
    // The value given to XDG_CURRENT_DESKTOP, a list separated by colons.
    const char* session;
    const char* wallpaperKey;
    // Key and GVariant text, in the form UserSettings::set parses.
    std::vector<std::pair<std::string, std::string>> values; // every other key stays at its default
    std::string wallpaper;   // as the program reads it
    COLORREF color;          // likewise
    const char* takenOptions; // picture-options while taken over
};

// GoogleTest finds this overload through the argument's namespace and prints the name in its
// reports; otherwise it would print the bytes of the struct.
void PrintTo(const UserDesktop& desktop, std::ostream* out)
{
    *out << desktop.name;
}

// 20 + 300 + 4 = 324 bytes, longer than the 260 of MAX_PATH, so a read has to cut it. It must
// stand above UserDesktops, whose initialiser copies it.
const std::string LongUri = "https://example.com/" + std::string(300, 'w') + ".jpg";

// Tests use entry 0 as the GNOME desktop with values set by the user, and crash cases look entries
// up by name, so keep both. The expected colours cover three cases: '#aBc' is widened to AA, BB,
// CC; the long URI sets no colour and reads the schema's default; 'cornflowerblue' is not
// understood and reads as black. In each case the restore must bring back the stored text, not the
// colour that was read.
const UserDesktop UserDesktops[] = {
    // The user set shading to the value it has by default: it must stay set, not fall back.
    {"Gnome", Gnome, "ubuntu:GNOME", "picture-uri",
        {{"picture-uri", "'file:///home/u/My%20Pictures/%E5%A3%81%FF.png'"}, {"primary-color", "'#aBc'"},
            {"color-shading-type", "'solid'"}},
        "/home/u/My Pictures/\xE5\xA3\x81\xFF.png", 0x00CCBBAA, "'none'"},
    // Read cut to MAX_PATH bytes, written back cut, and still restored whole.
    {"GnomeLongRemoteUri", Gnome, "GNOME", "picture-uri", {{"picture-uri", "'" + LongUri + "'"}},
        LongUri.substr(0, MAX_PATH), 0x00883C02, "'none'"},
    {"Cinnamon", Cinnamon, "X-Cinnamon", "picture-uri",
        {{"picture-uri", "'file:///usr/share/backgrounds/mint.jpg'"}, {"primary-color", "'cornflowerblue'"},
            {"picture-options", "'scaled'"}},
        "/usr/share/backgrounds/mint.jpg", 0x00000000, "'none'"},
    // MATE knows no "none": its options stay, the empty file name alone removes the picture.
    {"Mate", Mate, "MATE", "picture-filename",
        {{"picture-filename", "'/home/u/\xE5\xA3\x81\xE7\xB4\x99 1.png'"}, {"primary-color", "'rgb(1, 2, 3)'"}},
        "/home/u/\xE5\xA3\x81\xE7\xB4\x99 1.png", 0x00030201, "'zoom'"},
};

std::string RecordPath()
{
    return RecoveryRecord::DefaultPath();
}

// Every test starts from settings at their defaults and no recovery record.
class SettingsTest : public testing::Test {
protected:
    // The tests in one process share one settings store and one record path, so what an earlier
    // test left must go first.
    void SetUp() override
    {
        for (const char* schema : {Gnome, Cinnamon, Mate})
            UserSettings(schema).resetAll();
        fs::remove(RecordPath());
        // The session of whoever runs the tests must not decide which backend a test gets.
        unsetenv("XDG_CURRENT_DESKTOP");
    }
    void TearDown() override { UseMemoryDesktop(); }

    static void Prepare(const UserDesktop& desktop)
    {
        // An object of its own, released on return. Each set waits for its write, so objects made
        // later start from these values.
        UserSettings user(desktop.schema);
        for (const auto& [key, text] : desktop.values)
            user.set(key, text);
    }
};

class TakeoverAndRestore : public SettingsTest, public testing::WithParamInterface<UserDesktop> {};

TEST_P(TakeoverAndRestore, PutsEveryKeyBackExactly)
{
    const UserDesktop& desktop = GetParam();
    Prepare(desktop);
    UserSettings user(desktop.schema);
    // Taken after Prepare and before the backend is chosen; this is the state the four writes must
    // lead back to.
    const std::string before = user.dump();

    // Must come before UseSessionDesktop, which picks the schema by this variable.
    setenv("XDG_CURRENT_DESKTOP", desktop.session, 1);
    UseSessionDesktop();
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(ChosenSettings());
    EXPECT_EQ(ChosenSettings()->schemaId(), desktop.schema);

    Program program;
    program.read();
    EXPECT_EQ(program.wallpaper, desktop.wallpaper);
    EXPECT_EQ(program.color, desktop.color);

    // From here on the order matters: the first write is what must create the record, and the
    // check after it runs before the colour is written.
    EXPECT_EQ(program.step(0), TRUE);
    EXPECT_TRUE(fs::exists(RecordPath())) << "the record must exist before anything else is written";
    EXPECT_EQ(program.step(1), TRUE);

    EXPECT_EQ(ReadWallpaper(), "");
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), KeyColor);
    EXPECT_EQ(user.text(desktop.wallpaperKey), "''");
    EXPECT_EQ(user.text("primary-color"), "'#100010'");
    EXPECT_EQ(user.text("color-shading-type"), "'solid'");
    EXPECT_EQ(user.text("picture-options"), desktop.takenOptions);
    // The dark variant is looked up for GNOME's schema alone, since GIO aborts the process when
    // asked for a key that a schema does not have.
    if (std::string_view(desktop.schema) == Gnome) {
        EXPECT_EQ(user.text("picture-uri-dark"), "''");
    }

    // With the wallpaper back the colour is still taken over, so the takeover ends only with step
    // 3. The WhileRestoring crash case stops between the two and expects the record to be there.
    EXPECT_EQ(program.step(2), TRUE);
    EXPECT_EQ(program.step(3), TRUE);
    // Stricter than comparing what the program reads. For the first desktop step 3 writes
    // 0x00CCBBAA, which formats as "#aabbcc", yet the key must again hold '#aBc'; keys that were
    // unset must be unset again.
    EXPECT_EQ(user.dump(), before);
    EXPECT_FALSE(fs::exists(RecordPath()));
}

// The name becomes part of the test's name, so it must be unique in the list and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Schemas, TakeoverAndRestore, testing::ValuesIn(UserDesktops),
    [](const testing::TestParamInfo<UserDesktop>& info) { return info.param.name; });

TEST_F(SettingsTest, TwoTakeoversInARowRestoreTheFirstState)
{
    Prepare(UserDesktops[0]);
    UserSettings user(Gnome);
    const std::string before = user.dump();
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    UseSessionDesktop();

    // The user's program guards a second takeover; a second writer of the same values must not
    // replace what the first write saved.
    Program program;
    program.read();
    program.step(0);
    program.step(1);
    // The desktop already shows an empty path and KeyColor here. Saving once more would record
    // those as the user's values, and the final dump would differ from the first.
    program.step(0);
    program.step(1);
    program.step(2);
    program.step(3);
    EXPECT_EQ(user.dump(), before);
    EXPECT_FALSE(fs::exists(RecordPath()));
}

TEST_F(SettingsTest, OtherWallpaperEndsTheTakeoverAndTheNextOneSavesAfresh)
{
    Prepare(UserDesktops[0]);
    UserSettings user(Gnome);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    UseSessionDesktop();
    Program program;
    program.read();
    program.step(0);
    program.step(1);

    // Shown with the user's own options, not the plain colour's.
    WriteWallpaper("/home/u/new.png");
    EXPECT_EQ(user.text("picture-options"), "'zoom'");
    // Neither KeyColor nor the colour read before. With both settings now holding values other
    // than the takeover's, nothing is left to restore and the record must be gone.
    WriteColor(0x00FFFFFF);
    EXPECT_FALSE(fs::exists(RecordPath()));
    // The new baseline. The second takeover below must come back to this state and not to the one
    // from Prepare.
    const std::string chosen = user.dump();
    EXPECT_NE(chosen.find("picture-uri-dark='file:///home/u/new.png'"), std::string::npos) << chosen;

    // Read again, because the program still holds the wallpaper and colour from before the change
    // and would write those back.
    program.read();
    program.step(0);
    program.step(1);
    program.step(2);
    program.step(3);
    EXPECT_EQ(user.dump(), chosen);
}

TEST_F(SettingsTest, UnwritableRecordLeavesTheDesktopAlone)
{
    Prepare(UserDesktops[0]);
    UserSettings user(Gnome);
    const std::string before = user.dump();
    // Going up twice from the record leads to the folder that holds the record's own folder. A
    // regular file placed there under the name "blocked" makes it impossible to create a folder of
    // that name.
    const fs::path blocker = fs::path(RecordPath()).parent_path().parent_path() / "blocked";
    WriteFile(blocker, "a file where the record's folder would go");
    // The backend is built directly because the record path has to be passed in; choosing by
    // session offers no place for it.
    UseDesktopBackend(std::make_unique<GSettingsDesktop>(
        Gnome, std::make_unique<MemoryDesktop>(), (blocker / "desktop-recovery.ini").string()));

    testing::internal::CaptureStderr();
    Program program;
    program.read();
    // Both writes must report failure: without a saved record the original values could not be
    // brought back after a kill.
    EXPECT_EQ(program.step(0), FALSE);
    EXPECT_EQ(program.step(1), FALSE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("left as it is"), std::string::npos);
    EXPECT_EQ(user.dump(), before);
}

struct MalformedCase {
    const char* name;
    // A std::string and not a char pointer, since one of the contents holds a zero byte.
    std::string content;
};

void PrintTo(const MalformedCase& c, std::ostream* out)
{
    *out << c.name;
}

// Supplies a header that is in order, so that a case built with it is refused for its schema or
// its keys and not for the header.
std::string Record(const std::string& schema, const std::string& keys)
{
    return "[Takeover]\nVersion=1\nSchema=" + schema + "\n\n" + keys;
}

class MalformedRecord : public SettingsTest, public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedRecord, IsRemovedWithoutTouchingTheSettings)
{
    // The settings look taken over, so a record that were read as valid would change them.
    UserSettings user(Gnome);
    user.set("picture-uri", "''");
    user.set("primary-color", "'#100010'");
    const std::string before = user.dump();
    WriteFile(RecordPath(), GetParam().content);

    testing::internal::CaptureStderr();
    // Static and called directly, so recovery is tested without choosing a backend first.
    GSettingsDesktop::RecoverTakeover();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("ignored"), std::string::npos) << errors;
    EXPECT_EQ(user.dump(), before);
    // A refused record is removed as well; otherwise each later start would come upon it again.
    EXPECT_FALSE(fs::exists(RecordPath()));
}

// Leaves out Original on purpose. The cases append one of their own, or none at all for
// MissingOriginal.
const std::string PictureUri = "[Key picture-uri]\nUserSet=true\nWritten='';\n";

// The first content is given its length of 9 because it holds a zero byte, at which a plain
// literal would end. The later cases are well-formed key files that fail only when compared with
// the schema: 42 is no string, and 'sideways' is not among the values of picture-options.
INSTANTIATE_TEST_SUITE_P(Records, MalformedRecord,
    testing::Values(MalformedCase{"NotAKeyFile", std::string("\x01\xFF[[[\n=\0\n", 9)},
        MalformedCase{"Empty", ""},
        MalformedCase{"OtherVersion", "[Takeover]\nVersion=2\nSchema=org.gnome.desktop.background\n"},
        MalformedCase{"NoSchema", "[Takeover]\nVersion=1\n"},
        MalformedCase{"UnknownGroup", Record(Gnome, "[Other]\nA=1\n")},
        MalformedCase{"UnknownSchema", Record("org.example.background", PictureUri + "Original='/x.png'\n")},
        MalformedCase{"KeyNoTakeoverWrites", Record(Gnome, "[Key show-desktop-icons]\nOriginal=true\nUserSet=true\nWritten=false;\n")},
        MalformedCase{"MissingOriginal", Record(Gnome, PictureUri)},
        MalformedCase{"OriginalOfTheWrongType", Record(Gnome, PictureUri + "Original=42\n")},
        MalformedCase{"WrittenValueNotText", Record(Gnome, "[Key picture-uri]\nOriginal='/x'\nUserSet=true\nWritten=(;\n")},
        MalformedCase{"OptionOutsideTheEnum", Record(Gnome, "[Key picture-options]\nOriginal='sideways'\nUserSet=true\nWritten='none';\n")},
        MalformedCase{"UserSetNotBoolean", Record(Gnome, "[Key picture-uri]\nOriginal='/x'\nUserSet=maybe\nWritten='';\n")}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

struct WallpaperWriteCase {
    const char* name;
    const char* schema;
    std::string path;
    // What the call must return. With FALSE, the stored text must still be the one from before.
    BOOL result;
    std::string stored; // the wallpaper key's GVariant text afterwards
};

void PrintTo(const WallpaperWriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class WallpaperWrite : public SettingsTest, public testing::WithParamInterface<WallpaperWriteCase> {};

TEST_P(WallpaperWrite, StoresTheFormTheSchemaHolds)
{
    const WallpaperWriteCase& c = GetParam();
    const std::string schema = c.schema;
    // MATE's schema stores a plain file name, the other two a URI, each under a key of its own.
    const char* key = schema == Mate ? "picture-filename" : "picture-uri";
    UserSettings user(c.schema);
    // A known earlier value, so that a refused write can be told from one that stored something or
    // reset the key.
    user.set(key, "'/before.png'");
    UseDesktopBackend(std::make_unique<GSettingsDesktop>(schema, std::make_unique<MemoryDesktop>()));

    EXPECT_EQ(WriteWallpaper(c.path), c.result);
    EXPECT_EQ(user.text(key), c.stored);
    if (schema == Gnome) {
        // The dark variant follows, and stays at its default when the write was refused.
        EXPECT_EQ(user.text("picture-uri-dark"),
            c.result ? c.stored : "'file:///usr/share/backgrounds/gnome/adwaita-d.webp'");
    }
    if (c.result) {
        // Reading must undo the escaping: "%20" becomes a space again and "%FF" the single byte.
        // URIs that were kept as given come back unchanged.
        EXPECT_EQ(ReadWallpaper(), c.path);
    }
}

// A GVariant string holds UTF-8 only. The byte 0xFF can therefore be stored in a URI, escaped as
// %FF, but not in MATE's plain file name, where the write is refused. A '#' must become %23, or it
// would start the URI's fragment. "pics/a.png" is neither an absolute path nor a URI.
INSTANTIATE_TEST_SUITE_P(Forms, WallpaperWrite,
    testing::Values(
        WallpaperWriteCase{"PathBecomesFileUri", Gnome, "/a b/\xE5\xA3\x81\xFF#.png", TRUE,
            "'file:///a%20b/%E5%A3%81%FF%23.png'"},
        WallpaperWriteCase{"OtherUriIsKeptAsGiven", Gnome, "resource:///org/x/noise.png", TRUE,
            "'resource:///org/x/noise.png'"},
        WallpaperWriteCase{"HostFileUriIsKeptAsGiven", Cinnamon, "file://nas/pics/a.png", TRUE, "'file://nas/pics/a.png'"},
        WallpaperWriteCase{"RelativePathIsRefused", Gnome, "pics/a.png", FALSE, "'/before.png'"},
        WallpaperWriteCase{"PlainPathForMate", Mate, "/home/u/\xE5\xA3\x81 1.png", TRUE, "'/home/u/\xE5\xA3\x81 1.png'"},
        WallpaperWriteCase{"NonUtf8PathIsRefusedByMate", Mate, "/home/u/\xFF.png", FALSE, "'/before.png'"}),
    [](const testing::TestParamInfo<WallpaperWriteCase>& info) { return info.param.name; });

// The cases pin down the matching: case is ignored ("unity", "mate"), an entry must match as a
// whole ("GNOMEISH" gives nothing), the order of the list is kept ("mate:GNOME" gives MATE first),
// and names that are not known are passed over.
TEST(SessionNames, NameTheBackgroundSchemasInTheirOrder)
{
    const struct {
        const char* current;
        std::vector<std::string> schemas;
    } cases[] = {
        {"GNOME", {Gnome}},
        {"ubuntu:GNOME", {Gnome}},
        {"Budgie:GNOME", {Gnome}},
        {"unity", {Gnome}},
        {"Pantheon", {Gnome}},
        {"X-Cinnamon", {Cinnamon}},
        {"MATE", {Mate}},
        {"mate:GNOME", {Mate, Gnome}},
        {"GNOME-Flashback:GNOME", {Gnome}},
        {"KDE", {}},
        {"XFCE", {}},
        {"", {}},
        {"GNOMEISH", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GSettingsDesktop::SchemasFor(c.current), c.schemas) << '"' << c.current << '"';
}

// A short form doubles each digit, so "#abc" is red AA, green BB, blue CC and gives 0x00CCBBAA.
// "#0x3c88" has the right length but is refused, although strtoul in base 16 would accept
// "0x3c88". Parts above 255, signs and a wrong number of parts give no colour.
TEST(Colors, ReadTheFormsTheDesktopsWrite)
{
    const struct {
        const char* text;
        std::optional<COLORREF> color;
    } cases[] = {
        {"#023c88", 0x00883C02},
        {"#FFFFFF", 0x00FFFFFF},
        {"#abc", 0x00CCBBAA},
        {"rgb(1,2,3)", 0x00030201},
        {"rgb( 255 , 0 , 16 )", 0x001000FF},
        {"RGB(0,0,0)", 0x00000000},
        {"#02c88", std::nullopt},
        {"#0x3c88", std::nullopt},
        {"#12345g", std::nullopt},
        {"rgb(256,0,0)", std::nullopt},
        {"rgb(1,2)", std::nullopt},
        {"rgb(1,2,3,4)", std::nullopt},
        {"rgb(-1,2,3)", std::nullopt},
        {"cornflowerblue", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GSettingsDesktop::ParseColor(c.text), c.color) << c.text;
    // Written as six lower-case digits with leading zeros: 0x00883C02 has red 02, green 3C and
    // blue 88.
    EXPECT_EQ(GSettingsDesktop::FormatColor(0x00100010), "#100010");
    EXPECT_EQ(GSettingsDesktop::FormatColor(0x00883C02), "#023c88");
}

// The choice at start, each in a fresh process with only the named schemas installed.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> schemaFiles;
    const char* session;
    // The schema id the child must report, passed to it in LOOPWALL_TEST_EXPECT.
    const char* chosen; // empty: not the settings backend
};

void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class Choice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, TakesTheSessionsSchemaWhenInstalled)
{
    const ChoiceCase& c = GetParam();
    const Sandbox sandbox(c.schemaFiles);
    // Runs the test Scenario.Choose further down in a child. GIO sets up its default schema source
    // once in a process, so the installed schemas cannot be changed within this one.
    const ChildResult child = RunScenario(sandbox, "Choose", {{"XDG_CURRENT_DESKTOP", c.session}, {"LOOPWALL_TEST_EXPECT", c.chosen}});
    // A failed expectation in the child makes it exit with another code; its output is then shown
    // here.
    EXPECT_TRUE(child.exited && child.exitCode == 0) << child.output;
}

const std::vector<std::string> MateOnly = {"org.mate.background.gschema.xml"};

// SchemaMissing names a session whose schema is not installed and must end without the settings
// backend. In the last case GNOME comes first but only MATE's schema is there, so the choice moves
// on to the second entry.
INSTANTIATE_TEST_SUITE_P(Sessions, Choice,
    testing::Values(ChoiceCase{"Gnome", AllSchemaFiles(), "ubuntu:GNOME", Gnome},
        ChoiceCase{"Cinnamon", AllSchemaFiles(), "X-Cinnamon", Cinnamon},
        ChoiceCase{"OtherSession", AllSchemaFiles(), "KDE", ""},
        ChoiceCase{"SchemaMissing", MateOnly, "GNOME", ""},
        ChoiceCase{"FirstInstalledOfTheList", MateOnly, "GNOME:MATE", Mate}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// The child's half of the Choice tests; it takes its session and its expected result from the
// environment.
TEST(Scenario, Choose)
{
    UseSessionDesktop();
    const GSettingsDesktop* chosen = ChosenSettings();
    EXPECT_EQ(chosen ? chosen->schemaId() : "", Env("LOOPWALL_TEST_EXPECT"));
}

// A process killed part way through the program's four writes, then a fresh start.
struct CrashCase {
    const char* name;
    const char* desktop; // the user's desktop (UserDesktops) that the takeover found
    // 1: wallpaper removed. 2: colour taken as well. 3: wallpaper put back, colour still taken.
    int writes;          // how many of the program's writes ran before the kill
    // The same form as a dump's lines, so that one list serves both as input for the next start
    // and as the expected result.
    std::vector<std::string> overrides; // "key=GVariant text" the user set afterwards
    const char* session; // of the next start
};

void PrintTo(const CrashCase& c, std::ostream* out)
{
    *out << c.name;
}

const UserDesktop& DesktopNamed(const std::string& name)
{
    for (const UserDesktop& desktop : UserDesktops)
        if (name == desktop.name)
            return desktop;
    // The exception fails the scenario in the child, so a misspelt name is noticed instead of
    // testing some other desktop.
    throw std::invalid_argument("no user desktop " + name);
}

// A dump (UserSettings::dump) with each "key=text" in place of that key's line.
std::string WithValues(const std::string& dump, const std::vector<std::string>& values)
{
    // The part before the first '=', since a value may contain that sign too. For
    // "primary-color='#ffffff'" the key is primary-color, and that line of the dump is replaced
    // whole.
    const auto key = [](const std::string& line) { return line.substr(0, line.find('=')); };
    std::istringstream lines(dump);
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        // A value whose key is not in the dump changes nothing. If two values name the same key,
        // the later one wins.
        for (const std::string& value : values)
            if (key(value) == key(line))
                line = value;
        result += line + "\n";
    }
    return result;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    // Each line ends with a break, the last one too: the Start scenario takes up only pieces that
    // end with one.
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class KilledTakeover : public testing::TestWithParam<CrashCase> {};

TEST_P(KilledTakeover, IsUndoneAtTheNextStartSaveTheKeysTheUserChangedSince)
{
    const CrashCase& c = GetParam();
    const Sandbox sandbox;
    // Both children share this sandbox, and with it the settings store and the record the first
    // one leaves behind.
    const ChildResult killed = RunScenario(sandbox, "TakeOverAndDie",
        {{"LOOPWALL_TEST_DESKTOP", c.desktop}, {"LOOPWALL_TEST_WRITES", std::to_string(c.writes)}});
    // A child that failed before its kill would have exited normally, so this also shows that the
    // takeover got as far as intended.
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    ASSERT_TRUE(fs::exists(sandbox.recordPath()));

    const ChildResult start = RunScenario(sandbox, "Start",
        {{"LOOPWALL_TEST_DESKTOP", c.desktop}, {"XDG_CURRENT_DESKTOP", c.session},
            {"LOOPWALL_TEST_OVERRIDE", Joined(c.overrides)}});
    ASSERT_TRUE(start.exited && start.exitCode == 0) << start.output;
    const std::string original = ReadFile(sandbox.root() / "original.dump");
    const std::string atStart = ReadFile(sandbox.root() / "start.dump");
    const std::string after = ReadFile(sandbox.root() / "after.dump");
    ASSERT_FALSE(original.empty());
    // Guards against an empty success: if the writes had not reached the store, the comparison
    // below would hold without any recovery.
    EXPECT_NE(atStart, original) << "the kill left no takeover to undo";
    // A key the takeover wrote and the user left gets the user's value back; one the user set since keeps it.
    EXPECT_EQ(after, WithValues(original, c.overrides)) << start.output;
    // The next start must name each key it left alone; the name is the part before '='.
    for (const std::string& value : c.overrides)
        EXPECT_NE(start.output.find(value.substr(0, value.find('='))), std::string::npos)
            << "a key kept as the user set it is named: " << start.output;
    // The record must go even when each key was kept as the user set it, for then too nothing
    // remains to be undone.
    EXPECT_FALSE(fs::exists(sandbox.recordPath()));
}

// Each value differs both from what the takeover wrote and from what the user had before, so a
// wrongly restored key cannot pass unnoticed.
const std::vector<std::string> EveryKeyTheTakeoverWrote = {"picture-uri='file:///home/u/new.png'",
    "picture-uri-dark='file:///home/u/new-dark.png'", "primary-color='#008800'", "picture-options='centered'",
    "color-shading-type='vertical'"};

// The KDE cases show that recovery does not depend on the session: the record names its schema,
// and that one is restored even when the new start chooses another backend.
INSTANTIATE_TEST_SUITE_P(Moments, KilledTakeover,
    testing::Values(CrashCase{"AfterRemovingTheWallpaper", "Gnome", 1, {}, "GNOME"},
        CrashCase{"WhileTakenOver", "Gnome", 2, {}, "GNOME"},
        CrashCase{"WhileRestoring", "Gnome", 3, {}, "GNOME"},
        CrashCase{"NextStartInAnotherSession", "Gnome", 2, {}, "KDE"},
        CrashCase{"CinnamonWhileTakenOver", "Cinnamon", 2, {}, "X-Cinnamon"},
        CrashCase{"MateWhileTakenOver", "Mate", 2, {}, "MATE"},
        CrashCase{"UserChoseAnotherWallpaper", "Gnome", 2, {"picture-uri='file:///home/u/new.png'"}, "GNOME"},
        CrashCase{"UserChoseAnotherColor", "Gnome", 2, {"primary-color='#ffffff'"}, "GNOME"},
        CrashCase{"UserChoseOtherOptions", "Gnome", 2, {"picture-options='centered'"}, "GNOME"},
        CrashCase{"CinnamonUserChoseAnotherColor", "Cinnamon", 2, {"primary-color='#008800'"}, "X-Cinnamon"},
        CrashCase{"MateUserChoseAnotherColor", "Mate", 2, {"primary-color='#008800'"}, "MATE"},
        CrashCase{"UserChoseAnotherColorWhileRestoring", "Gnome", 3, {"primary-color='#008800'"}, "GNOME"},
        CrashCase{"UserChoseAnotherColorThenStartedInAnotherSession", "Gnome", 2, {"primary-color='#008800'"}, "KDE"},
        CrashCase{"UserChoseEverythingTheTakeoverWrote", "Gnome", 2, EveryKeyTheTakeoverWrote, "GNOME"}),
    [](const testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

TEST(Scenario, TakeOverAndDie)
{
    const UserDesktop& desktop = DesktopNamed(Env("LOOPWALL_TEST_DESKTOP"));
    UserSettings user(desktop.schema);
    for (const auto& [key, text] : desktop.values)
        user.set(key, text);
    // Written before the backend is chosen, so it shows the user's state without a trace of the
    // takeover.
    WriteFile(fs::path(Env("LOOPWALL_TEST_SANDBOX")) / "original.dump", user.dump());

    setenv("XDG_CURRENT_DESKTOP", desktop.session, 1);
    UseSessionDesktop();
    ASSERT_TRUE(ChosenSettings());
    Program program;
    program.read();
    const int writes = std::stoi(Env("LOOPWALL_TEST_WRITES"));
    for (int i = 0; i < writes; ++i)
        program.step(i);
    // SIGKILL cannot be caught: no destructor or exit handler runs, and what the next start finds
    // is just what the steps had already brought to disk.
    kill(getpid(), SIGKILL);
}

TEST(Scenario, Start)
{
    const fs::path root = Env("LOOPWALL_TEST_SANDBOX");
    UserSettings user(DesktopNamed(Env("LOOPWALL_TEST_DESKTOP")).schema);
    const std::string overrides = Env("LOOPWALL_TEST_OVERRIDE");
    // Takes one line at a time up to its break and splits it at the first '='. An empty variable
    // gives no round at all.
    for (std::size_t begin = 0, end; (end = overrides.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = overrides.substr(begin, end - begin);
        const std::size_t equals = line.find('=');
        user.set(line.substr(0, equals), line.substr(equals + 1));
    }
    // The user's changes are in and recovery has not run yet; this is the state the next start
    // finds.
    WriteFile(root / "start.dump", user.dump());
    // Recovery happens within this call. The program itself reads and writes nothing here, so any
    // difference between the two dumps comes from it.
    UseSessionDesktop();
    WriteFile(root / "after.dump", user.dump());
}

// Several instances on one settings store, each a process of its own, in the order of the steps.
using testsupport::InstanceOrder;
using testsupport::InstanceStep;

class SettingsInstances : public testing::TestWithParam<InstanceOrder> {};

TEST_P(SettingsInstances, TheUsersSettingsComeBackOnceNoInstanceHoldsTheDesktop)
{
    const Sandbox sandbox;
    const std::vector<std::pair<std::string, std::string>> environment = {{SandboxVariable, sandbox.root().string()}};
    // A new process for each dump reads the store from disk and so cannot show stale values. It
    // uses EXPECT because ASSERT cannot be used in a function that returns a value.
    const auto dump = [&] {
        testsupport::Instance reader(environment);
        EXPECT_TRUE(reader.say("dump"));
        return ReadFile(sandbox.root() / "dump");
    };
    {
        // The block ends this instance before the first dump, so it plays no part in the steps.
        testsupport::Instance user(environment);
        ASSERT_TRUE(user.say("prepare"));
    }
    const std::string original = dump();
    // Makes sure the starting point holds the user's wallpaper; two dumps of untouched defaults
    // would compare equal and prove nothing.
    ASSERT_NE(original.find("picture-uri='file:///home/u/"), std::string::npos) << original;

    // Outlives the loop's rounds, so an instance started in one step is still there for the later
    // ones.
    testsupport::InstanceRun run(environment);
    for (const InstanceStep& step : GetParam().steps) {
        const std::string what = std::string(1, step.instance) + " " + step.action;
        ASSERT_TRUE(run.perform(step)) << what;
        const std::string now = dump();
        // Tells whether the takeover must still be in place after the step. That can be so with no
        // holder alive: after a kill the settings stay taken until another instance starts or
        // takes over.
        if (step.heldAfter) {
            EXPECT_NE(now.find("primary-color='#100010'"), std::string::npos) << what << "\n" << now;
            EXPECT_NE(now.find("picture-uri=''"), std::string::npos) << what << "\n" << now;
            EXPECT_TRUE(fs::exists(sandbox.recordPath())) << what;
        } else {
            EXPECT_EQ(now, original) << what;
            EXPECT_FALSE(fs::exists(sandbox.recordPath())) << what;
        }
    }
}

// When B takes after A, it reads the empty path and "#100010", so closing B last can bring back
// the user's values only from what the first takeover saved. In StartWhileHeldThenKill B has
// started but taken nothing, and so does not keep C from undoing A's takeover.
INSTANTIATE_TEST_SUITE_P(Runs, SettingsInstances,
    testing::Values(
        InstanceOrder{"AB", {{'A', "take", true}, {'B', "take", true}, {'A', "close", true}, {'B', "close", false}}},
        InstanceOrder{"BA", {{'A', "take", true}, {'B', "take", true}, {'B', "close", true}, {'A', "close", false}}},
        InstanceOrder{"KillA", {{'A', "take", true}, {'B', "take", true}, {'A', "kill", true}, {'B', "close", false}}},
        InstanceOrder{"KillB", {{'A', "take", true}, {'B', "take", true}, {'B', "kill", true}, {'A', "close", false}}},
        // A start while another instance holds leaves its takeover, and its record, alone.
        InstanceOrder{"StartWhileHeldThenKill",
            {{'A', "take", true}, {'B', "start", true}, {'A', "kill", true}, {'C', "start", false}}},
        InstanceOrder{"KillThenTakeAndClose",
            {{'A', "take", true}, {'A', "kill", true}, {'B', "take", true}, {'B', "close", false}}},
        InstanceOrder{"Three",
            {{'A', "take", true}, {'B', "take", true}, {'C', "take", true}, {'B', "close", true},
                {'A', "kill", true}, {'C', "close", false}}}),
    [](const testing::TestParamInfo<InstanceOrder>& info) { return info.param.name; });

} // namespace

namespace settingssandbox {

int RunInstance()
{
    // Kept outside the handler, because what "take" reads must still be there when "restore"
    // arrives as a later command.
    Program program;
    return testsupport::ServeInstance([&](const std::string& command) {
        // The keyfile store learns of other processes' writes through the main context.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (command == "prepare") {
            // Sets the user's values through GIO itself, not through the backend, so no takeover
            // begins and no record is written.
            UserSettings user(Gnome);
            for (const auto& [key, text] : UserDesktops[0].values)
                user.set(key, text);
        } else if (command == "dump") {
            WriteFile(fs::path(Env(SandboxVariable)) / "dump", UserSettings(Gnome).dump());
        } else if (command == "start") {
            setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
            UseSessionDesktop();
        } else if (command == "take") {
            // Reads the settings as they are at this moment, which may already be another
            // instance's takeover.
            program.read();
            program.step(0);
            program.step(1);
        } else if (command == "restore") {
            program.step(2);
            program.step(3);
        }
    });
}

} // namespace settingssandbox

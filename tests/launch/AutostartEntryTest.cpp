// The autostart entry: where it lies, and an Exec line that a desktop's own parser (GLib's, as GNOME
// runs it) reads back into the very arguments written, whatever the names hold.

#include "launch/AutostartEntry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;
using launch::AutostartEntry;
using Strings = std::vector<std::string>;

// Sets a variable for the test's length (null: unsets it) and puts it back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // Copied, because the pointer getenv returns may not survive the setenv below. An empty
        // m_old records that the variable was unset, which the destructor restores as unset and
        // not as an empty string.
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The arguments a GLib launcher starts from the entry's Exec key: the value unescaped, the field
// code %% made %, and the line split as a shell would.
Strings ExecArguments(const std::string& entry)
{
    // When the data does not load, the key is absent or the line does not parse, the result is an
    // empty list. That can never equal an expected list, which has at least the program in it.
    GKeyFile* file = g_key_file_new();
    Strings arguments;
    if (g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
        std::string line = exec ? exec : "";
        g_free(exec);
        // The search resumes one past the % that was kept, so a kept % is never paired again:
        // "%%%%" becomes "%%%", then "%%", and stops there, where starting over would reduce it to
        // a single %.
        for (std::size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1))
            line.erase(at, 1);
        gchar** argv = nullptr;
        if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
            for (gchar** a = argv; *a; ++a)
                arguments.push_back(*a);
            g_strfreev(argv);
        }
    }
    g_key_file_free(file);
    return arguments;
}

TEST(AutostartEntry, ExecGivesBackEveryArgumentWritten)
{
    // Each name holds something that one of the layers would change if it were left bare: spaces
    // and quotes, $ and backticks for the shell rules, % for field codes, line ends and tabs for
    // the key file. The empty argument at the end vanishes unless it is written as an empty pair
    // of quotes.
    const Strings arguments = {"--minimized", "/home/u/plain.mp4", "/home/u/a clip  with spaces.mp4",
        "/m/it's \"quoted\".mp4", "/m/$HOME `date` \\back\\slash.mp4", "/m/100% sure %f %F.mp4",
        "/m/two\nlines\tand a tab.mp4", "/m/~;|&<>*?#().mp4", "/m/日本語 フォルダ/ビデオ.mp4", "/m/-dash.mp4", ""};
    const std::string text = AutostartEntry::Text("/opt/loop wall/bin/loopwall", arguments);
    Strings expected = {"/opt/loop wall/bin/loopwall"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(ExecArguments(text), expected) << text;
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST(AutostartEntry, RefusesNamesAnEntryCannotHold)
{
    // A byte that is not valid UTF-8 and two control characters. Line ends and tabs are not among
    // the refused ones: the test above needs them to come through.
    for (const std::string& name : {std::string("/m/caf\xe9.mp4"), std::string("/m/bell\a.mp4"), std::string("/m/cr\r.mp4")})
        EXPECT_THROW(AutostartEntry::Text("/usr/bin/loopwall", {name}), std::invalid_argument) << name;
}

TEST(AutostartEntry, LiesInTheUsersConfigFolder)
{
    // Fixed, so that the fallback path is known. An unset, an empty and a relative XDG_CONFIG_HOME
    // must all lead to .config below it.
    const ScopedEnv home("HOME", "/home/u");
    const struct {
        const char* config;
        std::string path;
    } cases[] = {
        {"/x/config", "/x/config/autostart/io.github.loopwall.Loopwall.desktop"},
        {nullptr, "/home/u/.config/autostart/io.github.loopwall.Loopwall.desktop"},
        {"", "/home/u/.config/autostart/io.github.loopwall.Loopwall.desktop"},
        {"relative/config", "/home/u/.config/autostart/io.github.loopwall.Loopwall.desktop"},
    };
    for (const auto& c : cases) {
        // Lives for one turn of the loop, so each case starts from the variable's former state.
        const ScopedEnv config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(AutostartEntry::Path(), c.path) << (c.config ? c.config : "(unset)");
    }
}

TEST(AutostartEntry, WritesReplacesAndRemovesItself)
{
    testsupport::TempDir dir;
    // The temporary path may die after this statement, since setenv copies the value and ScopedEnv
    // keeps only the name.
    const ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    EXPECT_FALSE(AutostartEntry::Remove()) << "none yet";
    AutostartEntry::Write("first\n");
    AutostartEntry::Write("second\n");
    std::ifstream written(AutostartEntry::Path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "second\n");
    // The distance between the two iterators is the number of entries in the folder: the entry
    // itself and nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "config" / "autostart"), fs::directory_iterator()), 1)
        << "no temporary file left";
    EXPECT_TRUE(AutostartEntry::Remove());
    EXPECT_FALSE(fs::exists(AutostartEntry::Path()));

    // A plain file under the folder's name makes the write fail for every user, root included,
    // which taking away permissions would not.
    fs::remove_all(dir / "config" / "autostart");
    std::ofstream(dir / "config" / "autostart") << "a file where the folder belongs";
    EXPECT_THROW(AutostartEntry::Write("x\n"), std::runtime_error);
}

} // namespace

// The folder the file dialog remembers: its record read back as written, and a record that is
// missing, foreign, broken or no file at all read as no folder, never waited on.

#include "launch/DialogFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using launch::DialogFolder;

TEST(DialogFolder, ARecordGivesBackItsFolder)
{
    // Line ends and backslashes would be ambiguous in a record of lines unless they were escaped,
    // and the \xe9 name is not valid UTF-8, so it must come back byte for byte.
    for (const char* folder : {"/home/u/media/odd dir/日本語 フォルダ", "/m/two\nlines\\and\\\\slashes",
             "/m/caf\xe9", "/"})
        EXPECT_EQ(DialogFolder::FolderIn(DialogFolder::Text(folder)), std::optional<std::string>(folder)) << folder;
}

TEST(DialogFolder, AForeignOrBrokenRecordGivesNoFolder)
{
    // Several of the bad records are made from this good one: its last byte cut off, a line added
    // after it, its end replaced by \x, or a lone backslash put before the line end. Two more are
    // well written but name a relative and an empty folder. The string of null bytes is given its
    // length, as it would otherwise end at the first one.
    const std::string ours = DialogFolder::Text("/m");
    for (const std::string& text : {std::string(), std::string("folder=/m\n"), std::string("[Dialog]\nfolder=/m\n"),
             ours.substr(0, ours.size() - 1), ours + "more\n", ours.substr(0, ours.size() - 3) + "\\x\n",
             ours.substr(0, ours.size() - 1) + "\\\n", DialogFolder::Text("relative/folder"), DialogFolder::Text(""),
             std::string("\0\0\0", 3)})
        EXPECT_EQ(DialogFolder::FolderIn(text), std::nullopt) << ::testing::PrintToString(text);
}

struct StateCase {
    const char* name;
    // Prepares what lies at the record's path; folder is an existing one that the record may name.
    std::function<void(const fs::path& record, const fs::path& folder)> make;
    bool read; // whether the folder comes back
};

void PrintTo(const StateCase& c, std::ostream* out)
{
    *out << c.name;
}

void Put(const fs::path& path, const std::string& text)
{
    // The state folder does not exist when a case begins, and an ofstream would not create it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

const StateCase kStates[] = {
    {"Written", [](const fs::path& record, const fs::path& folder) {
        Put(record, DialogFolder::Text(folder.string())); }, true},
    {"Missing", [](const fs::path&, const fs::path&) {}, false},
    {"FolderGoneSince", [](const fs::path& record, const fs::path& folder) {
        Put(record, DialogFolder::Text((folder / "gone").string())); }, false},
    {"NamesAFile", [](const fs::path& record, const fs::path& folder) {
        // The record itself is sound and the path exists, so only a check that it is a folder can
        // turn it down.
        Put(folder / "file", "x");
        Put(record, DialogFolder::Text((folder / "file").string())); }, false},
    {"Garbage", [](const fs::path& record, const fs::path&) { Put(record, "\x89PNG\r\n\x1a\n"); }, false},
    {"AFolderInItsPlace", [](const fs::path& record, const fs::path&) { fs::create_directories(record); }, false},
    {"APipeInItsPlace", [](const fs::path& record, const fs::path&) {
        fs::create_directories(record.parent_path());
        // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test
        // here instead of failing it.
        mkfifo(record.c_str(), 0600); }, false},
    {"Huge", [](const fs::path& record, const fs::path& folder) {
        Put(record, DialogFolder::Text(folder.string()));
        // Grows the file to 1 GiB by adding null bytes after a good record, so its beginning alone
        // would pass.
        fs::resize_file(record, 1 << 30); }, false},
};

class StateRecord : public ::testing::TestWithParam<StateCase> {};

// Lays out one state, reads it, then writes a new record over whatever is there and reads again.
TEST_P(StateRecord, IsReadOnlyWhenItIsOursAndNamesAFolder)
{
    testsupport::TempDir dir;
    const std::string saved = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    // Stops the test before anything is written if the path does not lie in the temporary folder,
    // which keeps the cases away from the user's real record.
    ASSERT_EQ(DialogFolder::Path(), (dir / "state" / "loopwall" / "dialog-folder").string());
    GetParam().make(DialogFolder::Path(), dir.path());
    const std::optional<std::string> folder = DialogFolder::Read();
    EXPECT_EQ(folder, GetParam().read ? std::optional<std::string>(dir.path().string()) : std::nullopt);

    // The next choice writes over it, or, where a folder stands in its place, cannot.
    try {
        DialogFolder::Write(dir.path().string());
        EXPECT_EQ(DialogFolder::Read(), std::optional<std::string>(dir.path().string())) << "written over";
    } catch (const std::runtime_error&) {
        // A failed write is accepted only where a folder occupies the record's path. For the other
        // states, the pipe and the huge file among them, the write has to succeed.
        EXPECT_TRUE(fs::is_directory(DialogFolder::Path()));
    }
    saved.empty() ? unsetenv("XDG_STATE_HOME") : setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

// The case names become part of the test names, so they must stay unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Records, StateRecord, ::testing::ValuesIn(kStates),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

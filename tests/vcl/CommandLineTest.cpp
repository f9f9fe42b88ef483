// The command line as the component library keeps it: Qt's options left in argv for the platform,
// the files named as the application's parameters, the options the program asks for; and calls
// queued for the message loop.

#include "vcl/ScriptedDialogs.h"
#include "vcl/Vcl.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace vcl;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

Strings Texts(const TStrings& list)
{
    Strings texts;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        texts.push_back(list[i]);
    return texts;
}

// Reads a command line as main() would be given it, in folder, and gives back what argv keeps.
Strings Read(Strings arguments, const fs::path& folder)
{
    // Relative names are resolved against the current folder, so it is changed for the duration of
    // the read and put back afterwards.
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    // The pointers refer to the strings in arguments, which live until the function returns. The
    // closing null is not counted in argc, as in main().
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());
    ReadCommandLine(argc, argv.data());
    fs::current_path(saved);
    // argc has been lowered by the read, so only the entries kept for Qt are copied.
    return Strings(argv.begin(), argv.begin() + argc);
}

class CommandLine : public ::testing::Test {
protected:
    void TearDown() override
    {
        // What was read is kept outside the fixture, so a bare command line is read to clear it
        // for the next test. DISPLAY is then put back, or removed if it was not set before.
        Read({"loopwall"}, dir.path());
        saved ? setenv("DISPLAY", saved->c_str(), 1) : unsetenv("DISPLAY");
    }

    testsupport::TempDir dir;
    // Copied into a string at construction, because the pointer from getenv may no longer be valid
    // once the variable is changed.
    std::optional<std::string> saved = std::getenv("DISPLAY") ? std::optional<std::string>(std::getenv("DISPLAY"))
                                                               : std::nullopt;
};

TEST_F(CommandLine, LeavesQtItsOptionsAndKeepsTheFilesAndSwitches)
{
    fs::create_directories(dir / "clips");
    // Created with 10 before 9, and expected with 9 before 10: a folder's files are ordered by
    // number, not by character.
    for (const char* name : {"clip 10.mp4", "clip 9.mp4"})
        std::ofstream(dir / "clips" / name) << "";
    // The # line is skipped, the relative entry is taken from the list's own folder, and the
    // absolute one stays as it is.
    std::ofstream(dir / "list.m3u") << "#EXTM3U\nclips/clip 9.mp4\n/elsewhere/b.mp4\n";

    // "-display" keeps its value ":7" with it, and the unknown "-reverse" is left for Qt. After
    // "--" even "-platform" is a file name, so it ends up in ParamFiles.
    const Strings kept = Read({"loopwall", "a.mp4", "-display", ":7", "--window", "clips", "-reverse", "list.m3u",
                                  "--minimized", "--", "-platform"},
        dir.path());

    EXPECT_EQ(kept, (Strings{"loopwall", "-display", ":7", "-reverse"}));
    EXPECT_STREQ(std::getenv("DISPLAY"), ":7") << "every connection goes where Qt's goes";
    const std::string d = dir.path().string();
    EXPECT_EQ(Texts(ParamFiles()), (Strings{d + "/a.mp4", d + "/clips/clip 9.mp4", d + "/clips/clip 10.mp4",
                                       d + "/clips/clip 9.mp4", "/elsewhere/b.mp4", d + "/-platform"}));
    EXPECT_TRUE(FindCmdLineSwitch("window"));
    EXPECT_TRUE(FindCmdLineSwitch("minimized"));
    EXPECT_FALSE(FindCmdLineSwitch("primary-only"));
    EXPECT_FALSE(FindCmdLineSwitch("maximized"));
    EXPECT_EQ(CmdShow(), wsMinimized);
}

TEST_F(CommandLine, EachReadReplacesTheOneBefore)
{
    Read({"loopwall", "--maximized", "--primary-only", "x.mp4"}, dir.path());
    EXPECT_EQ(CmdShow(), wsMaximized);
    EXPECT_EQ(Read({"loopwall"}, dir.path()), Strings{"loopwall"});
    EXPECT_EQ(ParamFiles().Count(), 0);
    EXPECT_FALSE(FindCmdLineSwitch("primary-only"));
    EXPECT_EQ(CmdShow(), wsNormal);
}

TEST(Queue, RunsAfterWhatWaitsAndShowsWhatEscapes)
{
    test::ScriptedDialogs dialogs;
    Strings order;
    Application->Queue([&] { order.push_back("first"); });
    // The exception is shown as an error, with a full stop added, and does not keep the third call
    // from running. Nothing queued runs before ProcessMessages, so "now" comes first.
    Application->Queue([&] {
        order.push_back("second");
        throw Exception("queued failure");
    });
    Application->Queue([&] { order.push_back("third"); });
    order.push_back("now");
    Application->ProcessMessages();
    EXPECT_EQ(order, (Strings{"now", "first", "second", "third"}));
    EXPECT_EQ(dialogs.errors, Strings{"queued failure."});
}

} // namespace

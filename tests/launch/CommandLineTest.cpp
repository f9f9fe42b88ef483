// The command line as Qt's parser reads it: Qt's own options apart, ours, and the names in order.

#include "launch/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using launch::CommandLine;
using launch::ShowCommand;
using Action = CommandLine::Action;
using Strings = std::vector<std::string>;

// The defaults describe a plain run, so a row needs to spell out its fields only up to the last
// one that differs. The rows are positional: a new field in the middle would shift the values of
// those after it.
struct ReadCase {
    const char* name;
    Strings arguments;
    Action action = Action::Run;
    Strings names = {};
    Strings qt = {};
    ShowCommand show = ShowCommand::Normal;
    bool window = false;
    bool primaryOnly = false;
    std::string mistake = {}; // a part of the line that says what is wrong
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages in
// place of the object's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

// Rows with several kinds of argument show how they are told apart. In
// QtOptionsWithTheirValuesGoToQt, "xcb" and ":3" travel with the option before them, -reverse
// stands alone and -style=Fusion carries its value itself, so only a.mp4 remains as a name. In
// AfterTheDoubleDashEverythingIsAName the first "--" is dropped and the second, coming after it,
// is a name. UnknownBeforeHelp puts --help first and still expects a mistake: an unknown option
// outranks the request for help wherever it stands.
const ReadCase kReadCases[] = {
    {"Nothing", {}},
    {"NamesInOrder", {"b.mp4", "a dir", "list.m3u"}, Action::Run, {"b.mp4", "a dir", "list.m3u"}},
    {"OptionsBetweenNames", {"a.mp4", "--window", "b.mp4", "--primary-only"}, Action::Run, {"a.mp4", "b.mp4"}, {},
        ShowCommand::Normal, true, true},
    {"OneDashAsQtWritesIt", {"-minimized", "-window"}, Action::Run, {}, {}, ShowCommand::Minimized, true},
    {"Maximized", {"--maximized"}, Action::Run, {}, {}, ShowCommand::Maximized},
    {"LoneDashIsAName", {"-"}, Action::Run, {"-"}},
    {"AfterTheDoubleDashEverythingIsAName", {"--window", "--", "--help", "-platform", "--"}, Action::Run,
        {"--help", "-platform", "--"}, {}, ShowCommand::Normal, true},
    {"QtOptionsWithTheirValuesGoToQt", {"-platform", "xcb", "a.mp4", "--display", ":3", "-reverse", "-style=Fusion"},
        Action::Run, {"a.mp4"}, {"-platform", "xcb", "--display", ":3", "-reverse", "-style=Fusion"}},
    {"AQtValueThatLooksLikeAnOption", {"-qwindowtitle", "--window"}, Action::Run, {}, {"-qwindowtitle", "--window"}},
    {"NamesAreBytes", {"caf\xe9 \xff.mp4", "two\nlines.mp4"}, Action::Run, {"caf\xe9 \xff.mp4", "two\nlines.mp4"}},
    {"Help", {"--help"}, Action::Help},
    {"HelpShort", {"-h"}, Action::Help},
    {"HelpWinsOverFiles", {"a.mp4", "-help", "--minimized"}, Action::Help, {"a.mp4"}, {}, ShowCommand::Minimized},
    {"Version", {"--version"}, Action::Version},
    {"VersionShort", {"-v"}, Action::Version},
    {"Autostart", {"--autostart", "a.mp4", "b dir"}, Action::Autostart, {"a.mp4", "b dir"}},
    {"AutostartCarriesItsOptions", {"--window", "--autostart", "--maximized"}, Action::Autostart, {}, {},
        ShowCommand::Maximized, true},
    {"NoAutostart", {"--no-autostart"}, Action::NoAutostart},
    {"UnknownLong", {"a.mp4", "--bogus"}, Action::Mistake, {}, {}, ShowCommand::Normal, false, false,
        "unknown option '--bogus'"},
    {"UnknownShort", {"-x"}, Action::Mistake, {}, {}, ShowCommand::Normal, false, false, "unknown option '-x'"},
    {"UnknownWithAValue", {"--colour=red"}, Action::Mistake, {}, {}, ShowCommand::Normal, false, false,
        "unknown option '--colour=red'"},
    {"UnknownNotUtf8", {"--\xff\n"}, Action::Mistake, {}, {}, ShowCommand::Normal, false, false,
        "unknown option '--\\xff\\x0a'"},
    {"UnknownBeforeHelp", {"--help", "--bogus"}, Action::Mistake, {}, {}, ShowCommand::Normal, false, false,
        "'--bogus'"},
    {"OurOptionTakesNoValue", {"--window=yes"}, Action::Mistake, {}, {}, ShowCommand::Normal, false, false,
        "the option '--window' takes no value"},
    {"QtOptionWithoutItsValue", {"a.mp4", "-display"}, Action::Mistake, {}, {}, ShowCommand::Normal, false, false,
        "the option '-display' needs a value"},
    {"BothShowCommands", {"--minimized", "--maximized"}, Action::Mistake, {}, {}, ShowCommand::Normal, false, false,
        "--minimized and --maximized cannot both be given"},
    {"AutostartBothWays", {"--autostart", "--no-autostart"}, Action::Mistake, {}, {}, ShowCommand::Normal, false,
        false, "cannot both be given"},
    {"NoAutostartWithFiles", {"--no-autostart", "a.mp4"}, Action::Mistake, {}, {}, ShowCommand::Normal, false,
        false, "--no-autostart takes no files: 'a.mp4'"},
};

// Carries no state of its own; it exists to give the parameterised test its suite name and
// parameter type.
class Read : public ::testing::TestWithParam<ReadCase> {};

// Runs one row through CommandLine::Read and compares every field of the result, except for a
// mistake, where the action and the message alone count.
TEST_P(Read, TakesTheArgumentsAsQtsParserDoes)
{
    const ReadCase& c = GetParam();
    const CommandLine line = CommandLine::Read(c.arguments);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Mistake) {
        // The row holds just a part of the message, so the wording around it may change without
        // breaking the test.
        EXPECT_NE(line.mistake.find(c.mistake), std::string::npos) << line.mistake;
        // UnknownNotUtf8 gives this its weight: its argument contains a line end, which has to
        // appear in the message as \x0a.
        EXPECT_EQ(line.mistake.find('\n'), std::string::npos) << "one line";
        return;
    }
    // Compared as whole lists, so order counts, as do names that are missing or surplus.
    EXPECT_EQ(line.names, c.names);
    EXPECT_EQ(line.qtArguments, c.qt);
    EXPECT_EQ(line.show, c.show);
    EXPECT_EQ(line.window, c.window);
    EXPECT_EQ(line.primaryOnly, c.primaryOnly);
}

// The generated names become part of the test names, so each row's name must be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Arguments, Read, ::testing::ValuesIn(kReadCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpText, NamesEveryOptionAndTheArguments)
{
    const std::string help = launch::HelpText();
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // the usage line comes first.
    EXPECT_EQ(help.rfind("Usage: loopwall [OPTION]… [FILE|FOLDER|PLAYLIST]…\n", 0), 0u) << help;
    // Only presence is checked, not order. The last two are Qt's own options, which the help has
    // to mention as well.
    for (const char* option : {"--minimized", "--maximized", "--window", "--primary-only", "--autostart [FILE…]",
             "--no-autostart", "-h, --help", "-v, --version", "-platform", "-display"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

} // namespace

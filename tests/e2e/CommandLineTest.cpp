// The real executable asked what needs no display: its help and version, a mistaken command line,
// and the autostart entry written, replaced and removed. Every case runs with no display at all.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A status of -1 is left only by a run that was killed for taking too long; its texts stay empty
// too. An exit status lies between 0 and 255, so the two cannot be confused.
struct Answer {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& path)
{
    // A file that cannot be opened reads as an empty text, not as an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the program without a display, in folder, and waits for it (killed after a minute: a hang
// fails the test instead of holding the suite).
Answer Ask(const Strings& args, const std::map<std::string, std::string>& env, const fs::path& folder)
{
    // Files instead of pipes, so that the program can write any amount without blocking while the
    // parent only polls. Each call overwrites the last one's.
    const fs::path out = folder / ".out", err = folder / ".err";
    const pid_t pid = fork();
    // The child leaves only through execv or _exit, so the test framework's exit handlers and
    // buffered output do not run a second time.
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        // LC_ALL, LC_MESSAGES and LANGUAGE would outrank LANG, by which the cases choose their
        // language. The caller's variables are set last and so win over the default below.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            unsetenv(name);
        setenv("LANG", "C.UTF-8", 1);
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        // Opened after the chdir, so folder has to be an absolute path, or these would be looked
        // for inside itself.
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv{const_cast<char*>("loopwall")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null.
        argv.push_back(nullptr);
        execv(LOOPWALL_EXECUTABLE, argv.data());
        // Reached only when execv failed; 126 above stands for a failed chdir.
        _exit(127);
    }
    Answer answer;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            // SIGKILL cannot be caught, so the blocking wait that follows ends, and it reaps the
            // child.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return answer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The shell's convention: a normal exit gives its own status, a death by signal 128 plus the
    // number, so an abort (6) shows as 134.
    answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    answer.out = Slurp(out);
    answer.err = Slurp(err);
    return answer;
}

struct AskCase {
    const char* name;
    Strings args;
    const char* lang;
    int status;
    std::string out; // the start of standard output
    std::string err; // all of standard error
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const AskCase& c, std::ostream* out)
{
    *out << c.name;
}

// Only the first line of the help, since out is compared as a beginning. It has to stand before
// kAskCases, which copies it during the same file's initialisation.
const std::string kUsage = "Usage: loopwall [OPTION]… [FILE|FOLDER|PLAYLIST]…\n";

// A mistake on the command line ends with status 2 and keeps standard output empty. The line break
// inside '--a\nb' is expected back as the four characters \x0a, so that the message stays on one
// line.
const AskCase kAskCases[] = {
    {"Help", {"--help"}, "C.UTF-8", 0, kUsage, ""},
    {"HelpShort", {"-h"}, "C.UTF-8", 0, kUsage, ""},
    {"HelpWithQtOptionsAndFiles", {"-platform", "xcb", "a.mp4", "-help"}, "C.UTF-8", 0, kUsage, ""},
    {"HelpInJapanese", {"--help"}, "ja_JP.UTF-8", 0, "使い方: loopwall [オプション]… [ファイル|フォルダ|プレイリスト]…\n", ""},
    {"Version", {"--version"}, "C.UTF-8", 0, "loopwall " LOOPWALL_VERSION "\n", ""},
    {"VersionShort", {"-v"}, "de_DE.UTF-8", 0, "loopwall " LOOPWALL_VERSION "\n", ""},
    {"UnknownOption", {"a.mp4", "--bogus"}, "C.UTF-8", 2, "",
        "loopwall: unknown option '--bogus' (loopwall --help lists the options)\n"},
    {"UnknownShortOption", {"-x"}, "C.UTF-8", 2, "", "loopwall: unknown option '-x' (loopwall --help lists the options)\n"},
    {"UnknownOptionInJapanese", {"--bogus"}, "ja_JP.UTF-8", 2, "",
        "loopwall: 不明なオプション '--bogus' です (オプションの一覧は loopwall --help で表示されます)\n"},
    {"UnknownOptionOnOneLine", {"--a\nb"}, "C.UTF-8", 2, "",
        "loopwall: unknown option '--a\\x0ab' (loopwall --help lists the options)\n"},
    {"ValueForAnOptionWithout", {"--window=yes"}, "C.UTF-8", 2, "",
        "loopwall: the option '--window' takes no value: '--window=yes'\n"},
    {"QtOptionWithoutItsValue", {"-display"}, "C.UTF-8", 2, "", "loopwall: the option '-display' needs a value\n"},
    {"BothShowCommands", {"--maximized", "--minimized"}, "C.UTF-8", 2, "",
        "loopwall: --minimized and --maximized cannot both be given\n"},
};

class Asked : public ::testing::TestWithParam<AskCase> {};

TEST_P(Asked, AnswersWithoutADisplay)
{
    const AskCase& c = GetParam();
    testsupport::TempDir dir;
    const Answer answer = Ask(c.args, {{"LANG", c.lang}}, dir.path());
    EXPECT_EQ(answer.status, c.status);
    // An output shorter than expected is compared whole and fails; substr from 0 cannot throw.
    EXPECT_EQ(answer.out.substr(0, c.out.size()), c.out);
    // An empty beginning matches anything, so silence needs a check of its own.
    if (c.out.empty()) {
        EXPECT_EQ(answer.out, "");
    }
    EXPECT_EQ(answer.err, c.err);
}

// The names become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(CommandLines, Asked, ::testing::ValuesIn(kAskCases),
    [](const auto& info) { return std::string(info.param.name); });

// What a GLib launcher (GNOME's session starts autostart entries so) runs from an entry's Exec key.
Strings ExecOf(const fs::path& entry)
{
    // Stays empty when the file, the key or its quoting cannot be read, so a comparison with the
    // expected command fails.
    Strings argv;
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
        // Two layers are undone in turn: this call resolves the key file's escapes,
        // g_shell_parse_argv the quoting that keeps a name such as 'two words.mp4' in one piece.
        gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
        gchar** parsed = nullptr;
        if (exec && g_shell_parse_argv(exec, nullptr, &parsed, nullptr)) {
            for (gchar** a = parsed; *a; ++a)
                argv.push_back(*a);
            // Freed only after a successful parse; the strings were copied into argv before.
            // g_free below accepts the null of a missing key.
            g_strfreev(parsed);
        }
        g_free(exec);
    }
    g_key_file_free(file);
    return argv;
}

class Autostart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the media folder is made. The configuration folder is left out, so the program has
        // to create it together with the entry.
        fs::create_directories(dir / "media" / "a folder");
        for (const char* name : {"red.mp4", "two words.mp4", "list.m3u"})
            std::ofstream(dir / "media" / name) << "";
    }

    Answer ask(const Strings& args) { return Ask(args, env, dir / "media"); }

    // Declared first because entry and env are initialised from it, in the order of declaration.
    testsupport::TempDir dir;
    fs::path entry = dir / "config" / "autostart" / "io.github.loopwall.Loopwall.desktop";
    // Keeps the entry in the temporary folder, away from the autostart entries of whoever runs the
    // tests.
    std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", (dir / "config").string()}};
};

TEST_F(Autostart, WritesAValidEntryThatStartsTheNamedFilesThenRemovesIt)
{
    const Answer written = ask({"--autostart", "red.mp4", "two words.mp4", "a folder", "list.m3u"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "loopwall starts at login: the autostart entry is " + entry.string() + "\n");
    ASSERT_TRUE(fs::exists(entry));
    // Both silence and a zero status are asked for, so a mere warning fails the test as well.
    EXPECT_EQ(testsupport::RunCapture({"desktop-file-validate", entry.string()}), "");
    EXPECT_EQ(testsupport::Run({"desktop-file-validate", entry.string()}), 0);
    // Made canonical, so that a temporary folder reached through a symbolic link still compares
    // equal.
    const fs::path media = fs::canonical(dir / "media");
    // The names were given relative to media and come back absolute. --minimized was not asked
    // for: it is what an entry gets when neither show option is given.
    EXPECT_EQ(ExecOf(entry), (Strings{fs::canonical(LOOPWALL_EXECUTABLE).string(), "--minimized",
                                 (media / "red.mp4").string(), (media / "two words.mp4").string(),
                                 (media / "a folder").string(), (media / "list.m3u").string()}));

    // Asked again, it replaces the entry, options and all.
    EXPECT_EQ(ask({"--maximized", "--autostart", "--primary-only", "--window"}).status, 0);
    // The options come in the entry's own order, not the one typed; --maximized takes the place of
    // --minimized, and the files of the first entry are gone.
    EXPECT_EQ(ExecOf(entry), (Strings{fs::canonical(LOOPWALL_EXECUTABLE).string(), "--maximized", "--window",
                                 "--primary-only"}));

    const Answer removed = ask({"--no-autostart"});
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out, "removed the autostart entry " + entry.string() + "\n");
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(ask({"--no-autostart"}).out, "there is no autostart entry at " + entry.string() + "\n");
}

TEST_F(Autostart, LiesUnderHomeWithoutXdgConfigHome)
{
    // Replaces the whole map. XDG_CONFIG_HOME is set empty rather than left out, since the child
    // would otherwise inherit the runner's; empty counts as unset, which leaves HOME to decide.
    env = {{"XDG_CONFIG_HOME", ""}, {"HOME", dir.path().string()}};
    EXPECT_EQ(ask({"--autostart"}).status, 0);
    EXPECT_TRUE(fs::exists(dir / ".config" / "autostart" / "io.github.loopwall.Loopwall.desktop"));
}

TEST_F(Autostart, RefusesWhatAnEntryCannotStartAndKeepsTheOneThere)
{
    // The byte e9 followed by a dot is not valid UTF-8. The file does exist, so the refusal is
    // about its name and not about a missing file.
    std::ofstream(dir / "media" / "caf\xe9.mp4") << "";
    // An assertion, because the comparisons below mean nothing without an entry to keep.
    ASSERT_EQ(ask({"--autostart", "red.mp4"}).status, 0);
    const std::string before = Slurp(entry);
    // In the first case red.mp4 is there: one missing name is enough to refuse the whole command.
    const std::pair<Strings, std::string> refusals[] = {
        {{"--autostart", "red.mp4", "gone.mp4"}, "loopwall: 'gone.mp4' is not there; no autostart entry written\n"},
        {{"--autostart", "caf\xe9.mp4"}, "loopwall: '" + (fs::canonical(dir / "media") / "caf").string()
                                            + "\\xe9.mp4': an autostart entry holds only UTF-8 names; no autostart "
                                              "entry written\n"},
        {{"--autostart", ""}, "loopwall: '' is not there; no autostart entry written\n"},
    };
    for (const auto& [args, err] : refusals) {
        const Answer answer = ask(args);
        // A refused entry gives 1, apart from the 2 of a mistaken command line.
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.err, err);
        EXPECT_EQ(Slurp(entry), before);
    }
}

} // namespace

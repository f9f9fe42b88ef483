// The program started with files, folders and playlists, as a shell, a file manager ("Open with")
// and a login session start it: they play in order the dialog's way, the window comes up as asked,
// and names and lists that fight back are taken or left out in one line, never waited on.

#include "Session.h"

#include "mci/mci.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;
using testsupport::Dominant;
using testsupport::Rgb;
using testsupport::ScreenPixel;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

constexpr Rgb UserColour{0x33, 0x66, 0x99};
constexpr Rgb KeyColour{16, 0, 16};
// Far from where the window manager puts a new window: the picture covers it in wallpaper mode.
constexpr int kProbeX = 1000, kProbeY = 740;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The line the error display logs for a media error, as the dialog's way shows it.
std::string ErrorLine(mci::MCIERROR error)
{
    char text[256] = {};
    mci::mciGetErrorStringA(error, text, sizeof text);
    std::string shown = text;
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.')
        shown += '.';
    return "error display: loopwall - " + shown;
}

class StartWithFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = RedAndGreenClips();
        const fs::path m = media->path();
        testsupport::MakeClip(m / "blue.mp4", {.colour = "blue", .seconds = 1.0});
        fs::create_directories(m / "clips");
        fs::copy_file(m / "red.mp4", m / "clips" / "clip 9.mp4");
        fs::copy_file(m / "green.mp4", m / "clips" / "clip 10.mp4");
        fs::copy_file(m / "blue.mp4", m / "clips" / ".hidden.mp4");
        std::ofstream(m / "clips" / "notes.txt") << "not a medium";
        // A GIF known by its content alone.
        testsupport::Run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=160x120:r=10:d=1",
            "-f", "gif", (m / "clips" / "Clip 11").string()});
        fs::create_directories(m / "lists");
        std::ofstream(m / "lists" / "loop.m3u") << "#EXTM3U\n#EXTINF:1,red\n../red.mp4\n\n" << (m / "green.mp4").string()
                                                << "\nfile://" << (m / "blue.mp4").string() << "\n";
        std::ofstream(m / "lists" / "ends.m3u8") << "../red.mp4\n../gone.mp4\n";
    }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        // What a launcher starts (gio launch) is left to this process when the launcher ends.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        x = std::make_unique<XSession>();
        x->setRootColour(0x336699);
    }

    /// Starts the program with args in cwd (the media folder unless told), in English, without the
    /// variables in unset; its standard error, with the errors shown, goes to log.
    std::unique_ptr<Program> start(const Strings& args, Env env = {}, const fs::path& cwd = {}, Strings unset = {})
    {
        env.emplace("QT_LOGGING_RULES", "loopwall.vcl=true");
        env.emplace("LANG", "C.UTF-8");
        unset.insert(unset.end(), {"LC_ALL", "LC_MESSAGES", "LANGUAGE"});
        const std::string path = log.string();
        return std::make_unique<Program>(args, env, cwd.empty() ? media->path().string() : cwd.string(), [path, unset] {
            for (const std::string& name : unset)
                unsetenv(name.c_str());
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(fd, 2);
        });
    }

    /// The main window of pid, mapped or not; 0 when none comes.
    Window mainWindowOf(pid_t pid)
    {
        Window found = 0;
        WaitUntil([&] {
            for (const auto& [w, owner] : x->clientWindowsTitled("Form1"))
                if (owner == pid)
                    found = w;
            return found != 0;
        });
        return found;
    }

    /// The pictures that follow one another on the desktop, one letter each, until count are seen.
    std::string seen(std::size_t count)
    {
        std::string letters;
        WaitUntil([&] {
            const char c = Dominant(ScreenPixel(kProbeX, kProbeY));
            if (c != '?' && (letters.empty() || letters.back() != c))
                letters += c;
            return letters.size() >= count;
        }, std::chrono::seconds(20));
        return letters;
    }

    /// Closes the window as the user does; the program ends and gives the desktop back.
    void closeAndCheck(Program& program, Window main)
    {
        x->requestClose(main);
        EXPECT_EQ(program.waitExit(), std::optional<int>(0));
        EXPECT_TRUE(WaitUntil([] { return ScreenPixel(kProbeX, kProbeY) == UserColour; })) << "desktop not restored";
    }

    std::string logged() const { return Slurp(log); }

    static std::unique_ptr<testsupport::TempDir> media;
    std::unique_ptr<XSession> x;
    testsupport::TempDir dir;
    fs::path log = dir / "stderr.log";
};

std::unique_ptr<testsupport::TempDir> StartWithFiles::media;

struct PlayCase {
    const char* name;
    Strings args;
    std::string pictures; // in the order they follow on the desktop, the list round once and more
};

void PrintTo(const PlayCase& c, std::ostream* out)
{
    *out << c.name;
}

const PlayCase kPlayCases[] = {
    {"Files", {"red.mp4", "green.mp4"}, "rgrg"},
    {"PrimaryOnlyPlaysAsEver", {"--primary-only", "red.mp4", "green.mp4"}, "rgrg"},
    {"AFolderByNameAndContent", {"clips"}, "rgbrg"},
    {"APlaylistsRelativeAbsoluteAndUrlEntries", {"lists/loop.m3u"}, "rgbrg"},
    {"NamesThatFollowAFolder", {"clips/", "green.mp4"}, "rgbgr"},
};

class Plays : public StartWithFiles, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(Plays, InOrderInWallpaperMode)
{
    const PlayCase& c = GetParam();
    const auto program = start(c.args);
    const Window main = mainWindowOf(program->pid());
    ASSERT_NE(main, 0u);
    EXPECT_EQ(seen(c.pictures.size()), c.pictures);
    EXPECT_EQ(x->wmState(main), std::optional<long>(NormalState));
    EXPECT_EQ(x->windowsOf(program->pid()).size(), 1u) << "an error box appeared";
    EXPECT_EQ(logged().find("error display"), std::string::npos) << logged();
    closeAndCheck(*program, main);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Plays, ::testing::ValuesIn(kPlayCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartWithFiles, AMissingEntryShowsWhatTheDialogsWayShows)
{
    const auto program = start({"lists/ends.m3u8"});
    const Window main = mainWindowOf(program->pid());
    ASSERT_NE(main, 0u);
    EXPECT_EQ(seen(1), "r");
    ASSERT_NE(OtherWindowOf(*x, program->pid(), main, std::chrono::seconds(20)), 0u) << "no error box";
    EXPECT_NE(logged().find(ErrorLine(mci::MCIERR_FILE_NOT_FOUND)), std::string::npos) << logged();
    ASSERT_TRUE(ConfirmTheMessageBox(*x, program->pid(), main)) << "the box stayed";
    closeAndCheck(*program, main);
}

struct ShowCase {
    const char* name;
    Strings args;
    long wmState;
    bool maximized;
};

void PrintTo(const ShowCase& c, std::ostream* out)
{
    *out << c.name;
}

const ShowCase kShowCases[] = {
    {"AsTheWindowSystemChooses", {}, NormalState, false},
    {"Minimized", {"--minimized", "red.mp4"}, IconicState, false},
    {"Maximized", {"-maximized"}, NormalState, true},
};

class ShowCommand : public StartWithFiles, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowCommand, BringsTheMainWindowUpSo)
{
    const ShowCase& c = GetParam();
    const auto program = start(c.args);
    const Window main = mainWindowOf(program->pid());
    ASSERT_NE(main, 0u);
    EXPECT_TRUE(WaitUntil([&] { return x->wmState(main) == std::optional<long>(c.wmState); }));
    const auto has = [&](const char* state) {
        const Strings states = x->netWmState(main);
        return std::find(states.begin(), states.end(), state) != states.end();
    };
    EXPECT_TRUE(WaitUntil([&] { return has("_NET_WM_STATE_MAXIMIZED_VERT") == c.maximized; }));
    EXPECT_EQ(has("_NET_WM_STATE_MAXIMIZED_HORZ"), c.maximized);
    if (c.wmState == IconicState) {
        EXPECT_EQ(seen(1), "r") << "the named file plays all the same";
    }
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Options, ShowCommand, ::testing::ValuesIn(kShowCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartWithFiles, WindowPlaysInThePanelAndLeavesTheDesktopAlone)
{
    const auto program = start({"--window", "green.mp4"});
    const Window main = mainWindowOf(program->pid());
    ASSERT_NE(main, 0u);
    EXPECT_TRUE(WaitUntil([&] { return x->clientGeometry(main).height == 328; })) << "the window follows the picture";
    const Geometry g = x->clientGeometry(main);
    EXPECT_TRUE(WaitUntil([&] { return Dominant(ScreenPixel(g.x + 185, g.y + 160)) == 'g'; })) << "no picture in the panel";
    EXPECT_EQ(ScreenPixel(kProbeX, kProbeY), UserColour);
    closeAndCheck(*program, main);
}

TEST_F(StartWithFiles, StraightIntoWallpaperModeAfterAKilledInstanceTheUsersDesktopComesBack)
{
    // The desktop is made once the window shows, and the files named are played as it shows: the
    // takeover that the killed one left must be undone before this one saves what it takes over.
    const auto killed = start({"red.mp4"});
    ASSERT_NE(mainWindowOf(killed->pid()), 0u);
    ASSERT_EQ(seen(1), "r");
    killed->signal(SIGKILL);
    killed->waitExit();
    EXPECT_EQ(ScreenPixel(kProbeX, kProbeY), KeyColour) << "nothing runs that could put it back";

    const auto program = start({"green.mp4"});
    const Window main = mainWindowOf(program->pid());
    ASSERT_NE(main, 0u);
    EXPECT_EQ(seen(1), "g");
    EXPECT_EQ(logged().find("error display"), std::string::npos) << logged();
    closeAndCheck(*program, main);
}

TEST_F(StartWithFiles, QtsOwnOptionsReachTheToolkit)
{
    // -display alone names the X server: the environment has no DISPLAY.
    const std::pair<Strings, Strings> cases[] = {
        {{"-display", getenv("DISPLAY"), "red.mp4"}, {"DISPLAY"}}, {{"--platform", "xcb"}, {"WAYLAND_DISPLAY"}}};
    for (const auto& [args, unset] : cases) {
        const auto program = start(args, {}, {}, unset);
        const Window main = mainWindowOf(program->pid());
        EXPECT_NE(main, 0u) << args.front();
        if (main)
            closeAndCheck(*program, main);
    }
}

TEST_F(StartWithFiles, AMistakeEndsWithoutAWindowAndLeavesTheDesktopAlone)
{
    const auto program = start({"red.mp4", "--bogus"});
    EXPECT_EQ(program->waitExit(), std::optional<int>(2));
    EXPECT_TRUE(x->clientWindowsTitled("Form1").empty());
    EXPECT_EQ(ScreenPixel(kProbeX, kProbeY), UserColour);
    EXPECT_EQ(logged(), "loopwall: unknown option '--bogus' (loopwall --help lists the options)\n");
}

// A program that a launcher started: found by its window, ended at the end of the test.
struct Launched {
    pid_t pid = -1;
    Window main = 0;
    ~Launched()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::optional<int> terminate()
    {
        kill(pid, SIGTERM);
        int status = 0;
        const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        pid = -1;
        return ended && WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }
};

class Launcher : public StartWithFiles {
protected:
    /// Runs GLib's launcher (what GNOME's session and file manager use) on a desktop entry, with
    /// the build's loopwall first on PATH; returns the program it started.
    void launch(Launched& launched, const std::string& entry, const Strings& files)
    {
        const std::string bin = fs::path(LOOPWALL_EXECUTABLE).parent_path().string();
        Strings argv{"env", "PATH=" + bin + ":" + getenv("PATH"), "QT_LOGGING_RULES=loopwall.vcl=true", "gio",
            "launch", entry};
        argv.insert(argv.end(), files.begin(), files.end());
        ASSERT_EQ(testsupport::Run(argv), 0);
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& [w, owner] : x->clientWindowsTitled("Form1")) {
                launched.main = w;
                launched.pid = owner;
            }
            return launched.main != 0;
        })) << "nothing started";
    }
};

TEST_F(Launcher, TheAutostartEntryStartsTheNamedFilesMinimised)
{
    const Env config{{"XDG_CONFIG_HOME", (dir / "config").string()}};
    const auto writer = start({"--autostart", "red.mp4", "green.mp4"}, config, {}, {"DISPLAY"});
    ASSERT_EQ(writer->waitExit(), std::optional<int>(0)) << logged();
    const std::string entry = (dir / "config" / "autostart" / "io.github.loopwall.Loopwall.desktop").string();
    ASSERT_TRUE(fs::exists(entry));

    Launched login;
    launch(login, entry, {});
    EXPECT_TRUE(WaitUntil([&] { return x->wmState(login.main) == std::optional<long>(IconicState); }));
    EXPECT_EQ(seen(4), "rgrg");
    EXPECT_EQ(login.terminate(), std::optional<int>(0));
    EXPECT_TRUE(WaitUntil([] { return ScreenPixel(kProbeX, kProbeY) == UserColour; })) << "desktop not restored";

    const auto remover = start({"--no-autostart"}, config);
    EXPECT_EQ(remover->waitExit(), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(Launcher, OpenWithHandsTheChosenFilesOver)
{
    Launched opened;
    launch(opened, LOOPWALL_DESKTOP_ENTRY, {(media->path() / "green.mp4").string(), (media->path() / "red.mp4").string()});
    EXPECT_EQ(x->wmState(opened.main), std::optional<long>(NormalState));
    EXPECT_EQ(seen(4), "grgr");
    EXPECT_EQ(opened.terminate(), std::optional<int>(0));
}

TEST_F(StartWithFiles, TheDialogOpensWhereTheLastFilesCameFromAfterARestart)
{
    const fs::path odd = dir / "odd dir" / "日本語 フォルダ";
    fs::create_directories(odd);
    fs::copy_file(media->path() / "red.mp4", odd / "red.mp4");
    fs::copy_file(media->path() / "green.mp4", odd / "green.mp4");
    fs::create_directories(dir / "elsewhere");
    const Env state{{"XDG_STATE_HOME", (dir / "state").string()}};

    {
        const auto first = start({}, state, dir / "elsewhere");
        const Window main = mainWindowOf(first->pid());
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(TypeIntoTheDialog(*x, first->pid(), main, 77, 242, (odd / "red.mp4").string()));
        EXPECT_EQ(seen(1), "r");
        closeAndCheck(*first, main);
    }
    const auto second = start({}, state, dir / "elsewhere");
    const Window main = mainWindowOf(second->pid());
    ASSERT_NE(main, 0u);
    // There only, not in the working folder.
    ASSERT_TRUE(TypeIntoTheDialog(*x, second->pid(), main, 77, 242, "green.mp4")) << logged();
    EXPECT_EQ(seen(1), "g") << logged();
    EXPECT_EQ(logged().find("error display"), std::string::npos) << logged();
    closeAndCheck(*second, main);
}

TEST_F(StartWithFiles, NamesThatFightBackPlayInOrder)
{
    const fs::path m = media->path();
    const std::pair<const char*, const char*> names[] = {{"a clip  with spaces.mp4", "red.mp4"},
        {"two\nlines.mp4", "green.mp4"}, {"-dash.mp4", "blue.mp4"}, {"caf\xe9 \xff.mp4", "green.mp4"}};
    Strings args{"--"};
    for (const auto& [name, copyOf] : names) {
        fs::copy_file(m / copyOf, dir / name);
        args.push_back(name);
    }
    const auto program = start(args, {}, dir.path());
    const Window main = mainWindowOf(program->pid());
    ASSERT_NE(main, 0u);
    EXPECT_EQ(seen(5), "rgbgr");
    EXPECT_EQ(logged().find("error display"), std::string::npos) << logged();
    closeAndCheck(*program, main);
}

TEST_F(StartWithFiles, ListsThatFightBackAreLeftOutOrFailNeverWaitedOn)
{
    std::ofstream(dir / "self.m3u") << "red.mp4\nself.m3u\n";
    std::ofstream(dir / "huge.m3u") << "";
    fs::resize_file(dir / "huge.m3u", 1024 * 1024 * 1024);
    mkfifo((dir / "pipe.m3u").c_str(), 0644);
    mkfifo((dir / "pipe.mp4").c_str(), 0644);
    fs::copy_file(media->path() / "red.mp4", dir / "red.mp4");

    const auto program = start({"self.m3u", "huge.m3u", "pipe.m3u", "pipe.mp4"}, {}, dir.path());
    const Window main = mainWindowOf(program->pid());
    ASSERT_NE(main, 0u);
    EXPECT_EQ(seen(1), "r");
    // The pipe's turn: the same error as the dialog's way gives it, and the program goes on.
    ASSERT_TRUE(WaitUntil([&] { return logged().find(ErrorLine(mci::MCIERR_INVALID_FILE)) != std::string::npos; },
        std::chrono::seconds(30))) << logged();
    const std::string lines = logged();
    for (const char* line : {"loopwall: 'self.m3u' line 2 left out: it names a playlist that is being read already\n",
             "loopwall: playlist 'huge.m3u' left out: 1073741824 bytes, more than a playlist may have (8 MiB)\n",
             "loopwall: playlist 'pipe.m3u' left out: it is not a regular file\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line;
    ASSERT_TRUE(ConfirmTheMessageBox(*x, program->pid(), main)) << "the box stayed";
    closeAndCheck(*program, main);
}

} // namespace

// The display goes away under the running program (the X server dies, the Wayland compositor
// exits): it ends promptly with status 2 and one line that says so, whatever it was showing, without
// spinning on the dead connection, and a desktop kept in stored settings (GNOME's) is put back, as
// nothing else would put it back until the next start. Each case has a display of its own.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Polls every 20 ms. The condition is tried before the clock is read, so it runs at least once
// even with a zero limit.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

/// A child process; killed at the end if it still runs.
class Child {
public:
    /// Runs argv in cwd (when given) with its standard error in the file errors (when given).
    Child(const std::vector<std::string>& argv, const std::string& cwd = {}, const std::string& errors = {})
    {
        // The child builds its argument array from its own copy of argv, and the array must end in
        // a null pointer for execvp. Failures leave through _exit, which skips the exit handlers
        // and stdio buffers inherited from the test process: 126 when the directory or error file
        // cannot be set up, 127 when the program cannot be started.
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0)
                _exit(126);
            if (!errors.empty() && !freopen(errors.c_str(), "w", stderr))
                _exit(126);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child()
    {
        // Once reaped, the pid may belong to another process, so it must not be signalled again. A
        // failed fork leaves -1, which kill would take as every process it may signal. The
        // blocking waitpid means the child is really gone when the destructor returns.
        if (!m_reaped && m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    void kill9() { kill(m_pid, SIGKILL); }

    /// CPU seconds used so far (user and system), from /proc while it runs.
    double cpuSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name in parentheses may itself hold spaces or brackets, so parsing starts
        // after the last ')'. Skipping two characters lands on field 3, which is why the loop
        // counts from 3; fields 14 and 15 are the user and system time.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoull(field);
            if (i == 15)
                stime = std::stoull(field);
        }
        // The kernel counts in clock ticks: with 100 ticks a second, 150 user and 50 system ticks
        // give 2.0 seconds.
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    /// Waits for the end; the CPU seconds of its whole life, or nothing when it still runs.
    std::optional<double> waitExit(std::chrono::milliseconds limit)
    {
        std::optional<double> cpu;
        WaitUntil([&] {
            int status = 0;
            rusage usage{};
            if (wait4(m_pid, &status, WNOHANG, &usage) != m_pid)
                return false;
            m_reaped = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            return true;
        }, limit);
        return cpu;
    }

    /// The exit status once waitExit saw the end (minus the signal's number for a killed process).
    int status() const { return m_status; }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = 0;
};

// The display number a server started with -displayfd writes to fd once it listens; empty when
// none came in time. The server picks it itself: a number found free by looking at /tmp may be
// taken by another server starting at the same moment (scripts/test runs shards side by side).
std::string DisplayNumberFrom(int fd)
{
    std::string number;
    WaitUntil([&] {
        pollfd ready{fd, POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, 0) == 1 && read(fd, &c, 1) == 1 && c != '\n')
            number += c;
        return c == '\n';
    });
    return number;
}

// Empty lines are dropped, so a search that printed nothing gives an empty list instead of one
// blank window id.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

enum class Server { X11, Wayland };
// Whose background wallpaper video takes over: the display's own (the root window, or our layer
// on the compositor), or GNOME's stored settings.
enum class Desktop { OfTheDisplay, GnomeSettings };

struct GoneCase {
    const char* name;
    Server server;
    bool playing; // a clip plays as wallpaper video when the display goes
    Desktop desktop;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const GoneCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr char UserWallpaper[] = "'file:///usr/share/backgrounds/users-own.png'";
constexpr char UserColour[] = "'#123456'";

std::string Setting(const char* key)
{
    std::string value = testsupport::RunCapture({"gsettings", "get", "org.gnome.desktop.background", key});
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

class DisplayGone : public ::testing::TestWithParam<GoneCase> {
protected:
    void SetUp() override
    {
        // Settings of the test's own, in a file (also for the program started from here).
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        if (GetParam().desktop == Desktop::GnomeSettings) {
            setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
            ASSERT_EQ(testsupport::Run({"gsettings", "set", "org.gnome.desktop.background", "picture-uri", UserWallpaper}), 0);
            ASSERT_EQ(testsupport::Run({"gsettings", "set", "org.gnome.desktop.background", "primary-color", UserColour}), 0);
        } else {
            unsetenv("XDG_CURRENT_DESKTOP");
        }
        if (GetParam().server == Server::X11)
            startX11();
        else
            startSway();
    }

    void TearDown() override
    {
        manager.reset();
        server.reset();
        if (!display.empty()) {
            // A killed server leaves its socket (and any lock) behind; the number is ours to free.
            std::error_code ignored;
            std::filesystem::remove("/tmp/.X" + display.substr(1) + "-lock", ignored);
            std::filesystem::remove("/tmp/.X11-unix/X" + display.substr(1), ignored);
        }
        if (swayPid > 0)
            kill(swayPid, SIGKILL);
    }

    void startX11()
    {
        int numberPipe[2];
        ASSERT_EQ(pipe(numberPipe), 0);
        server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(numberPipe[1]),
            "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp"});
        close(numberPipe[1]);
        const std::string number = DisplayNumberFrom(numberPipe[0]);
        close(numberPipe[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb named no display";
        display = ":" + number;
        ASSERT_TRUE(WaitUntil([&] {
            Display* d = XOpenDisplay(display.c_str());
            if (d)
                XCloseDisplay(d);
            return d != nullptr;
        })) << "no X server on " << display;
        // Everything started from here, and the pixels read, use the private server.
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        manager = std::make_unique<Child>(std::vector<std::string>{"openbox"});
        ASSERT_TRUE(WaitUntil([] {
            return testsupport::RunCapture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id")
                != std::string::npos;
        }));
    }

    // A headless sway of the test's own, started as scripts/test starts the suite's.
    void startSway()
    {
        if (testsupport::Run({"sh", "-c", "command -v sway >/dev/null"}) != 0)
            GTEST_SKIP() << "no sway";
        const std::string started = testsupport::RunCapture({"bash", "-c",
            "source \"$0\" && start_headless_sway \"$1\" 1024x768 && echo \"$SWAY_PID $SWAY_WAYLAND_DISPLAY $SWAY_SOCK\"",
            LOOPWALL_SOURCE_DIR "/scripts/common.sh", (home / "sway").string()});
        std::istringstream fields(started);
        fields >> swayPid >> socket >> ipc;
        ASSERT_FALSE(ipc.empty()) << "no headless sway: " << started;
        unsetenv("DISPLAY");
        setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    }

    void goAway()
    {
        if (server)
            server->kill9();
        else
            kill(swayPid, SIGTERM); // as when the user leaves sway
    }

    std::string xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::RunCapture(argv);
    }

    std::vector<std::string> visibleWindowsOf(pid_t pid)
    {
        return Lines(xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}));
    }

    std::size_t swayWindowsOf(pid_t pid)
    {
        const std::string tree = testsupport::RunCapture({"swaymsg", "-s", ipc, "-r", "-t", "get_tree"});
        const std::string number = std::to_string(pid);
        std::size_t count = 0;
        for (std::size_t at = tree.find("\"pid\":"); at != std::string::npos; at = tree.find("\"pid\":", at + 1)) {
            const std::size_t digits = tree.find_first_not_of(' ', at + 6);
            count += tree.compare(digits, number.size(), number) == 0 && !std::isdigit(tree[digits + number.size()]);
        }
        return count;
    }

    // On X11 the mouse on "追加", on Wayland the keys to it; the dialog opens in the media folder and
    // the name is typed; the clip then plays on the desktop, as the box is ticked at start.
    void playClip(const Child& program, const std::string& main)
    {
        if (GetParam().server == Server::Wayland) {
            ASSERT_EQ(testsupport::Run({"wtype", "-s", "300", "-k", "Tab", "-k", "space"}), 0);
            ASSERT_TRUE(WaitUntil([&] { return swayWindowsOf(program.pid()) == 2; })) << "no dialog";
            ASSERT_EQ(testsupport::Run({"wtype", "-s", "300", "clip.mp4", "-k", "Return"}), 0);
            return;
        }
        xdotool({"mousemove", "--window", main, "77", "242", "click", "1"});
        std::string dialog;
        ASSERT_TRUE(WaitUntil([&] {
            for (const std::string& w : visibleWindowsOf(program.pid()))
                if (w != main)
                    dialog = w;
            return !dialog.empty();
        })) << "no dialog";
        xdotool({"windowactivate", "--sync", dialog});
        xdotool({"type", "--delay", "15", "clip.mp4"});
        xdotool({"key", "Return"});
    }

    // The main window, by its X11 id; on Wayland only whether it is there.
    std::string waitForMainWindow(const Child& program)
    {
        std::string main;
        WaitUntil([&] {
            if (GetParam().server == Server::Wayland)
                main = swayWindowsOf(program.pid()) >= 1 ? "Form1" : "";
            else if (const std::vector<std::string> found
                     = Lines(xdotool({"search", "--onlyvisible", "--name", "^Form1$"}));
                     !found.empty())
                main = found.front();
            return !main.empty();
        });
        return main;
    }

    testsupport::TempDir home;
    std::string display;
    std::unique_ptr<Child> server;
    std::unique_ptr<Child> manager;
    pid_t swayPid = -1;
    std::string socket;
    std::string ipc;
};

TEST_P(DisplayGone, TheProgramEndsWithoutSpinningAndSaysTheDisplayWentAway)
{
    const GoneCase& c = GetParam();
    testsupport::TempDir media;
    testsupport::MakeClip(media / "clip.mp4", {.colour = "red", .width = 64, .height = 48, .seconds = 2.0});
    const std::filesystem::path errors = media / "stderr.txt";
    Child program({LOOPWALL_EXECUTABLE}, media.path().string(), errors.string());
    const std::string main = waitForMainWindow(program);
    ASSERT_FALSE(main.empty()) << "no main window";

    if (c.playing) {
        playClip(program, main);
        if (HasFatalFailure())
            return;
        if (c.desktop == Desktop::GnomeSettings)
            ASSERT_TRUE(WaitUntil([] { return Setting("primary-color") == "'#100010'"; })) << "the settings not taken over";
        else
            ASSERT_TRUE(WaitUntil([&] { return testsupport::Dominant(testsupport::ScreenPixel(20, 740)) == 'r'; }))
                << "no picture on the desktop";
    }

    const double cpuBefore = program.cpuSeconds();
    const std::uintmax_t saidBefore = std::filesystem::file_size(errors);
    goAway();
    const std::optional<double> cpu = program.waitExit(20s);
    ASSERT_TRUE(cpu.has_value()) << "still running 20 s after the display went away";
    EXPECT_LT(*cpu - cpuBefore, 1.0) << "CPU seconds spent after the display went away";
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said.find("AddressSanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("runtime error:"), std::string::npos) << said;
    EXPECT_EQ(program.status(), 2) << said;
    const std::vector<std::string> lines = Lines(said.substr(std::min<std::size_t>(saidBefore, said.size())));
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_EQ(lines.front().rfind("loopwall: the display went away", 0), 0u) << said;

    if (c.desktop == Desktop::GnomeSettings) {
        EXPECT_EQ(Setting("picture-uri"), UserWallpaper);
        EXPECT_EQ(Setting("primary-color"), UserColour);
        EXPECT_FALSE(std::filesystem::exists(home / "state" / "loopwall" / "desktop-recovery.ini"))
            << "a recovery record left for the next start";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayGone, ::testing::Values(
    GoneCase{"Idle", Server::X11, false, Desktop::OfTheDisplay},
    GoneCase{"WallpaperVideo", Server::X11, true, Desktop::OfTheDisplay},
    GoneCase{"WallpaperVideoOnGnome", Server::X11, true, Desktop::GnomeSettings},
    GoneCase{"WaylandIdle", Server::Wayland, false, Desktop::OfTheDisplay},
    GoneCase{"WaylandWallpaperVideoOnGnome", Server::Wayland, true, Desktop::GnomeSettings}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The X server dies under the running program: it ends promptly, whatever it was showing, and does
// not spin on the dead connection. Each case has an X server of its own.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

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
            // With WNOHANG the call returns 0 while the child runs, so the poll goes on. When it
            // returns the pid, the child is reaped and its usage is final. The exit status is
            // dropped, so callers learn that it ended and not how. Only one call can succeed,
            // since a reaped child cannot be waited for again.
            if (wait4(m_pid, &status, WNOHANG, &usage) != m_pid)
                return false;
            m_reaped = true;
            cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            return true;
        }, limit);
        return cpu;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// A number counts as free only when neither its socket nor its lock file exists. Tries 150 to 399
// and returns -1 when all are taken, which SetUp turns into a failure.
int FreeDisplayNumber()
{
    for (int n = 150; n < 400; ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))
            && !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return n;
    return -1;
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

struct GoneCase {
    const char* name;
    bool playing; // a clip plays as wallpaper video when the server goes
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const GoneCase& c, std::ostream* out)
{
    *out << c.name;
}

// Gives each case a private X server with a window manager on it. The order matters: the server
// must accept connections before DISPLAY names it, and DISPLAY must be set before openbox starts,
// because children inherit it.
class DisplayGone : public ::testing::TestWithParam<GoneCase> {
protected:
    void SetUp() override
    {
        const int number = FreeDisplayNumber();
        ASSERT_GE(number, 0);
        display = ":" + std::to_string(number);
        // Without -noreset the server would reset whenever its last client leaves, as the
        // connection probe below does.
        server = std::make_unique<Child>(std::vector<std::string>{
            "Xvfb", display, "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp"});
        // The server needs a moment before it listens, so a successful connection is the sign that
        // it is ready.
        ASSERT_TRUE(WaitUntil([&] {
            Display* d = XOpenDisplay(display.c_str());
            if (d)
                XCloseDisplay(d);
            return d != nullptr;
        })) << "no X server on " << display;
        // Everything started from here, and the pixels read, use the private server.
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        manager = std::make_unique<Child>(std::vector<std::string>{"openbox"});
        // The window manager sets this root property once it has taken over, and xprop prints
        // "window id" only when the property is there.
        ASSERT_TRUE(WaitUntil([] {
            return testsupport::RunCapture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id")
                != std::string::npos;
        }));
    }

    void TearDown() override
    {
        // The manager goes before the server it is connected to. A test that already killed the
        // server leaves it unreaped, and reset() then collects it. Both resets do nothing if SetUp
        // stopped before creating the child.
        manager.reset();
        server.reset();
        // A killed server leaves its lock and socket behind; the number is ours to free.
        std::error_code ignored;
        // For display ":150", substr(1) gives "150" and so "/tmp/.X150-lock". The error code
        // overload keeps a file that is already gone from throwing.
        std::filesystem::remove("/tmp/.X" + display.substr(1) + "-lock", ignored);
        std::filesystem::remove("/tmp/.X11-unix/X" + display.substr(1), ignored);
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

    std::string display;
    std::unique_ptr<Child> server;
    std::unique_ptr<Child> manager;
};

// Brings the program to the wanted state, kills the server under it, then checks that it ends in
// time, uses little CPU on the way out and leaves no sanitizer report.
TEST_P(DisplayGone, TheProgramEndsWithoutSpinning)
{
    testsupport::TempDir media;
    testsupport::MakeClip(media / "clip.mp4", {.colour = "red", .width = 64, .height = 48, .seconds = 2.0});
    const std::filesystem::path errors = media / "stderr.txt";
    Child program({LOOPWALL_EXECUTABLE}, media.path().string(), errors.string());
    std::string main;
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> found = Lines(xdotool({"search", "--onlyvisible", "--name", "^Form1$"}));
        main = found.empty() ? "" : found.front();
        return !main.empty();
    })) << "no main window";

    if (GetParam().playing) {
        // "追加", the dialog opens in the media folder; the name typed, the clip plays on the desktop.
        xdotool({"mousemove", "--window", main, "77", "242", "click", "1"});
        std::string dialog;
        ASSERT_TRUE(WaitUntil([&] {
            // The dialog is recognised as a visible window of the same process that is not the
            // main one.
            for (const std::string& w : visibleWindowsOf(program.pid()))
                if (w != main)
                    dialog = w;
            return !dialog.empty();
        })) << "no dialog";
        // --sync waits until the dialog is active; otherwise the first keys could go to another
        // window.
        xdotool({"windowactivate", "--sync", dialog});
        xdotool({"type", "--delay", "15", "clip.mp4"});
        xdotool({"key", "Return"});
        // The clip is plain red, so a mainly red pixel near the lower left of the 1024x768 screen
        // shows that playback has begun before the server is killed.
        ASSERT_TRUE(WaitUntil([&] { return testsupport::Dominant(testsupport::ScreenPixel(20, 740)) == 'r'; }))
            << "no picture on the desktop";
    }

    // Must be read before the kill, while /proc still has the process. It takes start-up and
    // playback out of the total: 2.5 s before and 3.2 s at the end leave 0.7 s, which passes the
    // limit of 1.0.
    const double cpuBefore = program.cpuSeconds();
    server->kill9();
    const std::optional<double> cpu = program.waitExit(10s);
    ASSERT_TRUE(cpu.has_value()) << "still running 10 s after the X server died";
    EXPECT_LT(*cpu - cpuBefore, 1.0) << "CPU seconds spent after the X server died";
    // Read only after the program has ended, so the text is complete.
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said.find("AddressSanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("runtime error:"), std::string::npos) << said;
}

// The last argument names each case after its struct, giving test names that end in "/Idle" and
// "/WallpaperVideo" instead of an index. GoogleTest requires these names to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayGone, ::testing::Values(
    GoneCase{"Idle", false},
    GoneCase{"WallpaperVideo", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

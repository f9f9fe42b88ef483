/*
 * Gives the tests temporary folders, child processes, generated media and readings of the screen.
 * Run() and RunCapture() share Spawn() and Wait(); the media makers turn a failing ffmpeg into an
 * exception, and WaylandScreenshot() parses what grim prints. Settings come from environment
 * variables, where an empty value counts as unset. RunCurrentTestAs() forks by itself because it
 * changes user between fork and exec.
 */
#include "TestSupport.h"

#include <gtest/gtest.h> // before Xlib, whose None clashes with it

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir()
{
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "loopwall-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken away the folder's permissions, which would block the removal. Errors
    // are ignored, as a destructor must not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

const char* StateFolder(const char* built)
{
    const char* own = std::getenv("LOOPWALL_TEST_STATE");
    // Returns one of two borrowed pointers, into the environment or the caller's own, so nothing
    // is to be freed.
    return own && *own ? own : built;
}

namespace {

pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd)
{
    // The pointer array borrows from argv and is built before the fork, which leaves the child
    // only descriptor calls and the exec.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd >= 0) {
            dup2(stdoutFd, 1);
            close(stdoutFd);
        }
        execvp(args[0], args.data());
        // _exit skips the exit handlers and the buffered output that the child copied from the
        // test process.
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    // A child ended by a signal has no exit status and gives -1, the same as a failed fork or
    // wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int Run(const std::vector<std::string>& argv)
{
    return Wait(Spawn(argv, -1));
}

std::string RunCapture(const std::vector<std::string>& argv)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = Spawn(argv, fds[1]);
    // The parent's copy of the write end must go, or the read below would never see the end of the
    // output.
    close(fds[1]);
    std::string out;
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(fds[0], buf.data(), buf.size())) > 0)
        out.append(buf.data(), static_cast<size_t>(n));
    close(fds[0]);
    // Waits only after reading everything: a child with more output than the pipe holds would
    // otherwise block, and both would hang.
    Wait(pid);
    return out;
}

void MakeClip(const std::filesystem::path& path, const ClipSpec& clip)
{
    const std::string secs = std::to_string(clip.seconds);
    const auto source = [&](const std::string& colour, int width) {
        return "color=c=" + colour + ":s=" + std::to_string(width) + "x" + std::to_string(clip.height)
            + ":r=" + std::to_string(clip.fps) + ":d=" + secs;
    };
    // The right half takes what the division leaves, so odd widths add up: 321 gives 160 and 161.
    std::string picture = clip.right.empty()
        ? source(clip.colour, clip.width)
        : source(clip.colour, clip.width / 2) + "[l];" + source(clip.right, clip.width - clip.width / 2)
            + "[r];[l][r]hstack[out0]";
    // Segments replace the picture built above, the right half included. Two of them give
    // "...[s0];...[s1];[s0][s1]concat=n=2:v=1:a=0[out0]", each lasting clip.seconds.
    if (!clip.segments.empty()) {
        picture.clear();
        std::string inputs;
        for (std::size_t i = 0; i < clip.segments.size(); ++i) {
            picture += source(clip.segments[i], clip.width) + "[s" + std::to_string(i) + "];";
            inputs += "[s" + std::to_string(i) + "]";
        }
        picture += inputs + "concat=n=" + std::to_string(clip.segments.size()) + ":v=1:a=0[out0]";
    }
    std::vector<std::string> argv = {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", picture};
    // The box covers the picture while t modulo 2 is at least 1: from second 1 to 2, 3 to 4 and so
    // on. A clip of one second never shows it.
    if (!clip.blink.empty())
        argv.insert(argv.end(), {"-vf", "drawbox=color=" + clip.blink + ":t=fill:enable='gte(mod(t,2),1)'"});
    if (clip.audio) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + secs});
    }
    argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (clip.audio)
        argv.insert(argv.end(), {"-c:a", "aac", "-shortest"});
    argv.push_back(path.string());
    if (Run(argv) != 0)
        throw std::runtime_error("ffmpeg could not make " + path.string());
}

void MakeAudio(const std::filesystem::path& path, double seconds, bool coverArt)
{
    const std::string secs = std::to_string(seconds);
    std::vector<std::string> argv = {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "sine=frequency=440:duration=" + secs};
    if (coverArt) {
        // With two inputs the streams are mapped by hand: the tone from the first, and one frame
        // from the second, marked as an attached picture so that it counts as cover art and not as
        // video.
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "color=c=blue:s=64x64:d=1", "-frames:v", "1",
            "-map", "0:a", "-map", "1:v", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
            "-id3v2_version", "3"});
    }
    argv.insert(argv.end(), {"-c:a", "libmp3lame", path.string()});
    if (Run(argv) != 0)
        throw std::runtime_error("ffmpeg could not make " + path.string());
}

Rgb ScreenPixel(int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        throw std::runtime_error("no X display");
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    Rgb c;
    // When the image cannot be read, the result stays at the default 0, 0, 0.
    if (image) {
        const unsigned long p = XGetPixel(image, 0, 0);
        // Takes red, green and blue from bits 16, 8 and 0 up: 0xff8000 gives 255, 128, 0.
        c = {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return c;
}

char Dominant(const Rgb& c)
{
    const std::array<std::pair<int, char>, 3> channels = {{{c.r, 'r'}, {c.g, 'g'}, {c.b, 'b'}}};
    for (const auto& [value, name] : channels) {
        bool dominates = value >= 100;
        // Channels are told apart by name, since two may have equal values. Exactly double is
        // enough: 200, 100, 0 gives 'r', while 200, 101, 0 gives '?'.
        for (const auto& [other, otherName] : channels)
            if (otherName != name && value < 2 * other)
                dominates = false;
        if (dominates)
            return name;
    }
    return '?';
}

const char* TestWaylandDisplay()
{
    const char* display = std::getenv("LOOPWALL_TEST_WAYLAND_DISPLAY");
    return display && *display ? display : nullptr;
}

Rgb Screenshot::at(int x, int y) const
{
    // The -1 values match no real pixel. An empty screenshot has width 0, so every position in it
    // ends here.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return Rgb{-1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

Screenshot WaylandScreenshot(const std::string& output)
{
    Screenshot shot;
    const char* display = TestWaylandDisplay();
    if (!display)
        return shot;
    // The display is set through env for grim alone, leaving this process's own environment as it
    // is.
    std::vector<std::string> grim = {"env", std::string("WAYLAND_DISPLAY=") + display, "grim", "-t", "ppm"};
    if (!output.empty())
        grim.insert(grim.end(), {"-o", output});
    grim.push_back("-");
    const std::string ppm = RunCapture(grim);
    // P6, width, height, maximum 255, one whitespace byte, then the pixels.
    int width = 0, height = 0, maximum = 0, header = 0;
    // %n stores the bytes read so far and is not counted in the result, hence 3. For "P6 2 1 255"
    // it gives 10, so the pixels start at byte 11. Empty output from a failed grim stops here too.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &header) != 3 || maximum != 255)
        return shot;
    const std::size_t start = static_cast<std::size_t>(header) + 1;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // The shot is filled in only after this length check, so cut-off output gives an empty
    // picture.
    if (ppm.size() < start + size)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start), ppm.begin() + static_cast<std::ptrdiff_t>(start + size));
    return shot;
}

const char* TestSwaySocket()
{
    const char* socket = std::getenv("LOOPWALL_TEST_SWAYSOCK");
    return socket && *socket ? socket : nullptr;
}

const char* TestKWinDisplay()
{
    const char* display = std::getenv("LOOPWALL_TEST_KWIN_DISPLAY");
    return display && *display ? display : nullptr;
}

const char* TestKWinApplications()
{
    const char* folder = std::getenv("LOOPWALL_TEST_KWIN_APPLICATIONS");
    return folder && *folder ? folder : nullptr;
}

bool RunCurrentTestAs(unsigned uid, std::string* output)
{
    // Works only inside a running test, since there is no current test info otherwise.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = "--gtest_filter=" + std::string(info->test_suite_name()) + "." + info->name();
    // The program is opened here, as root: the child needs no way through the build's folders.
    const int program = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    int out[2];
    // Both pipe ends close on exec, but the copies dup2 makes do not, so the new program keeps
    // only its standard output and error.
    if (program < 0 || pipe2(out, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        // Root is left before the new image starts, so its application object never had it.
        dup2(out[1], 1);
        dup2(out[1], 2);
        char* argv[] = {const_cast<char*>("tests"), const_cast<char*>(filter.c_str()), nullptr};
        // The user id goes last: once root is given up, the groups could no longer be changed. If
        // one step fails, the test is not started.
        if (setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0)
            fexecve(program, argv, environ);
        _exit(127);
    }
    close(out[1]);
    close(program);
    output->clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        output->append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The exit status alone is not enough, as a skipped test or a filter that matches nothing also
    // ends with 0. The summary line shows that one test really passed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && output->find("[  PASSED  ] 1 test.") != std::string::npos;
}

} // namespace testsupport

// Times a program's start: from just before it is started to the moment its first top-level
// window is mapped (as the X server reports it to another client), then ends it with SIGTERM.
//
//   bench_mapwatch PROGRAM [ARGUMENT...]     prints the milliseconds

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Milliseconds(const timespec& from, const timespec& to)
{
    return (to.tv_sec - from.tv_sec) * 1e3 + (to.tv_nsec - from.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: bench_mapwatch PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("bench_mapwatch: no X display\n", stderr);
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double mapped = -1;
    const int fd = ConnectionNumber(display);
    while (mapped < 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // A window manager's frame or the bare window: either way a child of the root.
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
                timespec at{};
                clock_gettime(CLOCK_MONOTONIC, &at);
                mapped = Milliseconds(start, at);
                break;
            }
        }
        if (mapped >= 0)
            break;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (Milliseconds(start, now) > 20000 || waitpid(child, nullptr, WNOHANG) == child)
            break;
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        timeval wait{0, 50000};
        select(fd + 1, &read, nullptr, nullptr, &wait);
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    if (mapped < 0) {
        std::fputs("bench_mapwatch: no window was mapped\n", stderr);
        return 1;
    }
    std::printf("%.3f\n", mapped);
    return 0;
}

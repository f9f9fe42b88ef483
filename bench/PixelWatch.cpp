// Watches what the screen shows at a few points, from a process of its own, as fast as the X
// server answers, and prints every change: "nanoseconds r g b [r g b ...]" (CLOCK_MONOTONIC).
//
//   bench_pixels SECONDS X,Y [X,Y ...]

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

long long Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Point {
    int x = 0, y = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: bench_pixels SECONDS X,Y [X,Y ...]\n", stderr);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    std::vector<Point> points;
    for (int i = 2; i < argc; ++i) {
        Point p;
        if (std::sscanf(argv[i], "%d,%d", &p.x, &p.y) != 2)
            return 2;
        points.push_back(p);
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("bench_pixels: no X display\n", stderr);
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const long long end = Now() + static_cast<long long>(seconds * 1e9);
    std::vector<unsigned long> last(points.size(), ~0UL);
    std::vector<unsigned long> now(points.size());
    long long samples = 0;
    while (Now() < end) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            XImage* image = XGetImage(display, root, points[i].x, points[i].y, 1, 1, AllPlanes, ZPixmap);
            now[i] = image ? XGetPixel(image, 0, 0) : 0;
            if (image)
                XDestroyImage(image);
        }
        ++samples;
        if (now != last) {
            std::printf("%lld", Now());
            for (const unsigned long pixel : now)
                std::printf(" %lu %lu %lu", (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
            std::printf("\n");
            last = now;
        }
    }
    std::printf("# samples %lld\n", samples);
    XCloseDisplay(display);
    return 0;
}

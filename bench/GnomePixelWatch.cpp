// Watches what a GNOME Shell session shows at one point, through the shell's screenshot call, and
// prints every change: "nanoseconds r g b" (CLOCK_MONOTONIC). The shell must run with --unsafe-mode.
//
//   bench_gnome_pixels BUS_ADDRESS SECONDS X,Y

#include "GnomeScreen.h"
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    int x = 0, y = 0;
    if (argc != 4 || std::sscanf(argv[3], "%d,%d", &x, &y) != 2) {
        std::fputs("usage: bench_gnome_pixels BUS_ADDRESS SECONDS X,Y\n", stderr);
        return 2;
    }
    testsupport::GnomeScreen screen(argv[1]);
    if (!screen.connected()) {
        std::fputs("bench_gnome_pixels: no session bus there\n", stderr);
        return 1;
    }
    const long long end = Now() + static_cast<long long>(std::atof(argv[2]) * 1e9);
    testsupport::Rgb last{-1, -1, -1};
    long long samples = 0;
    while (Now() < end) {
        testsupport::Rgb now;
        if (!screen.pixel(x, y, now))
            return 1;
        ++samples;
        if (!(now == last)) {
            std::printf("%lld %d %d %d\n", Now(), now.r, now.g, now.b);
            last = now;
        }
    }
    std::printf("# samples %lld\n", samples);
    return 0;
}

// Watches what a Wayland compositor shows at a few points, through wlroots' screencopy: each copy
// (of the rectangle around the points) waits for the output's next damage, so every frame that
// changes the output is seen. Prints every change: "nanoseconds r g b [r g b ...]" (the
// compositor's presentation time, CLOCK_MONOTONIC), as bench_pixels does on X11.
//
//   bench_wayland_pixels SECONDS X,Y [X,Y ...]

#include "wayland/Connection.h"
#include "wayland/ShmBuffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <poll.h>

namespace {

// The same clock the watch's end is reckoned in; at nanosecond resolution a long long holds some
// 292 years.
long long Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// What the compositor has told of one copy. The callbacks fill it while main() dispatches events:
// described comes first, with the buffer's size, then either done or failed ends the copy.
struct Frame {
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool described = false;
    bool done = false;
    bool failed = false;
    long long when = 0;
};

// Assigning a whole new Frame also puts done, failed and when back to their defaults, so this has
// to come before the copy is asked for, as it does in main().
void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
    std::uint32_t stride)
{
    auto* f = static_cast<Frame*>(data);
    *f = Frame{format, static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride), true};
}
void OnFlags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) {}
void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t secHi, std::uint32_t secLo, std::uint32_t nsec)
{
    auto* f = static_cast<Frame*>(data);
    // The seconds come as two 32-bit halves. With secHi 0, secLo 5 and nsec 250 the result is
    // 5000000250.
    f->when = ((static_cast<long long>(secHi) << 32) | secLo) * 1000000000LL + nsec;
    f->done = true;
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*)
{
    static_cast<Frame*>(data)->failed = true;
}
void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnBufferDone(void*, zwlr_screencopy_frame_v1*) {}

// The entries stand in the order of the protocol's events. Those of no use here still need a
// function, since libwayland aborts on an event whose listener entry is null.
constexpr zwlr_screencopy_frame_v1_listener frameListener = {
    OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};

// data is the address of main()'s manager pointer, which stays null if the interface is not
// announced. Version 2 is the first with copy_with_damage; the dmabuf and buffer-done events
// belong to version 3, so the buffer event alone is enough to start a copy.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
        *static_cast<zwlr_screencopy_manager_v1**>(data) = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 2));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<int, int>> points;
    // Fewer than three arguments or one malformed point leads to the usage text, so points[0]
    // below exists.
    bool parsed = argc >= 3;
    for (int i = 2; i < argc && parsed; ++i) {
        int x = 0, y = 0;
        parsed = std::sscanf(argv[i], "%d,%d", &x, &y) == 2;
        points.push_back({x, y});
    }
    if (!parsed) {
        std::fputs("usage: bench_wayland_pixels SECONDS X,Y [X,Y ...]\n", stderr);
        return 2;
    }
    // The smallest rectangle holding the points, with both edges inclusive. Points 10,20 and 13,25
    // give a region of 4 by 6, which is why the capture adds 1 to each difference.
    int left = points[0].first, top = points[0].second, right = left, bottom = top;
    for (const auto& [x, y] : points) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    const double seconds = std::atof(argv[1]);
    try {
        wayland::Connection connection;
        zwlr_screencopy_manager_v1* manager = nullptr;
        wl_registry* registry = wl_display_get_registry(connection.display());
        wl_registry_add_listener(registry, &registryListener, &manager);
        // The globals are announced during this round trip; manager must not be read before it.
        connection.roundtrip();
        const wayland::Output* output = connection.output("");
        if (!manager || !output) {
            std::fputs("bench_wayland_pixels: no screencopy or no output\n", stderr);
            return 1;
        }
        const long long end = Now() + static_cast<long long>(seconds * 1e9);
        std::unique_ptr<wayland::ShmBuffer> buffer;
        std::vector<std::uint32_t> last;
        long long samples = 0;
        bool first = true;
        while (Now() < end) {
            // Its address goes to the listener, so it has to outlive the copy, which is destroyed
            // before the pass ends.
            Frame frame;
            zwlr_screencopy_frame_v1* copy = zwlr_screencopy_manager_v1_capture_output_region(manager, 0, output->output,
                left, top, right - left + 1, bottom - top + 1);
            zwlr_screencopy_frame_v1_add_listener(copy, &frameListener, &frame);
            // Each round trip dispatches events, until the size is known, the copy has failed or
            // the connection gives up.
            while (!frame.described && !frame.failed && connection.roundtrip()) {
            }
            if (frame.failed || !frame.described)
                return 1;
            // The buffer is kept from one copy to the next and made anew only when the announced
            // size differs.
            if (!buffer || buffer->width() != frame.width || buffer->height() != frame.height)
                buffer = std::make_unique<wayland::ShmBuffer>(connection.shm(), frame.width, frame.height,
                    wayland::ShmBuffer::Alpha::Opaque);
            // The first copy at once; then each waits for the next change on the output.
            if (first)
                zwlr_screencopy_frame_v1_copy(copy, buffer->buffer());
            else
                zwlr_screencopy_frame_v1_copy_with_damage(copy, buffer->buffer());
            first = false;
            // A still screen sends nothing: the wait ends with the watch.
            while (!frame.done && !frame.failed && Now() < end) {
                // Requests still in the client's buffer would never reach the compositor while
                // poll() sleeps.
                wl_display_flush(connection.display());
                pollfd fd = {wl_display_get_fd(connection.display()), POLLIN, 0};
                // The time left is cut to whole milliseconds, then raised by one: with 400000 ns
                // left the timeout is 1, not 0, which would spin.
                if (poll(&fd, 1, static_cast<int>((end - Now()) / 1000000) + 1) > 0
                    && wl_display_dispatch(connection.display()) < 0)
                    return 1;
            }
            zwlr_screencopy_frame_v1_destroy(copy);
            // Either the copy failed, and another is requested, or time ran out and the outer loop
            // ends. Neither counts as a sample.
            if (!frame.done)
                continue;
            ++samples;
            std::vector<std::uint32_t> pixels;
            // Points are turned into offsets within the region: 13,25 with the corner at 10,20 and
            // a width of 4 is index 5 * 4 + 3 = 23. The mask drops the unused top byte, which
            // would otherwise pass for a change.
            for (const auto& [x, y] : points)
                pixels.push_back(buffer->pixels()[(y - top) * buffer->width() + (x - left)] & 0x00ffffffu);
            // last starts empty, so the first sample is printed even if nothing changes
            // afterwards.
            if (pixels != last) {
                std::printf("%lld", frame.when);
                for (const std::uint32_t pixel : pixels)
                    std::printf(" %u %u %u", (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
                std::printf("\n");
                last = std::move(pixels);
            }
        }
        std::printf("# samples %lld\n", samples);
        zwlr_screencopy_manager_v1_destroy(manager);
        wl_registry_destroy(registry);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_wayland_pixels: %s\n", e.what());
        return 1;
    }
    return 0;
}

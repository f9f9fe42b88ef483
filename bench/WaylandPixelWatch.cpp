// Watches what a Wayland compositor shows at one point, through wlroots' screencopy: each copy
// waits for the output's next damage, so every frame that changes the output is seen. Prints every
// change: "nanoseconds r g b" (the compositor's presentation time, CLOCK_MONOTONIC), as bench_pixels
// does on X11.
//
//   bench_wayland_pixels SECONDS X,Y

#include "wayland/Connection.h"
#include "wayland/ShmBuffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

long long Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Frame {
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool described = false;
    bool done = false;
    bool failed = false;
    long long when = 0;
};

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

constexpr zwlr_screencopy_frame_v1_listener frameListener = {
    OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};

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
    int x = 0, y = 0;
    if (argc != 3 || std::sscanf(argv[2], "%d,%d", &x, &y) != 2) {
        std::fputs("usage: bench_wayland_pixels SECONDS X,Y\n", stderr);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    try {
        wayland::Connection connection;
        zwlr_screencopy_manager_v1* manager = nullptr;
        wl_registry* registry = wl_display_get_registry(connection.display());
        wl_registry_add_listener(registry, &registryListener, &manager);
        connection.roundtrip();
        const wayland::Output* output = connection.output("");
        if (!manager || !output) {
            std::fputs("bench_wayland_pixels: no screencopy or no output\n", stderr);
            return 1;
        }
        const long long end = Now() + static_cast<long long>(seconds * 1e9);
        std::unique_ptr<wayland::ShmBuffer> buffer;
        std::uint32_t last = ~0u;
        long long samples = 0;
        bool first = true;
        while (Now() < end) {
            Frame frame;
            zwlr_screencopy_frame_v1* copy = zwlr_screencopy_manager_v1_capture_output_region(manager, 0, output->output,
                x, y, 1, 1);
            zwlr_screencopy_frame_v1_add_listener(copy, &frameListener, &frame);
            while (!frame.described && !frame.failed && connection.roundtrip()) {
            }
            if (frame.failed || !frame.described)
                return 1;
            if (!buffer || buffer->width() != frame.width || buffer->height() != frame.height)
                buffer = std::make_unique<wayland::ShmBuffer>(connection.shm(), frame.width, frame.height,
                    wayland::ShmBuffer::Alpha::Opaque);
            // The first copy at once; then each waits for the next change on the output.
            if (first)
                zwlr_screencopy_frame_v1_copy(copy, buffer->buffer());
            else
                zwlr_screencopy_frame_v1_copy_with_damage(copy, buffer->buffer());
            first = false;
            while (!frame.done && !frame.failed && Now() < end)
                if (wl_display_dispatch(connection.display()) < 0)
                    return 1;
            zwlr_screencopy_frame_v1_destroy(copy);
            if (!frame.done)
                continue;
            ++samples;
            const std::uint32_t pixel = buffer->pixels()[0] & 0x00ffffffu;
            if (pixel != last) {
                std::printf("%lld %u %u %u\n", frame.when, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
                last = pixel;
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

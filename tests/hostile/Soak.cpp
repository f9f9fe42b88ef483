// A long run of the real program on the real media devices: short clips in wallpaper-video mode,
// each end handing over to the next entry, thousands of times. Reports resident memory, heap in use
// and open descriptors after the first hand-overs and at the end; fails when an error showed, a
// descriptor was left open, or memory grew by more than 1 MiB: the heap in use under the sanitizer
// (whose runtime grows with every thread started), resident memory over the second half otherwise.
//   hostile_soak [hand-overs]     (DISPLAY names the X server, whose root window it takes over)

#include "main.h"
#include "resources.h"

#include "TestSupport.h"
#include "mci/devices/MciDevices.h"
#include "user32/session/Desktops.h"
#include "vcl/Dispatch.h"
#include "vcl/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer's runtime has it
#else
#include <malloc.h>
#endif
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWarmUp = 10;          // hand-overs before the first figures
constexpr long kMaxGrowthKiB = 1024; // resident memory may grow by this much
constexpr qint64 kStallMs = 20000;   // no hand-over for this long: the run is stuck

struct Figures {
    long residentKiB = 0;
    long descriptors = 0;
    long heapKiB = 0; // allocated and not freed: tells a leak from an allocator that keeps pages
};

long HeapInUseKiB()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return static_cast<long>(mallinfo2().uordblks / 1024);
#endif
}

Figures Measure()
{
    Figures f;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            f.residentKiB = std::stol(line.substr(6));
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++f.descriptors;
    f.heapKiB = HeapInUseKiB();
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    const int handOvers = argc > 1 ? std::atoi(argv[1]) : 2000;
    vcl::TPlatform platform(argc, argv);
    RegisterProgramResources();
    mci::UseMpvDevices();
    // The program's own desktop: the memory one records every call, which grows with the run.
    user32::UseSessionDesktop();
    vcl::test::ScriptedDialogs dialogs;
    const std::vector<std::string>& errors = dialogs.errors;

    testsupport::TempDir media;
    std::vector<std::string> files;
    for (const char* colour : {"red", "lime", "blue", "yellow"}) {
        const std::filesystem::path clip = media / (std::string(colour) + ".mp4");
        testsupport::MakeClip(clip, {.colour = colour, .width = 64, .height = 48, .seconds = 0.2});
        files.push_back(clip.string());
    }
    dialogs.files = files;

    TForm1* form = new TForm1(nullptr);
    vcl::Dispatch(form->Button1->OnClick, form->Button1);

    int done = 0;
    std::int32_t current = form->ComboBox1->ItemIndex();
    Figures start, half, end;
    QElapsedTimer sinceLast;
    sinceLast.start();
    bool stuck = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] { stuck = sinceLast.elapsed() > kStallMs; });
    watchdog.start(1000);
    while (done < handOvers && !stuck && errors.empty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const std::int32_t now = form->ComboBox1->ItemIndex();
        if (now == current)
            continue;
        current = now;
        ++done;
        sinceLast.restart();
        if (done == kWarmUp)
            start = Measure();
        if (done == handOvers / 2)
            half = Measure();
        if (done % 250 == 0) {
            const Figures now = Measure();
            std::printf("soak: %d hand-overs, %ld KiB resident, %ld KiB heap in use, %ld descriptors\n", done,
                        now.residentKiB, now.heapKiB, now.descriptors);
            std::fflush(stdout);
        }
    }
    end = Measure();
    form->Free();
    vcl::Application->ProcessMessages();

#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime keeps about 190 bytes for every thread that ever ran, and the decoder
    // starts a dozen or more for each file: here the memory still allocated tells a leak.
    const long growth = end.heapKiB - start.heapKiB;
    const char* judged = "heap in use from the start";
#else
    // The allocator gives each new decoder thread an arena and keeps its pages: resident memory
    // climbs to a plateau over the first few hundred hand-overs (about 2.5 MiB on 15 cores), then
    // stays. What grows in the second half would grow without end.
    const long growth = end.residentKiB - half.residentKiB;
    const char* judged = "resident from the half";
#endif
    for (const auto& [when, f] : {std::pair{kWarmUp, start}, std::pair{handOvers / 2, half}, std::pair{done, end}})
        std::printf("soak: after %d hand-overs: %ld KiB resident, %ld KiB heap in use, %ld descriptors\n", when,
                    f.residentKiB, f.heapKiB, f.descriptors);
    std::printf("soak: growth %ld KiB resident, %ld KiB heap in use, %ld descriptors; %zu errors shown%s\n",
                end.residentKiB - start.residentKiB, end.heapKiB - start.heapKiB, end.descriptors - start.descriptors,
                errors.size(),
                stuck ? "; STUCK" : "");
    for (const std::string& e : errors)
        std::printf("soak: error shown: %s\n", e.c_str());
    const bool ok = done == handOvers && errors.empty() && growth <= kMaxGrowthKiB
        && end.descriptors <= start.descriptors;
    std::printf("soak: %s (%s growth %ld KiB, at most %ld)\n", ok ? "passed" : "FAILED", judged, growth,
                kMaxGrowthKiB);
    return ok ? 0 : 1;
}

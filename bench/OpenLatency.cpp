// Times the libmpv device through the command API on the X server named by DISPLAY: how long an
// open takes, and how long a control shows no new picture when one file ends and the next is
// opened in its place (close, open, first frame), read off the screen's own pixels.
//
//   bench_openlatency RED GREEN     two short clips, one solid red, one solid green
//
// Prints "key value" lines in milliseconds: "open MIN MEDIAN MAX" over five opens with no window,
// "gap MIN MEDIAN MAX" from the end of a file (its notification) to the next file's first frame
// over four ends, and "close MEDIAN" and "reopen MEDIAN", what the two commands of each gap took.

#include "mci/DisplayWindows.h"
#include "mci/devices/MciDevices.h"
#include "mci/mci.h"

#include <QCoreApplication>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace mci;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kControlWidth = 240;
constexpr int kControlHeight = 180;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_openlatency: %s\n", what.c_str());
    std::exit(1);
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs the event loop (notifications arrive through it) until done() holds; fails after limitMs.
void RunUntil(const std::function<bool()>& done, int limitMs, const char* what)
{
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > end)
            Fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

template <typename Block>
void Send(MCIDEVICEID id, UINT message, DWORD flags, Block& block)
{
    const MCIERROR error = mciSendCommandA(id, message, flags, reinterpret_cast<DWORD_PTR>(&block));
    if (error != MMSYSERR_NOERROR) {
        char text[MAXERRORLENGTH] = "";
        mciGetErrorStringA(error, text, sizeof text);
        Fail("command " + std::to_string(message) + " failed: " + text);
    }
}

MCIDEVICEID Open(const std::string& path)
{
    MCI_OPEN_PARMSA block{};
    block.lpstrElementName = path.c_str();
    Send(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT, block);
    return block.wDeviceID;
}

void Close(MCIDEVICEID id)
{
    MCI_GENERIC_PARMS block{};
    Send(id, MCI_CLOSE, MCI_WAIT, block);
}

// Shows the device's picture over the whole control and plays, telling notify of the end.
void PlayIn(MCIDEVICEID id, unsigned long control, HWND notify)
{
    MCI_DGV_WINDOW_PARMSA window{};
    window.hWnd = control;
    Send(id, MCI_WINDOW, MCI_WAIT | MCI_DGV_WINDOW_HWND, window);
    MCI_DGV_RECT_PARMS place{};
    place.rc = {0, 0, kControlWidth, kControlHeight};
    Send(id, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, place);
    MCI_PLAY_PARMS play{};
    play.dwCallback = notify;
    Send(id, MCI_PLAY, MCI_NOTIFY, play);
}

// A grey top-level window kept where it asks to be, with a blue control inside it that the media
// layer knows as a control; returns the control once both are mapped.
unsigned long MakeControl(Display* display)
{
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x808080;
    attributes.event_mask = StructureNotifyMask;
    const Window form = XCreateWindow(display, DefaultRootWindow(display), 60, 60, 400, 300, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = hints.y = 60;
    hints.width = 400;
    hints.height = 300;
    XSetWMNormalHints(display, form, &hints);
    attributes.background_pixel = 0x0000ff;
    const Window control = XCreateWindow(display, form, 30, 40, kControlWidth, kControlHeight, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XMapWindow(display, control);
    XMapWindow(display, form);
    XEvent event;
    do // under a window manager the map is carried out later
        XWindowEvent(display, form, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    XSync(display, False);
    DescribeDisplayWindow(control, {DisplayWindow::Kind::Control, [control] { return control; }, nullptr});
    return control;
}

// The channel that dominates what the screen shows at the control's centre: 'r', 'g', 'b' or '?'.
char CentreColour(Display* display, unsigned long control)
{
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, control, DefaultRootWindow(display), kControlWidth / 2, kControlHeight / 2, &x,
                          &y, &child);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return '?';
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const long r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    if (r >= 100 && r >= 2 * std::max(g, b))
        return 'r';
    if (g >= 100 && g >= 2 * std::max(r, b))
        return 'g';
    if (b >= 100 && b >= 2 * std::max(r, g))
        return 'b';
    return '?';
}

std::vector<double> TimeOpens(const std::string& red, const std::string& green)
{
    std::vector<double> opens;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        const MCIDEVICEID id = Open(i % 2 ? green : red);
        opens.push_back(Ms(Clock::now() - start));
        Close(id);
    }
    return opens;
}

struct Gaps {
    std::vector<double> gaps, closes, reopens;
};

// The notify window's log: the devices whose play ended.
void Ended(void* context, DWORD code, MCIDEVICEID device)
{
    if (code == MCI_NOTIFY_SUCCESSFUL)
        static_cast<std::vector<MCIDEVICEID>*>(context)->push_back(device);
}

// Plays red and green one after the other in the control, four times from one to the other, the
// next one opened when the one before has ended, as the program's hand-over does.
Gaps TimeGaps(Display* display, const std::string& red, const std::string& green)
{
    const unsigned long control = MakeControl(display);
    std::vector<MCIDEVICEID> ended;
    const HWND notify = AllocateNotifyWindow(&Ended, &ended);
    Gaps figures;
    MCIDEVICEID id = Open(red);
    PlayIn(id, control, notify);
    for (int i = 0; i < 4; ++i) {
        RunUntil([&] { return std::find(ended.begin(), ended.end(), id) != ended.end(); }, 10000, "the end of a file");
        const auto end = Clock::now();
        Close(id);
        const auto closed = Clock::now();
        const char next = i % 2 ? 'r' : 'g';
        id = Open(next == 'r' ? red : green);
        figures.closes.push_back(Ms(closed - end));
        figures.reopens.push_back(Ms(Clock::now() - closed));
        PlayIn(id, control, notify);
        RunUntil([&] { return CentreColour(display, control) == next; }, 5000, "the next file's first frame");
        figures.gaps.push_back(Ms(Clock::now() - end));
    }
    Close(id);
    DeallocateNotifyWindow(notify);
    ForgetDisplayWindow(control);
    return figures;
}

double Median(std::vector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

void Say(const char* key, const std::vector<double>& figures)
{
    std::printf("%s %.1f %.1f %.1f\n", key, *std::min_element(figures.begin(), figures.end()), Median(figures),
                *std::max_element(figures.begin(), figures.end()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // delivers the notifications
    if (argc != 3) {
        std::fputs("usage: bench_openlatency RED GREEN\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("no X display");
    UseMpvDevices();
    Say("open", TimeOpens(argv[1], argv[2]));
    const Gaps figures = TimeGaps(display, argv[1], argv[2]);
    Say("gap", figures.gaps);
    std::printf("close %.1f\nreopen %.1f\n", Median(figures.closes), Median(figures.reopens));
    XCloseDisplay(display);
    return 0;
}

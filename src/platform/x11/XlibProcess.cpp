#include "x11/XlibProcess.h"

#include "lifetime/DisplayLoss.h"

#include "x11/ErrorTrap.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

#include <dlfcn.h>
#include <unistd.h>

// Xlib has one error handler and one IO error handler for the whole process, and every library in
// it sets them: Qt, mpv's video output, the GL drivers. This is the one file of ours that does.
// - XSetErrorHandler is replaced, for everyone in the process. Xlib's handler stays Dispatch, which
//   gives an error to the trap of its connection when one is set, and otherwise to the handler the
//   process asked for last. So a trap never takes another connection's errors, and a handler that
//   mpv's thread sets while one of our traps is active stays set.
// - A request for Xlib's default handler gets a tolerant one. mpv's video output puts the default
//   back just before it closes its connection, and the default ends the process on any error still
//   on its way: the BadWindow of a window that was destroyed together with the display window, say.
// - The IO error handler ends the process at once (EndProcessOnServerLoss).

extern "C" int _XDefaultError(Display* display, XErrorEvent* event); // exported by libX11, not declared

namespace x11 {

namespace {

XErrorHandler RealSetErrorHandler(XErrorHandler handler)
{
    using Setter = XErrorHandler (*)(XErrorHandler);
    static const auto real = reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    return real(handler);
}

// Xlib's own handler, except that an error about a window that is gone is no reason to exit.
int TolerantDefault(Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow || event->error_code == BadDrawable)
        return 0;
    return _XDefaultError(display, event);
}

// The handler the process asked for last: for the errors that no trap takes.
std::atomic<XErrorHandler> g_requested{_XDefaultError};

int Dispatch(Display* display, XErrorEvent* event)
{
    if (ErrorTrap::take(display, *event))
        return 0;
    return g_requested.load()(display, event);
}

// The X server is gone. Xlib's handler and the toolkit's call exit(), from whichever thread noticed
// first: mpv's video thread and the GUI thread then race through the exit handlers, which crashes or
// hangs. Nothing can be shown or put back on it: the process ends the one way a lost display ends it.
int ServerGone(Display*)
{
    lifetime::EndForLostDisplay("the X server");
}

} // namespace

void PrepareXlib()
{
    static std::once_flag threads;
    std::call_once(threads, [] { XInitThreads(); });
}

void EndProcessOnServerLoss()
{
    XSetIOErrorHandler(ServerGone);
}

void RouteErrors()
{
    // A library that reached Xlib's own XSetErrorHandler past ours asked for its handler all the same.
    const XErrorHandler before = RealSetErrorHandler(Dispatch);
    if (before != Dispatch)
        g_requested.store(before);
}

} // namespace x11

extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler)
{
    x11::RouteErrors();
    return x11::g_requested.exchange(handler ? handler : x11::TolerantDefault);
}

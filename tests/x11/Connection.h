#pragma once
// Connections of the tests' own to the X server named by DISPLAY, and a request that fails.

#include "x11/XlibProcess.h"

#include <X11/Xlib.h>

#include <memory>

namespace x11test {

/// Closes a connection; the deleter of Connection.
struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

/// A connection that closes with it.
using Connection = std::unique_ptr<Display, CloseDisplay>;

/// A new connection, threads prepared first; null without an X server.
inline Connection Connect()
{
    x11::PrepareXlib();
    return Connection(XOpenDisplay(nullptr));
}

/// Sends a request that fails with BadWindow: a map of a window the connection destroyed.
inline void FailRequest(Display* display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, window);
    XMapWindow(display, window);
}

} // namespace x11test

// The process's error handler once someone asks for Xlib's default, as mpv's video output does just
// before it closes its connection: a late error about a window that is gone no longer ends the
// process, any other error still does. Each case runs in a child process of this binary.

// GoogleTest before Xlib: Xlib's macros (None, Bool …) clash with names in its headers.
#include <gtest/gtest.h>

#include "Connection.h"

#include <X11/Xatom.h>

#include <ostream>
#include <string>

#include <unistd.h>

namespace {

struct LateError {
    const char* name;
    void (*send)(Display* display);
    bool survives;
};

void PrintTo(const LateError& error, std::ostream* out)
{
    *out << error.name;
}

void DestroyedWindow(Display* display)
{
    x11test::FailRequest(display);
}

void DestroyedDrawable(Display* display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, window);
    XFillRectangle(display, window, DefaultGC(display, DefaultScreen(display)), 0, 0, 1, 1);
}

void UnknownAtom(Display* display)
{
    XChangeProperty(display, DefaultRootWindow(display), 0x7FFFFFF, XA_STRING, 8, PropModeReplace, nullptr, 0);
}

class DefaultHandlerDeathTest : public testing::TestWithParam<LateError> {};

// What the child does: the default handler back, then the error; it leaves with 0 when it lives on.
void SendAfterDefaultHandler(void (*send)(Display*))
{
    const x11test::Connection connection = x11test::Connect();
    XSetErrorHandler(nullptr);
    send(connection.get());
    XSync(connection.get(), False);
    _exit(0);
}

TEST_P(DefaultHandlerDeathTest, EndsTheProcessOnlyForErrorsOfLiveResources)
{
    if (const x11test::Connection probe = x11test::Connect(); !probe)
        GTEST_SKIP() << "no X display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (GetParam().survives)
        EXPECT_EXIT(SendAfterDefaultHandler(GetParam().send), testing::ExitedWithCode(0), "");
    else
        EXPECT_EXIT(SendAfterDefaultHandler(GetParam().send), testing::ExitedWithCode(1), "X Error");
}

INSTANTIATE_TEST_SUITE_P(Late, DefaultHandlerDeathTest,
    testing::Values(LateError{"BadWindow", DestroyedWindow, true}, LateError{"BadDrawable", DestroyedDrawable, true},
        LateError{"BadAtom", UnknownAtom, false}),
    [](const testing::TestParamInfo<LateError>& info) { return std::string(info.param.name); });

} // namespace

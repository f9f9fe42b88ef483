// GoogleTest main with a Qt application on the headless sway of scripts/test, as the program runs
// on a Wayland session (no X display); without that sway every test skips.

#include "TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    unsetenv("DISPLAY");
    if (const char* sway = testsupport::TestWaylandDisplay()) {
        setenv("WAYLAND_DISPLAY", sway, 1);
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        // As sway tells its clients, so that its tree says which windows cover the desktop.
        if (const char* socket = testsupport::TestSwaySocket())
            setenv("SWAYSOCK", socket, 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

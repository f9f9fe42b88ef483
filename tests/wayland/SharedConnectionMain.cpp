// GoogleTest main for the binaries whose shared connection is made to the test compositor.

#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The shared connection reads WAYLAND_DISPLAY; in this binary it is the test compositor.
    if (const char* display = testsupport::TestWaylandDisplay())
        setenv("WAYLAND_DISPLAY", display, 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

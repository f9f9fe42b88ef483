#pragma once
// Looking at the headless sway's screen from a test that holds the shared connection: the event
// loop runs while it looks, so that what the test asked for reaches the compositor.

#include "TestSupport.h"

#include <functional>

namespace waylandtest {

/// Runs the event loop until the screen shows what is wanted (5 s at most); on failure prints a few
/// pixels of the last screenshot.
bool ScreenShows(const std::function<bool(const testsupport::Screenshot&)>& wanted);

/// The corners and the middle of a 1024 x 768 screen are all this colour.
bool Everywhere(const testsupport::Screenshot& shot, testsupport::Rgb colour);

} // namespace waylandtest

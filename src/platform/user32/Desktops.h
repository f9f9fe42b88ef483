#pragma once
// The choice of desktop backend: the running session's for the program, the memory one for tests.

#include "MemoryDesktop.h"

namespace user32 {

/// Uses the desktop of the running session: the X11 root window when DISPLAY is set, otherwise a
/// desktop of the process's own (nothing outside the process changes).
void UseSessionDesktop();

/// Uses a fresh memory desktop and returns it, for tests.
MemoryDesktop& UseMemoryDesktop();

} // namespace user32

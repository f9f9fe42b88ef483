#pragma once
// The desktop for tests: a memory desktop in the session's stead.

#include "user32/memory/MemoryDesktop.h"

namespace user32 {

/// Uses a fresh memory desktop and returns it.
MemoryDesktop& UseMemoryDesktop();

} // namespace user32

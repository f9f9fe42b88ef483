#pragma once
// The end of a process whose display went away under it (the X server died, the Wayland compositor
// exited): nothing can be shown or put back on the display any more, but what is kept elsewhere
// (stored desktop settings) still can be, and the status says how the process ended.

#include <functional>

namespace lifetime {

/// The exit status of a process whose display went away under it.
inline constexpr int DisplayGoneStatus = 2;

/// Sets what can still be put back once the display is gone, replacing what was set before; it runs
/// on the GUI thread, at most once, and must not need the display.
void SetRestoreWithoutDisplay(std::function<void()> restore);

/// Ends the process because its display went away: one line on stderr naming what went ("the X
/// server", "the Wayland compositor"), the restore without display on the GUI thread, then status
/// DisplayGoneStatus; a restore that has not returned within seconds is left unfinished. From any
/// thread: the first call ends the process, and a later one waits for that.
[[noreturn]] void EndForLostDisplay(const char* what);

} // namespace lifetime

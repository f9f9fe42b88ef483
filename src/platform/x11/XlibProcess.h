#pragma once
// What this process sets in Xlib once for all of its connections: threads, where X errors go, and
// the end when the X server is lost.

namespace x11 {

/// Makes Xlib safe for threads (mpv's run beside ours); before this process's first connection.
void PrepareXlib();
/// From now on a broken connection to the X server, any connection's, ends the process at once.
void EndProcessOnServerLoss();
/// Makes sure that X errors reach the traps first (every ErrorTrap does it when it is set).
void RouteErrors();

} // namespace x11

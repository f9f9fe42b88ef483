#pragma once
// Which output is the primary one: where the desktop of wallpaper mode goes and whose work area counts.

#include <string>

namespace wayland {

class Connection;
struct Output;

/// The connector's name of the output the program's visible window is on, as Qt sees it; empty
/// when none shows.
std::string WindowOutputName();

/// Logs each output the program's visible windows move to from now on, since the desktop follows
/// them there.
void LogWindowOutputs();

/// The output the program's visible window is on, else the first one; only outputs that have told
/// their name, place and size count. Null while there is none.
const Output* PrimaryOutput(const Connection& connection);

} // namespace wayland

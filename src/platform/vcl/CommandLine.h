#pragma once
// The program's command line, read once before any display: what it answers alone, and what it
// leaves for the application object (the files named, the options given, the show command).

#include "TStrings.h"
#include "Types.h"

namespace vcl {

/// Reads argc and argv. Help, the version, the autostart entry (written or removed) and a mistake
/// are answered on the terminal and end the process: status 0, 1 when the entry cannot be written,
/// 2 for a mistake. Otherwise argv keeps the program's name and Qt's own options alone, for
/// TPlatform (-display and -platform also become DISPLAY and QT_QPA_PLATFORM, so that every
/// connection of ours goes where Qt's goes), and the names given become ParamFiles(), each left
/// out with one line on stderr when it cannot be taken.
void ReadCommandLine(int& argc, char** argv);

/// The media files the command line named, in order: a folder's and a playlist's in their place.
const TStrings& ParamFiles();

/// Whether the command line gave the option named (without its dashes: "window", "primary-only").
bool FindCmdLineSwitch(const AnsiString& name);

/// How the main form first shows, as the command line asks (--minimized, --maximized).
TWindowState CmdShow();

} // namespace vcl

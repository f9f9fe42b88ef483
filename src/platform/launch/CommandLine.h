#pragma once
// The command line as the program takes it, read before any display exists: Qt's own options for
// the toolkit, the program's options, and the files, folders and playlists it names.

#include <string>
#include <vector>

namespace launch {

/// How the main window first shows.
enum class ShowCommand { Normal, Minimized, Maximized };

/// What the command line asks for.
struct CommandLine {
    /// What the start does with it.
    enum class Action { Run, Help, Version, Autostart, NoAutostart, Mistake };

    Action action = Action::Run;
    ShowCommand show = ShowCommand::Normal;
    /// --window: "壁紙ビデオ" starts unticked.
    bool window = false;
    /// --primary-only: wallpaper video on the primary monitor alone.
    bool primaryOnly = false;
    /// The files, folders and playlists named, as given: bytes, never decoded.
    std::vector<std::string> names;
    /// Qt's own options (-platform, -display, -style …) with their values, in the order given.
    std::vector<std::string> qtArguments;
    /// For a mistake: what is wrong, one line in the user's language.
    std::string mistake;

    /// Reads the arguments that follow the program's name, as Qt's command-line parser does: an
    /// option may begin with one dash or two, and after "--" every argument is a name.
    static CommandLine Read(const std::vector<std::string>& arguments);
};

/// What --help prints, in the user's language.
std::string HelpText();

/// What --version prints.
std::string VersionText();

} // namespace launch

#pragma once
// The XDG autostart entry through which desktops that follow the XDG rules (GNOME, KDE, XFCE …)
// start the program when the user logs in.

#include <string>
#include <vector>

namespace launch {

/// The entry $XDG_CONFIG_HOME/autostart/<the program's id>.desktop.
class AutostartEntry {
public:
    /// Where it lies (~/.config when XDG_CONFIG_HOME is unset, empty or relative).
    static std::string Path();

    /// The entry's text for a start of program with arguments; throws std::invalid_argument naming
    /// an argument that an entry cannot hold (one that is not UTF-8, or holds a control character
    /// other than a tab or a line break).
    static std::string Text(const std::string& program, const std::vector<std::string>& arguments);

    /// One argument as the Exec key of an entry writes it: quoted where it holds a character that
    /// the format reserves, '%' doubled, and then escaped as every value is.
    static std::string ExecArgument(const std::string& argument);

    /// Writes text as the entry, replacing the one there in one step; throws std::runtime_error.
    static void Write(const std::string& text);

    /// Removes the entry; false when there was none. Throws std::runtime_error when it stays.
    static bool Remove();
};

} // namespace launch

#pragma once
// Drives the real executable natively on the headless sway of scripts/test: starts it without an
// X display, finds its windows in sway's tree, types with wtype, and looks with grim.

#include "TestSupport.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

class Program;

/// A window as sway lays it out (the content area, in output coordinates).
struct SwayWindow {
    long pid = 0;
    std::string title;
    std::string shell; // "xdg_shell" for a native window, "xwayland" for an X11 one
    bool focused = false;
    int x = 0, y = 0, width = 0, height = 0;
};

/// Every window in sway's tree, floating ones included.
std::vector<SwayWindow> SwayWindows();

/// The windows of one process.
std::vector<SwayWindow> SwayWindowsOf(pid_t pid);

/// Runs a sway command; true when sway reported success.
bool Swaymsg(const std::string& command);

/// Types text, or presses keys (wtype's -k names: "Return", "Tab", "space").
bool Wtype(const std::vector<std::string>& args);

/// The program natively on the headless sway: no DISPLAY, the sway socket as WAYLAND_DISPLAY, its
/// log (the start, the desktop and the media categories) in a file; env may name another compositor.
class WaylandProgram {
public:
    explicit WaylandProgram(const std::string& cwd = {}, const std::map<std::string, std::string>& env = {},
        const std::vector<std::string>& args = {});
    ~WaylandProgram();

    pid_t pid() const;
    /// Waits for the process to end; its exit status, or nullopt when it is still running.
    std::optional<int> waitExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void signal(int sig);
    /// What it wrote on standard error so far.
    std::string log() const;
    /// Waits for its window captioned Form1 to be laid out.
    std::optional<SwayWindow> waitForMainWindow();

private:
    testsupport::TempDir m_dir; // before m_program: the log outlives the process
    std::unique_ptr<Program> m_program; // Session.h's Xlib would clash with Qt in the includers
};

} // namespace e2e

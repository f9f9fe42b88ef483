#pragma once
// Drives the real executable on the X server named by DISPLAY: starts it, finds its windows, reads
// their geometry and pixels, and closes it the way a user or the session does.

#include "TestSupport.h"

#include <gtest/gtest.h> // before Xlib, whose None clashes with it

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

/// The colour the program paints the desktop while it holds it.
constexpr testsupport::Rgb KeyColour{16, 0, 16};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0; // client area in root coordinates
};

/// Runs xdotool with arguments; true when it succeeded.
bool Xdotool(const std::vector<std::string>& args);

/// A folder of its own with red.mp4 (red) and green.mp4 (lime), one second each.
std::unique_ptr<testsupport::TempDir> RedAndGreenClips();

/// Waits until pred holds or the time runs out; true when it held.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10));

/// One X connection for the test's own queries.
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    Display* display() const { return m_display; }
    Window root() const;

    /// Mapped top-level client windows of a process (by _NET_WM_PID) with their titles.
    std::vector<Window> windowsOf(pid_t pid);
    /// Every window of the process ever seen mapped (checked by walking the whole tree).
    std::vector<Window> mappedTreeWindowsOf(pid_t pid);
    std::string title(Window w);
    Geometry clientGeometry(Window w);
    /// True when the input focus is on w or within the top-level window that holds it.
    bool hasFocus(Window w);
    /// Asks a window to close (WM_DELETE_WINDOW), as a window manager's close button does.
    void requestClose(Window w);
    /// A window's property as 32-bit items, empty when absent or when the window is gone.
    std::vector<long> property(Window w, const char* name);
    /// A root window property as 32-bit items, empty when absent.
    std::vector<long> rootProperty(const char* name) { return property(root(), name); }
    /// True when an EWMH window manager runs: the root names its check window, which names itself
    /// (a manager that died leaves the root naming a window that is gone).
    bool windowManagerRunning();
    /// Sets the root background to a solid colour and clears it (like xsetroot -solid).
    void setRootColour(unsigned long rgb);
    /// Maps a plain top-level window painted rgb at (x, y), where a window manager, when one runs,
    /// may place it elsewhere.
    Window makeTopLevel(int x, int y, int width, int height, unsigned long rgb);
    /// Maps a dock (a taskbar) along the left edge reserving width pixels; the window manager
    /// shrinks the work area. Returns the dock window.
    Window makeLeftDock(int width);
    /// The top-level window under the pointer at (x, y) on the root, after moving the pointer there;
    /// None when it is the root itself.
    Window windowUnderPointer(int x, int y);
    /// Moves a top-level window's frame.
    void move(Window w, int x, int y);
    /// The root's children, bottom first.
    std::vector<Window> stacking();
    /// The child of the root that holds w (its frame under a window manager, w itself without one).
    Window topLevelOf(Window w);
    /// The first window in the tree whose WM_CLASS instance name is name; None when there is none.
    Window windowOfClass(const std::string& name);
    /// The managed top-level windows (with WM_STATE) titled title, mapped or not, by the pid that
    /// owns each.
    std::vector<std::pair<Window, pid_t>> clientWindowsTitled(const std::string& title);
    /// A window's WM_STATE (NormalState, IconicState …); nullopt when it has none.
    std::optional<long> wmState(Window w);
    /// The names of the atoms in a window's _NET_WM_STATE.
    std::vector<std::string> netWmState(Window w);

private:
    Window createWindow(int x, int y, int width, int height, unsigned long rgb);

    Display* m_display = nullptr;
};

/// The mapped window of pid other than main (a dialog, a message box), once one shows within limit;
/// 0 when none does.
Window OtherWindowOf(XSession& x, pid_t pid, Window main, std::chrono::milliseconds limit = std::chrono::seconds(10));

/// Clicks "追加" at (addX, addY) of main's client area, types into the file dialog that opens and
/// confirms; true when the dialog came and went again.
bool TypeIntoTheDialog(XSession& x, pid_t pid, Window main, int addX, int addY, const std::string& typed);

/// Presses Return in the message box of pid over main (its OK); true when the box went.
bool ConfirmTheMessageBox(XSession& x, pid_t pid, Window main);

/// The program, started with its environment; killed at the end if still running.
class Program {
public:
    explicit Program(const std::map<std::string, std::string>& env = {}, const std::string& cwd = {});
    /// prepare runs in the child, after the change of directory and before env is applied.
    Program(const std::map<std::string, std::string>& env, const std::string& cwd, const std::function<void()>& prepare);
    /// With arguments after the program's name.
    Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        const std::string& cwd, const std::function<void()>& prepare = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return m_pid; }
    /// Waits for the process to end; its exit status, or nullopt when it is still running.
    std::optional<int> waitExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
    void signal(int sig);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

/// Clicks "追加" in the main window (laid out at scale), types the names into the dialog and confirms.
void AddFiles(XSession& x, const Program& program, Window main, const std::string& typed, int scale = 1);

} // namespace e2e

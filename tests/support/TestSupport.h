#pragma once
// Helpers shared by the tests: temporary folders, commands run without a shell, media made with
// ffmpeg, and pixels read straight from the X server.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

/// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The folder's path.
    const std::filesystem::path& path() const { return m_path; }
    /// A path inside the folder.
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

/// The folder the tests keep the program's state in (its XDG_STATE_HOME): the one scripts/test gives
/// each shard of tests running side by side (LOOPWALL_TEST_STATE), else built, in the build's folder.
const char* StateFolder(const char* built);

/// Runs a program with arguments (no shell) and waits; returns its exit status, -1 if it could not run.
int Run(const std::vector<std::string>& argv);

/// Runs the current test again in a new process as user uid (from root); true when it ran there and
/// passed, with what it printed in output.
bool RunCurrentTestAs(unsigned uid, std::string* output);

/// Runs a program and returns what it printed on standard output.
std::string RunCapture(const std::vector<std::string>& argv);

/// A solid-colour H.264 clip made with ffmpeg; colour is an ffmpeg colour ("red", "0x00ff00").
struct ClipSpec {
    std::string colour = "red";
    int width = 320;
    int height = 240;
    double seconds = 1.0;
    int fps = 25;
    bool audio = false;
    std::string right = ""; // when set, the right half of the picture has this colour
    std::string blink = ""; // when set, every other second of the picture has this colour
    std::vector<std::string> segments = {}; // when set, these colours in turn, seconds each (colour unused)
};

/// Writes the clip to path (an .mp4); throws std::runtime_error when ffmpeg fails.
void MakeClip(const std::filesystem::path& path, const ClipSpec& clip = {});

/// Writes a sine tone as an mp3; with cover art when coverArt is set.
void MakeAudio(const std::filesystem::path& path, double seconds = 1.0, bool coverArt = false);

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

/// The colour of one pixel of the root window as the screen shows it (DISPLAY from the environment).
Rgb ScreenPixel(int x, int y);

/// The headless sway that scripts/test started (an absolute socket path), or null when it did not:
/// WAYLAND_DISPLAY stays unset so that every other test keeps to X11.
const char* TestWaylandDisplay();

/// The headless sway's IPC socket for swaymsg, or null.
const char* TestSwaySocket();

/// The headless KWin that scripts/test started (an absolute socket path), or null when it did not.
const char* TestKWinDisplay();

/// The folder of desktop entries that the headless KWin reads as the user's own, or null.
const char* TestKWinApplications();

/// A picture of the headless sway's output as grim takes it; empty when grim failed.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // rows of red, green, blue bytes
    bool empty() const { return rgb.empty(); }
    Rgb at(int x, int y) const;
};

/// The whole output of the headless sway (TestWaylandDisplay()); with a name, that output alone.
Screenshot WaylandScreenshot(const std::string& output = {});

/// The channel that dominates a colour: 'r', 'g', 'b', or '?' when none stands out by 2:1 (and 100+).
char Dominant(const Rgb& c);

} // namespace testsupport

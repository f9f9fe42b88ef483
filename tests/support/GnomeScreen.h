#pragma once
// The screen of a GNOME Shell session, read through the shell's own screenshot call (the session
// must run with --unsafe-mode): single pixels, about one every 20 ms.

#include <memory>
#include <string>

struct _GDBusConnection;

namespace testsupport {

struct Rgb;

/// A connection to one GNOME Shell session's bus.
class GnomeScreen {
public:
    /// Connects to the session bus at address; connected() tells whether it worked.
    explicit GnomeScreen(const std::string& address);
    ~GnomeScreen();
    GnomeScreen(const GnomeScreen&) = delete;
    GnomeScreen& operator=(const GnomeScreen&) = delete;

    bool connected() const { return m_bus != nullptr; }
    /// The colour the shell shows at (x, y); false when the call failed.
    bool pixel(int x, int y, Rgb& colour);

private:
    _GDBusConnection* m_bus = nullptr;
    std::string m_file; // where the shell writes each picture
};

} // namespace testsupport

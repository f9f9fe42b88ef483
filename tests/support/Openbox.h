#pragma once
// An openbox of the test's own, for tests that start and end the window manager under the program.

#include <sys/types.h>

namespace testsupport {

/// Runs openbox on the X server named by DISPLAY; killed at the end if it still runs.
class Openbox {
public:
    Openbox() = default;
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    /// Starts it; it has taken the screen once the root names its check window and that names itself.
    void start();
    /// Ends it with signal and waits for its end: on SIGTERM it lets go of its windows itself, on
    /// SIGKILL the server takes them back. One that does not end within seconds is killed.
    void stop(int signal);
    /// True from start until stop.
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

} // namespace testsupport

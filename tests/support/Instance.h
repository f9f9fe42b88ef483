#pragma once
// Instances of the program's desktop routines as processes of their own: a child process of the
// test binary that serves commands, one a line, so that tests can interleave several of them and
// kill any of them.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace testsupport {

/// A child process of this test binary that serves commands; killed at the end if it still runs.
class Instance {
public:
    /// Starts /proc/self/exe as an instance (IsInstance() is true there), with extra environment.
    explicit Instance(const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    /// Sends a command and waits until it is done; false when the instance ended instead.
    bool say(const std::string& command);
    /// Sends "exit" and waits for the end; true when the process exited with status 0.
    bool finish();
    /// Ends the process with SIGKILL and waits for it.
    void kill9();

private:
    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
};

/// True in a process that Instance started.
bool IsInstance();

/// Serves commands from standard input until "exit" or its end, answering each on standard
/// output once handle has run; returns the exit status.
int ServeInstance(const std::function<void(const std::string&)>& handle);

} // namespace testsupport

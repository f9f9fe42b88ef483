#pragma once
// Instances of the program's desktop routines as processes of their own: a child process of the
// test binary that serves commands, one a line, so that tests can interleave several of them and
// kill any of them.

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace testsupport {

/// This process's environment with some variables set or replaced, built before a fork (other
/// threads may hold locks in the child) for execve.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides);
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    /// The entries as execve takes them, ending with null.
    char** envp() { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
};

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

/// One step of a run of several instances: which one (a letter) and what it does. "start" only
/// starts it (a start that finds what a killed one left); "take" takes the desktop over; "close"
/// restores and ends; "kill" is SIGKILL.
struct InstanceStep {
    char instance;
    const char* action;
    bool heldAfter; // some live instance still holds the desktop: the takeover shows
};

/// A named run, for a table of them.
struct InstanceOrder {
    const char* name;
    std::vector<InstanceStep> steps;
};

void PrintTo(const InstanceOrder& order, std::ostream* out);

/// The instances of one run by letter, each started (and sent "start") at its first step.
class InstanceRun {
public:
    explicit InstanceRun(std::vector<std::pair<std::string, std::string>> environment = {});

    /// Carries the step out; false when an instance did not do what it was told.
    bool perform(const InstanceStep& step);

private:
    std::vector<std::pair<std::string, std::string>> m_environment;
    std::map<char, std::unique_ptr<Instance>> m_instances;
};

/// True in a process that Instance started.
bool IsInstance();

/// Serves commands from standard input until "exit" or its end, answering each on standard
/// output once handle has run; returns the exit status.
int ServeInstance(const std::function<void(const std::string&)>& handle);

} // namespace testsupport

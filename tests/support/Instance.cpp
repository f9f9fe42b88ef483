/*
 * Runs copies of the test binary as child processes and steers them over two pipes, one command a
 * line. The child recognises itself by an environment variable, prints "started" once and then
 * "done" after each command it has handled; the parent blocks on these answers, so steps of
 * several children run strictly one after the other. A child that dies closes its pipe, which the
 * parent reads as an empty answer and reports as failure. InstanceRun maps letters to such
 * children and starts each one at its first step.
 */
#include "Instance.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

constexpr char InstanceVariable[] = "LOOPWALL_TEST_INSTANCE";

// A partial write counts as a failure.
bool WriteLine(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Reads byte by byte so that nothing after the newline is taken from the pipe and lost. At the end
// of the input it returns what has come so far, usually an empty string, which matches no expected
// answer.
std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

ChildEnvironment::ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        // The "=" belongs to the comparison: an override of PATH must not remove PATH_INFO=x.
        for (const auto& [key, value] : overrides)
            replaced = replaced || text.rfind(key + "=", 0) == 0;
        if (!replaced)
            m_entries.push_back(text);
    }
    for (const auto& [key, value] : overrides)
        m_entries.push_back(key + "=" + value);
    // The pointers are taken once all entries are in, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (std::string& entry : m_entries)
        m_pointers.push_back(entry.data());
    m_pointers.push_back(nullptr);
}

Instance::Instance(const std::vector<std::pair<std::string, std::string>>& environment)
{
    // Everything the child needs is built before fork: other threads may hold locks at that moment.
    std::vector<std::pair<std::string, std::string>> overrides = environment;
    overrides.emplace_back(InstanceVariable, "1");
    ChildEnvironment childEnvironment(overrides);
    std::string program = "/proc/self/exe";
    char* argv[] = {program.data(), nullptr};

    // Named from the child's side: it reads its commands from in and writes its answers to out.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid == 0) {
        // The pipe ends become standard input and output, and the originals are closed. If the
        // child kept in[1], its own input would never end.
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execve(program.c_str(), argv, childEnvironment.envp());
        // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
        // from the parent; the closed pipe then makes the parent's ReadLine return an empty
        // string.
        _exit(127);
    }
    close(in[0]);
    // While the parent held this write end, its reads would not see the end of the pipe after the
    // child's death and would block.
    close(out[1]);
    m_to = in[1];
    m_from = out[0];
    if (ReadLine(m_from) != "started")
        throw std::runtime_error("the instance did not start");
}

Instance::~Instance()
{
    if (m_pid > 0)
        kill9();
    close(m_to);
    close(m_from);
}

bool Instance::say(const std::string& command)
{
    return m_pid > 0 && WriteLine(m_to, command) && ReadLine(m_from) == "done";
}

bool Instance::finish()
{
    if (m_pid <= 0)
        return false;
    WriteLine(m_to, "exit");
    int status = 0;
    waitpid(m_pid, &status, 0);
    // Marks the child as reaped, so that the destructor does not signal a process number that may
    // since belong to another process.
    m_pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Instance::kill9()
{
    // SIGKILL cannot be caught, so the child gets no chance to restore anything; the wait then
    // removes the zombie.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void PrintTo(const InstanceOrder& order, std::ostream* out)
{
    *out << order.name;
}

InstanceRun::InstanceRun(std::vector<std::pair<std::string, std::string>> environment)
    : m_environment(std::move(environment))
{
}

bool InstanceRun::perform(const InstanceStep& step)
{
    // The lookup creates an empty entry for a new letter. An ended instance keeps its entry, so
    // its letter is not started a second time and a later "take" returns false.
    std::unique_ptr<Instance>& instance = m_instances[step.instance];
    if (!instance) {
        instance = std::make_unique<Instance>(m_environment);
        if (!instance->say("start"))
            return false;
    }
    const std::string action = step.action;
    if (action == "take")
        return instance->say("take");
    // The exit is requested only after the restore was answered; if that fails, the process is
    // left to the destructor.
    if (action == "close")
        return instance->say("restore") && instance->finish();
    if (action == "kill")
        instance->kill9();
    // "start" ends here too, since the block above has done its work.
    return true;
}

bool IsInstance()
{
    return std::getenv(InstanceVariable) != nullptr;
}

int ServeInstance(const std::function<void(const std::string&)>& handle)
{
    // std::endl flushes, which a pipe needs: the parent waits for this line before it sends
    // anything. For the same reason handle must not print to standard output, as its text would be
    // taken for the answer.
    std::cout << "started" << std::endl;
    for (std::string line; std::getline(std::cin, line) && line != "exit";) {
        handle(line);
        std::cout << "done" << std::endl;
    }
    return 0;
}

} // namespace testsupport

#include "Openbox.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

Openbox::~Openbox()
{
    if (started())
        stop(SIGKILL);
}

void Openbox::start()
{
    if (started())
        return;
    m_pid = fork();
    if (m_pid == 0) {
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(127);
    }
}

void Openbox::stop(int signal)
{
    if (!started())
        return;
    kill(m_pid, signal);
    // On its way out openbox may hang for good in XCloseDisplay (Xlib taking its own display lock
    // twice); by then it has let go of its windows, and its end is what a kill then brings.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
}

} // namespace testsupport

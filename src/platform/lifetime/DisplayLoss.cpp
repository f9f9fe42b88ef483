#include "lifetime/DisplayLoss.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace lifetime {

namespace {

std::mutex restoreLock;
std::function<void()> restoreWithoutDisplay;
std::once_flag saying;
std::once_flag restoring;

bool OnGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || application->thread() == QThread::currentThread();
}

// The restore runs once, on the GUI thread, where the program's own writes to the same settings
// happen: whoever gets there first, the queued call or the GUI thread's own report of the loss.
[[noreturn]] void RestoreAndEnd()
{
    std::call_once(restoring, [] {
        std::function<void()> restore;
        {
            const std::lock_guard guard(restoreLock);
            restore = restoreWithoutDisplay;
        }
        try {
            if (restore)
                restore();
        } catch (...) {
            // The process ends all the same; what was not put back stays recorded for the next start.
        }
    });
    _exit(DisplayGoneStatus);
}

} // namespace

void SetRestoreWithoutDisplay(std::function<void()> restore)
{
    const std::lock_guard guard(restoreLock);
    restoreWithoutDisplay = std::move(restore);
}

void EndForLostDisplay(const char* what)
{
    // The threads that noticed after the first wait here until the line is out: the GUI thread ends
    // the process as soon as it passes.
    bool first = false;
    std::call_once(saying, [&] {
        first = true;
        // write(2) rather than stdio, whose lock another thread may hold as the display goes.
        const std::string line = std::string("loopwall: the display went away (the connection to ") + what + " broke)\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
        // A settings store gone with the session could keep the restore waiting for good.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            _exit(DisplayGoneStatus);
        }).detach();
    });
    if (OnGuiThread())
        RestoreAndEnd();
    if (first)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { RestoreAndEnd(); }, Qt::QueuedConnection);
    // Another thread noticed too, on its way to an exit of its own: it waits for the end.
    for (;;)
        pause();
}

} // namespace lifetime

#include "Deadline.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vcl {

void WithDeadline(std::chrono::milliseconds limit, const std::function<void()>& teardown)
{
    // The watch ends the process only when teardown has not returned; else it is joined.
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    std::thread watch([&] {
        std::unique_lock guard(lock);
        if (!returned.wait_for(guard, limit, [&] { return done; })) {
            std::fputs("loopwall: the toolkit's teardown did not return; the process ends without it\n", stderr);
            std::fflush(nullptr);
            std::_Exit(EXIT_SUCCESS);
        }
    });
    teardown();
    {
        const std::lock_guard guard(lock);
        done = true;
    }
    returned.notify_one();
    watch.join();
}

} // namespace vcl

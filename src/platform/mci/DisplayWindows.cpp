/*
 * Keeps one process-wide table from window tokens to descriptions, with a list of watchers told
 * when an entry goes. There is no locking, so calls must not overlap across threads.
 */
#include "DisplayWindows.h"

#include <map>
#include <vector>

namespace mci {

namespace {

struct Registry {
    std::map<HWND, DisplayWindow> windows;
    std::vector<std::function<void(HWND)>> watchers;
    HWND next = 1;
};

Registry& Windows()
{
    static Registry registry;
    return registry;
}

} // namespace

HWND RegisterDisplayWindow(DisplayWindow description)
{
    Registry& registry = Windows();
    // Tokens count from the top so that they never meet a native window id a test hands over.
    const HWND window = ~HWND{0} - registry.next++;
    registry.windows[window] = std::move(description);
    return window;
}

void DescribeDisplayWindow(HWND window, DisplayWindow description)
{
    if (window != 0)
        Windows().windows[window] = std::move(description);
}

void ForgetDisplayWindow(HWND window)
{
    Registry& registry = Windows();
    // An unknown window, or one already forgotten, notifies nobody. Watchers run after the erase,
    // so looking the window up from one gives null.
    if (registry.windows.erase(window) == 0)
        return;
    for (const auto& watcher : registry.watchers)
        watcher(window);
}

void WatchForgottenDisplayWindows(std::function<void(HWND window)> watcher)
{
    Windows().watchers.push_back(std::move(watcher));
}

const DisplayWindow* FindDisplayWindow(HWND window)
{
    const auto& windows = Windows().windows;
    const auto it = windows.find(window);
    // The pointer leads into the map and stays valid until this window is forgotten.
    return it == windows.end() ? nullptr : &it->second;
}

} // namespace mci

#include "DisplayWindows.h"

#include <map>

namespace mci {

namespace {

struct Registry {
    std::map<HWND, DisplayWindow> windows;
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
    Windows().windows.erase(window);
}

const DisplayWindow* FindDisplayWindow(HWND window)
{
    const auto& windows = Windows().windows;
    const auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

} // namespace mci

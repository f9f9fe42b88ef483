#pragma once
// Plain X windows for the picture tests, on a connection of the test's own.

#include <utility>
#include <vector>

struct _XDisplay;

namespace mcitest {

/// Makes, inspects and destroys windows on its own X connection (DISPLAY from the environment).
class TestWindows {
public:
    TestWindows();
    ~TestWindows();
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    /// A mapped top-level window at (x, y) asking the window manager to keep that place, painted rgb.
    unsigned long topLevel(int x, int y, int width, int height, unsigned rgb);
    /// A mapped child window painted rgb.
    unsigned long child(unsigned long parent, int x, int y, int width, int height, unsigned rgb);
    /// A top-level window that is never shown, at the screen origin (a hidden form's window).
    unsigned long hidden();
    /// Destroys a window.
    void destroy(unsigned long window);
    /// Raises a window to the top of its siblings.
    void raise(unsigned long window);

    /// The window's client origin on the screen.
    std::pair<int, int> screenOrigin(unsigned long window);
    /// The window's parent in the tree.
    unsigned long parent(unsigned long window);
    /// The window's children, bottom first.
    std::vector<unsigned long> children(unsigned long window);
    /// True when the window is mapped and override-redirect.
    bool overrideRedirect(unsigned long window);
    /// The number of rectangles in the window's input shape.
    int inputRectangles(unsigned long window);
    /// The top-level window that takes pointer input at a screen point (None: the root window).
    unsigned long windowUnderPointer(int x, int y);
    /// True when an EWMH window manager runs (its check window exists and names itself).
    bool windowManager();

    /// The raw connection.
    _XDisplay* display() const { return m_display; }

private:
    _XDisplay* m_display;
};

} // namespace mcitest

#pragma once
// What the surface tells the window manager and the server as it moves between a control and the
// desktop layer.

using XWindow = unsigned long;
struct _XDisplay;

namespace mci {

/// A bare desktop window keeps the window manager's hands off it.
void SetOverrideRedirect(_XDisplay* display, XWindow window, bool on);
/// A managed desktop window: a desktop type below every other, never taking the input focus, at
/// x, y of width by height as asked.
void SetDesktopHints(_XDisplay* display, XWindow window, int x, int y, unsigned width, unsigned height);
/// The window is a plain one again.
void ClearDesktopHints(_XDisplay* display, XWindow window);
/// Clicks pass through the window to what lies beneath, or reach it again.
void SetInputPassThrough(_XDisplay* display, XWindow window, bool passThrough);

} // namespace mci

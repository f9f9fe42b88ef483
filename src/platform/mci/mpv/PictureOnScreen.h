#pragma once
// A picture output's capability: it can tell when a picture it presented has reached the screen.

#include <functional>

namespace mci {

/// An output whose picture, once presented, may reach the screen only later: a compositor shows a
/// window that was mapped once it has been drawn into, not before.
class PictureOnScreen {
public:
    virtual ~PictureOnScreen() = default;

    /// Calls shown once the picture presented has been drawn where the screen shows it (at once
    /// when it has, or when nothing stands between a draw and the screen); replaces the one
    /// asked for before (empty: none).
    virtual void whenOnScreen(std::function<void()> shown) = 0;
    /// Calls drawn once the video output has drawn into the picture presented anew (at once when
    /// it has, or when nothing tells); replaces the one asked for before (empty: none).
    virtual void whenDrawn(std::function<void()> drawn) = 0;
};

} // namespace mci

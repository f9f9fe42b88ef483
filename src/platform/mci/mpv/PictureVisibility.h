#pragma once
// A picture output's capability: it can tell whether any of its picture can be seen.

#include <functional>

namespace mci {

/// An output that watches whether its picture can be seen; one that cannot tell lacks this.
class PictureVisibility {
public:
    virtual ~PictureVisibility() = default;

    /// True when no pixel of the picture can be seen.
    virtual bool pictureHidden() const = 0;
    /// Where the changes between hidden and visible go (empty: nowhere).
    virtual void setVisibilityHandler(std::function<void(bool hidden)> handler) = 0;
};

} // namespace mci

#pragma once
// The root of the class tree.

namespace vcl {

/// The root class; objects that run code on the way out are destroyed with Free().
class TObject {
public:
    virtual ~TObject() = default;
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    /// Runs BeforeDestruction while the whole object still exists, then deletes it.
    void Free()
    {
        BeforeDestruction();
        delete this;
    }

protected:
    /// Work that needs the complete object (handlers of derived classes) before destruction.
    virtual void BeforeDestruction() {}
};

} // namespace vcl

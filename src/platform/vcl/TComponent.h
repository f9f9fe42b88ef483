#pragma once
// Components: a name, an owner that destroys what it owns, and the loading and destroying states.

#include "TPersistent.h"
#include "Types.h"

#include <vector>

namespace vcl {

class PropertyTable;

enum class TOperation { opInsert, opRemove };

/// A named object with an owner; the owner destroys its components in reverse order of insertion.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    /// The component's name; the loader sets it from the description.
    const AnsiString& Name() const { return m_name; }
    void SetName(const AnsiString& name) { m_name = name; }

    /// The component that destroys this one, or null.
    TComponent* Owner() const { return m_owner; }
    /// The owned components in insertion order.
    const std::vector<TComponent*>& Components() const { return m_components; }
    int ComponentCount() const { return static_cast<int>(m_components.size()); }
    /// The owned component of that name, or null.
    TComponent* FindComponent(const AnsiString& name) const;

    /// Asks to be told (Notification with opRemove) when other is destroyed.
    void FreeNotification(TComponent* other);
    /// Withdraws a FreeNotification request.
    void RemoveFreeNotification(TComponent* other);

    /// Whether a stored description is being read into the component.
    bool Loading() const { return m_loading; }
    /// Whether destruction has begun.
    bool Destroying() const { return m_destroying; }

    /// The properties that stored descriptions may set.
    static const PropertyTable& Properties();

protected:
    friend class FormLoader;
    /// Marks the start of loading; Loaded() ends it once references are bound.
    void BeginLoading() { m_loading = true; }
    /// Runs after the whole description is loaded and its references are bound.
    virtual void Loaded() { m_loading = false; }
    /// Tells of another component's insertion or removal (its owner's, or a free notification).
    virtual void Notification(TComponent* component, TOperation operation);
    void BeforeDestruction() override;
    /// Destroys the owned components, last inserted first.
    void DestroyComponents();
    /// Marks this component and everything it owns as being destroyed.
    void MarkDestroying();

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);

    AnsiString m_name;
    TComponent* m_owner = nullptr;
    std::vector<TComponent*> m_components;
    std::vector<TComponent*> m_freeNotifies;
    bool m_loading = false;
    bool m_destroying = false;
};

} // namespace vcl

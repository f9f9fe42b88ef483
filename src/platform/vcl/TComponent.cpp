/*
 * Keeps a tree of owned components and tells the others when one of them goes away. The
 * constructor enters a component into its owner, and an owner destroys its components from the
 * last inserted to the first, taking each out of the list before freeing it. Free notifications
 * also link components with different owners: a request is entered on both sides, so whichever is
 * destroyed first can clear the other's entry.
 */
#include "TComponent.h"

#include "PropertyTable.h"

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->Insert(this);
}

TComponent::~TComponent()
{
    MarkDestroying();
    // Tell whoever asked, then let the owner forget us; each side drops the other's entry.
    while (!m_freeNotifies.empty()) {
        TComponent* other = m_freeNotifies.back();
        m_freeNotifies.pop_back();
        std::erase(other->m_freeNotifies, this);
        // The derived parts of this object are already gone, so a receiver may compare the pointer
        // but not use it as the derived class.
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    if (m_owner)
        m_owner->Remove(this);
}

TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    // Looks at direct components only; of several with one name the first inserted wins.
    for (TComponent* c : m_components)
        if (c->m_name == name)
            return c;
    return nullptr;
}

void TComponent::FreeNotification(TComponent* other)
{
    if (!other || other == this)
        return;
    if (std::find(m_freeNotifies.begin(), m_freeNotifies.end(), other) == m_freeNotifies.end()) {
        m_freeNotifies.push_back(other);
        other->m_freeNotifies.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* other)
{
    if (!other)
        return;
    std::erase(m_freeNotifies, other);
    std::erase(other->m_freeNotifies, this);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    if (operation == TOperation::opRemove)
        std::erase(m_freeNotifies, component);
}

void TComponent::BeforeDestruction()
{
    MarkDestroying();
    // Destroying the components here, before the destructor, lets Notification overrides of
    // derived classes still run; inside ~TComponent the call ends in the base version.
    DestroyComponents();
}

void TComponent::DestroyComponents()
{
    while (!m_components.empty()) {
        TComponent* last = m_components.back();
        m_components.pop_back();
        // With no owner, the destructor of last does not call Remove on this component.
        last->m_owner = nullptr;
        Notification(last, TOperation::opRemove);
        for (TComponent* c : m_components)
            c->Notification(last, TOperation::opRemove);
        last->Free();
    }
}

void TComponent::Insert(TComponent* component)
{
    m_components.push_back(component);
    component->m_owner = this;
}

void TComponent::Remove(TComponent* component)
{
    std::erase(m_components, component);
    component->m_owner = nullptr;
    Notification(component, TOperation::opRemove);
    for (TComponent* c : m_components)
        c->Notification(component, TOperation::opRemove);
}

void TComponent::MarkDestroying()
{
    if (m_destroying)
        return;
    m_destroying = true;
    for (TComponent* c : m_components)
        c->MarkDestroying();
}

const PropertyTable& TComponent::Properties()
{
    static const PropertyTable table("TComponent");
    return table;
}

} // namespace vcl

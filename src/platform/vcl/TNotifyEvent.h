#pragma once
// An event slot: a handler that takes the sender.

#include "Exception.h"

#include <functional>
#include <utility>

namespace vcl {

class TObject;

/// A handler taking the sender; calling one that holds no handler raises an Exception.
class TNotifyEvent {
public:
    TNotifyEvent() = default;
    template <class F>
        requires std::is_invocable_v<F&, TObject*>
    TNotifyEvent(F handler) : m_handler(std::move(handler)) {}

    /// Whether a handler is assigned.
    explicit operator bool() const { return static_cast<bool>(m_handler); }

    /// Runs the handler; raises when none is assigned.
    void operator()(TObject* sender) const
    {
        if (!m_handler)
            throw Exception("Event handler not assigned");
        m_handler(sender);
    }

private:
    std::function<void(TObject*)> m_handler;
};

} // namespace vcl

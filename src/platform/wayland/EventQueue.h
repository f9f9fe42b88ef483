#pragma once
// An event queue of our own on the shared connection, for a thread that draws by itself: the events
// of the proxies made through wrap() come here, never to the GUI thread's queue, and that thread
// sleeps in wait() until the compositor answers or it is woken.

#include <wayland-client.h>

namespace wayland {

class Connection;

/// One thread's queue. Made and destroyed on the GUI thread (the connection's); used by one thread.
class EventQueue {
public:
    explicit EventQueue(Connection& connection);
    /// Only after every proxy on the queue has been destroyed, while the connection is open.
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    Connection& connection() const { return m_connection; }
    wl_display* display() const { return m_display; }

    /// A wrapper of proxy whose new objects (frame callbacks, buffers) send their events to this
    /// queue; free it with Unwrap.
    template <typename T>
    T* wrap(T* proxy) const
    {
        auto* wrapper = static_cast<wl_proxy*>(wl_proxy_create_wrapper(proxy));
        if (wrapper)
            wl_proxy_set_queue(wrapper, m_queue);
        return reinterpret_cast<T*>(wrapper);
    }
    template <typename T>
    static void Unwrap(T* wrapper)
    {
        if (wrapper)
            wl_proxy_wrapper_destroy(wrapper);
    }

    /// Handles the events that have come for this queue; false once the connection is broken.
    bool dispatchPending();
    /// Sends what was asked, then sleeps until wakeFd is readable, timeoutMs have passed (-1:
    /// never) or, with events, until the compositor sends something, which it reads and handles.
    /// Events that others' queues got meanwhile are handed to the GUI thread. False once the
    /// connection is broken.
    bool wait(int wakeFd, bool events, int timeoutMs = -1);

private:
    Connection& m_connection;
    wl_display* m_display;
    wl_event_queue* m_queue;
};

} // namespace wayland

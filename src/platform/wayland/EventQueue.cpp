#include "EventQueue.h"

#include "Connection.h"

#include <cerrno>

#include <poll.h>

namespace wayland {

EventQueue::EventQueue(Connection& connection)
    : m_connection(connection)
    , m_display(connection.display())
    , m_queue(wl_display_create_queue(connection.display()))
{
}

EventQueue::~EventQueue()
{
    wl_event_queue_destroy(m_queue);
}

bool EventQueue::dispatchPending()
{
    return wl_display_dispatch_queue_pending(m_display, m_queue) >= 0;
}

bool EventQueue::wait(int wakeFd, bool events, int timeoutMs)
{
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {wl_display_get_fd(m_display), POLLIN, 0}};
    if (!events) {
        wl_display_flush(m_display);
        while (poll(fds, 1, timeoutMs) < 0 && errno == EINTR) {
        }
        return true;
    }
    // The reading protocol of several threads on one connection: whoever prepared reads (or
    // cancels) before anyone's read can finish, so this never sleeps prepared without the socket.
    if (wl_display_prepare_read_queue(m_display, m_queue) != 0)
        return dispatchPending();
    if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(m_display);
        return false;
    }
    int ready;
    while ((ready = poll(fds, 2, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        if (wl_display_read_events(m_display) < 0)
            return false;
        m_connection.wakeForPending();
    } else {
        wl_display_cancel_read(m_display);
        if (fds[1].revents & (POLLERR | POLLHUP))
            return false;
    }
    return dispatchPending();
}

} // namespace wayland

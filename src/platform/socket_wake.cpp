/*
 * Polls a socket and a wake event together, leaving out whichever has no descriptor, and reduces
 * the result to one state.
 */
#include "platform/socket_wake.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/clock.h"

namespace plat {

int WaitReadableOrWake(Socket s, WakeEvent& wake, int timeoutMs) {
    pollfd fds[2];
    nfds_t n = 0;
    if (s >= 0) fds[n++] = {s, POLLIN, 0};
    // The event's slot is 1 behind a socket and 0 without one; if the event is not watched, this
    // equals n.
    const nfds_t wakeIndex = n;
    if (wake.Fd() >= 0) fds[n++] = {wake.Fd(), POLLIN, 0};
    if (n == 0) {
        // Nothing to watch but the time.
        if (timeoutMs < 0) return kWakeFailed;
        SleepMs(static_cast<uint32_t>(timeoutMs));
        return kWakeTimedOut;
    }
    int rc;
    do {
        rc = poll(fds, n, timeoutMs < 0 ? -1 : timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return kWakeFailed;
    if (rc == 0) return kWakeTimedOut;
    // Returning here skips Reset, so an event set at the same time stays set for the next wait.
    if (s >= 0 && fds[0].revents) {
        if (fds[0].revents & POLLNVAL) {
            errno = EBADF;
            return kWakeFailed;
        }
        return kWakeSocket;
    }
    if (wakeIndex < n && fds[wakeIndex].revents) {
        wake.Reset();
        return kWakeEvent;
    }
    return kWakeTimedOut;
}

}  // namespace plat

// A wait on a socket that a wake-up event (plat::WakeEvent, set from any thread) ends early.
#pragma once

#include "platform/net.h"
#include "platform/sound_capture.h"

namespace plat {

// What WaitReadableOrWake found.
enum SocketWakeState {
    kWakeFailed = -1,   // the wait failed (errno tells)
    kWakeTimedOut = 0,  // nothing happened within the time-out
    kWakeSocket = 1,    // the socket is readable or reports an error or hang-up (wins over the event)
    kWakeEvent = 2,     // the event was set; the wait cleared it
};
// Waits up to timeoutMs (negative: no limit) for s to become readable or the event to be set.
// s may be kInvalidSocket to wait for the event alone. An event without a descriptor (the system
// gave none) is not watched: the wait then ends by the socket or the time only.
int WaitReadableOrWake(Socket s, WakeEvent& wake, int timeoutMs);

}  // namespace plat

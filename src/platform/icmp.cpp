/*
 * Opens an ICMP socket, trying the raw kind first and falling back to a datagram one when raw is
 * switched off or fails.
 */
#include "platform/icmp.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

namespace plat {

namespace {
std::atomic<bool> g_rawAllowed{true};
}

Socket OpenIcmpSocket(IcmpSocketKind* kind) {
    if (g_rawAllowed.load()) {
        const Socket raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (raw >= 0) {
            *kind = IcmpSocketKind::kRaw;
            return raw;
        }
    }
    const Socket ping = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    // *kind is written only on success, so callers must check the socket before reading it.
    if (ping >= 0) *kind = IcmpSocketKind::kPing;
    return ping;
}

void SetRawIcmpAllowedForTesting(bool allowed) { g_rawAllowed = allowed; }

}  // namespace plat

// Sockets for ICMP echo. A raw ICMP socket needs the right to open raw sockets; where that is not
// permitted, a Linux ping socket (an ICMP datagram socket, allowed to the groups the system lists
// in net.ipv4.ping_group_range) sends the same echo requests.
#pragma once

#include "platform/net.h"

namespace plat {

enum class IcmpSocketKind {
    kRaw,   // what it receives starts with the IPv4 header; the echo is sent as built
    kPing,  // what it receives is the ICMP message alone, the sender in the source address; the
            // kernel writes the identifier and the checksum of what is sent, and delivers only
            // the replies to this socket's own requests
};

// Opens a raw ICMP socket, else a ping socket, and says which in *kind. kInvalidSocket when the
// system allows neither.
Socket OpenIcmpSocket(IcmpSocketKind* kind);

// Test seam: false makes OpenIcmpSocket behave as if raw sockets were not permitted.
void SetRawIcmpAllowedForTesting(bool allowed);

}  // namespace plat

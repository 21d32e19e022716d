/*
 * Lists one IPv4 address per usable adapter and sets the socket options that pick an adapter by
 * such an address.
 */
#include "platform/adapters_multicast.h"

#include "platform/netif.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace plat {

std::vector<uint32_t> LocalIPv4AdapterAddresses() {
    std::vector<uint32_t> out;
    std::vector<NetAdapter> adapters;
    if (!ListNetAdapters(&adapters)) return out;
    // Adapters without an address are skipped, so positions here may differ from those in the
    // adapter list.
    for (const NetAdapter& a : adapters)
        if (!a.addresses.empty()) out.push_back(a.addresses.front().address);
    return out;
}

bool JoinMulticastGroup(Socket s, uint32_t group, uint32_t adapter) {
    ip_mreq m;
    memset(&m, 0, sizeof m);
    m.imr_multiaddr.s_addr = group;
    m.imr_interface.s_addr = adapter;
    return setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
}

// Affects sending only; joining a group does not choose the outgoing adapter.
bool SetMulticastInterface(Socket s, uint32_t adapter) {
    in_addr a;
    a.s_addr = adapter;
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a) == 0;
}

}  // namespace plat

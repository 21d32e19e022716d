#include "platform/adapters_multicast.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <set>
#include <string>

namespace plat {

std::vector<uint32_t> LocalIPv4AdapterAddresses() {
    std::vector<uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    std::set<std::string> seen;  // adapters whose first address is taken
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        if (!seen.insert(it->ifa_name).second) continue;
        sockaddr_in a;
        memcpy(&a, it->ifa_addr, sizeof a);
        out.push_back(a.sin_addr.s_addr);
    }
    freeifaddrs(list);
    return out;
}

bool JoinMulticastGroup(Socket s, uint32_t group, uint32_t adapter) {
    ip_mreq m;
    memset(&m, 0, sizeof m);
    m.imr_multiaddr.s_addr = group;
    m.imr_interface.s_addr = adapter;
    return setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
}

bool SetMulticastInterface(Socket s, uint32_t adapter) {
    in_addr a;
    a.s_addr = adapter;
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a) == 0;
}

}  // namespace plat

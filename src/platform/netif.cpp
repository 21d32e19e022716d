/*
 * Answers questions about the local network from two sources: getifaddrs for the adapters, and
 * small text files for routes and name servers. Reading and parsing are kept apart, so
 * ParseRouteTable, BestRoute and ParseResolverConf work on their arguments alone. The route
 * queries read the table afresh on each call, so nothing is cached between them. The only shared
 * state is the two file paths, guarded by g_pathLock.
 */
#include "platform/netif.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/route.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

namespace plat {

namespace {

std::mutex g_pathLock;
std::string g_routeTablePath = "/proc/net/route";
std::string g_resolverConfPath = "/etc/resolv.conf";

// Takes the global by reference so that the copy is made under the lock; the file is then read
// without holding it.
std::string PathOf(const std::string& path) {
    std::lock_guard<std::mutex> g(g_pathLock);
    return path;
}

// The whole of a small text file (at most 1 MiB is read). False when it cannot be opened.
bool ReadSmallFile(const std::string& path, std::string* out) {
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return false;
    out->clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && out->size() < (1u << 20)) out->append(buf, n);
    fclose(f);
    return true;
}

int MaskBits(uint32_t mask) { return __builtin_popcount(mask); }

}  // namespace

bool ListNetAdapters(std::vector<NetAdapter>* out) {
    out->clear();
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (struct ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        // The list has one entry per address, and an interface without one can have a null
        // ifa_addr.
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET || !ifa->ifa_name) continue;
        if (!(ifa->ifa_flags & IFF_UP) || (ifa->ifa_flags & IFF_LOOPBACK)) continue;
        // Entries with the same name are merged, so an interface with two addresses becomes one
        // adapter. The pointer is used within this pass only, as a later emplace_back may move the
        // elements.
        NetAdapter* adapter = nullptr;
        for (NetAdapter& a : *out)
            if (a.name == ifa->ifa_name) adapter = &a;
        if (!adapter) {
            const unsigned index = if_nametoindex(ifa->ifa_name);
            // Index 0 means the name is no longer known, as when the interface went away after the
            // list was made.
            if (index == 0) continue;
            out->emplace_back();
            adapter = &out->back();
            adapter->index = index;
            adapter->name = ifa->ifa_name;
        }
        Ipv4Address a;
        a.address = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr.s_addr;
        if (ifa->ifa_netmask && ifa->ifa_netmask->sa_family == AF_INET)
            a.netmask = reinterpret_cast<const sockaddr_in*>(ifa->ifa_netmask)->sin_addr.s_addr;
        adapter->addresses.push_back(a);
    }
    freeifaddrs(list);
    return true;
}

std::vector<RouteEntry> ParseRouteTable(const std::string& text) {
    std::vector<RouteEntry> table;
    std::istringstream lines(text);
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (header) {  // the column names
            header = false;
            continue;
        }
        // IF_NAMESIZE is 16 here, so this holds 64 bytes: the 63 characters the format allows and
        // the terminator.
        char iface[IF_NAMESIZE * 4] = {0};
        unsigned destination = 0, gateway = 0, flags = 0, mask = 0;
        int metric = 0;
        // The two starred fields are read but not counted, which leaves six to match.
        if (sscanf(line.c_str(), "%63s %x %x %x %*d %*d %d %x", iface, &destination, &gateway, &flags, &metric,
                   &mask) != 6)
            continue;
        RouteEntry e;
        e.iface = iface;
        // The kernel prints each address as the number its four bytes make in memory.
        e.destination = destination;
        e.gateway = gateway;
        e.flags = flags;
        e.metric = metric;
        e.mask = mask;
        table.push_back(e);
    }
    return table;
}

// The result points into table and is valid only while that vector lives unchanged.
const RouteEntry* BestRoute(const std::vector<RouteEntry>& table, uint32_t target) {
    const RouteEntry* best = nullptr;
    for (const RouteEntry& e : table) {
        // A default route has mask 0, so both sides become 0 and it matches every target.
        if (!(e.flags & RTF_UP) || (target & e.mask) != (e.destination & e.mask)) continue;
        // A 24-bit mask with metric 600 beats a default route with metric 100, as the metric only
        // decides between equal masks. The strict comparisons keep the earlier route on a full
        // tie.
        if (!best || MaskBits(e.mask) > MaskBits(best->mask) ||
            (MaskBits(e.mask) == MaskBits(best->mask) && e.metric < best->metric))
            best = &e;
    }
    return best;
}

std::vector<uint32_t> ParseResolverConf(const std::string& text) {
    std::vector<uint32_t> servers;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword, value;
        if (!(words >> keyword >> value) || keyword != "nameserver") continue;
        in_addr a;
        // An IPv6 server does not parse as AF_INET and is passed over.
        if (inet_pton(AF_INET, value.c_str(), &a) == 1) servers.push_back(a.s_addr);
    }
    return servers;
}

bool ReadRouteTable(std::vector<RouteEntry>* out) {
    std::string text;
    if (!ReadSmallFile(PathOf(g_routeTablePath), &text)) return false;
    *out = ParseRouteTable(text);
    return true;
}

unsigned BestInterfaceFor(uint32_t target) {
    std::vector<RouteEntry> table;
    if (!ReadRouteTable(&table)) return 0;
    const RouteEntry* best = BestRoute(table, target);
    return best ? if_nametoindex(best->iface.c_str()) : 0;
}

bool DefaultGatewayOf(unsigned ifIndex, uint32_t* gateway) {
    std::vector<RouteEntry> table;
    // Index 0 is refused because if_nametoindex gives 0 for an unknown name, which would then
    // match a stale route below.
    if (ifIndex == 0 || !ReadRouteTable(&table)) return false;
    const RouteEntry* found = nullptr;
    for (const RouteEntry& e : table) {
        // Both flags must be set: a default route straight onto the link has no gateway to report.
        if ((e.flags & (RTF_UP | RTF_GATEWAY)) != (RTF_UP | RTF_GATEWAY) || e.mask != 0 || e.destination != 0)
            continue;
        if (if_nametoindex(e.iface.c_str()) != ifIndex) continue;
        if (!found || e.metric < found->metric) found = &e;
    }
    if (!found) return false;
    *gateway = found->gateway;
    return true;
}

bool ListDnsServers(std::vector<uint32_t>* out) {
    std::string text;
    // True with an empty list means the file was read but names no IPv4 server.
    if (!ReadSmallFile(PathOf(g_resolverConfPath), &text)) return false;
    *out = ParseResolverConf(text);
    return true;
}

void SetRouteTablePathForTesting(const char* path) {
    std::lock_guard<std::mutex> g(g_pathLock);
    g_routeTablePath = path ? path : "/proc/net/route";
}

void SetResolverConfPathForTesting(const char* path) {
    std::lock_guard<std::mutex> g(g_pathLock);
    g_resolverConfPath = path ? path : "/etc/resolv.conf";
}

}  // namespace plat

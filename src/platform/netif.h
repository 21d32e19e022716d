// The PC's own network as the system describes it: the local adapters with their IPv4 addresses,
// the route table (default gateways and the interface a target is reached over) and the DNS
// servers of the resolver configuration. Addresses are IPv4 in network byte order.
#pragma once

#include <net/if.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct Ipv4Address {
    uint32_t address = 0;
    uint32_t netmask = 0;
};

// One interface that is up and not a loopback, with its IPv4 addresses in the system's order
// (the first is the interface's primary address).
struct NetAdapter {
    unsigned index = 0;
    std::string name;
    std::vector<Ipv4Address> addresses;
};

// The adapters that have at least one IPv4 address, in the system's order. False when the system
// cannot list its interfaces.
bool ListNetAdapters(std::vector<NetAdapter>* out);

// One line of the kernel's IPv4 route table.
struct RouteEntry {
    std::string iface;
    uint32_t destination = 0;
    uint32_t gateway = 0;
    uint32_t mask = 0;
    unsigned flags = 0;  // RTF_UP, RTF_GATEWAY, ...
    int metric = 0;
};

// The routes of a text in the form of /proc/net/route (a header line, then one route per line:
// interface, destination, gateway, flags, reference count, use, metric, mask, ..., the addresses
// as the kernel prints them). Lines that do not read are skipped.
std::vector<RouteEntry> ParseRouteTable(const std::string& text);
// The route of table that carries target: among the routes that are up and whose network holds
// target, the longest mask, then the lowest metric, then the first. Null when none does.
const RouteEntry* BestRoute(const std::vector<RouteEntry>& table, uint32_t target);
// The IPv4 name servers of a text in the form of resolv.conf, in order.
std::vector<uint32_t> ParseResolverConf(const std::string& text);

// The route table of the system. False when it cannot be read.
bool ReadRouteTable(std::vector<RouteEntry>* out);
// The index of the interface the system would send to target over; 0 when no route carries it.
unsigned BestInterfaceFor(uint32_t target);
// The first default gateway of the interface (the default route over it with the lowest metric).
// False when it has none.
bool DefaultGatewayOf(unsigned ifIndex, uint32_t* gateway);
// The DNS servers of the resolver configuration (IPv4 only), in order. False when the
// configuration cannot be read.
bool ListDnsServers(std::vector<uint32_t>* out);

// Test seams: the files read for the route table and the resolver configuration (nullptr: the
// system's own, /proc/net/route and /etc/resolv.conf).
void SetRouteTablePathForTesting(const char* path);
void SetResolverConfPathForTesting(const char* path);

}  // namespace plat

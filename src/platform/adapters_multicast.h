// Local IPv4 adapters and the multicast socket options the multicast talk sends with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/net.h"

namespace plat {

// The first IPv4 address (network order) of every local adapter that is up and not a loopback,
// in the order the system lists the adapters.
std::vector<uint32_t> LocalIPv4AdapterAddresses();

// Joins the group (network order) on the adapter with the given address (IP_ADD_MEMBERSHIP).
bool JoinMulticastGroup(Socket s, uint32_t group, uint32_t adapter);
// Sends multicast through the adapter with the given address (IP_MULTICAST_IF).
bool SetMulticastInterface(Socket s, uint32_t adapter);

}  // namespace plat

/*
 * Converts IPv4 addresses between text and number, and maps wireless setting names to codes
 * through tables that share one lookup. The address functions differ in byte order, so on a
 * little-endian machine one's result needs swapping before the other takes it. Unmatched names
 * give -1.
 */
#include "config/XMLUtil.h"

#include <cstring>

#include "platform/net.h"

uint32_t IPStr2Num(const char* text) {
    if (!text) return 0;
    in_addr a;
    if (!plat::ParseIPv4(text, &a)) {
        QX_CFG_TRACE();
        return 0;
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&a.s_addr);  // network order
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

const char* IPNum2Str(uint32_t netOrder) { return plat::IPv4Text(netOrder); }

namespace {

struct NameCode {
    const char* name;
    int code;
};

template <size_t N>
int Lookup(const NameCode (&table)[N], const char* text) {
    // strcmp must not get a null pointer.
    if (!text) return -1;
    for (const NameCode& e : table)
        if (strcmp(e.name, text) == 0) return e.code;
    return -1;
}

constexpr NameCode kWirelessModes[] = {{"A", 4}, {"B", 3}, {"G", 2}, {"MIXED", 1}};
constexpr NameCode kWirelessRegions[] = {{"USA", 1}, {"TAIWAN", 2}, {"FRANCE", 3}, {"ISRAEL", 5}};
constexpr NameCode kWepAuthModes[] = {{"open system", 0}, {"shared key", 1}};

}  // namespace

int WirelessModeFromString(const char* text) { return Lookup(kWirelessModes, text); }

int WirelessRegionFromString(const char* text) { return Lookup(kWirelessRegions, text); }

int WepAuthModeFromString(const char* text) { return Lookup(kWepAuthModes, text); }

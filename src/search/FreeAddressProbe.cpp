// The PC's own network parameters and the free-address probe.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/netif.h"
#include "qxnetsdk/qx_errors.h"
#include "search/SearchDevice.h"

namespace {

enum LocalParamIndex { kParamAddress = 0, kParamNetmask, kParamGateway, kParamDns1, kParamDns2 };

constexpr int kEchoRequests = 5;
constexpr int kEchoWaitMs = 100;
constexpr size_t kEchoRequestSize = 12;
constexpr size_t kEchoReceiveSize = 256;

// A dotted address setting from the environment; its default when unset or not an address.
std::string AddressSetting(const char* name, const char* fallback) {
    const char* value = getenv(name);
    in_addr a;
    if (value && plat::ParseIPv4(value, &a)) return value;
    return fallback;
}

void SetText(char* field, const char* text) { snprintf(field, kLocalParamSize, "%s", text); }
void SetAddress(char* field, uint32_t address) { SetText(field, plat::IPv4Text(address)); }

// A unicast IPv4 address the PC's /24 can be searched around: not 0.x, loopback, multicast,
// reserved or broadcast.
bool IsUsableUnicast(uint32_t address) {
    const uint32_t first = ntohl(address) >> 24;
    return first != 0 && first != 127 && first < 224;
}

// The text and its NUL into out: its length, or ERR_BUFFER_TOO_SMALL_ERROR when it does not fit.
int WriteAddressText(char* out, int length, const char* text) {
    const size_t n = strlen(text);
    if (length <= 0 || n >= static_cast<size_t>(length)) return ERR_BUFFER_TOO_SMALL_ERROR;
    memcpy(out, text, n + 1);
    return static_cast<int>(n);
}

}  // namespace

void CSearchDevice::SetDefaultNetworkParam(LocalParamTexts& texts) {
    SetText(texts[kParamAddress], "192.168.1.253");
    SetText(texts[kParamNetmask], "255.255.255.0");
    SetText(texts[kParamGateway], "192.168.1.1");
    SetText(texts[kParamDns1], "192.168.1.1");
    SetText(texts[kParamDns2],
            AddressSetting(QX_SEARCH_DEFAULT_DNS2_ENV, QX_SEARCH_DEFAULT_DNS2_DEFAULT).c_str());
}

// A result of -1 means that a system list could not be had and all the texts are the defaults.
// With 1 they come from the system, though address, netmask and gateway keep their former content
// when no adapter fits the route.
int CSearchDevice::GetLocalNetworkParam(LocalParamTexts& texts) {
    std::vector<uint32_t> dns;
    if (!plat::ListDnsServers(&dns)) {
        SetDefaultNetworkParam(texts);
        return -1;
    }
    // Cleared first, so that a PC with one DNS server does not keep a second one from an earlier
    // call.
    SetText(texts[kParamDns1], "");
    SetText(texts[kParamDns2], "");
    if (dns.size() > 0) SetAddress(texts[kParamDns1], dns[0]);
    if (dns.size() > 1) SetAddress(texts[kParamDns2], dns[1]);

    const uint32_t target =
        plat::DottedToAddress(AddressSetting(QX_SEARCH_ROUTE_TARGET_ENV, QX_SEARCH_ROUTE_TARGET_DEFAULT).c_str());
    const unsigned best = plat::BestInterfaceFor(target);

    std::vector<plat::NetAdapter> adapters;
    if (!plat::ListNetAdapters(&adapters) || adapters.empty()) {
        SetDefaultNetworkParam(texts);
        return -1;
    }
    const auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                      [&](const plat::NetAdapter& a) { return best != 0 && a.index == best; });
    if (adapter == adapters.end() || adapter->addresses.empty()) return 1;  // only the DNS texts changed

    uint32_t gateway = 0;
    const bool haveGateway = plat::DefaultGatewayOf(adapter->index, &gateway);
    SetText(texts[kParamGateway], haveGateway ? plat::IPv4Text(gateway) : "");
    plat::Ipv4Address chosen = adapter->addresses.front();
    if (haveGateway) {
        for (const plat::Ipv4Address& a : adapter->addresses) {
            if ((a.address & a.netmask) == (gateway & a.netmask)) {
                chosen = a;
                break;
            }
        }
    }
    SetAddress(texts[kParamAddress], chosen.address);
    SetAddress(texts[kParamNetmask], chosen.netmask);
    return 1;
}

uint16_t CSearchDevice::IcmpChecksum(const void* buffer, int length) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    uint32_t sum = 0;
    // Words are summed in memory order and the result is stored back the same way, so no byte
    // swapping is needed; memcpy allows any alignment.
    while (length > 1) {
        uint16_t word;
        memcpy(&word, p, sizeof word);
        sum += word;
        p += 2;
        length -= 2;
    }
    if (length == 1) {
        uint16_t last = 0;
        memcpy(&last, p, 1);  // the odd byte in the first byte of a word, as in memory
        sum += last;
    }
    // Two folds bring the carries back in: 0x1FFFF becomes 1 + 0xFFFF = 0x10000, then 0x10001,
    // whose low 16 bits are 1; the complement is 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

bool CSearchDevice::IsEchoReplyFrom(plat::IcmpSocketKind kind, const uint8_t* packet, size_t length, uint32_t from,
                                    uint32_t probed) {
    if (kind == plat::IcmpSocketKind::kPing)  // the ICMP message alone; the kernel matched it to the request
        return from == probed && length >= 8 && packet[0] == 0;
    // Here the packet begins with its IP header, whose length is the low nibble of the first byte
    // times 4: 0x45 gives 20, so at least 28 bytes are needed and the ICMP type is at offset 20.
    // Type 0 is an echo reply.
    if (length < 20) return false;
    const size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
    uint32_t source;
    memcpy(&source, packet + 12, sizeof source);
    return source == probed && header >= 20 && length >= header + 8 && packet[header] == 0;
}

// Returns 0 when the address answered, 1 when no request brought a reply from it, and -1 when the
// socket, a send, a wait or a receive failed. Complete silence costs about 5 x 100 ms.
int CSearchDevice::PingAddress(uint32_t address) {
    plat::IcmpSocketKind kind;
    const plat::Socket s = plat::OpenIcmpSocket(&kind);
    if (s == plat::kInvalidSocket) return -1;
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;

    int result = 1;
    for (uint16_t sent = 0; sent < kEchoRequests; ++sent) {
        uint8_t request[kEchoRequestSize] = {8, 0};  // echo request, code 0
        const uint32_t tick = plat::TickCount32();
        memcpy(request + 4, &sent, 2);  // identifier
        memcpy(request + 6, &sent, 2);  // sequence number
        memcpy(request + 8, &tick, 4);
        // The checksum covers its own field, so it is computed while bytes 2 and 3 are still zero
        // from the initializer.
        const uint16_t checksum = IcmpChecksum(request, sizeof request);
        memcpy(request + 2, &checksum, 2);
        if (plat::SendTo(s, request, sizeof request, to) < static_cast<long>(sizeof request)) {
            result = -1;
            break;
        }
        const int ready = plat::PollReadable(s, kEchoWaitMs);
        if (ready < 0) {
            result = -1;
            break;
        }
        if (ready == 0) continue;
        uint8_t packet[kEchoReceiveSize] = {0};
        sockaddr_in from;
        memset(&from, 0, sizeof from);
        const long n = plat::RecvFrom(s, packet, sizeof packet, &from);
        if (n <= 0) {
            result = -1;
            break;
        }
        // Replies are matched by sender and not by sequence number, so a late answer to an earlier
        // request counts as well.
        if (IsEchoReplyFrom(kind, packet, static_cast<size_t>(n), from.sin_addr.s_addr, address)) {
            result = 0;
            break;
        }
        plat::SleepMs(kEchoWaitMs);
    }
    plat::CloseSocket(s);
    return result;
}

int CSearchDevice::GetOneIPAddress(char* out, int length) {
    if (!out) return ERR_INPUT_PARAM_ERROR;
    if (length <= 0) return ERR_BUFFER_TOO_SMALL_ERROR;
    const std::set<uint32_t> locals = GetLocalAddressList();

    char own[kLocalParamSize], gatewayText[kLocalParamSize];
    std::set<uint32_t> taken;  // found devices and addresses given to devices
    {
        // The addresses are copied under m_lock and the probing below runs without it, because
        // OnSearchReply needs the same lock to take in replies.
        std::lock_guard<std::mutex> g(m_lock);
        FillLocalParamLocked();
        memcpy(own, m_local_param[kParamAddress], sizeof own);
        memcpy(gatewayText, m_local_param[kParamGateway], sizeof gatewayText);
        const int count = m_ipc_count.load();
        for (int i = 0; i < count; ++i) {
            if (!m_ipc_list[i]) continue;
            // The address may fill its field without a NUL, so at most the field's size is copied
            // and a NUL is put behind it.
            char ip[sizeof m_ipc_list[i]->LANConfig.IPAddress + 1];
            const size_t n = strnlen(m_ipc_list[i]->LANConfig.IPAddress, sizeof ip - 1);
            memcpy(ip, m_ipc_list[i]->LANConfig.IPAddress, n);
            ip[n] = 0;
            taken.insert(plat::DottedToAddress(ip));
        }
        for (uint32_t a : m_assigned_ip)
            if (a) taken.insert(a);
    }
    own[kLocalParamSize - 1] = gatewayText[kLocalParamSize - 1] = 0;

    const uint32_t pc = plat::DottedToAddress(own);
    if (own[0] && IsUsableUnicast(pc)) {
        const uint32_t gateway = plat::DottedToAddress(gatewayText);
        const uint32_t network = ntohl(pc) & 0xFFFFFF00u;  // the /24 around the PC, whatever its netmask
        for (uint32_t last = 254; last >= 2; --last) {
            const uint32_t candidate = htonl(network | last);
            if (candidate == pc || candidate == gateway || taken.count(candidate) || locals.count(candidate)) continue;
            if (ProbeAddress(candidate) != 1) continue;
            char text[kLocalParamSize];
            SetAddress(text, candidate);
            QX_SEARCH_LOG("CSearchDevice::GetOneIPAddress", "got one ip: %s\n", text);
            return WriteAddressText(out, length, text);
        }
    }
    // When no free address was found the PC's own text goes out, or the empty text with the result
    // 0 when there is none.
    return WriteAddressText(out, length, own);
}

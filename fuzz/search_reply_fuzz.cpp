// Runs a received datagram through the search thread's reading: the header reader, the readers of
// each part of a reply and, for a reply, the table (twice, so that the known-device comparison
// runs too), checking that every text the readers fill stays terminated inside its field; and
// through the free-address probe's test of an echo reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/icmp.h"
#include "search/SearchDevice.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

template <size_t N>
void CheckText(const char (&field)[N]) {
    Check(strnlen(field, N) < N);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the thread reads it: at most 5120 bytes, then a NUL.
    const size_t n = size < kSearchRecvSize ? size : kSearchRecvSize;
    const std::string text(reinterpret_cast<const char*>(data), n);

    char type[256], code[256], flag[256];
    const int header = CSearchDevice::ParseSearchHeader(text.c_str(), type, code, flag);
    Check(header == 0 || header == -1 || header == -3 || header == -4 || header == -5);
    CheckText(type);
    CheckText(code);
    CheckText(flag);

    // The parts of a reply one by one, over a record between canaries.
    struct {
        unsigned char before[16];
        IpcInfo r;
        unsigned char after[16];
    } g;
    memset(&g, 0xA5, sizeof g);
    CSearchDevice::ParseIpcSerialNumber(text.c_str(), &g.r);
    CSearchDevice::ParseLanConfig(text.c_str(), &g.r.LANConfig);
    CSearchDevice::ParseMediaStreamConfig(text.c_str(), &g.r.MediaStreamConfig);
    CSearchDevice::ParseUserConfig(text.c_str(), &g.r.UserConfig);
    for (size_t i = 0; i < sizeof g.before; ++i) Check(g.before[i] == 0xA5 && g.after[i] == 0xA5);

    // The input as a packet on each kind of ICMP socket, in a buffer of exactly its size.
    {
        std::unique_ptr<uint8_t[]> packet(new uint8_t[size ? size : 1]);
        if (size) memcpy(packet.get(), data, size);
        for (const plat::IcmpSocketKind kind : {plat::IcmpSocketKind::kRaw, plat::IcmpSocketKind::kPing})
            CSearchDevice::IsEchoReplyFrom(kind, packet.get(), size, 0x0100007F, 0x0100007F);
    }

    static CSearchDevice search;  // its thread is never started: nothing is sent
    for (int pass = 0; pass < 2; ++pass) {
        const int r = search.OnSearchReply(text.c_str(), static_cast<int>(text.size()));
        Check(r == 0 || r == -1);
    }
    const int count = search.GetSearchIPCCount();
    Check(count >= 0 && count <= kMaxSearchDevices);
    if (count > 0) {
        IpcInfo r;
        Check(search.GetIPCInfo(count - 1, &r) == 0);
        CheckText(r.SerialNumber);
        CheckText(r.PLATFORMID);
        CheckText(r.P2PID);
        CheckText(r.DeviceType);
        CheckText(r.VERSION);
        CheckText(r.LANConfig.MacAddress);
        CheckText(r.LANConfig.IPAddress);
        CheckText(r.LANConfig.DNS2);
        CheckText(r.UserConfig.Account[0].Username);
        CheckText(r.UserConfig.Account[0].Status);
        Check(r.UserConfig.count == 1);
        char xml[8192];
        const int x = search.GetIPCInfoXml(count - 1, xml, sizeof xml);
        Check(x > 0 || x == -8999994);
    }
    return 0;
}

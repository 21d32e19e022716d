// Runs a received datagram through the search thread's reading: the header reader and, for a
// reply, the table (twice, so that the known-device comparison runs too), checking that every
// text the readers fill stays terminated inside its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

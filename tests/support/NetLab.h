// A private network for the tests that send beyond loopback (broadcasts, pings): nothing of them
// may leave the machine's own network namespace.
//
// RunInNetLab forks a child, which is single-threaded whatever the test process runs, and in it
// makes two network namespaces joined by a veth pair: the PC's, where the test body runs with
// address 10.231.7.1/24 (and by default a route to everywhere via the device), and the device's,
// with 10.231.7.2/24 and any further addresses the test names (its kernel answers pings for all of
// them). As root only network namespaces are made; otherwise first a user namespace, which owns
// both network namespaces, so that the veth end can be moved between them. The network namespace
// the process began in is recorded before anything is unshared, and the body runs only when the
// child has left it; sockets of the device's namespace are made only when it is another one too.
//
// The body runs in the child, before the library has started any thread, with the usual gtest
// assertions; its failures (and, under AddressSanitizer, leaks) fail the test. Threads the body
// starts must have ended when it returns. Where the namespaces cannot be made the test is skipped
// with the reason, except under CI (CI=true), where that is a failure: the suite cannot pass there
// without running these tests.
//
// The namespaces are configured with iproute2's ip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qxtest {

struct NetLabOptions {
    bool defaultRoute = true;                    // the PC's namespace routes everything via the device
    std::vector<std::string> deviceAddresses;    // more addresses (/24) of the device's namespace
};

class NetLab {
public:
    static constexpr const char* kPcAddress = "10.231.7.1";
    static constexpr const char* kDeviceAddress = "10.231.7.2";
    static constexpr const char* kNetmask = "255.255.255.0";
    static constexpr const char* kPcInterface = "qxpc0";
    static constexpr const char* kDeviceInterface = "qxdev0";

    // A UDP socket of the device's namespace, SO_BROADCAST and SO_REUSEADDR on, bound to
    // 0.0.0.0:port; -1 on failure.
    int DeviceUdpSocket(uint16_t port) const;
    // Runs iproute2's ip with args in the PC's or the device's namespace; true when it succeeded.
    bool Ip(bool inDevice, const std::vector<std::string>& args) const;
    // Ping sockets (ICMP datagram sockets) for this process's group in the PC's namespace, or for
    // nobody; true when the setting was written.
    bool AllowPingSockets(bool allow) const;
    // True when the calling thread is in neither of the namespaces the process began in.
    bool Isolated() const;

private:
    friend void RunInNetLab(const NetLabOptions& options, const std::function<void(NetLab&)>& body);
    // Builds the namespaces; an empty text, or why they cannot be made.
    std::string Build(const NetLabOptions& options);

    uint64_t m_originDev = 0, m_originIno = 0;  // the network namespace the process began in
    int m_pcNs = -1, m_deviceNs = -1;
};

void RunInNetLab(const NetLabOptions& options, const std::function<void(NetLab&)>& body);
inline void RunInNetLab(const std::function<void(NetLab&)>& body) { RunInNetLab(NetLabOptions(), body); }

}  // namespace qxtest

// The multicast talk on the wire. It sends beyond loopback, so it runs only inside a network
// namespace of its own: a forked child (single-threaded when it unshares) with two veth pairs,
// adapters 10.0.0.5 and 192.168.1.10, refuses to send unless its namespace differs from the one it
// started in. Without namespaces the test skips, which fails under CI=true.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioMulticastThread.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "session/PTZObjectList.h"

namespace {

std::string NetNamespace() {
    char buf[128] = {0};
    const ssize_t n = readlink("/proc/thread-self/ns/net", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The guard every sending test passes: "" when the thread's namespace differs from the one it
// started in, else the refusal.
std::string RefuseInitialNamespace(const std::string& before) {
    const std::string now = NetNamespace();
    return !now.empty() && now != before ? "" : "refused: still in the initial network namespace";
}

// Runs in the child: "" when every check held, "SKIP: ..." when no namespace, else the failure.
std::string RunInPrivateNamespace() {
    const std::string before = NetNamespace();
    if (before.empty() || unshare(CLONE_NEWNET) != 0) return "SKIP: cannot make a network namespace";
    const std::string refusal = RefuseInitialNamespace(before);
    if (!refusal.empty()) return refusal;
    const char* setup =
        "ip link set lo up && ip link add qa1 type veth peer name qb1 && ip link add qa2 type veth peer name qb2 && "
        "ip addr add 10.0.0.5/24 dev qa1 && ip addr add 192.168.1.10/24 dev qa2 && "
        "ip link set qa1 up && ip link set qb1 up && ip link set qa2 up && ip link set qb2 up";
    if (system(setup) != 0) return "SKIP: cannot set up veth pairs (ip)";

    // A receiver joined to the group on both adapters (the senders' own copies loop back to it).
    CPTZObjectList list;
    list.Init();
    if (list.StartTalk(2, AUDIO_G711A, 8000, 16, 1) != 0) return "StartTalk failed";
    const std::string group = list.MulticastIp();
    if (group.compare(0, 8, "239.123.") != 0) return "group " + group;
    plat::Socket r = plat::OpenUdpSocket();
    plat::SetReuseAddress(r, true);
    if (!plat::Bind(r, "", CAudioMulticastThread::kSendPort)) return "cannot bind the receiver";
    in_addr g, a1, a2;
    plat::ParseIPv4(group.c_str(), &g);
    plat::ParseIPv4("10.0.0.5", &a1);
    plat::ParseIPv4("192.168.1.10", &a2);
    for (in_addr a : {a1, a2}) {
        ip_mreq m{};
        m.imr_multiaddr = g;
        m.imr_interface = a;
        if (setsockopt(r, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) return "receiver cannot join";
    }
    std::vector<uint8_t> block(640);
    for (size_t i = 0; i + 1 < block.size(); i += 2) {
        const int16_t s = static_cast<int16_t>((i % 64) * 300 - 9000);
        memcpy(&block[i], &s, 2);
    }
    std::vector<std::pair<uint32_t, std::string>> got;
    for (int tries = 0; tries < 200 && got.size() < 4; ++tries) {
        list.OnAudioFrame(AUDIO_PCM, block.data(), 640);
        while (plat::PollReadable(r, 20) == 1) {
            char buf[2048];
            sockaddr_in from{};
            const long n = plat::RecvFrom(r, buf, sizeof buf, &from);
            if (n > 0) got.emplace_back(from.sin_addr.s_addr, std::string(buf, static_cast<size_t>(n)));
        }
    }
    plat::CloseSocket(r);
    // The thread's membership of 239.1.1.130 shows in the kernel's table (the address bytes as one hex word).
    std::ifstream igmp("/proc/net/igmp");
    const std::string table((std::istreambuf_iterator<char>(igmp)), std::istreambuf_iterator<char>());
    list.StopTalk();
    if (list.Multicast()) return "multicast talk left after StopTalk";
    if (got.size() < 2) return "only " + std::to_string(got.size()) + " datagrams";
    for (const auto& d : got) {
        const std::string& p = d.second;
        if (p.size() != 332) return "datagram of " + std::to_string(p.size()) + " bytes";
        const unsigned char want[12] = {0xDD, 0xAA, 0xBB, 0xEE, 0x02, 0x00, 0x40, 0x1F, 0x01, 0x00, 0x00, 0x00};
        if (memcmp(p.data(), want, 12) != 0) return "header differs";
    }
    // Each record goes out on both adapters, 10.0.0.5 first.
    if (got[0].first != a1.s_addr || got[1].first != a2.s_addr || got[0].second != got[1].second)
        return "first record not sent once per adapter in order";
    if (table.find("820101EF") == std::string::npos) return "no membership of 239.1.1.130";
    return "";
}

TEST(MulticastTalkTest, DatagramsReachTheGroupInAPrivateNamespace) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        const std::string result = RunInPrivateNamespace();
        (void)!write(fds[1], result.data(), result.size());
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string result;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the namespace child crashed";
    if (result.compare(0, 5, "SKIP:") == 0) {
        const char* ci = getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << result << " (a skip fails under CI)";
        GTEST_SKIP() << result;
    }
    EXPECT_EQ("", result);
}

TEST(MulticastTalkTest, FixtureRefusesTheInitialNamespace) {
    // Without an unshare the namespace stays the one recorded, and the guard refuses.
    EXPECT_NE("", RefuseInitialNamespace(NetNamespace()));
}

}  // namespace

// Reading the route table and the resolver configuration, and the per-thread message queue.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/route.h>

#include <string>

#include "platform/msgqueue.h"
#include "platform/netif.h"

namespace {

uint32_t A(const char* text) { return inet_addr(text); }

const char kRoutes[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"
    "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "tun0\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
    "down0\t0000080A\t00000000\t0000\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "garbage line\n";

TEST(RouteTable, ReadsTheKernelsForm) {
    const auto table = plat::ParseRouteTable(kRoutes);
    // Seven lines give five entries: the header and the garbage line are dropped. down0 is kept,
    // so leaving out routes that are not up is the work of BestRoute, not of the parser.
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[0].iface, "eth0");
    EXPECT_EQ(table[0].destination, 0u);
    EXPECT_EQ(table[0].gateway, A("192.168.1.1"));
    EXPECT_EQ(table[0].flags, unsigned(RTF_UP | RTF_GATEWAY));
    EXPECT_EQ(table[0].metric, 100);
    EXPECT_EQ(table[2].destination, A("192.168.1.0"));
    EXPECT_EQ(table[2].mask, A("255.255.255.0"));
}

TEST(RouteTable, BestRouteIsTheLongestPrefixThenTheLowestMetric) {
    const auto table = plat::ParseRouteTable(kRoutes);
    struct {
        const char* target;
        const char* iface;
    } cases[] = {
        {"8.8.8.8", "wlan0"},        // two default routes: the lower metric
        {"192.168.1.77", "eth0"},    // the /24 beats the defaults
        {"10.3.4.5", "tun0"},        // the /8
        {"10.8.0.9", "tun0"},        // the /24 over down0 is not up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const plat::RouteEntry* best = plat::BestRoute(table, A(c.target));
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(best->iface, c.iface);
    }
    const auto local = plat::ParseRouteTable(
        "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(plat::BestRoute(local, A("8.8.8.8")), nullptr);
}

TEST(ResolverConf, IPv4NameServersInOrder) {
    const auto servers = plat::ParseResolverConf(
        "# nameserver 9.9.9.9\n"
        "domain example\n"
        "nameserver   10.0.0.53  \n"
        "nameserver fe80::1%eth0\n"
        "nameserver\t10.0.0.54\n"
        "nameserver bogus\n"
        "options ndots:2\n");
    // The commented-out, IPv6 and malformed entries are skipped without ending the parse; a tab or
    // several spaces may separate the address, and trailing blanks do no harm.
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0], A("10.0.0.53"));
    EXPECT_EQ(servers[1], A("10.0.0.54"));
    EXPECT_TRUE(plat::ParseResolverConf("").empty());
}

TEST(ThreadMessageQueue, PostsWhileOpenInOrderAndHandsBackTheRest) {
    plat::ThreadMessageQueue q;
    int a = 1, b = 2, c = 3;
    EXPECT_FALSE(q.Post({1025, &a, 1}));  // not open yet
    q.Open();
    EXPECT_TRUE(q.Post({1025, &a, 1}));
    EXPECT_TRUE(q.Post({1026, &b, 2}));
    EXPECT_TRUE(q.Post({1027, &c, 3}));
    plat::ThreadMessage m;
    // Peek also removes the message, which is why Close hands back only the two behind it.
    ASSERT_TRUE(q.Peek(&m));
    EXPECT_EQ(m.message, 1025u);
    EXPECT_EQ(m.data, &a);
    const auto left = q.Close();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].data, &b);
    EXPECT_EQ(left[1].data, &c);
    EXPECT_FALSE(q.Peek(&m));
    EXPECT_FALSE(q.Post({1025, &a, 1}));
}

}  // namespace

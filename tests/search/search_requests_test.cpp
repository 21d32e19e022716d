// The request bodies, the argument rules of the host's operations, the PC's network texts and the
// free-address probe's choice of candidates. Nothing here sends: every call that would broadcast
// is refused before, and the probe's candidates go to a recording stand-in for the ICMP echo (the
// echo itself is tested in the network namespaces of search_netns_test.cpp).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FakeSearchDevice.h"
#include "platform/netif.h"
#include "qxnetsdk/qx_errors.h"
#include "search/SearchDevice.h"
#include "search_test_util.h"
#include "../session/log_capture.h"
#include "test_util.h"

namespace qxtest {
namespace {

// A search whose probe answers from a table and whose network texts a test sets.
class ProbedSearch : public CSearchDevice {
public:
    // Writes straight into the stored texts that GetNetworkParam and GetOneIPAddress work from, so
    // a test can choose the PC's address without touching the system. Index 0 is the address, 1
    // the netmask and 2 the gateway; the DNS texts at 3 and 4 stay as they are.
    void SetLocal(const char* address, const char* netmask, const char* gateway) {
        snprintf(m_local_param[0], kLocalParamSize, "%s", address);
        snprintf(m_local_param[1], kLocalParamSize, "%s", netmask);
        snprintf(m_local_param[2], kLocalParamSize, "%s", gateway);
    }
    const char* Local(int i) const { return m_local_param[i]; }
    // A zero entry is a free slot, so only the slots in use are returned, in network byte order as
    // Assign stores them.
    std::vector<uint32_t> Assigned() const {
        std::vector<uint32_t> out;
        for (uint32_t a : m_assigned_ip)
            if (a) out.push_back(a);
        return out;
    }
    // Fills the first free slot. When no slot is free the call changes nothing and reports
    // nothing.
    void Assign(const char* address) {
        for (uint32_t& a : m_assigned_ip)
            if (!a) {
                a = inet_addr(address);
                return;
            }
    }
    std::vector<std::string> probed;
    // By default the first candidate is taken, because 1 stands for an address nobody answered on.
    // Tests return 0 for an answer and -1 for another result that also makes the search move on.
    std::function<int(const std::string&)> answer = [](const std::string&) { return 1; };

protected:
    // Takes the place of the real echo, so nothing reaches the network and the order of the
    // candidates can be checked. The address arrives in network byte order. inet_ntoa reuses one
    // static buffer, so its text is copied into the vector at once.
    int ProbeAddress(uint32_t address) override {
        in_addr a;
        a.s_addr = address;
        probed.push_back(inet_ntoa(a));
        return answer(probed.back());
    }
};

// Feeds a device's reply text to the search as if it had been received, which is how the tests get
// a record at index 0. The ASSERT leaves only this helper: after a failure the calling test still
// goes on.
void AddReply(CSearchDevice& search, const FakeIpc& d) {
    const std::string text = SearchReplyText(d);
    ASSERT_EQ(search.OnSearchReply(text.c_str(), static_cast<int>(text.size())), 0);
}

// ---------------------------------------------------------------------------------------------
// Bodies

TEST(SearchBodies, NetworkSettingsAndSerialNumberTexts) {
    FakeIpc d;
    // A negative value shows that DHCP is written as a signed number; ExpectedRecord narrows it to
    // 16 bits and the body must still say -2.
    d.dhcp = -2;
    IpcInfo r = ExpectedRecord(d);
    std::string body;
    ASSERT_TRUE(CSearchDevice::MakeSearchLanXml(r, &body));
    EXPECT_EQ(body,
              "<IPC_SERIALNUMBER\r\nSerialNumber=\"QX20240001\"\r\n/>\r\n"
              "<LANConfig\r\nMacAddress=\"00:1A:2B:3C:4D:5E\"\r\nDHCP=\"-2\"\r\nIPAddress=\"10.231.7.2\"\r\n"
              "Netmask=\"255.255.255.0\"\r\nGateway=\"10.231.7.1\"\r\nDNS1=\"10.231.7.1\"\r\nDNS2=\"10.231.7.3\"\r\n/>\r\n");

    // A host record's texts are read within their fields and written as attribute values.
    memset(r.LANConfig.MacAddress, 'A', sizeof r.LANConfig.MacAddress);
    // Unescaped, the quote would end the Gateway attribute and the rest would become a second
    // IPAddress attribute. Written as &quot; it stays part of the value.
    QX_SET_FIELD(r.LANConfig.Gateway, "1.2.3.4\" IPAddress=\"6.6.6.6");
    QX_SET_FIELD(r.SerialNumber, "S&N");
    ASSERT_TRUE(CSearchDevice::MakeSearchLanXml(r, &body));
    EXPECT_NE(body.find("SerialNumber=\"S&amp;N\"\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("MacAddress=\"" + std::string(18, 'A') + "\"\r\nDHCP="), std::string::npos) << body;
    EXPECT_NE(body.find("Gateway=\"1.2.3.4&quot; IPAddress=&quot;6.6.6.6\"\r\n"), std::string::npos) << body;

    // Texts that escape beyond the body's 1023 characters make no body.
    for (char* f : {r.LANConfig.IPAddress, r.LANConfig.Netmask, r.LANConfig.Gateway, r.LANConfig.DNS1})
        SetField(f, 64, std::string(63, '"'));
    EXPECT_FALSE(CSearchDevice::MakeSearchLanXml(r, &body));

    ASSERT_TRUE(CSearchDevice::MakeSerialNumberXml("QX1", 32, &body));
    // This is the same block that opens the network settings body, here without the LANConfig
    // element after it.
    EXPECT_EQ(body, "<IPC_SERIALNUMBER\r\nSerialNumber=\"QX1\"\r\n/>\r\n");
}

TEST(SearchBodies, InfoTextOfOneRecord) {
    ProbedSearch search;
    FakeIpc d;
    AddReply(search, d);
    // A null buffer asks for the size, which includes the terminating zero. A filled buffer
    // returns the length without it, so n bytes give n - 1 and a buffer of n - 1 bytes is refused.
    const int n = search.GetIPCInfoXml(0, nullptr, 0);
    ASSERT_GT(n, 1);
    std::vector<char> buf(static_cast<size_t>(n));
    EXPECT_EQ(search.GetIPCInfoXml(0, buf.data(), n - 1), ERR_BUFFER_TOO_SMALL_ERROR);
    ASSERT_EQ(search.GetIPCInfoXml(0, buf.data(), n), n - 1);
    std::string lan;
    // The info text embeds the network settings body unchanged, so the expected text is built from
    // the same function and only the parts around it are spelled out here.
    ASSERT_TRUE(CSearchDevice::MakeSearchLanXml(ExpectedRecord(d), &lan));
    EXPECT_EQ(std::string(buf.data()),
              "<IPC_INFO>\n" + lan +
                  "\n<MediaStreamConfig>\r\n<StreamAccess\r\nAuth=\"0\"\r\nVideoPort=\"554\"\r\nRTPOverRTSP=\"1\"\r\n"
                  "PTZPort=\"8091\"\r\nWEBPort=\"80\"\r\n/>\r\n</MediaStreamConfig>\r\n\n"
                  "<UserConfig>\r\n<Account\r\nUsername=\"admin\"\r\nPassword=\"s3cret\"\r\nGroup=\"Administrator\"\r\n"
                  "Status=\"1\"\r\n/>\r\n</UserConfig>\r\n</IPC_INFO>");
    EXPECT_EQ(search.GetIPCInfoXml(1, nullptr, 0), ERR_INPUT_PARAM_ERROR);

    // Accounts in use, at most ten, whatever the count says.
    IpcInfo r = ExpectedRecord(d);
    // The count comes from the record and need not fit its account array: 99 must stop at ten
    // accounts, and -1 must give an empty list, not a failure.
    r.UserConfig.count = 99;
    std::string users;
    ASSERT_TRUE(CSearchDevice::MakeSearchUserXml(r, &users));
    size_t accounts = 0;
    // Searching on from at + 1 steps past the match just counted; searching from at would find it
    // again forever.
    for (size_t at = users.find("<Account"); at != std::string::npos; at = users.find("<Account", at + 1)) ++accounts;
    EXPECT_EQ(accounts, 10u);
    r.UserConfig.count = -1;
    ASSERT_TRUE(CSearchDevice::MakeSearchUserXml(r, &users));
    EXPECT_EQ(users, "<UserConfig>\r\n</UserConfig>\r\n");
}

// ---------------------------------------------------------------------------------------------
// Arguments refused before anything is sent

TEST(SearchRequests, BadArgumentsAreRefusedBeforeAnythingChanges) {
    LogCapture log;
    ProbedSearch search;
    FakeIpc d;
    AddReply(search, d);
    IpcInfo info = ExpectedRecord(d);
    // An address that differs from the stored record, so a refused call that still applied it
    // would show in the comparison at the end.
    QX_SET_FIELD(info.LANConfig.IPAddress, "10.9.9.9");

    EXPECT_EQ(search.ModifyIpc(2, &info), ERR_INPUT_PARAM_ERROR);
    EXPECT_TRUE(log.Contains("CSearchDevice::ModifyIpc index = 2, m_ipc_count = 1"));
    // Has to be checked before the next call, because index 1 is the case that writes this line.
    // Index 2 is past the count and is refused without looking at a slot.
    EXPECT_FALSE(log.Contains("m_ipc_list[index] = 0"));
    EXPECT_EQ(search.ModifyIpc(1, &info), ERR_INPUT_PARAM_ERROR);  // equal to the count: an empty slot
    EXPECT_TRUE(log.Contains("m_ipc_list[index] = 0"));
    EXPECT_EQ(search.ModifyIpc(-1, &info), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(search.ModifyIpc(0, nullptr), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(search.RestoreIPC(1, &info), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(search.RestoreIPC(0, nullptr), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(search.RestoreIPCBySn(nullptr), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(search.RestoreIPCBySn(""), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(search.RestoreIPCBySn(std::string(1000, 'S').c_str()), ERR_INPUT_PARAM_ERROR);  // would be cut
    // Being well formed is not enough: this text has the root and a body and is still refused as
    // bad XML.
    EXPECT_EQ(search.ModifyIPCXML(0, "<XML_VELMOR><MESSAGE_BODY/></XML_VELMOR>"), ERR_BAD_XML_ERROR);
    EXPECT_TRUE(log.Contains("bad xml str: "));
    EXPECT_EQ(search.ModifyIPCXML(0, nullptr), ERR_BAD_XML_ERROR);
    // The index is looked at before the text. With index 1 the unusable text "x" gives the
    // parameter error, while a null text at the valid index 0 gives the XML error.
    EXPECT_EQ(search.ModifyIPCXML(1, "x"), ERR_INPUT_PARAM_ERROR);

    IpcInfo now;
    // After all the refusals the record must be byte for byte what the reply made, and no address
    // may have been marked as assigned.
    ASSERT_EQ(search.GetIPCInfo(0, &now), 0);
    EXPECT_TRUE(SameRecord(now, ExpectedRecord(d)));
    EXPECT_TRUE(search.Assigned().empty());
}

// ---------------------------------------------------------------------------------------------
// The PC's network texts

class NetworkTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // Both paths lead into the test's own directory, where neither file exists until a test
        // writes it. A test that writes none therefore runs without a resolver configuration,
        // whatever the machine has.
        plat::SetResolverConfPathForTesting(dir.File("resolv.conf").c_str());
        plat::SetRouteTablePathForTesting(dir.File("route").c_str());
    }
    void TearDown() override {
        // The paths are set outside the fixture and outlive it, so they are reset to keep later
        // tests in the same process from reading this directory.
        plat::SetResolverConfPathForTesting(nullptr);
        plat::SetRouteTablePathForTesting(nullptr);
    }
    TempDir dir;
};

TEST_F(NetworkTexts, DefaultsWhenTheSystemGivesNoParameters) {
    LocalParamTexts texts = {};
    // The result is -1 and yet all five texts are filled, so a caller can use them after this
    // failure. Their order is address, netmask, gateway, first DNS and second DNS.
    EXPECT_EQ(CSearchDevice::GetLocalNetworkParam(texts), -1);  // no resolver configuration
    EXPECT_STREQ(texts[0], "192.168.1.253");
    EXPECT_STREQ(texts[1], "255.255.255.0");
    EXPECT_STREQ(texts[2], "192.168.1.1");
    EXPECT_STREQ(texts[3], "192.168.1.1");
    EXPECT_STREQ(texts[4], QX_SEARCH_DEFAULT_DNS2_DEFAULT);
    {
        // The inner block ends this setting before the next one begins. The variable is read on
        // each call to SetDefaultNetworkParam, so the new value shows at once.
        ScopedEnv dns2(QX_SEARCH_DEFAULT_DNS2_ENV, "1.0.0.1");
        CSearchDevice::SetDefaultNetworkParam(texts);
        EXPECT_STREQ(texts[4], "1.0.0.1");
    }
    // A value that is no address is not copied into the text; the built-in default takes its
    // place.
    ScopedEnv bad(QX_SEARCH_DEFAULT_DNS2_ENV, "not-an-address");
    CSearchDevice::SetDefaultNetworkParam(texts);
    EXPECT_STREQ(texts[4], QX_SEARCH_DEFAULT_DNS2_DEFAULT);
}

TEST_F(NetworkTexts, OnlyTheDnsTextsWhenNoAdapterCarriesTheRoute) {
    // Only one line here yields a server: the comment, the search line and the IPv6 server are
    // passed over. The second DNS text then becomes empty and does not fall back to a default.
    WriteFile(dir.File("resolv.conf"), "# comment\nsearch example\nnameserver 10.0.0.53\nnameserver fe80::1\n");
    WriteFile(dir.File("route"),
              "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
              "lo\t00000000\t0100007F\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    LocalParamTexts texts;
    // Known contents make it visible that result 1 leaves the address, netmask and gateway
    // untouched. The only default route runs over lo, which does not count as an adapter.
    for (auto& t : texts) snprintf(t, sizeof t, "kept");
    EXPECT_EQ(CSearchDevice::GetLocalNetworkParam(texts), 1);
    EXPECT_STREQ(texts[3], "10.0.0.53");
    EXPECT_STREQ(texts[4], "");  // a single IPv4 server
    EXPECT_STREQ(texts[0], "kept");
    EXPECT_STREQ(texts[1], "kept");
    EXPECT_STREQ(texts[2], "kept");
}

TEST_F(NetworkTexts, GetNetworkParamIndexesAndBuffers) {
    LogCapture log;
    ProbedSearch search;  // the texts come from the defaults: no resolver configuration
    char buf[64];
    EXPECT_EQ(search.GetNetworkParam(5, buf, sizeof buf), ERR_INPUT_PARAM_ERROR);
    EXPECT_TRUE(log.Contains("GetNetworkParam(): bad index: 5\n"));
    EXPECT_EQ(search.GetNetworkParam(-1, buf, sizeof buf), ERR_INPUT_PARAM_ERROR);
    // A null buffer gets 33, which is not the length of the current text; that has 13 characters.
    EXPECT_EQ(search.GetNetworkParam(0, nullptr, 0), 33);
    EXPECT_EQ(search.GetNetworkParam(0, buf, 4), ERR_BUFFER_TOO_SMALL_ERROR);
    EXPECT_EQ(search.GetNetworkParam(0, buf, 13), ERR_BUFFER_TOO_SMALL_ERROR);
    EXPECT_EQ(search.GetNetworkParam(0, buf, 0), ERR_BUFFER_TOO_SMALL_ERROR);
    EXPECT_EQ(search.GetNetworkParam(0, buf, -5), ERR_BUFFER_TOO_SMALL_ERROR);
    ASSERT_EQ(search.GetNetworkParam(0, buf, 14), 13);
    EXPECT_STREQ(buf, "192.168.1.253");
    ASSERT_EQ(search.GetNetworkParam(2, buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "192.168.1.1");

    // Texts once read are kept; an empty address or gateway is read again.
    search.SetLocal("10.1.2.3", "255.255.0.0", "10.1.0.1");
    ASSERT_EQ(search.GetNetworkParam(1, buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "255.255.0.0");
    search.SetLocal("10.1.2.3", "255.255.0.0", "");
    ASSERT_GT(search.GetNetworkParam(0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "192.168.1.253");
}

// ---------------------------------------------------------------------------------------------
// Candidates of the free-address probe

class ProbeCandidates : public NetworkTexts {
protected:
    // The base fixture's empty directory matters here too: a search without stored texts falls
    // back to the defaults and not to the machine's own network.
    ProbedSearch search;
    char out[32];
};

TEST_F(ProbeCandidates, FirstUnansweredCandidateFromTheTop) {
    LogCapture log;
    search.SetLocal("198.51.100.100", "255.255.255.0", "198.51.100.1");
    ASSERT_EQ(search.GetOneIPAddress(out, sizeof out), 14);
    EXPECT_STREQ(out, "198.51.100.254");
    // The search stops at the first free candidate, so exactly one address is probed. The PC at
    // 100 and the gateway at 1 are not in the way of 254.
    EXPECT_EQ(search.probed, std::vector<std::string>({"198.51.100.254"}));
    EXPECT_TRUE(log.Contains("got one ip: 198.51.100.254\n"));
}

TEST_F(ProbeCandidates, SkipsThePcTheGatewayFoundDevicesAndAssignedAddresses) {
    search.SetLocal("198.51.100.254", "255.255.255.0", "198.51.100.253");
    FakeIpc d;
    d.ip = "198.51.100.252";
    AddReply(search, d);
    search.Assign("198.51.100.251");
    // The four excluded addresses, 254 down to 251, must never reach the probe. Of those that do,
    // 250 answers and 249 gives -1, which is passed over just like an answer; 248 is the first one
    // taken.
    search.answer = [](const std::string& a) { return a == "198.51.100.250" ? 0 : (a == "198.51.100.249" ? -1 : 1); };
    ASSERT_EQ(search.GetOneIPAddress(out, sizeof out), 14);
    EXPECT_STREQ(out, "198.51.100.248");
    EXPECT_EQ(search.probed, std::vector<std::string>({"198.51.100.250", "198.51.100.249", "198.51.100.248"}));
}

TEST_F(ProbeCandidates, TheSlash24AroundThePcWhateverItsNetmask) {
    search.SetLocal("10.1.2.3", "255.255.0.0", "10.1.0.1");
    search.answer = [](const std::string&) { return 0; };  // everybody answers
    // Finding nothing free is not reported as an error; the caller has to compare the result with
    // the PC's own address to notice it.
    ASSERT_EQ(search.GetOneIPAddress(out, sizeof out), 8);
    EXPECT_STREQ(out, "10.1.2.3");  // the PC's own address
    ASSERT_EQ(search.probed.size(), 252u);  // 254 down to 2, without the PC
    EXPECT_EQ(search.probed.front(), "10.1.2.254");
    EXPECT_EQ(search.probed.back(), "10.1.2.2");
}

TEST_F(ProbeCandidates, NoProbeWithoutAUsableAddressOfThePc) {
    // An unspecified, a broadcast, a loopback and a multicast address and a text that is no
    // address: none has a usable network around it, so the text is handed back as it stands. The
    // gateway is filled in so that the texts are not read again.
    for (const char* own : {"0.0.0.0", "255.255.255.255", "127.0.0.1", "224.1.2.3", "not an address"}) {
        SCOPED_TRACE(own);
        search.probed.clear();
        search.SetLocal(own, "255.255.255.0", "10.0.0.1");
        ASSERT_EQ(search.GetOneIPAddress(out, sizeof out), static_cast<int>(strlen(own)));
        EXPECT_STREQ(out, own);
        EXPECT_TRUE(search.probed.empty());
    }
}

TEST_F(ProbeCandidates, BufferRules) {
    search.SetLocal("198.51.100.100", "255.255.255.0", "198.51.100.1");
    // Unlike GetNetworkParam, a null buffer is an error here and does not ask for the size. Both
    // this and size 0 are refused before a probe goes out.
    EXPECT_EQ(search.GetOneIPAddress(nullptr, 32), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(search.GetOneIPAddress(out, 0), ERR_BUFFER_TOO_SMALL_ERROR);
    EXPECT_TRUE(search.probed.empty());
    // The fill shows that a result that does not fit leaves the caller's buffer alone and is not
    // cut to size.
    memset(out, 'x', sizeof out);
    EXPECT_EQ(search.GetOneIPAddress(out, 14), ERR_BUFFER_TOO_SMALL_ERROR);  // "198.51.100.254" needs 15
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(search.GetOneIPAddress(out, 15), 14);
}

TEST_F(ProbeCandidates, DefaultsGiveTheDefaultNetwork) {
    ASSERT_EQ(search.GetOneIPAddress(out, sizeof out), 13);  // no resolver configuration: the defaults
    // The default PC address is 253, so the topmost candidate is free to be taken. The last check
    // shows that the defaults were also stored in the object.
    EXPECT_STREQ(out, "192.168.1.254");
    EXPECT_STREQ(search.Local(0), "192.168.1.253");
}

// ---------------------------------------------------------------------------------------------
// ICMP

TEST(Icmp, ChecksumAsRfc1071) {
    const uint8_t rfc[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    // The words add up to 0x2DDF0, the carry folds in to give 0xDDF2, and the complement is
    // 0x220D. Looking at the bytes in memory, not at the number, makes the check hold on hosts of
    // either byte order.
    uint16_t sum = CSearchDevice::IcmpChecksum(rfc, sizeof rfc);
    uint8_t stored[2];
    memcpy(stored, &sum, 2);
    EXPECT_EQ(stored[0], 0x22);
    EXPECT_EQ(stored[1], 0x0D);

    // The words are 0x0102 and 0x0300, their sum is 0x0402 and its complement 0xFBFD.
    const uint8_t odd[] = {0x01, 0x02, 0x03};  // the last byte is the high half of a word of its own
    sum = CSearchDevice::IcmpChecksum(odd, sizeof odd);
    memcpy(stored, &sum, 2);
    EXPECT_EQ(stored[0], 0xFB);
    EXPECT_EQ(stored[1], 0xFD);

    // An echo request with its checksum in place sums to zero.
    uint8_t echo[12] = {8, 0, 0, 0, 3, 0, 3, 0, 0x78, 0x56, 0x34, 0x12};
    sum = CSearchDevice::IcmpChecksum(echo, sizeof echo);
    // The sum is taken while the checksum bytes are still zero and then copied in without
    // swapping, since IcmpChecksum already returns it in memory order.
    memcpy(echo + 2, &sum, 2);
    EXPECT_EQ(CSearchDevice::IcmpChecksum(echo, sizeof echo), 0);
}

struct ReplyPacketCase {
    const char* name;
    plat::IcmpSocketKind kind;
    std::vector<uint8_t> packet;
    const char* from;
    bool reply;
};

// Builds a zeroed IPv4 header of ihlWords 4-byte words followed by icmpBytes of ICMP. The first
// byte holds version 4 and the header length, 0x45 for five words, and the source stands at offset
// 12, so ihlWords must be at least 4.
std::vector<uint8_t> IpPacket(const char* source, uint8_t ihlWords, uint8_t type, size_t icmpBytes) {
    std::vector<uint8_t> p(ihlWords * 4u + icmpBytes, 0);
    p[0] = static_cast<uint8_t>(0x40 | ihlWords);
    const uint32_t src = inet_addr(source);
    memcpy(&p[12], &src, 4);
    // With no ICMP bytes the header fills the whole packet, and the type would be written past its
    // end.
    if (p.size() > ihlWords * 4u) p[ihlWords * 4u] = type;
    return p;
}

TEST(Icmp, EchoReplyCheckOfRawAndPingSockets) {
    using K = plat::IcmpSocketKind;
    const char* probed = "10.231.7.200";
    // The refused raw rows mostly pass the probed address as sender, so the packet itself must
    // cause the refusal. Eight ICMP bytes are the least accepted. A ping socket delivers no IPv4
    // header, so a packet that starts with 0x45 is not read as type 0.
    const ReplyPacketCase cases[] = {
        {"raw reply", K::kRaw, IpPacket(probed, 5, 0, 8), "0.0.0.0", true},
        {"raw reply with options", K::kRaw, IpPacket(probed, 6, 0, 12), "0.0.0.0", true},
        {"raw from another host", K::kRaw, IpPacket("10.231.7.2", 5, 0, 8), probed, false},
        {"raw echo request", K::kRaw, IpPacket(probed, 5, 8, 8), probed, false},
        {"raw unreachable", K::kRaw, IpPacket(probed, 5, 3, 36), probed, false},
        {"raw ICMP part too short", K::kRaw, IpPacket(probed, 5, 0, 7), probed, false},
        {"raw header length beyond the packet", K::kRaw, IpPacket(probed, 15, 0, 0), probed, false},
        {"raw header length below 20", K::kRaw, IpPacket(probed, 4, 0, 12), probed, false},
        {"raw shorter than a header", K::kRaw, std::vector<uint8_t>(19, 0), probed, false},
        {"ping reply", K::kPing, {0, 0, 0x12, 0x34, 0, 7, 0, 0}, probed, true},
        {"ping reply from another host", K::kPing, {0, 0, 0x12, 0x34, 0, 7, 0, 0}, "10.231.7.2", false},
        {"ping too short", K::kPing, {0, 0, 0x12, 0x34, 0, 7, 0}, probed, false},
        {"ping with an IPv4 header read as one", K::kPing, IpPacket(probed, 5, 0, 8), probed, false},
    };
    for (const ReplyPacketCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSearchDevice::IsEchoReplyFrom(c.kind, c.packet.data(), c.packet.size(), inet_addr(c.from),
                                                 inet_addr(probed)),
                  c.reply);
    }
}

}  // namespace
}  // namespace qxtest

// The search, the network-setting requests and the free-address probe on a real network: a pair of
// network namespaces the test makes (NetLab.h), with the fake searchable device answering in the
// device's namespace and that namespace's kernel answering pings. Nothing is sent from the
// machine's own namespace.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../session/log_capture.h"
#include "FakeSearchDevice.h"
#include "NetLab.h"
#include "platform/icmp.h"
#include "platform/netif.h"
#include "qxnetsdk/qx_errors.h"
#include "search/SearchDevice.h"
#include "search_test_util.h"
#include "test_util.h"

namespace qxtest {
namespace {

const char kSearchRequest[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\nMsg_type=\"SYSTEM_SEARCHIPC_MESSAGE\"\n"
    "Msg_code=\"1\"\nMsg_flag=\"0\"\n/>\n<MESSAGE_BODY>\n</MESSAGE_BODY>\n</XML_VELMOR>";

std::string RequestWithBody(int code, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\nMsg_type=\"SYSTEM_SEARCHIPC_MESSAGE\"\n"
           "Msg_code=\"" + std::to_string(code) + "\"\nMsg_flag=\"0\"\n/>\n<MESSAGE_BODY>\n" + body +
           "\n</MESSAGE_BODY>\n</XML_VELMOR>";
}

std::string SerialBody(const std::string& serial) {
    return "<IPC_SERIALNUMBER\r\nSerialNumber=\"" + serial + "\"\r\n/>\r\n";
}

// The search requests the device received from distinct source ports.
size_t SearchSockets(FakeSearchDevice& device) {
    std::vector<uint16_t> ports;
    for (const SearchMessageSeen& m : device.Messages())
        if (m.code == 1 && std::find(ports.begin(), ports.end(), m.from.sin_port) == ports.end())
            ports.push_back(m.from.sin_port);
    return ports.size();
}

// A search with the fake device answering in the device's namespace.
struct SearchBench {
    explicit SearchBench(NetLab& lab) : device(lab.DeviceUdpSocket(kSearchPort)) {
        device.SetDevices({first});
        device.Start();
        search.SetSearchStatusCallBack(&SearchEvents::Callback, &events);
    }
    ~SearchBench() { search.StopSearchIPC(); }
    // Starts the search and waits for the first device.
    bool FindFirst() {
        if (search.StartSearchIPC() != 0) return false;
        const SearchEvents::Event e = events.WaitFor(0);
        return e.code == SEARCH_STATUS_NEW_DEVICE && e.index == 0;
    }

    FakeIpc first;
    FakeSearchDevice device;
    CSearchDevice search;
    SearchEvents events;
};

TEST(SearchOnTheLan, FindsNewAndChangedDevicesAsTheyDescribeThemselves) {
    RunInNetLab([](NetLab& lab) {
        SearchBench bench(lab);
        ASSERT_TRUE(bench.FindFirst());
        IpcInfo got;
        ASSERT_EQ(bench.search.GetIPCInfo(0, &got), 0);
        EXPECT_TRUE(SameRecord(got, ExpectedRecord(bench.first)));

        // The first request, as the device read it, went out from the socket bound to the PC's
        // address and from the one on any address.
        const auto request = bench.device.WaitForMessage(1);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->text, kSearchRequest);
        EXPECT_TRUE(WaitFor([&] { return SearchSockets(bench.device) == 2; }));

        // Another device is new; the repeated replies of the first one report nothing.
        FakeIpc second;
        second.serial = "QX20249999";
        second.ip = "10.231.7.9";
        second.user = "\xB9\xDC\xC0\xED\xD4\xB1";
        bench.device.SetDevices({bench.first, second});
        EXPECT_EQ(bench.search.SendSearchMsg(), 0);
        SearchEvents::Event e = bench.events.WaitFor(1);
        EXPECT_EQ(e.code, SEARCH_STATUS_NEW_DEVICE);
        EXPECT_EQ(e.index, 1);
        EXPECT_TRUE(SameRecord(e.record, ExpectedRecord(second)));

        // A device that reports another address has changed, at its old index. (Replies to one
        // request arrive on two sockets, so a reply that was on its way may come in between.)
        FakeIpc moved = bench.first;
        moved.ip = "10.231.7.77";
        bench.device.SetDevices({moved, second});
        bench.search.SendSearchMsg();
        EXPECT_TRUE(WaitFor([&] {
            for (const auto& ev : bench.events.Events())
                if (ev.code == SEARCH_STATUS_DEVICE_CHANGED && ev.index == 0 && SameRecord(ev.record, ExpectedRecord(moved)))
                    return true;
            return false;
        }));
        EXPECT_TRUE(WaitFor([&] { return bench.search.GetIPCInfo(0, &got) == 0 && SameRecord(got, ExpectedRecord(moved)); }));
        EXPECT_EQ(bench.search.GetSearchIPCCount(), 2);

        // A second start empties the table and reports that the thread already runs; the running
        // thread fills the table again, each device new.
        const size_t before = bench.events.Events().size();
        EXPECT_EQ(bench.search.StartSearchIPC(), ERR_START_THREAD_ERROR);
        EXPECT_EQ(bench.search.GetSearchIPCCount(), 0);
        bench.search.SendSearchMsg();
        EXPECT_TRUE(WaitFor([&] { return bench.search.GetSearchIPCCount() == 2; }));
        bench.search.StopSearchIPC();
        const auto events = bench.events.Events();
        std::vector<int> renewed;
        for (size_t i = before; i < events.size(); ++i)
            if (events[i].code == SEARCH_STATUS_NEW_DEVICE) renewed.push_back(events[i].index);
        EXPECT_EQ(renewed, std::vector<int>({0, 1}));
        EXPECT_EQ(bench.search.GetSearchIPCCount(), 2);  // the table stays readable
    });
}

// A reply padded to the given size inside the envelope (so that a cut loses its end tag).
std::string PaddedReply(const FakeIpc& d, size_t size) {
    std::string text = SearchReplyText(d);
    const std::string end = "</XML_VELMOR>";
    text.resize(text.find(end));
    const size_t room = size - text.size() - end.size();
    return text + "<!--" + std::string(room - 7, '-') + "-->" + end;
}

TEST(SearchOnTheLan, ADatagramAsLongAsTheBufferIsReadWhole) {
    RunInNetLab([](NetLab& lab) {
        SearchBench bench(lab);
        FakeIpc cut;
        cut.serial = "QX-ONE-BYTE-TOO-LONG";
        ASSERT_EQ(PaddedReply(bench.first, kSearchRecvSize).size(), kSearchRecvSize);
        bench.device.SetReplies({PaddedReply(cut, kSearchRecvSize + 1), PaddedReply(bench.first, kSearchRecvSize)});
        ASSERT_TRUE(bench.FindFirst());
        IpcInfo got;
        ASSERT_EQ(bench.search.GetIPCInfo(0, &got), 0);
        EXPECT_TRUE(SameRecord(got, ExpectedRecord(bench.first)));
        bench.search.StopSearchIPC();
        EXPECT_EQ(bench.search.GetSearchIPCCount(), 1);  // the longer one lost its end and was dropped
    });
}

TEST(SearchOnTheLan, NetworkSettingAndRestoreRequestsReachTheDevice) {
    RunInNetLab([](NetLab& lab) {
        SearchBench bench(lab);
        ASSERT_TRUE(bench.FindFirst());
        IpcInfo info;
        ASSERT_EQ(bench.search.GetIPCInfo(0, &info), 0);
        QX_SET_FIELD(info.LANConfig.IPAddress, "10.231.7.30");
        QX_SET_FIELD(info.LANConfig.Gateway, "10.231.7.254");
        info.LANConfig.DHCP = 1;

        size_t seen = bench.device.MessageCount();
        ASSERT_EQ(bench.search.ModifyIpc(0, &info), 0);
        auto m = bench.device.WaitForMessage(2, seen);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->text,
                  RequestWithBody(2, SerialBody("QX20240001") +
                                         "<LANConfig\r\nMacAddress=\"00:1A:2B:3C:4D:5E\"\r\nDHCP=\"1\"\r\n"
                                         "IPAddress=\"10.231.7.30\"\r\nNetmask=\"255.255.255.0\"\r\n"
                                         "Gateway=\"10.231.7.254\"\r\nDNS1=\"10.231.7.1\"\r\nDNS2=\"10.231.7.3\"\r\n/>\r\n"));
        seen = bench.device.MessageCount();
        QX_SET_FIELD(info.SerialNumber, "QX2024-RESTORE");
        ASSERT_EQ(bench.search.RestoreIPC(0, &info), 0);
        m = bench.device.WaitForMessage(5, seen, "QX2024-RESTORE");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->text, RequestWithBody(5, SerialBody("QX2024-RESTORE")));

        // Without the thread the requests go out at once from the calling thread; the record
        // changes at once.
        bench.search.StopSearchIPC();
        seen = bench.device.MessageCount();
        QX_SET_FIELD(info.LANConfig.IPAddress, "10.231.7.31");
        ASSERT_EQ(bench.search.ModifyIpc(0, &info), 0);
        IpcInfo now;
        ASSERT_EQ(bench.search.GetIPCInfo(0, &now), 0);
        EXPECT_TRUE(SameRecord(now, info));
        m = bench.device.WaitForMessage(2, seen, "10.231.7.31");
        ASSERT_TRUE(m);
        EXPECT_NE(m->body.find("IPAddress=\"10.231.7.31\"\r\n"), std::string::npos);
        seen = bench.device.MessageCount();
        ASSERT_EQ(bench.search.RestoreIPCBySn("QX-BY-SN"), 0);
        m = bench.device.WaitForMessage(5, seen, "QX-BY-SN");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->body, SerialBody("QX-BY-SN"));
        ASSERT_EQ(bench.search.SendSearchMsg(), 0);
        EXPECT_TRUE(bench.device.WaitForMessage(1, seen));
    });
}

TEST(SearchOnTheLan, AnInterfaceWithoutRouteDoesNotKeepRequestsFromTheOthers) {
    NetLabOptions options;
    options.defaultRoute = false;  // the socket on any address cannot send to the broadcast address
    RunInNetLab(options, [](NetLab& lab) {
        LogCapture log;
        SearchBench bench(lab);
        ASSERT_EQ(bench.search.RestoreIPCBySn("QX-NO-ROUTE"), 0);
        auto m = bench.device.WaitForMessage(5);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->body, SerialBody("QX-NO-ROUTE"));
        EXPECT_TRUE(log.Contains("sendto failed, error="));
        EXPECT_TRUE(log.Contains("send INADDR_BROADCAST to seach ipc......\r\n"));

        ASSERT_TRUE(bench.FindFirst());
        EXPECT_TRUE(log.Contains("SearchIPCThread(): sendto faile, error="));
        IpcInfo info;
        ASSERT_EQ(bench.search.GetIPCInfo(0, &info), 0);
        const size_t seen = bench.device.MessageCount();
        ASSERT_EQ(bench.search.ModifyIpc(0, &info), 0);
        EXPECT_TRUE(bench.device.WaitForMessage(2, seen));
    });
}

TEST(SearchOnTheLan, NetworkParametersOfTheAdapterThatRoutesToTheTarget) {
    RunInNetLab([](NetLab& lab) {
        TempDir dir;
        WriteFile(dir.File("resolv.conf"), "nameserver 10.231.7.2\nnameserver 10.231.7.3\nnameserver 10.231.7.4\n");
        plat::SetResolverConfPathForTesting(dir.File("resolv.conf").c_str());
        LocalParamTexts texts = {};
        EXPECT_EQ(CSearchDevice::GetLocalNetworkParam(texts), 1);
        EXPECT_STREQ(texts[0], NetLab::kPcAddress);
        EXPECT_STREQ(texts[1], NetLab::kNetmask);
        EXPECT_STREQ(texts[2], NetLab::kDeviceAddress);
        EXPECT_STREQ(texts[3], "10.231.7.2");
        EXPECT_STREQ(texts[4], "10.231.7.3");

        // With the default gateway in a second network of the adapter, its address in that network.
        ASSERT_TRUE(lab.Ip(true, {"addr", "add", "10.240.5.2/16", "dev", NetLab::kDeviceInterface}));
        ASSERT_TRUE(lab.Ip(false, {"addr", "add", "10.240.5.1/16", "dev", NetLab::kPcInterface}));
        ASSERT_TRUE(lab.Ip(false, {"route", "replace", "default", "via", "10.240.5.2"}));
        EXPECT_EQ(CSearchDevice::GetLocalNetworkParam(texts), 1);
        EXPECT_STREQ(texts[0], "10.240.5.1");
        EXPECT_STREQ(texts[1], "255.255.0.0");
        EXPECT_STREQ(texts[2], "10.240.5.2");

        // The route target is a setting: one the adapter has no route to leaves the address texts.
        ASSERT_TRUE(lab.Ip(false, {"route", "del", "default"}));
        LocalParamTexts kept;
        for (auto& t : kept) snprintf(t, sizeof t, "kept");
        EXPECT_EQ(CSearchDevice::GetLocalNetworkParam(kept), 1);
        EXPECT_STREQ(kept[0], "kept");
        ScopedEnv target(QX_SEARCH_ROUTE_TARGET_ENV, "10.231.7.200");  // reached over the first network
        EXPECT_EQ(CSearchDevice::GetLocalNetworkParam(kept), 1);
        EXPECT_STREQ(kept[0], NetLab::kPcAddress);  // no gateway: the adapter's first address
        EXPECT_STREQ(kept[2], "");
        plat::SetResolverConfPathForTesting(nullptr);
    });
}

// ---------------------------------------------------------------------------------------------
// The free-address probe

NetLabOptions DeviceAnswersFor254() {
    NetLabOptions options;
    options.deviceAddresses = {"10.231.7.254"};
    return options;
}

TEST(FreeAddressProbe, ProposesAnAddressNobodyAnswersForAndSkipsTakenOnes) {
    RunInNetLab(DeviceAnswersFor254(), [](NetLab& lab) {
        LogCapture log;
        SearchBench bench(lab);
        char out[32];
        ASSERT_EQ(bench.search.GetOneIPAddress(out, sizeof out), 12);
        EXPECT_STREQ(out, "10.231.7.253");  // .254 answered
        EXPECT_TRUE(log.Contains("got one ip: 10.231.7.253\n"));

        // A found device's address is passed over without a probe, and so is an address a
        // network-setting request gave to a device, also after the table was emptied.
        bench.first.ip = "10.231.7.253";
        bench.device.SetDevices({bench.first});
        ASSERT_TRUE(bench.FindFirst());
        bench.search.StopSearchIPC();
        IpcInfo info;
        ASSERT_EQ(bench.search.GetIPCInfo(0, &info), 0);
        QX_SET_FIELD(info.LANConfig.IPAddress, "10.231.7.252");
        ASSERT_EQ(bench.search.ModifyIpc(0, &info), 0);
        ASSERT_EQ(bench.search.StartSearchIPC(), 0);  // the table again as the device reports itself
        ASSERT_TRUE(WaitFor([&] {
            IpcInfo r;
            return bench.search.GetIPCInfo(0, &r) == 0 && std::string(r.LANConfig.IPAddress) == "10.231.7.253";
        }));
        bench.search.StopSearchIPC();
        ASSERT_EQ(bench.search.GetOneIPAddress(out, sizeof out), 12);
        EXPECT_STREQ(out, "10.231.7.251");
    });
}

TEST(FreeAddressProbe, PingSocketWhereRawSocketsAreNotPermitted) {
    RunInNetLab(DeviceAnswersFor254(), [](NetLab& lab) {
        ASSERT_TRUE(lab.AllowPingSockets(true));
        plat::SetRawIcmpAllowedForTesting(false);
        plat::IcmpSocketKind kind;
        const plat::Socket s = plat::OpenIcmpSocket(&kind);
        ASSERT_NE(s, plat::kInvalidSocket);
        EXPECT_EQ(kind, plat::IcmpSocketKind::kPing);
        plat::CloseSocket(s);
        CSearchDevice search;
        char out[32];
        EXPECT_EQ(search.GetOneIPAddress(out, sizeof out), 12);
        EXPECT_STREQ(out, "10.231.7.253");
        plat::SetRawIcmpAllowedForTesting(true);
    });
}

TEST(FreeAddressProbe, ThePcsOwnAddressWithoutAnyIcmpSocket) {
    RunInNetLab(DeviceAnswersFor254(), [](NetLab& lab) {
        ASSERT_TRUE(lab.AllowPingSockets(false));
        plat::SetRawIcmpAllowedForTesting(false);
        CSearchDevice search;
        EXPECT_EQ(CSearchDevice::PingAddress(inet_addr("10.231.7.254")), -1);
        char out[32];
        EXPECT_EQ(search.GetOneIPAddress(out, 10), ERR_BUFFER_TOO_SMALL_ERROR);
        EXPECT_EQ(search.GetOneIPAddress(out, 11), 10);
        EXPECT_STREQ(out, NetLab::kPcAddress);
        plat::SetRawIcmpAllowedForTesting(true);
    });
}

TEST(FreeAddressProbe, ThePcsOwnAddressWhenEveryCandidateAnswers) {
    RunInNetLab([](NetLab& lab) {
        // The device's namespace takes every address of the network as its own but the PC's.
        for (const char* range : {"10.231.7.2/31", "10.231.7.4/30", "10.231.7.8/29", "10.231.7.16/28", "10.231.7.32/27",
                                  "10.231.7.64/26", "10.231.7.128/25"})
            ASSERT_TRUE(lab.Ip(true, {"route", "add", "local", range, "dev", "lo", "table", "local"}));
        EXPECT_EQ(CSearchDevice::PingAddress(inet_addr("10.231.7.123")), 0);
        CSearchDevice search;
        char out[32];
        EXPECT_EQ(search.GetOneIPAddress(out, sizeof out), 10);
        EXPECT_STREQ(out, NetLab::kPcAddress);
    });
}

}  // namespace
}  // namespace qxtest

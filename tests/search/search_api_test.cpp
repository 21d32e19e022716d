// The device-search exports through the public header and the shared library only. The calls that
// send run in network namespaces of the test's own (NetLab.h) against the fake searchable device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeSearchDevice.h"
#include "NetLab.h"
#include "qxnetsdk.h"
#include "search_test_util.h"
#include "test_util.h"

namespace qxtest {
namespace {

// Every refusal comes before anything is sent, and none depends on the library's set-up.
void ExpectArgumentRefusals() {
    // The export calls need no handle, so they all work on the library's one found-device table.
    // No search has filled it at either point where this helper runs, which makes index 0 out of
    // range even though info is a valid, zeroed record.
    IpcInfo info;
    memset(&info, 0, sizeof info);
    char buf[64];
    EXPECT_EQ(QX_NETSDK_IPC_GetSearchIPCCount(), 0);
    EXPECT_EQ(QX_NETSDK_IPC_GetIPCInfo(0, &info), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(QX_NETSDK_IPC_GetIPCInfo(0, nullptr), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(QX_NETSDK_IPC_ModifyIPC(0, &info), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(QX_NETSDK_IPC_RestoreIPC(0, &info), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(QX_NETSDK_IPC_RestoreIPCBySn(""), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(QX_NETSDK_IPC_RestoreIPCBySn(nullptr), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(QX_NETSDK_IPC_GetOneIPAddress(nullptr, 16), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(QX_NETSDK_IPC_GetNetworkParam(5, buf, sizeof buf), ERR_INPUT_PARAM_ERROR);
    EXPECT_EQ(QX_NETSDK_IPC_GetNetworkParam(0, nullptr, 0), 33);
    EXPECT_EQ(QX_NETSDK_IPC_SetSearchStatusCallBack(nullptr, nullptr), 0);
}

TEST(SearchExports, ArgumentRefusalsBeforeInitAndAfterCleanup) {
    // The same list has to hold on both sides of the Init and Cleanup pair. A change that makes an
    // argument check wait for Init, or lets Cleanup leave a record behind, fails in one of the two
    // runs.
    ExpectArgumentRefusals();
    ASSERT_EQ(QX_NETSDK_IPC_Init(), 0);
    ASSERT_EQ(QX_NETSDK_IPC_Cleanup(), 0);
    ExpectArgumentRefusals();
}

TEST(SearchExports, SearchChangeRestoreAndProbeThroughThePublicInterface) {
    NetLabOptions options;
    // The device's namespace takes this address as well, so the free-address probe at the end
    // finds its first candidate in use and has to move on.
    options.deviceAddresses = {"10.231.7.254"};
    RunInNetLab(options, [](NetLab& lab) {
        FakeIpc d;
        // The device must be listening before the search starts, because the first event awaited
        // below comes from its reply to a search request.
        FakeSearchDevice device(lab.DeviceUdpSocket(3001));
        device.SetDevices({d});
        device.Start();
        SearchEvents events;
        ASSERT_EQ(QX_NETSDK_IPC_SetSearchStatusCallBack(&SearchEvents::Callback, &events), 0);
        ASSERT_EQ(QX_NETSDK_IPC_StartSearchIPC(), 0);
        const SearchEvents::Event e = events.WaitFor(0);
        ASSERT_EQ(e.code, SEARCH_STATUS_NEW_DEVICE);
        EXPECT_EQ(e.index, 0);
        QX_NETSDK_IPC_StopSearchIPC();  // the table stays
        EXPECT_EQ(QX_NETSDK_IPC_GetSearchIPCCount(), 1);
        IpcInfo info;
        ASSERT_EQ(QX_NETSDK_IPC_GetIPCInfo(0, &info), 0);
        EXPECT_TRUE(SameRecord(info, ExpectedRecord(d)));

        QX_SET_FIELD(info.LANConfig.IPAddress, "10.231.7.40");
        // The count is taken before the call so that the wait looks only at messages that arrive
        // after it. Code 2 is the network-setting request and code 5 the restore request.
        size_t seen = device.MessageCount();
        ASSERT_EQ(QX_NETSDK_IPC_ModifyIPC(0, &info), 0);
        auto m = device.WaitForMessage(2, seen);
        ASSERT_TRUE(m);
        EXPECT_NE(m->body.find("SerialNumber=\"QX20240001\"\r\n"), std::string::npos);
        EXPECT_NE(m->body.find("IPAddress=\"10.231.7.40\"\r\n"), std::string::npos);
        seen = device.MessageCount();
        ASSERT_EQ(QX_NETSDK_IPC_RestoreIPC(0, &info), 0);
        ASSERT_TRUE(device.WaitForMessage(5, seen));
        seen = device.MessageCount();
        ASSERT_EQ(QX_NETSDK_IPC_RestoreIPCBySn("QX-API"), 0);
        // The serial text narrows the wait: a late copy of the restore request above would carry
        // code 5 too and could arrive after the count was taken.
        m = device.WaitForMessage(5, seen, "QX-API");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->body, "<IPC_SERIALNUMBER\r\nSerialNumber=\"QX-API\"\r\n/>\r\n");

        char buf[64];
        ASSERT_GT(QX_NETSDK_IPC_GetNetworkParam(NETWORK_PARAM_IPADDRESS, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, NetLab::kPcAddress);
        ASSERT_GT(QX_NETSDK_IPC_GetNetworkParam(NETWORK_PARAM_NETMASK, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, NetLab::kNetmask);
        ASSERT_GT(QX_NETSDK_IPC_GetNetworkParam(NETWORK_PARAM_GATEWAY, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, NetLab::kDeviceAddress);

        // .254 answers, .40 was given to the device: the first free address is .253.
        ASSERT_EQ(QX_NETSDK_IPC_GetOneIPAddress(buf, sizeof buf), 12);
        // The 12 returned is the length of this text without its terminator.
        EXPECT_STREQ(buf, "10.231.7.253");
        // The library keeps the callback beyond this scope, so the pointer to events is withdrawn
        // before events is destroyed.
        QX_NETSDK_IPC_SetSearchStatusCallBack(nullptr, nullptr);
    });
}

TEST(SearchExports, CleanupStopsTheSearch) {
    RunInNetLab([](NetLab& lab) {
        FakeSearchDevice device(lab.DeviceUdpSocket(3001));
        device.Start();
        ASSERT_EQ(QX_NETSDK_IPC_Init(), 0);
        ASSERT_EQ(QX_NETSDK_IPC_StartSearchIPC(), 0);
        EXPECT_EQ(QX_NETSDK_IPC_StartSearchIPC(), ERR_START_THREAD_ERROR);  // it runs
        // One search request must have arrived before Cleanup, so that what Cleanup stops is a
        // thread already at work.
        EXPECT_TRUE(device.WaitForMessage(1));
        ASSERT_EQ(QX_NETSDK_IPC_Cleanup(), 0);
        // A start is refused while the thread runs, so the 0 here is the evidence that Cleanup
        // ended it. It also shows that a search can start without a new Init.
        EXPECT_EQ(QX_NETSDK_IPC_StartSearchIPC(), 0);  // it had been stopped
        EXPECT_EQ(QX_NETSDK_IPC_LogoutAll(), 0);       // so does the release of every session
        EXPECT_EQ(QX_NETSDK_IPC_StartSearchIPC(), 0);
        EXPECT_EQ(QX_NETSDK_IPC_StopSearchIPC(), 0);
    });
}

}  // namespace
}  // namespace qxtest

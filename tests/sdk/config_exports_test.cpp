// The log lines of the structured configuration exports: a GET logs as the configuration get by
// code, a SET as the configuration set by code with its text masked in the send pass, the manual
// clock setting with its own line and a system-control line, and the converters log nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "../session/log_capture.h"
#include "FakeDevice.h"
#include "qxnetsdk.h"

namespace {

// The status callback sets this while the test body polls it, hence the atomic. SetUp clears it
// before each login, so an earlier test's login cannot satisfy the wait.
std::atomic<bool> g_loggedIn{false};
void QX_CALLBACK OnStatus(QX_LONG, int code, void*, void*) {
    if (code == LINK_EVENT_LOGIN_OK) g_loggedIn = true;
}

class ConfigExportLog : public ::testing::Test {
protected:
    void SetUp() override {
        g_loggedIn = false;
        ASSERT_TRUE(device.Start());
        ASSERT_EQ(0, QX_NETSDK_IPC_Init());
        // The capture exists before the login, so the text may already hold login lines. The tests
        // therefore search for fragments and never compare the whole log.
        log = std::make_unique<LogCapture>();
        ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatus, nullptr));
        h = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
        ASSERT_NE(0, h);
        // Login hands back a handle before the device has accepted it; a configuration call is
        // only meaningful once the login event has arrived.
        ASSERT_TRUE(device.WaitUntil([] { return g_loggedIn.load(); }));
    }
    void TearDown() override {
        // Sessions end while the device still runs. TearDown also runs after a failed SetUp, when
        // log may still be null, and reset() on a null pointer does nothing.
        QX_NETSDK_IPC_LogoutAll();
        log.reset();
        QX_NETSDK_IPC_Cleanup();
        device.Stop();
    }
    // With handle 12, Entry("X") gives "X(12)", the form in which the log names a call and its
    // session.
    std::string Entry(const char* name) const { return std::string(name) + "(" + std::to_string(h) + ")"; }

    qxtest::FakeDevice device;
    std::unique_ptr<LogCapture> log;
    QX_LONG h = 0;
};

TEST_F(ConfigExportLog, ASetLogsAsTheSetByCodeAndNeverShowsItsPasswords) {
    UserConfig users{};
    users.count = 1;
    strcpy(users.Account[0].Username, "operator");
    strcpy(users.Account[0].Password, "Pw-s3cret");
    ASSERT_EQ(0, QX_NETSDK_IPC_SET_UserConfig(h, &users));
    // Waiting for the frame puts the log checks after the send, and the frame's clear password
    // shows that masking touches only the logged copy.
    const auto f = device.WaitForFrame(qxtest::FakeDevice::Match("SYSTEM_CONFIG_SET_MESSAGE", "223"));
    ASSERT_TRUE(f);
    ASSERT_NE(std::string::npos, f->BodyContent().find("Password=\"Pw-s3cret\"")) << "the device gets it as it is";

    const std::string text = log->Text();
    EXPECT_NE(std::string::npos, text.find(Entry("QX_NETSDK_IPC_SetDVRConfig")));
    // The user name proves that the body was logged at all; without it, the missing password below
    // would prove nothing.
    EXPECT_NE(std::string::npos, text.find("Username=\"operator\""));
    EXPECT_NE(std::string::npos, text.find("Password=\"***\""));
    EXPECT_EQ(std::string::npos, text.find("Pw-s3cret"));
}

TEST_F(ConfigExportLog, AGetLogsAsTheGetByCode) {
    ASSERT_EQ(0, QX_NETSDK_IPC_GET_NetworkConfig(h));
    const std::string text = log->Text();
    EXPECT_NE(std::string::npos, text.find(Entry("QX_NETSDK_IPC_GetDVRConfig") + " start..."));
    // The tick count differs from run to run, so the match stops at the equals sign.
    EXPECT_NE(std::string::npos, text.find(Entry("QX_NETSDK_IPC_GetDVRConfig") + " end,use tick="));
}

TEST_F(ConfigExportLog, TheManualClockLogsItsBodyThenTheSystemControl) {
    TimeManualConfig clock{};
    strcpy(clock.Time, "2024-05-06 07:08:09");
    clock.TimeZone = 480;
    ASSERT_EQ(0, QX_NETSDK_IPC_SET_TimeManualConfig(h, &clock));
    const std::string text = log->Text();
    const size_t own = text.find("Test111 <REQUEST_PARAM \r\nTime=\"2024-05-06 07:08:09\"\r\nTimeZone=\"480\"\r\n/>\r\n(" +
                                 std::to_string(h) + ")");
    ASSERT_NE(std::string::npos, own);
    // Searching from own, not from the start, is what checks the order of the two lines.
    EXPECT_NE(std::string::npos, text.find(Entry("QX_NETSDK_IPC_SystemControl"), own));
}

TEST_F(ConfigExportLog, TheConvertersLogNothing) {
    // Only text added after this point is examined, which relies on the captured text only
    // growing.
    const std::string before = log->Text();
    TimeConfig time{};
    strcpy(time.TimeMode, "NTP");
    char* xml = QX_NETSDK_IPC_XMLGET_TimeConfig(&time);
    ASSERT_NE(nullptr, xml);
    TimeConfig back{};
    EXPECT_EQ(0, QX_NETSDK_IPC_System_getTimeCfgByXml(&back, xml));
    EXPECT_EQ(-1, QX_NETSDK_IPC_System_getTimeCfgByXml(&back, "<x/>"));
    // The converter's string belongs to the library's allocator, so it goes back through this
    // export; a null pointer is answered with -1.
    EXPECT_EQ(0, QX_NETSDK_IPC_XMLGET_SAFE_FREE(xml));
    EXPECT_EQ(-1, QX_NETSDK_IPC_XMLGET_SAFE_FREE(nullptr));
    // The link thread may log meanwhile; nothing of the converters' shows.
    const std::string after = log->Text().substr(before.size());
    for (const char* piece : {"XMLGET", "ByXml", "SAFE_FREE", "TimeConfig", "NTP"})
        EXPECT_EQ(std::string::npos, after.find(piece)) << piece;
}

}  // namespace

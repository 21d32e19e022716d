// Host-side faults through the public header and the shared library only, against the fake
// device on loopback: a session logged out while other threads keep issuing requests on it, and
// two hundred sessions that reconnect at once after the device restarts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <map>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeDevice.h"
#include "test_util.h"
#include "qxnetsdk.h"

namespace qxtest {
namespace {

// Link events seen, per session and code.
class Events {
public:
    // Operator [] creates a missing counter at zero, so the first event of a session and code
    // makes it 1.
    void Add(QX_LONG id, int code) {
        std::lock_guard<std::mutex> g(m_mu);
        ++m_counts[{id, code}];
    }
    int Count(QX_LONG id, int code) {
        std::lock_guard<std::mutex> g(m_mu);
        // Looking up with find keeps a query from inserting an empty counter for a pair that was
        // never seen.
        auto it = m_counts.find({id, code});
        return it == m_counts.end() ? 0 : it->second;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mu);
        m_counts.clear();
    }

private:
    std::mutex m_mu;
    std::map<std::pair<QX_LONG, int>, int> m_counts;
};
// Global because OnStatus is a plain function registered with a null user pointer. It outlives
// each test, so SetUp clears it.
Events g_events;

void QX_CALLBACK OnStatus(QX_LONG id, int code, void*, void*) { g_events.Add(id, code); }

// The fixture opens no session itself; each test logs in what it needs, and TearDown checks that
// the descriptor count returns to where it started.
class FaultApi : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.Clear();
        ASSERT_TRUE(device.Start());
        // Taken after the device has started and before the library is initialised: the device's
        // own descriptors are part of the baseline, while whatever the library opens must be gone
        // again at the end.
        m_fdsBefore = OpenDescriptorCount();
        ASSERT_EQ(0, QX_NETSDK_IPC_Init());
        ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatus, nullptr));
    }
    void TearDown() override {
        {
            // The inner block limits this guard to the logout and the clean-up, so the descriptor
            // wait below does not eat into its 120 seconds.
            HangGuard guard("LogoutAll", 120000);
            QX_NETSDK_IPC_LogoutAll();
            QX_NETSDK_IPC_Cleanup();
        }
        // The count must match exactly, so a leaked descriptor fails the test just as one closed
        // too many does. It is polled because closing can lag behind the calls above.
        EXPECT_TRUE(WaitFor([&] { return OpenDescriptorCount() == m_fdsBefore; }, 20000))
            << "descriptors before " << m_fdsBefore << ", after " << OpenDescriptorCount();
        // The device stops only after the comparison, since its descriptors were counted in the
        // baseline.
        device.Stop();
    }
    QX_LONG LoggedIn() {
        // EXPECT is used here because ASSERT cannot appear in a function that returns a value; the
        // handle is returned even when the wait failed.
        const QX_LONG h = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
        EXPECT_NE(0, h);
        EXPECT_TRUE(WaitFor([&] { return g_events.Count(h, LINK_EVENT_LOGIN_OK) > 0; }, 15000));
        return h;
    }

    FakeDevice device;
    size_t m_fdsBefore = 0;
};

// Requests of every family race a logout of their session: each call either is served by the
// session or finds it gone, none crashes or hangs, and once the logout has returned every call
// finds the session gone.
TEST_F(FaultApi, LogoutWhileOtherThreadsIssueRequestsOnTheSession) {
    HangGuard guard("LogoutWhileOtherThreadsIssueRequests", 240000);
    // With an answer to the read request, GetUserData can finish on a reply instead of waiting out
    // its time limit on each turn of its thread.
    device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1034", [](FakeDevice& d, const FakeFrame& f) {
        FakeMessage m;
        m.body = "<RESPONSE_PARAM UserDevData=\"0102\" />";
        d.Reply(f, m);
    });
    TempDir dir;
    const std::string file = dir.File("fw.bin");
    WriteFile(file, std::string(4096, 'f'));
    using Request = std::function<QX_LONG(QX_LONG)>;
    // Each entry gets a thread of its own in every round, so all nine kinds of call overlap the
    // same logout.
    const std::vector<Request> requests = {
        [](QX_LONG h) { return QX_NETSDK_IPC_SystemControl(h, 1085, 0, "<R/>"); },
        [](QX_LONG h) { return QX_NETSDK_IPC_GetDeviceConfig(h, 1001); },
        [](QX_LONG h) { return QX_NETSDK_IPC_PTZControlEx(h, "<PTZ a=\"1\"/>"); },
        [](QX_LONG h) {
            const unsigned char data[] = {1, 2, 3};
            return QX_NETSDK_IPC_SetUserData(h, data, 3);
        },
        [](QX_LONG h) {
            char buf[16];
            int len = sizeof buf;
            return QX_NETSDK_IPC_GetUserData(h, buf, &len);
        },
        [&file](QX_LONG h) {
            // The result of the start is kept before the handle is closed, so only the start is
            // judged. Closing each time lets the next turn try a fresh upgrade.
            const QX_LONG rc = QX_NETSDK_IPC_Upgrade(h, file.c_str());
            QX_NETSDK_IPC_CloseUpgradeHandle(h);
            return rc;
        },
        [](QX_LONG h) { return QX_NETSDK_IPC_SerialSend(h, 0, "abc"); },
        [](QX_LONG h) { return QX_NETSDK_IPC_SetAutoReconnect(h, 1); },
        [](QX_LONG h) { return QX_NETSDK_IPC_Reconnect(h); },
    };
    // These are the answers a call may give around the logout. The serial port is not started in
    // this test, so "serial not started" is the normal reply of SerialSend on a live session.
    const std::set<QX_LONG> allowed = {0,
                                       ERR_INVALID_USERID_ERROR,
                                       ERR_NOT_CONNECTED_ERROR,
                                       ERR_NOT_LOGIN_ERROR,
                                       ERR_UPLOAD_BUSY_ERROR,
                                       ERR_DOWNLOAD_BUSY_ERROR,
                                       ERR_TRANSFER_IDLE_ERROR,
                                       ERR_SERIAL_NOT_START_ERROR};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const QX_LONG h = LoggedIn();
        std::atomic<bool> loggedOut{false};
        // The threads only count their findings, and the test body judges the totals after the
        // join.
        std::atomic<int> unexpected{0}, lateServed{0}, calls{0};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < requests.size(); ++i)
            threads.emplace_back([&, i] {
                for (;;) {
                    // The flag is read before the call. A call that merely overlaps the logout may
                    // end either way, but one begun after the logout returned must find the handle
                    // invalid. Each thread makes exactly one such call and then leaves its loop.
                    const bool after = loggedOut.load();
                    const QX_LONG rc = requests[i](h);
                    ++calls;
                    if (!allowed.count(rc)) ++unexpected;
                    if (after && rc != ERR_INVALID_USERID_ERROR) ++lateServed;
                    if (after) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        // The delay grows from 300 to 600 ms over the four rounds, so the logout meets the threads
        // at different moments.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + 100 * round));
        EXPECT_EQ(0, QX_NETSDK_IPC_Logout(h));
        // Set only after Logout has returned; setting it earlier would hold calls that are still
        // legitimately served to the stricter rule.
        loggedOut = true;
        for (auto& t : threads) t.join();
        EXPECT_EQ(0, unexpected.load());
        EXPECT_EQ(0, lateServed.load()) << "a call after the logout was served";
        // With nine threads, a total of nine would mean one call each, so more than nine shows
        // that the calls really repeated.
        EXPECT_GT(calls.load(), static_cast<int>(requests.size()));
        EXPECT_GE(g_events.Count(h, LINK_EVENT_LINK_EXIT), 1);
    }
    EXPECT_TRUE(device.WaitUntil([&] { return device.OpenConnections().empty(); }));
}

// Two hundred sessions with automatic reconnection; the device restarts on the same port: every
// session sees its link fail, reconnects and logs in again, and the logout of all of them leaves
// no descriptor behind.
TEST_F(FaultApi, TwoHundredSessionsReconnectAtOnceAfterTheDeviceRestarts) {
    HangGuard guard("TwoHundredSessionsReconnect", 280000);
    rlimit rl{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &rl));
    // Both ends of 200 loopback connections can take 400 descriptors or more. The soft limit rises
    // to 4096 or to the hard limit, whichever is smaller: a hard limit of 1024 gives 1024, a very
    // large one 4096.
    if (rl.rlim_cur < 2048 && rl.rlim_max > rl.rlim_cur) {
        rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    constexpr int kSessions = 200;
    device.SetRecording(false);
    // Handle 0 sets the default for sessions opened later, so this has to come before the logins.
    // The last line of the test switches it off again.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetAutoReconnect(0, 1));
    std::vector<QX_LONG> handles;
    for (int i = 0; i < kSessions; ++i) handles.push_back(QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin"));
    ASSERT_TRUE(device.WaitForLogins(kSessions, 120000));
    // The event counts are cumulative: 1 means the first login, and 2 means that the session also
    // came back after the restart.
    auto allLoggedIn = [&](int times) {
        return std::all_of(handles.begin(), handles.end(),
                           [&](QX_LONG h) { return g_events.Count(h, LINK_EVENT_LOGIN_OK) >= times; });
    };
    ASSERT_TRUE(WaitFor([&] { return allLoggedIn(1); }, 60000));

    ASSERT_TRUE(device.Restart());
    // The device's count also runs on across the restart, so 200 first logins and 200 repeated
    // ones make 400.
    EXPECT_TRUE(device.WaitForLogins(2 * kSessions, 180000)) << device.LoginsAccepted();
    EXPECT_TRUE(WaitFor([&] { return allLoggedIn(2); }, 60000));
    int reconnecting = 0;
    // The comparison adds 0 or 1, so a session that needed several attempts still counts once and
    // the sum can equal 200 only if every session reported reconnecting.
    for (QX_LONG h : handles) reconnecting += g_events.Count(h, LINK_EVENT_RECONNECTING) >= 1;
    EXPECT_EQ(kSessions, reconnecting);
    // Every session is served on its new link.
    for (QX_LONG h : handles) EXPECT_EQ(0, QX_NETSDK_IPC_GetDeviceConfig(h, 1001)) << h;

    EXPECT_EQ(0, QX_NETSDK_IPC_LogoutAll());
    // The device must see the links close as well; the host's own descriptors are compared in
    // TearDown.
    EXPECT_TRUE(device.WaitUntil([&] { return device.OpenConnections().empty(); }, 60000));
    ASSERT_EQ(0, QX_NETSDK_IPC_SetAutoReconnect(0, 0));
}

}  // namespace
}  // namespace qxtest

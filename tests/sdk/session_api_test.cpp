// Sessions and callbacks through the public header and the shared library only, against the fake
// device on loopback.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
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

// Checks what a host sees of login, logout, init, clean-up and status callbacks. The fixture
// starts a fresh fake device, initialises the library and registers a recording callback before
// each test body runs. Status callbacks append to one global log under a lock, and tests wait on
// that log, or on the device's list of open connections, before they assert. Log, callback
// registrations and logout target are process-wide, so tests depend on the fixture's order of
// set-up and tear-down and on restoring what they change.
struct Event {
    QX_LONG id;
    int code;
    std::string text;
    uintptr_t user;
    std::string who;
};

// What the host's callbacks saw, in order.
class EventLog {
public:
    void Add(Event e) {
        std::lock_guard<std::mutex> g(m_mu);
        m_events.push_back(std::move(e));
        m_cv.notify_all();
    }
    // Returns a copy, so a test can walk the events while callbacks go on appending.
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_events;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mu);
        m_events.clear();
    }
    // Waits for an event of this session and code from who (any when empty).
    bool WaitFor(QX_LONG id, int code, const std::string& who = "", int timeoutMs = 15000) {
        // The predicate scans the whole log, so an event that came before this call counts and the
        // wait ends at once. The result is false when the time runs out.
        std::unique_lock<std::mutex> g(m_mu);
        return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
            return std::any_of(m_events.begin(), m_events.end(), [&](const Event& e) {
                return e.id == id && e.code == code && (who.empty() || e.who == who);
            });
        });
    }
    // Looks once without waiting, so it suits only events that must already have been delivered.
    bool Has(QX_LONG id, int code) {
        std::lock_guard<std::mutex> g(m_mu);
        return std::any_of(m_events.begin(), m_events.end(),
                           [&](const Event& e) { return e.id == id && e.code == code; });
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

EventLog g_log;

void Recorder(QX_LONG id, int code, void* data, void* user, const char* who) {
    // Alarm data is not read as text, and null data gives an empty string. Copying the text lets
    // the log outlive the buffer behind the pointer.
    std::string text = code != LINK_EVENT_ALARM && data ? static_cast<const char*>(data) : "";
    g_log.Add({id, code, text, reinterpret_cast<uintptr_t>(user), who});
}
// Three separate functions, so the letter in the log tells which registration was called.
void QX_CALLBACK OnStatusA(QX_LONG id, int code, void* data, void* user) { Recorder(id, code, data, user, "A"); }
void QX_CALLBACK OnStatusB(QX_LONG id, int code, void* data, void* user) { Recorder(id, code, data, user, "B"); }
void QX_CALLBACK OnStatusC(QX_LONG id, int code, void* data, void* user) { Recorder(id, code, data, user, "C"); }

void* U(uintptr_t v) { return reinterpret_cast<void*>(v); }

class SessionApi : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.Clear();
        ASSERT_TRUE(device.Start());
        ASSERT_EQ(0, QX_NETSDK_IPC_Init());
        // The user value is the key of a registration: tests replace this callback by setting
        // another function with U(1), and remove it by setting null with U(1).
        ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatusA, U(1)));
    }
    void TearDown() override {
        // Must come before the clean-up, after which session calls are refused. It also works only
        // while the init count is one, so a test that calls Init or Cleanup itself has to end with
        // the count back at one.
        QX_NETSDK_IPC_LogoutAll();
        QX_NETSDK_IPC_Cleanup();
        device.Stop();
    }
    QX_LONG Login() { return QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin"); }
    // Login hands out the handle before the device has accepted it, hence the wait for the event.
    // EXPECT is used because gtest's ASSERT macros need a function that returns void.
    QX_LONG LoggedIn() {
        QX_LONG h = Login();
        EXPECT_NE(0, h);
        EXPECT_TRUE(g_log.WaitFor(h, LINK_EVENT_LOGIN_OK));
        return h;
    }
    // Waits rather than looks, since the device may notice a closed connection a little after the
    // host's call has returned.
    bool AllClosed() {
        return device.WaitUntil([&] { return device.OpenConnections().empty(); });
    }

    FakeDevice device;
};

TEST_F(SessionApi, LoginAndLogoutOneSession) {
    const QX_LONG h = LoggedIn();
    EXPECT_TRUE(g_log.Has(h, LINK_EVENT_CONNECTED));
    ASSERT_TRUE(device.WaitForLogins(1));
    EXPECT_EQ(0, QX_NETSDK_IPC_Logout(h));
    EXPECT_TRUE(g_log.Has(h, LINK_EVENT_LINK_EXIT)) << "the link has ended when the logout returns";
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_Logout(h));
    EXPECT_TRUE(AllClosed());
}

TEST_F(SessionApi, HundredSessionsAtOnce) {
    constexpr int kThreads = 4, kPerThread = 25;
    // Sized up front so that each thread writes only its own slots and needs no lock: thread 2
    // with i = 3 writes slot 53. The slots are read after the joins.
    std::vector<QX_LONG> handles(kThreads * kPerThread);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) handles[t * kPerThread + i] = Login();
        });
    for (auto& t : threads) t.join();
    const std::set<QX_LONG> distinct(handles.begin(), handles.end());
    EXPECT_EQ(handles.size(), distinct.size());
    // A single 0 among the handles would still pass the distinctness check, so failed logins are
    // looked for separately.
    EXPECT_EQ(0u, distinct.count(0));
    ASSERT_TRUE(device.WaitForLogins(handles.size(), 60000));
    for (QX_LONG h : handles) EXPECT_TRUE(g_log.WaitFor(h, LINK_EVENT_LOGIN_OK)) << h;

    EXPECT_EQ(0, QX_NETSDK_IPC_LogoutAll());
    EXPECT_TRUE(AllClosed());
    for (QX_LONG h : handles) EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_Logout(h));
}

TEST_F(SessionApi, MadeUpHandlesAreRefused) {
    const QX_LONG live = LoggedIn();
    for (QX_LONG h : {0, -1, INT_MIN, INT_MAX, live + 1, live + 1000}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_Logout(h));
    }
    // The refused calls must have left the real session untouched.
    EXPECT_EQ(0, QX_NETSDK_IPC_Logout(live));
}

TEST_F(SessionApi, LoginArguments) {
    EXPECT_EQ(0, QX_NETSDK_IPC_Login(nullptr, device.Port(), "admin", "admin"));
    EXPECT_EQ(0, QX_NETSDK_Server_Login("127.0.0.1", 0, "admin", "admin", nullptr));

    // Port 0 is taken from the plain login: the session exists and reports its failed connect.
    const QX_LONG zero = QX_NETSDK_IPC_Login("127.0.0.1", 0, "admin", "admin");
    ASSERT_NE(0, zero);
    EXPECT_TRUE(g_log.WaitFor(zero, LINK_EVENT_CONNECT_FAILED));
    // A session whose connect failed still holds its handle until it is logged out.
    EXPECT_EQ(0, QX_NETSDK_IPC_Logout(zero));

    // NULL user and password are empty texts.
    device.SetCredentials("", "");
    const QX_LONG empty = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), nullptr, nullptr);
    ASSERT_NE(0, empty);
    EXPECT_TRUE(g_log.WaitFor(empty, LINK_EVENT_LOGIN_OK));

    // Two logins to one device are two sessions.
    const QX_LONG a = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "", "");
    const QX_LONG b = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "", "");
    EXPECT_NE(a, b);
    EXPECT_TRUE(g_log.WaitFor(a, LINK_EVENT_LOGIN_OK));
    EXPECT_TRUE(g_log.WaitFor(b, LINK_EVENT_LOGIN_OK));
    EXPECT_EQ(0, QX_NETSDK_IPC_Logout(a));
    EXPECT_EQ(0, QX_NETSDK_IPC_Logout(b));
}

TEST_F(SessionApi, CleanupRefusesSessionCallsUntilTheNextInit) {
    const QX_LONG h = LoggedIn();
    ASSERT_EQ(0, QX_NETSDK_IPC_Cleanup());
    // Registrations that work while released; nothing may reach them.
    EXPECT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatusB, U(2)));
    EXPECT_EQ(0, QX_NETSDK_IPC_SetTimeSync(0, 10, 60));
    EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, QX_NETSDK_IPC_SetReplayDataCallBack(nullptr, U(2)));
    EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, QX_NETSDK_IPC_SetPlayActionEventCallBack(nullptr, U(2)));
    // Drops what was logged up to here, so the later check for an empty log covers only the time
    // after the clean-up.
    g_log.Clear();
    EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, QX_NETSDK_IPC_Logout(h));
    EXPECT_EQ(0, Login());
    // The clean-up asked the session to stop: its link closes, and its last events go nowhere.
    EXPECT_TRUE(AllClosed());
    // Closed connections do not prove that the last callback has run, so a late one gets time to
    // show up in the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(g_log.Events().empty());

    ASSERT_EQ(0, QX_NETSDK_IPC_Init());
    EXPECT_EQ(0, QX_NETSDK_IPC_Logout(h)) << "the session stayed in the list";
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_Logout(h));
}

TEST_F(SessionApi, LogoutAllDoesNothingWhileInitIsCountedTwice) {
    ASSERT_EQ(0, QX_NETSDK_IPC_Init());
    const QX_LONG h = LoggedIn();
    EXPECT_EQ(0, QX_NETSDK_IPC_LogoutAll());
    // LogoutAll returned 0 although it did nothing, so the open connection is what proves that the
    // session survived.
    EXPECT_EQ(1u, device.OpenConnections().size());
    EXPECT_EQ(0, QX_NETSDK_IPC_Cleanup());
    EXPECT_EQ(0, QX_NETSDK_IPC_LogoutAll());
    EXPECT_TRUE(AllClosed());
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_Logout(h));
}

TEST_F(SessionApi, CallbacksRunInAscendingUserOrder) {
    // Registered out of order; user values compare as unsigned numbers.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(nullptr, U(1)));
    // Signed comparison would put this value, which is -1, before 3. The expected order is 3,
    // 0x80000000, UINTPTR_MAX, hence A, B, C.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatusC, U(UINTPTR_MAX)));
    ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatusB, U(0x80000000u)));
    ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatusA, U(3)));
    const QX_LONG h = Login();
    // C is the last in the order, so once it has logged the login, A and B have logged it too.
    ASSERT_TRUE(g_log.WaitFor(h, LINK_EVENT_LOGIN_OK, "C"));
    std::vector<std::string> order;
    for (const Event& e : g_log.Events()) {
        EXPECT_EQ(h, e.id);
        order.push_back(e.who);
    }
    ASSERT_EQ(0u, order.size() % 3);
    for (size_t i = 0; i < order.size(); i += 3) {
        EXPECT_EQ("A", order[i]);
        EXPECT_EQ("B", order[i + 1]);
        EXPECT_EQ("C", order[i + 2]);
    }
}

// Removes itself on its first call and registers C; later events go to B and C.
void QX_CALLBACK SelfReplacing(QX_LONG id, int code, void* data, void* user) {
    Recorder(id, code, data, user, "A");
    // The user value handed to the callback is its own key, so this removes the running
    // registration.
    QX_NETSDK_IPC_SetStatusEventCallBack(nullptr, user);
    QX_NETSDK_IPC_SetStatusEventCallBack(OnStatusC, U(3));
}

TEST_F(SessionApi, CallbackRemovingItselfAndAddingAnother) {
    ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(SelfReplacing, U(1)));
    ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatusB, U(2)));
    const QX_LONG h = Login();
    ASSERT_TRUE(g_log.WaitFor(h, LINK_EVENT_LOGIN_OK, "C"));
    const auto events = g_log.Events();
    // One event gives A, B and the next gives B, C, so four entries are the least that shows the
    // change.
    ASSERT_GE(events.size(), 4u);
    // First event: A, then B from the same delivery (C comes only from the next one).
    EXPECT_EQ("A", events[0].who);
    EXPECT_EQ("B", events[1].who);
    EXPECT_EQ(events[0].code, events[1].code);
    for (size_t i = 2; i < events.size(); i += 2) {
        EXPECT_EQ("B", events[i].who);
        ASSERT_LT(i + 1, events.size());
        EXPECT_EQ("C", events[i + 1].who);
        EXPECT_EQ(events[i].code, events[i + 1].code);
    }
}

// Starts at 1 because 0 means success, so the untouched value cannot pass for a logout that
// worked.
std::atomic<int> g_logoutResult{1};
// 0 makes LogoutOnLogin end the session that the event belongs to; another value names the session
// to end instead.
std::atomic<int> g_logoutTarget{0};
void QX_CALLBACK LogoutOnLogin(QX_LONG id, int code, void* data, void* user) {
    Recorder(id, code, data, user, "A");
    if (code == LINK_EVENT_LOGIN_OK) g_logoutResult = QX_NETSDK_IPC_Logout(g_logoutTarget ? g_logoutTarget.load() : id);
}

TEST_F(SessionApi, LogoutFromInsideItsOwnCallback) {
    ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(LogoutOnLogin, U(1)));
    const QX_LONG h = Login();
    ASSERT_NE(0, h);
    // Unlike a logout from the test's thread, this one returns before the link has ended, so the
    // exit event has to be waited for.
    ASSERT_TRUE(g_log.WaitFor(h, LINK_EVENT_LINK_EXIT)) << "the link ends once the callback has returned";
    EXPECT_EQ(0, g_logoutResult.load());
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_Logout(h));
    EXPECT_TRUE(AllClosed());
}

TEST_F(SessionApi, LogoutOfAnotherSessionFromInsideACallback) {
    // Logs in while the fixture's callback is still registered, so this session's own login does
    // not trigger LogoutOnLogin.
    const QX_LONG other = LoggedIn();
    g_logoutTarget = other;
    ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(LogoutOnLogin, U(1)));
    const QX_LONG h = Login();
    ASSERT_TRUE(g_log.WaitFor(other, LINK_EVENT_LINK_EXIT));
    EXPECT_EQ(0, g_logoutResult.load());
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_Logout(other));
    EXPECT_TRUE(device.WaitUntil([&] { return device.OpenConnections().size() == 1; }));
    EXPECT_EQ(0, QX_NETSDK_IPC_Logout(h));
    // The target outlives the fixture; left set, it would point the callback at this old handle in
    // a later test.
    g_logoutTarget = 0;
}

TEST_F(SessionApi, TimeSyncQueriesTheDeviceTimeFromTheNextPass) {
    ASSERT_EQ(0, QX_NETSDK_IPC_SetTimeSync(0, 10, 60));
    LoggedIn();
    auto timeQuery = FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1048");
    EXPECT_FALSE(device.WaitForFrame(timeQuery, 500));
    // Switched on with the session already logged in: the setting reaches running sessions without
    // a new login.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetTimeSync(1, 10, 60));
    EXPECT_TRUE(device.WaitForFrame(timeQuery));
    // The setting takes no handle and belongs to the library, so it is switched off again for the
    // tests that follow.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetTimeSync(0, 10, 60));
}

// The count includes "." and "..", and for /proc/self/fd also the descriptor opendir holds, so it
// is only good for comparing with another count of the same directory. A directory that cannot be
// opened gives 0.
size_t CountEntries(const char* dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir)) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Run under the leak checker this shows nothing left behind; anywhere it shows no thread and no
// descriptor left behind.
TEST_F(SessionApi, ThousandLoginLogoutCycles) {
    ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(nullptr, U(1)));
    // Both baselines are taken after the set-up, so they include what the running device and
    // library already hold.
    const size_t threadsBefore = CountEntries("/proc/self/task");
    const size_t fdsBefore = CountEntries("/proc/self/fd");
    constexpr int kThreads = 10, kCycles = 100;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCycles; ++i) {
                const QX_LONG h = Login();
                // The logout follows at once, without waiting for a login event, so it can meet a
                // session that is still connecting. 10 threads with 100 cycles each make the 1000.
                if (h == 0 || QX_NETSDK_IPC_Logout(h) != 0) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_TRUE(AllClosed());
    // A thread leaves the task list a moment after it has told its owner that it ended.
    EXPECT_TRUE(WaitFor([&] { return CountEntries("/proc/self/task") == threadsBefore; })) << CountEntries("/proc/self/task");
    EXPECT_EQ(fdsBefore, CountEntries("/proc/self/fd"));
}

}  // namespace
}  // namespace qxtest

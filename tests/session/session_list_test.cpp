// The session list against the static core: handles, the per-session lock, the callback tables'
// rules and the sink's delivery, each on a list of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeDevice.h"
#include "log_capture.h"
#include "qxnetsdk/qx_events.h"
#include "session/PTZObjectList.h"
#include "test_util.h"

namespace qxtest {
namespace {

// One callback call as the host saw it.
struct Call {
    // The recording callback's own tag. OnStatusB differs from OnStatus in nothing but this tag,
    // so tests can tell which of the two functions ran for a given user value.
    std::string kind;
    int32_t id = 0;
    int code = 0;
    uintptr_t user = 0;
    // The pointer exactly as delivered. Tests compare it by address to check that the poster's own
    // buffer reached the host rather than a copy.
    const void* data = nullptr;
    std::string text;
    // The byte count for serial and playback calls, but the flag for play actions, so it can be
    // negative there.
    int size = 0;
    ReplayDataInfo info{};
};

// Every callback records into the one log, keyed by nothing but the arguments it got.
std::mutex g_mu;
// Guarded by g_mu because link threads and test threads both deliver. The order of the entries is
// the order of delivery, which several tests check.
std::vector<Call> g_calls;
// What OnPlayAction answers. ClearCalls sets it back to 0, so a test must assign it after the last
// clear.
int g_playResult = 0;

// Tests with a live session also call this after registering, because link events of that session
// may already have been recorded.
void ClearCalls() {
    std::lock_guard<std::mutex> g(g_mu);
    g_calls.clear();
    g_playResult = 0;
}
void Record(Call c) {
    std::lock_guard<std::mutex> g(g_mu);
    g_calls.push_back(std::move(c));
}
// Returns a copy taken under the lock, so a test can walk the result while a link thread is still
// adding calls.
std::vector<Call> Calls() {
    std::lock_guard<std::mutex> g(g_mu);
    return g_calls;
}

void OnStatus(QX_LONG id, int code, void* data, void* user) {
    Call c;
    c.kind = "status";
    c.id = id;
    c.code = code;
    c.user = reinterpret_cast<uintptr_t>(user);
    c.data = data;
    // An alarm carries a binary record, not a terminated string, so its data is kept as a pointer
    // and not read as text.
    if (code != LINK_EVENT_ALARM && data) c.text = static_cast<const char*>(data);
    Record(c);
}
// Records through OnStatus and then renames the entry. g_mu is not recursive, so it is locked here
// only after OnStatus has released it.
void OnStatusB(QX_LONG id, int code, void* data, void* user) {
    OnStatus(id, code, data, user);
    std::lock_guard<std::mutex> g(g_mu);
    g_calls.back().kind = "statusB";
}
void OnAux(QX_LONG id, int code, const char* body, void* user) {
    Call c;
    c.kind = "aux";
    c.id = id;
    c.code = code;
    c.user = reinterpret_cast<uintptr_t>(user);
    // A null body is recorded as empty text, since building a std::string from a null pointer is
    // undefined.
    c.text = body ? body : "";
    Record(c);
}
void OnSerial(QX_LONG id, AlarmItem* item, int size, void* user) {
    Call c;
    c.kind = "serial";
    c.id = id;
    c.user = reinterpret_cast<uintptr_t>(user);
    c.data = item;
    c.size = size;
    Record(c);
}
void OnReplay(QX_LONG id, int kind, void* data, int length, ReplayDataInfo* info) {
    Call c;
    c.kind = "replay";
    c.id = id;
    c.code = kind;
    c.data = data;
    c.size = length;
    // Copied by value because the User field differs from callback to callback; a kept pointer
    // would not preserve what this call saw.
    c.info = *info;
    c.user = reinterpret_cast<uintptr_t>(info->User);
    Record(c);
}
int OnPlayAction(QX_LONG id, int code, int flag, const char* body, void* user) {
    Call c;
    c.kind = "play";
    c.id = id;
    c.code = code;
    // The flag shares the size field, so the play action test reads its -3 back from there.
    c.size = flag;
    c.text = body ? body : "";
    c.user = reinterpret_cast<uintptr_t>(user);
    Record(c);
    return g_playResult;
}

void* U(uintptr_t v) { return reinterpret_cast<void*>(v); }

// A 168-byte alarm record with its code at offset 28.
struct FakeAlarmRecord {
    // Zero-filled, so the code is the one field with content. The alignment lets the bytes be
    // passed off as an AlarmItem pointer.
    alignas(8) unsigned char bytes[168] = {};
    explicit FakeAlarmRecord(int32_t code) { memcpy(bytes + 28, &code, sizeof code); }
    AlarmItem* item() { return reinterpret_cast<AlarmItem*>(bytes); }
};

class SessionListTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCalls(); }
    // Members are destroyed in reverse order of declaration, which would take the device away
    // first. Resetting the list here ends its sessions while the device still runs. For a test
    // that has already reset the list this is a no-op, and a device that was never started is not
    // stopped.
    void TearDown() override {
        list.reset();
        if (device.Running()) device.Stop();
    }
    // A session on the fake device, logged in.
    int32_t LoggedInSession() {
        // Started on first use, so tests that need no session run without a device, and later
        // sessions in one test share it.
        if (!device.Running()) {
            EXPECT_TRUE(device.Start());
        }
        // Read before Add, so a login that completes at once is still counted. For a second
        // session it is 1 and the wait is for 2, which the first session's login cannot satisfy.
        const size_t before = device.LoginsAccepted();
        int32_t h = list->Add("127.0.0.1", device.Port(), "admin", "admin", 1, 0, nullptr);
        EXPECT_NE(0, h);
        EXPECT_TRUE(device.WaitForLogins(before + 1));
        return h;
    }

    // Held by pointer so that a test can destroy the list midway and watch what its destructor
    // does.
    std::unique_ptr<CPTZObjectList> list{new CPTZObjectList};
    FakeDevice device;
};

// Setting the counter to INT32_MAX puts the next handle at the wrap. The first session takes
// INT32_MAX, and the counter goes on to 1 for the second.
TEST_F(SessionListTest, HandlesAreNonzeroAndSkipIdsInUse) {
    list->SetNextHandleForTesting(INT32_MAX);
    const int32_t a = LoggedInSession();
    const int32_t b = LoggedInSession();
    EXPECT_EQ(INT32_MAX, a);
    EXPECT_EQ(1, b) << "the counter wraps to 1, never to 0 or below";
    // Back at the wrap with INT32_MAX and 1 both live, the search has to step over the two and
    // settle on 2.
    list->SetNextHandleForTesting(INT32_MAX);
    EXPECT_EQ(2, LoggedInSession()) << "ids of live sessions are skipped";
    EXPECT_EQ(0, list->Logout(a));
    list->SetNextHandleForTesting(INT32_MAX);
    EXPECT_EQ(INT32_MAX, LoggedInSession()) << "a logged-out id is free again";
    // Four sessions were added and one logged out, leaving 1, 2 and INT32_MAX. Both counts must
    // agree, as a handle without a session would be a leftover.
    EXPECT_EQ(3u, list->SessionCount());
    EXPECT_EQ(3u, list->LiveHandleCount());
    EXPECT_EQ(0, list->ReleaseAll(-1));
    EXPECT_EQ(0u, list->SessionCount());
    EXPECT_EQ(0u, list->LiveHandleCount());
}

// Add reports failure as 0, which is never a valid handle, so the reason can be read only from the
// log. The ports tried lie just outside the range 1 to 65535. The final counts show that a refused
// call leaves neither a session nor a reserved handle.
TEST_F(SessionListTest, AddRefusesBadArguments) {
    LogCapture log;
    EXPECT_EQ(0, list->Add(nullptr, 8091, "a", "b", 1, 0, nullptr));
    EXPECT_TRUE(log.Contains("input param error!, server is null."));
    EXPECT_EQ(0, list->Add("127.0.0.1", 0, "a", "b", 1, 1, nullptr));
    EXPECT_TRUE(log.Contains("input param error!, port=0."));
    EXPECT_EQ(0, list->Add("127.0.0.1", 65536, "a", "b", 1, 0, nullptr));
    EXPECT_TRUE(log.Contains("input param error!, port=65536."));
    EXPECT_EQ(0u, list->SessionCount());
    EXPECT_EQ(0u, list->LiveHandleCount());

    // Port 0 with login mode 2: a session named by the server alone.
    const int32_t h = list->Add("127.0.0.1", 0, "a", "b", 2, 0, nullptr);
    ASSERT_NE(0, h);
    // The lookup name is the bare server here. A port of 0 is not appended, so the form with ":0"
    // must find nothing.
    EXPECT_EQ(h, list->FindObjectByName("127.0.0.1"));
    EXPECT_EQ(0, list->FindObjectByName("127.0.0.1:0"));
    EXPECT_EQ(0, list->Logout(h));
}

TEST_F(SessionListTest, UnknownHandlesLeaveNothingBehind) {
    const int32_t live = LoggedInSession();
    list->SetStatusEventCallBack(OnStatus, U(1));
    // Snapshots taken while one session and one callback exist. A lookup that inserted an entry or
    // created a lock for an unknown handle would raise one of these counts.
    const size_t sessions = list->SessionCount(), handles = list->LiveHandleCount(),
                 locks = list->NamedLockCount(), callbacks = list->CallbackCount();
    // The values cover zero, negatives, both ends of the range and the direct neighbour of the
    // live handle.
    for (int32_t h : {0, -1, INT32_MIN, INT32_MAX, live + 1, 12345}) {
        SCOPED_TRACE(h);
        bool ran = false;
        EXPECT_EQ(ERR_INVALID_USERID_ERROR, list->CallSession(h, [&](CPTZControlClass&) {
            ran = true;
            return 0;
        }));
        EXPECT_FALSE(ran);
        EXPECT_EQ(ERR_INVALID_USERID_ERROR, list->Logout(h));
        EXPECT_EQ(nullptr, list->FindObject(h, false));
        EXPECT_EQ(nullptr, list->FindObject(h, true));
    }
    EXPECT_EQ(sessions, list->SessionCount());
    EXPECT_EQ(handles, list->LiveHandleCount());
    EXPECT_EQ(locks, list->NamedLockCount());
    EXPECT_EQ(callbacks, list->CallbackCount());
    // The live session still answers, so the failed calls have not disturbed it.
    EXPECT_EQ(0, list->CallSession(live, [](CPTZControlClass&) { return 0; }));
}

// The first thread sits inside CallSession until released, which keeps the session's lock held.
// The logout must still be pending after 300 ms and succeed once the call returns. A second logout
// then finds the handle gone.
TEST_F(SessionListTest, LogoutWaitsForCallInProgress) {
    const int32_t h = LoggedInSession();
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::thread first([&] {
        list->CallSession(h, [&](CPTZControlClass&) {
            entered.set_value();
            released.wait();
            return 0;
        });
    });
    // Without this wait the logout could take the lock before the first call does, and would have
    // nothing to wait for.
    entered.get_future().wait();
    auto logout = std::async(std::launch::async, [&] { return list->Logout(h); });
    EXPECT_EQ(std::future_status::timeout, logout.wait_for(std::chrono::milliseconds(300)))
        << "the logout waits for the call in progress";
    release.set_value();
    first.join();
    EXPECT_EQ(0, logout.get());
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, list->Logout(h));
    EXPECT_EQ(0u, list->LiveHandleCount());
}

// A caller that found the session and then queued on its lock must check again once it gets the
// lock. Here the session is logged out in the meantime, so the queued call has to return the
// invalid handle error without running its function.
TEST_F(SessionListTest, CallerWaitingForTheLockOfALoggedOutSessionGetsInvalidHandle) {
    const int32_t h = LoggedInSession();
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> secondRan{false};
    // Starts at a value other than success, so the 0 checked below proves that the inner logout
    // ran.
    int logoutResult = 1;
    std::thread first([&] {
        list->CallSession(h, [&](CPTZControlClass&) {
            entered.set_value();
            released.wait();
            // The session goes while this call still holds its lock (the lock is recursive).
            logoutResult = list->Logout(h);
            return 0;
        });
    });
    entered.get_future().wait();
    auto second = std::async(std::launch::async, [&] {
        return list->CallSession(h, [&](CPTZControlClass&) {
            secondRan = true;
            return 0;
        });
    });
    // The pause gives the second call time to look up the session before it goes. Arriving later,
    // it would get the same error from the plain lookup, and the check after the wait would not be
    // exercised.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the second call queues on the lock
    release.set_value();
    first.join();
    EXPECT_EQ(0, logoutResult);
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, second.get());
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(0u, list->SessionCount());
    EXPECT_EQ(0u, list->LiveHandleCount());
}

TEST_F(SessionListTest, DestructorStopsAndDeletesEverySession) {
    LoggedInSession();
    LoggedInSession();
    ASSERT_EQ(2u, device.OpenConnections().size());
    list.reset();
    // The device notices closed connections on its own time, so the test waits for them to
    // disappear instead of checking once.
    EXPECT_TRUE(device.WaitUntil([&] { return device.OpenConnections().empty(); }));
}

TEST_F(SessionListTest, RegistrationRules) {
    // A step with a null function is a removal, and the user value then selects the entry.
    struct Step {
        StatusEventCallBack fn;
        uintptr_t user;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<std::string, uintptr_t>> expected;  // callbacks of one event, in order
    };
    // The user value is the key and sets the delivery order. UINTPTR_MAX comes last, whereas a
    // signed comparison would read it as -1 and put it first. A null function with user 0 removes
    // a lone entry even when its user is 5, yet changes nothing when two entries exist and neither
    // is under 0. Removing the unknown user 7 still returns 0.
    const Case cases[] = {
        {"ascending unsigned user order", {{OnStatusB, 3}, {OnStatus, UINTPTR_MAX}, {OnStatus, 1}},
         {{"status", 1}, {"statusB", 3}, {"status", UINTPTR_MAX}}},
        {"same user replaces", {{OnStatus, 5}, {OnStatusB, 5}}, {{"statusB", 5}}},
        {"null with user 0 empties a table of one", {{OnStatus, 5}, {nullptr, 0}}, {}},
        {"null with user 0 leaves two", {{OnStatus, 5}, {OnStatusB, 6}, {nullptr, 0}},
         {{"status", 5}, {"statusB", 6}}},
        {"null removes its user only", {{OnStatus, 5}, {OnStatusB, 6}, {nullptr, 6}, {nullptr, 7}}, {{"status", 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case, so registrations of one case cannot show up in the next.
        CPTZObjectList l;
        for (const Step& s : c.steps) EXPECT_EQ(0, l.SetStatusEventCallBack(s.fn, U(s.user)));
        ClearCalls();
        l.PostLinkEventMsg(nullptr, LINK_EVENT_CONNECTED, "x");
        std::vector<std::pair<std::string, uintptr_t>> got;
        for (const Call& call : Calls()) got.emplace_back(call.kind, call.user);
        EXPECT_EQ(c.expected, got);
    }

    // The playback table knows no single-entry rule: (NULL, 0) removes only the entry under 0.
    list->SetReplayDataCallBack(OnReplay, U(5));
    list->SetReplayDataCallBack(nullptr, U(0));
    EXPECT_EQ(1u, list->CallbackCount());
    list->SetReplayDataCallBack(OnReplay, U(0));
    list->SetReplayDataCallBack(nullptr, U(0));
    EXPECT_EQ(1u, list->CallbackCount());
    list->SetReplayDataCallBack(nullptr, U(5));
    EXPECT_EQ(0u, list->CallbackCount());
}

TEST_F(SessionListTest, RepliesArePackedUnsigned) {
    list->SetAUXResponseCallBack(OnAux, U(1));
    list->SetStatusEventCallBack(OnStatus, U(1));
    // Both forms keep the low 24 bits of the code and differ in the top byte. For aux, a flag of 1
    // gives 0x01000000 + 200 = 16777416. For ptz, the top byte is the flag's own top byte, so flag
    // 1 leaves 200 and flag 0x7F000000 gives 0x7FFFFFFF. A negative flag keeps the top bit in
    // both: INT_MIN with 1007 gives 0x800003EF.
    struct Case {
        int code, flag, aux, ptz;
    };
    const Case cases[] = {
        {200, 1, 16777416, 200},
        {200, -1, -16777016, static_cast<int>(0xFF0000C8u)},
        {200, 0, 200, 200},
        {0x7FFFFFFF, 0x1FF, static_cast<int>(0xFFFFFFFFu), 0x00FFFFFF},  // only the flag's low 8 bits move up
        {-1, 0x7F000000, 0x00FFFFFF, 0x7FFFFFFF},  // a positive flag: only its low 8 bits, here 0
        {1007, INT_MIN, static_cast<int>(0x800003EFu), static_cast<int>(0x800003EFu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.flag));
        ClearCalls();
        EXPECT_EQ(0, list->PostAuxResponseMsg(nullptr, c.code, c.flag, "body"));
        // PTZ replies have no table of their own here: they arrive at the status callback, which
        // is why both callbacks are registered above.
        EXPECT_EQ(0, list->PostPTZResponseMsg(nullptr, c.code, c.flag, "ptz"));
        auto calls = Calls();
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(c.aux, calls[0].code);
        EXPECT_EQ("body", calls[0].text);
        EXPECT_EQ(c.ptz, calls[1].code);
        EXPECT_EQ("ptz", calls[1].text);
    }
}

TEST_F(SessionListTest, AuxReplyLogLinesMaskSecrets) {
    LogCapture log;
    list->SetAUXResponseCallBack(OnAux, U(1));
    list->PostAuxResponseMsg(nullptr, 1002, 0, "<WIFI Password=\"hunter2\" Essid=\"net\" />");
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ("<WIFI Password=\"hunter2\" Essid=\"net\" />", Calls()[0].text) << "the host gets the text unchanged";
    EXPECT_TRUE(log.Contains("msg flag 0, msg_code 1002"));
    // Shows that the body did reach the log. Without it, the check that the password is absent
    // would also pass if nothing had been logged.
    EXPECT_TRUE(log.Contains("Essid=\"net\""));
    EXPECT_FALSE(log.Contains("hunter2"));
}

// Code 1 goes to the status callback alone and code 24 to both serial callbacks. The records are
// posted through the connection rather than with a null one, so the callbacks receive the
// session's handle as id.
TEST_F(SessionListTest, AlarmItemsGoToStatusOrSerialByCode) {
    const int32_t h = LoggedInSession();
    list->SetStatusEventCallBack(OnStatus, U(1));
    list->RegisterSerialDataCallBack(OnSerial, U(2), [] { return 0; });
    list->RegisterSerialDataCallBack(OnSerial, U(3), [] { return 0; });
    // Drops the link events recorded since the status callback was registered.
    ClearCalls();
    FakeAlarmRecord motion(1), serial(24);
    CPTZControlClass* conn = list->FindObject(h, false);
    ASSERT_NE(nullptr, conn);
    EXPECT_EQ(0, conn->PostAlarmMsg(motion.item()));
    EXPECT_EQ(0, conn->PostAlarmMsg(serial.item()));
    std::vector<Call> calls;
    for (const Call& c : Calls())
        if (c.kind != "status" || c.code == LINK_EVENT_ALARM) calls.push_back(c);  // link events may interleave
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("status", calls[0].kind);
    EXPECT_EQ(LINK_EVENT_ALARM, calls[0].code);
    // The same address, so the host is handed the poster's record itself.
    EXPECT_EQ(motion.bytes, calls[0].data);
    EXPECT_EQ(h, calls[0].id);
    // The serial callbacks run in ascending user order, so calls 1 and 2 carry users 2 and 3.
    for (int i : {1, 2}) {
        EXPECT_EQ("serial", calls[i].kind);
        EXPECT_EQ(168, calls[i].size);
        EXPECT_EQ(serial.bytes, calls[i].data);
        EXPECT_EQ(h, calls[i].id);
        EXPECT_EQ(static_cast<uintptr_t>(i + 1), calls[i].user);
    }
}

TEST_F(SessionListTest, SerialRegistrationRunsTheRequestUnderTheTableLock) {
    std::atomic<bool> delivered{false};
    // Declared outside the request because the thread outlives it. Joining inside the request
    // would deadlock, as the thread is waiting for the lock the request runs under.
    std::thread deliverer;
    const int r = list->RegisterSerialDataCallBack(OnSerial, U(1), [&] {
        // A delivery from another thread waits until the request is done.
        deliverer = std::thread([&] {
            FakeAlarmRecord serial(24);
            list->PostAlarmMsg(nullptr, serial.item());
            delivered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(delivered);
        return -42;
    });
    deliverer.join();
    // The request's result is passed back unchanged. The one recorded call shows that the callback
    // was registered even though the request returned a negative value.
    EXPECT_EQ(-42, r);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(1u, Calls().size());
}

// Registered as 9 then 7 but called as 7 then 9. Each callback finds its own user value in the
// info record, while media pointer, length and the other fields are the same for both.
TEST_F(SessionListTest, PlaybackDataCarriesEachCallbacksUserValue) {
    list->SetReplayDataCallBack(OnReplay, U(9));
    list->SetReplayDataCallBack(OnReplay, U(7));
    ReplayDataInfo info{};
    info.KeyFrame = 1;
    info.TimeStamp = 1234.5;
    const char media[] = "frame";
    // The length 5 counts the letters of "frame" without the terminating zero.
    EXPECT_EQ(0, list->PostReplayData(nullptr, 0, media, 5, &info));
    auto calls = Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(7u, calls[0].user);
    EXPECT_EQ(9u, calls[1].user);
    for (const Call& c : calls) {
        EXPECT_EQ(media, c.data);
        EXPECT_EQ(5, c.size);
        EXPECT_EQ(1, c.info.KeyFrame);
        EXPECT_EQ(1234.5, c.info.TimeStamp);
    }
    EXPECT_EQ(nullptr, info.User) << "the connection's record is left as it was";
}

TEST_F(SessionListTest, PlayActionResultGoesBackToTheConnection) {
    // With no handler there is nobody to answer, so the connection gets an error instead of a
    // default result of 0.
    EXPECT_EQ(ERR_SOCKET_ERROR, list->PostReplayControlMsg(nullptr, 12, 0, "b"));
    g_playResult = 77;
    list->SetPlayActionEventCallBack(OnPlayAction, U(4));
    // The flag arrives as a separate argument and keeps its sign, unlike in the aux and PTZ
    // replies, where it is packed into the code.
    EXPECT_EQ(77, list->PostReplayControlMsg(nullptr, 12, -3, "body"));
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ(12, Calls()[0].code);
    EXPECT_EQ(-3, Calls()[0].size);
    EXPECT_EQ("body", Calls()[0].text);
    EXPECT_EQ(4u, Calls()[0].user);
    // A null function removes the handler although it was registered under user 4 and the user
    // given here is null.
    list->SetPlayActionEventCallBack(nullptr, nullptr);
    EXPECT_EQ(ERR_SOCKET_ERROR, list->PostReplayControlMsg(nullptr, 12, 0, "b"));
}

TEST_F(SessionListTest, ReleasedListDeliversNothing) {
    const int32_t h = LoggedInSession();
    list->SetStatusEventCallBack(OnStatus, U(1));
    list->SetAUXResponseCallBack(OnAux, U(1));
    list->RegisterSerialDataCallBack(OnSerial, U(1), [] { return 0; });
    list->SetReplayDataCallBack(OnReplay, U(1));
    list->SetPlayActionEventCallBack(OnPlayAction, U(1));
    // Raised by hand while the session and all five kinds of callback are still in place, so the
    // refusals below come from this flag and not from an empty list.
    list->m_bHaveEnterRelease = 1;
    ClearCalls();
    FakeAlarmRecord motion(1), serial(24);
    ReplayDataInfo info{};
    const int refused = ERR_DLL_NOINITORRELEASE_ERROR;
    EXPECT_EQ(refused, list->PostLinkEventMsg(nullptr, 1, "t"));
    EXPECT_EQ(refused, list->PostPTZResponseMsg(nullptr, 1, 0, "t"));
    EXPECT_EQ(refused, list->PostAuxResponseMsg(nullptr, 1, 0, "t"));
    EXPECT_EQ(refused, list->PostAlarmMsg(nullptr, motion.item()));
    EXPECT_EQ(refused, list->PostAlarmMsg(nullptr, serial.item()));
    EXPECT_EQ(refused, list->PostReplayData(nullptr, 1, "x", 1, &info));
    EXPECT_EQ(refused, list->PostReplayControlMsg(nullptr, 1, 0, "t"));
    EXPECT_EQ(refused, list->PostExtraMsg(1, 2, 3));
    EXPECT_EQ(refused, list->OnAudioFrame(0, "x", 1));
    EXPECT_EQ(refused, list->Logout(h));
    EXPECT_EQ(refused, list->CallSession(h, [](CPTZControlClass&) { return 0; }));
    EXPECT_EQ(refused, list->FindObjectByName("127.0.0.1"));
    EXPECT_EQ(nullptr, list->FindObject(h, false));
    // Add returns a handle, so a refusal shows as 0 rather than as the error code.
    EXPECT_EQ(0, list->Add("127.0.0.1", device.Port(), "admin", "admin", 1, 0, nullptr));
    EXPECT_EQ(refused, list->SetReplayDataCallBack(nullptr, U(1)));
    EXPECT_EQ(refused, list->SetPlayActionEventCallBack(nullptr, nullptr));
    // The setters differ: those for playback data and play actions refuse on a released list,
    // while the status and aux setters and SetTimeSync still return 0.
    EXPECT_EQ(0, list->SetStatusEventCallBack(nullptr, U(1)));
    EXPECT_EQ(0, list->SetAUXResponseCallBack(nullptr, U(1)));
    EXPECT_EQ(0, list->SetTimeSync(1, 5, 30));
    EXPECT_TRUE(Calls().empty());

    // Init makes the list usable again. The logout succeeds because the refused one above left the
    // session in place.
    list->Init();
    EXPECT_EQ(0, list->Logout(h));
}

}  // namespace
}  // namespace qxtest

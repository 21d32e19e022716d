// The host calls back into the library from inside its callbacks: it logs out the session the
// callback reports for, or cleans the library up and initialises it again, from every kind of
// callback (status events on the link thread and on the transfer thread, alarms, PTZ replies,
// auxiliary replies, serial data, playback data, play actions, captured and encoded audio). Each
// case must neither hang nor crash nor leave a thread or descriptor behind, and the library must
// work as before afterwards. Against the fake device and the scripted sound capture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../platform/sound_capture_test_support.h"
#include "audio/AudioFrameHandler.h"
#include "FakeDevice.h"
#include "FakeSearchDevice.h"
#include "FakeTransfer.h"
#include "NetLab.h"
#include "platform/clock.h"
#include "qxnetsdk.h"
#include "test_util.h"

namespace qxtest {
namespace {

enum class Action { Logout, CleanupAndInit };

// What the armed callback does once, and what came of it.
struct Reentry {
    std::atomic<bool> armed{false};
    std::atomic<int> trigger{-1};  // status code that fires a status callback (-1: any)
    Action action = Action::Logout;
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    std::atomic<QX_LONG> session{0};

    void Fire(QX_LONG id) {
        if (!armed.exchange(false)) return;
        session = id;
        if (action == Action::Logout) {
            result = static_cast<int>(QX_NETSDK_IPC_Logout(id));
        } else {
            const int a = static_cast<int>(QX_NETSDK_IPC_Cleanup());
            const int b = static_cast<int>(QX_NETSDK_IPC_Init());
            result = a != 0 ? a : b;
        }
        done = true;
    }
};
Reentry g_re;

// Link events seen, for the waits of the test.
std::mutex g_mu;
std::vector<std::pair<QX_LONG, int>> g_events;
void Note(QX_LONG id, int code) {
    std::lock_guard<std::mutex> g(g_mu);
    g_events.emplace_back(id, code);
}
bool Seen(QX_LONG id, int code) {
    std::lock_guard<std::mutex> g(g_mu);
    for (auto& e : g_events)
        if (e.first == id && e.second == code) return true;
    return false;
}

void QX_CALLBACK OnStatus(QX_LONG id, int code, void*, void*) {
    Note(id, code);
    if (g_re.trigger == -1 || g_re.trigger == code) g_re.Fire(id);
}
void QX_CALLBACK OnStatusQuiet(QX_LONG id, int code, void*, void*) { Note(id, code); }
void QX_CALLBACK OnAux(QX_LONG id, int, const char*, void*) { g_re.Fire(id); }
void QX_CALLBACK OnSerial(QX_LONG id, AlarmItem*, int, void*) { g_re.Fire(id); }
void QX_CALLBACK OnReplayData(QX_LONG id, int, void*, int, ReplayDataInfo*) { g_re.Fire(id); }
int QX_CALLBACK OnPlayAction(QX_LONG id, int, int, const char*, void*) {
    g_re.Fire(id);
    return 0;
}
void QX_CALLBACK OnCapture(const void*, int, void*) { g_re.Fire(0); }
void QX_CALLBACK OnEncoded(int, const char*, int) { g_re.Fire(0); }
void QX_CALLBACK OnSearch(int, int, IpcInfo*, void*) { g_re.Fire(0); }

FakeMessage Message(const std::string& type, const std::string& code, const std::string& body) {
    FakeMessage m;
    m.type = type;
    m.code = code;
    m.body = body;
    return m;
}

std::vector<uint8_t> Block(size_t n) { return std::vector<uint8_t>(n, 0x20); }

class CallbackReentry : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> g(g_mu);
            g_events.clear();
        }
        ASSERT_TRUE(device.Start());
        m_fdsBefore = OpenDescriptorCount();
        ASSERT_EQ(0, QX_NETSDK_IPC_Init());
    }
    void TearDown() override {
        {
            HangGuard guard("the clean-up after the test", 60000);
            QX_NETSDK_IPC_LogoutAll();
            QX_NETSDK_IPC_Cleanup();
        }
        EXPECT_TRUE(WaitFor([&] { return OpenDescriptorCount() == m_fdsBefore; }, 10000))
            << "descriptors before " << m_fdsBefore << ", after " << OpenDescriptorCount();
        device.Stop();
    }
    // Registers every session callback; the status callback fires on trigger.
    void RegisterAll(int trigger) {
        g_re.trigger = trigger;
        ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatus, nullptr));
        ASSERT_EQ(0, QX_NETSDK_IPC_SetAUXResponseCallBack(OnAux, nullptr));
        ASSERT_EQ(0, QX_NETSDK_IPC_SetReplayDataCallBack(OnReplayData, nullptr));
        ASSERT_EQ(0, QX_NETSDK_IPC_SetPlayActionEventCallBack(OnPlayAction, nullptr));
    }
    QX_LONG LoggedIn() {
        const QX_LONG h = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
        EXPECT_NE(0, h);
        EXPECT_TRUE(WaitFor([&] { return Seen(h, LINK_EVENT_LOGIN_OK); }, 15000));
        return h;
    }
    // After the armed callback ran: the library serves sessions as before.
    void ExpectLibraryWorks(QX_LONG h, Action action) {
        ASSERT_TRUE(WaitFor([] { return g_re.done.load(); }, 30000)) << "the callback never fired";
        EXPECT_EQ(0, g_re.result.load());
        if (h) {
            EXPECT_EQ(h, g_re.session.load());
        }
        if (action == Action::Logout) {
            EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_Logout(h)) << "the session is gone";
        } else if (h) {
            // The clean-up stopped the session and kept it; after the new Init it can be logged out.
            EXPECT_TRUE(device.WaitUntil([&] { return device.OpenConnections().empty(); }));
            EXPECT_EQ(0, QX_NETSDK_IPC_Logout(h));
        }
        // A new session logs in and is told so (the clean-up emptied the tables).
        ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatusQuiet, nullptr));
        const QX_LONG next = LoggedIn();
        EXPECT_EQ(0, QX_NETSDK_IPC_Logout(next));
        EXPECT_TRUE(device.WaitUntil([&] { return device.OpenConnections().empty(); }));
    }

    void Arm(Action action, int trigger) {
        g_re.armed = false;
        g_re.done = false;
        g_re.result = 1;
        g_re.session = 0;
        g_re.action = action;
        RegisterAll(trigger);
    }
    template <class Case>
    void RunSessionCase(const Case& sc, Action action) {
        SCOPED_TRACE(sc.name);
        HangGuard guard(sc.name, 90000);
        Arm(action, sc.statusTrigger);
        const QX_LONG h = LoggedIn();
        const int c = device.LastLoggedIn();
        ASSERT_NE(0, c);
        g_re.armed = true;
        sc.provoke(device, c, h);
        ExpectLibraryWorks(h, action);
    }

    FakeDevice device;
    size_t m_fdsBefore = 0;
};

struct SessionCase {
    const char* name;
    int statusTrigger;  // -1: the status callback does not fire
    // Makes the device (or the host) bring the callback that fires; the device's connection c.
    std::function<void(FakeDevice&, int c, QX_LONG h)> provoke;
};

std::vector<SessionCase> SessionCases() {
    std::string audio(276, '\0');
    const int32_t channels = 1, bits = 16;
    memcpy(&audio[264], &channels, 4);
    memcpy(&audio[260], &bits, 4);
    return {
        {"status: link event", LINK_EVENT_CHANNEL_STATUS,
         [](FakeDevice& d, int c, QX_LONG) { d.Send(c, HeartbeatAnswer(std::nullopt)); }},
        {"status: alarm", LINK_EVENT_ALARM,
         [](FakeDevice& d, int c, QX_LONG) {
             FakeAlarm a;
             a.code = 3;
             d.Send(c, AlarmReport({a}));
         }},
        {"status: PTZ reply", 77,
         [](FakeDevice& d, int c, QX_LONG) { d.Send(c, Message("PTZ_CONTROL_MESSAGE", "77", "<P a=\"1\"/>")); }},
        {"auxiliary reply", -2,
         [](FakeDevice& d, int c, QX_LONG) { d.Send(c, Message("SYSTEM_CONTROL_MESSAGE", "1085", "<R v=\"1\"/>")); }},
        {"serial data", -2,
         [](FakeDevice& d, int c, QX_LONG h) {
             ASSERT_EQ(0, QX_NETSDK_IPC_SerialStart(h, OnSerial, nullptr));
             FakeAlarm a;
             a.code = 24;
             a.data = "serial bytes";
             d.Send(c, AlarmReport({a}));
         }},
        {"playback data", -2, [audio](FakeDevice& d, int c, QX_LONG) { d.Send(c, ReplayParamsReply(std::nullopt, audio)); }},
        {"play action", -2,
         [](FakeDevice& d, int c, QX_LONG) {
             d.Send(c, ReplayControlReply("REPLAY_CONTROL_MESSAGE", 5, 0, std::nullopt, std::nullopt));
         }},
    };
}

TEST_F(CallbackReentry, LogoutOfItsOwnSessionFromEverySessionCallback) {
    for (const SessionCase& sc : SessionCases()) RunSessionCase(sc, Action::Logout);
}

TEST_F(CallbackReentry, CleanupAndInitFromEverySessionCallback) {
    for (const SessionCase& sc : SessionCases()) RunSessionCase(sc, Action::CleanupAndInit);
}

// The events of a transfer over its own connection come on the transfer thread.
TEST_F(CallbackReentry, FromATransferEventOnTheTransferThread) {
    TempDir dir;
    const std::string file = dir.File("up.bin");
    WriteFile(file, std::string(2 * 1024 * 1024, 'u'));
    for (Action action : {Action::Logout, Action::CleanupAndInit}) {
        SCOPED_TRACE(action == Action::Logout ? "logout" : "clean-up and init");
        HangGuard guard("a transfer event", 90000);
        FakeTransfer peer;
        FakeTransfer::Script script;
        script.mode = FakeTransfer::Mode::Receive;
        ASSERT_TRUE(peer.Start(script));
        device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1022", TransferReply(1022, 0, peer.Port(), 0, 0));
        Arm(action, LINK_EVENT_UPLOAD_PROGRESS);
        const QX_LONG h = LoggedIn();
        g_re.armed = true;
        ASSERT_EQ(0, QX_NETSDK_IPC_Upgrade(h, file.c_str()));
        ExpectLibraryWorks(h, action);
        device.RemoveHandler("SYSTEM_CONTROL_MESSAGE", "1022");
    }
}

// The captured-audio callback runs on the capture thread, the encoded-audio callback on the same
// thread inside the invited encoder: neither may be deleted under itself by the clean-up.
TEST_F(CallbackReentry, CleanupAndInitFromTheAudioCallbacks) {
    ScriptedCaptureBackend capture;
    for (bool encoded : {false, true}) {
        SCOPED_TRACE(encoded ? "encoded audio" : "captured audio");
        HangGuard guard("an audio callback", 90000);
        Arm(Action::CleanupAndInit, -2);
        ASSERT_EQ(0, QX_NETSDK_IPC_StartTalk(1, AUDIO_G711U, 8000, 16, 1));
        ASSERT_EQ(0, QX_NETSDK_IPC_StartAudioCapture(8000, 16, 1, encoded ? nullptr : OnCapture, nullptr));
        if (encoded) {
            void* stream = nullptr;
            ASSERT_EQ(0, QX_NETSDK_IPC_AddInviteAudioStream(&stream));
            ASSERT_EQ(0, QX_NETSDK_IPC_SetEncodeAudioCallBack(stream, OnEncoded));
        }
        g_re.armed = true;
        const std::vector<uint8_t> block = Block(640);
        ASSERT_TRUE(WaitFor(
            [&] {
                capture.state->Capture(block.data(), block.size());
                capture.state->Notify();
                plat::SleepMs(20);
                return g_re.done.load();
            },
            30000));
        ExpectLibraryWorks(0, Action::CleanupAndInit);
        // The audio objects went with the clean-up; a new capture starts afresh.
        ASSERT_EQ(0, QX_NETSDK_IPC_StartTalk(1, AUDIO_G711U, 8000, 16, 1));
        EXPECT_EQ(0, QX_NETSDK_IPC_StartAudioCapture(8000, 16, 1, nullptr, nullptr));
        EXPECT_EQ(0, QX_NETSDK_IPC_StopAudioCapture());
        EXPECT_EQ(0, QX_NETSDK_IPC_StopTalk());
    }
}

// The search-status callback runs on the search thread, which the clean-up stops. The search
// broadcasts, so it runs in network namespaces of the test's own against the fake searchable device.
TEST(CallbackReentrySearch, CleanupAndInitFromTheSearchCallback) {
    RunInNetLab([](NetLab& lab) {
        HangGuard guard("the search callback", 60000);
        FakeSearchDevice device(lab.DeviceUdpSocket(3001));
        device.SetDevices({FakeIpc()});
        device.Start();
        ASSERT_EQ(0, QX_NETSDK_IPC_Init());
        g_re.armed = true;
        g_re.done = false;
        g_re.action = Action::CleanupAndInit;
        ASSERT_EQ(0, QX_NETSDK_IPC_SetSearchStatusCallBack(OnSearch, nullptr));
        ASSERT_EQ(0, QX_NETSDK_IPC_StartSearchIPC());
        ASSERT_TRUE(WaitFor([] { return g_re.done.load(); }, 30000));
        EXPECT_EQ(0, g_re.result.load());
        // The clean-up stopped the search; it starts again and finds the device again.
        ASSERT_EQ(0, QX_NETSDK_IPC_SetSearchStatusCallBack(nullptr, nullptr));
        const size_t seen = device.MessageCount();
        EXPECT_TRUE(WaitFor([] { return QX_NETSDK_IPC_StartSearchIPC() == 0; }, 10000));
        EXPECT_TRUE(device.WaitForMessage(1, seen));
        EXPECT_EQ(0, QX_NETSDK_IPC_StopSearchIPC());
        EXPECT_EQ(0, QX_NETSDK_IPC_Cleanup());
    });
}

}  // namespace
}  // namespace qxtest

// Talk in the session list: the fan-out of captured blocks, the talk and invite-stream codes, and
// talk and logout while audio flows, against fake devices on loopback. The multicast talk, which
// sends beyond loopback, is tested inside a network namespace (multicast_talk_test.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "../platform/sound_capture_test_support.h"
#include "FakeTalk.h"
#include "audio/AudioEncoder.h"
#include "audio/CaptureAudio.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_errors.h"
#include "session/PTZObjectList.h"

using qxtest::FakeDevice;
using qxtest::FakeTalk;

namespace {

std::atomic<int> g_captureCalls{0};
std::atomic<int> g_encodedCalls{0};

void OnCapture(const void*, int, void*) { ++g_captureCalls; }
void OnEncoded(int frameCode, const char*, int) {
    if (frameCode == AUDIO_FRAME_ENCODED) ++g_encodedCalls;
}

// An encoded-audio callback that runs g_encodedAction.
std::function<void()> g_encodedAction;
std::atomic<int> g_actingCalls{0};
void OnEncodedAct(int, const char*, int) {
    ++g_actingCalls;
    g_encodedAction();
}

bool WaitUntil(const std::function<bool()>& cond, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (cond()) return true;
        plat::SleepMs(10);
    }
    return cond();
}

std::vector<uint8_t> Tone(size_t bytes) {
    std::vector<uint8_t> b(bytes);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const int16_t s = static_cast<int16_t>((i % 40) * 400 - 8000);
        memcpy(&b[i], &s, 2);
    }
    return b;
}

// One fake device that answers talk starts with G.711 over the control link.
struct TalkDevice {
    FakeDevice dev;
    std::unique_ptr<FakeTalk> talk;
    TalkDevice() {
        EXPECT_TRUE(dev.Start(0));
        talk.reset(new FakeTalk(dev));
        qxtest::TalkAnswer a;
        a.codec = "G711";
        talk->SetAnswer(a);
    }
};

class TalkListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_captureCalls = 0;
        g_encodedCalls = 0;
        list.reset(new CPTZObjectList);
        list->Init();
    }
    void TearDown() override {
        if (!list) return;
        list->ReleaseAll(-1);
        list.reset();
    }
    int32_t Login(TalkDevice& d) {
        const size_t before = d.dev.LoginsAccepted();
        const int32_t h = list->Add("127.0.0.1", d.dev.Port(), "admin", "admin", 1, 0, nullptr);
        EXPECT_NE(0, h);
        EXPECT_TRUE(d.dev.WaitForLogins(before + 1));
        return h;
    }
    // Starts the device's talk; retried until the connection has seen its login answer.
    void StartVoice(int32_t h, TalkDevice& d) {
        int rc = -1;
        ASSERT_TRUE(WaitUntil([&] { return (rc = list->StartVoiceCom(h)) == 0; })) << rc;
        ASSERT_TRUE(d.dev.WaitUntil([&] { return !d.talk->StartRequests().empty(); }));
    }
    // G.711 talk over the control link with both devices.
    void StartTwoTalks(TalkDevice& d1, TalkDevice& d2, int32_t* h1, int32_t* h2) {
        ASSERT_EQ(0, list->StartTalk(1, AUDIO_G711U, 8000, 16, 1));
        *h1 = Login(d1);
        *h2 = Login(d2);
        ASSERT_EQ(0, list->AddTalk(*h1));
        ASSERT_EQ(0, list->AddTalk(*h2));
        StartVoice(*h1, d1);
        StartVoice(*h2, d2);
    }
    // A G.711 talk format, the capture and two invited streams.
    void OpenTwoStreams(void** a, void** b) {
        ASSERT_EQ(0, list->StartTalk(1, AUDIO_G711U, 8000, 16, 1));
        ASSERT_EQ(0, list->StartAudioCapture(8000, 16, 1, nullptr, nullptr));
        ASSERT_EQ(0, list->AddInviteAudioStream(a));
        ASSERT_EQ(0, list->AddInviteAudioStream(b));
    }
    // Feeds blocks through the frame handler until the device has talk audio (or the time is up).
    bool FeedUntilAudio(TalkDevice& d, const std::vector<uint8_t>& block, int ms) {
        return WaitUntil([&] {
            list->OnAudioFrame(AUDIO_PCM, block.data(), static_cast<int>(block.size()));
            plat::SleepMs(10);
            return !d.talk->LinkPackets().empty();
        }, ms);
    }

    qxtest::ScriptedCaptureBackend capture;
    std::unique_ptr<CPTZObjectList> list;
};

// Precedence of the fan-out: a capture callback takes every block; without it the talking
// sessions and the invited encoders all get it.
TEST_F(TalkListTest, FanOutPrecedence) {
    struct Row {
        const char* name;
        CaptureAudioCallBack callback;
        bool sessionGets, encoderGets, callbackGets;
    } rows[] = {
        {"capture callback set", OnCapture, false, false, true},
        {"no capture callback", nullptr, true, true, false},
    };
    const std::vector<uint8_t> block = Tone(640);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        TalkDevice d;
        ASSERT_EQ(0, list->StartTalk(1, AUDIO_G711U, 8000, 16, 1));
        ASSERT_EQ(0, list->StartAudioCapture(0, 0, 0, row.callback, nullptr));
        void* stream = nullptr;
        ASSERT_EQ(0, list->AddInviteAudioStream(&stream));
        ASSERT_EQ(0, list->SetEncodeAudioCallBack(stream, OnEncoded));
        const int32_t h = Login(d);
        ASSERT_EQ(0, list->AddTalk(h));
        StartVoice(h, d);
        // A block that goes nowhere is given a second of fed blocks to show up.
        EXPECT_EQ(row.sessionGets, FeedUntilAudio(d, block, row.sessionGets ? 10000 : 1000));
        EXPECT_EQ(row.encoderGets, g_encodedCalls.load() > 0);
        EXPECT_EQ(row.callbackGets, g_captureCalls.load() > 0);
        TearDown();
    }
}

TEST_F(TalkListTest, TalkFormatCodes) {
    TalkDevice d;
    const int32_t h = Login(d);
    // No format yet: refused, nothing divided by the zero rate.
    EXPECT_EQ(ERR_AUDIO_PARAM_ERROR, list->AddTalk(h));
    EXPECT_EQ(ERR_AUDIO_PARAM_ERROR, list->StartAudioCapture(0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, list->AddInviteAudioStream(nullptr));
    void* stream = reinterpret_cast<void*>(1);
    EXPECT_EQ(ERR_NO_AUDIO_CAPTURE_ERROR, list->AddInviteAudioStream(&stream));
    EXPECT_EQ(reinterpret_cast<void*>(1), stream);  // not written
    // Modes 0 and 1 accept any values; the multicast mode refuses what it would divide by.
    EXPECT_EQ(0, list->StartTalk(0, AUDIO_G711U, 0, 0, 0));
    EXPECT_EQ(ERR_AUDIO_PARAM_ERROR, list->StartTalk(2, AUDIO_AAC, 0, 16, 1));
    EXPECT_EQ(ERR_AUDIO_PARAM_ERROR, list->StartTalk(2, AUDIO_AAC, 8000, 16, 0));
    EXPECT_EQ(nullptr, list->Multicast());
    EXPECT_NE(2, list->TalkMode());
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, list->AddTalk(h + 1000));
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, list->RemoveTalk(h));
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, list->InputAudioData(AUDIO_PCM, nullptr, 640));
    const std::vector<uint8_t> block = Tone(640);
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, list->InputAudioData(AUDIO_PCM, block.data(), 0));
    EXPECT_EQ(0, list->InputAudioData(AUDIO_PCM, block.data(), 640));  // nobody talks: delivered nowhere
    // The capture takes the talk format when given none.
    EXPECT_EQ(0, list->StartTalk(1, AUDIO_G711U, 8000, 16, 1));
    EXPECT_EQ(0, list->StartAudioCapture(0, 0, 0, nullptr, nullptr));
    {
        std::lock_guard<std::mutex> g(capture.state->lock);
        EXPECT_EQ(8000, capture.state->format.samplesPerSec);
        EXPECT_EQ(1, capture.state->format.channels);
        EXPECT_EQ(16 * 640u, capture.state->bufferBytes);
    }
    capture.state->failOpen = true;
    EXPECT_EQ(ERR_AUDIO_CAPTURE_OPEN_ERROR, list->StartAudioCapture(8000, 16, 1, nullptr, nullptr));
    capture.state->failOpen = false;
    capture.state->failStart = true;
    EXPECT_EQ(ERR_AUDIO_CAPTURE_START_ERROR, list->StartAudioCapture(8000, 16, 1, nullptr, nullptr));
    capture.state->failStart = false;
    // Released: every talk export refuses, the invite handle is cleared.
    list->m_bHaveEnterRelease = 1;
    stream = reinterpret_cast<void*>(1);
    EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, list->AddInviteAudioStream(&stream));
    EXPECT_EQ(nullptr, stream);
    EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, list->StartTalk(1, 0, 8000, 16, 1));
    EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, list->AddTalk(h));
    EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, list->OnAudioFrame(AUDIO_PCM, block.data(), 640));
    list->m_bHaveEnterRelease = 0;
}

TEST_F(TalkListTest, InviteStreamLifecycle) {
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTwoStreams(&a, &b));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(a, b);
    EXPECT_EQ(2u, list->InviteStreamCount());
    EXPECT_EQ(0, list->SetEncodeAudioCallBack(a, OnEncoded));
    // A captured block reaches the stream through the capture thread.
    const std::vector<uint8_t> block = Tone(640);
    ASSERT_TRUE(WaitUntil([&] {
        capture.state->Capture(block.data(), block.size());
        capture.state->Notify();
        plat::SleepMs(20);
        return g_encodedCalls.load() > 0;
    }));
    EXPECT_EQ(0, list->SetEncodeAudioCallBack(a, nullptr));
    EXPECT_EQ(0, list->RemoveInviteAudioStream(a));
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, list->RemoveInviteAudioStream(a));
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, list->SetEncodeAudioCallBack(a, OnEncoded));
    EXPECT_EQ(1u, list->InviteStreamCount());
    // The stream survives a capture stop; the release deletes it.
    EXPECT_EQ(0, list->StopAudioCapture());
    EXPECT_EQ(0, list->SetEncodeAudioCallBack(b, OnEncoded));
    list->ReleaseAll(-1);
    EXPECT_EQ(0u, list->InviteStreamCount());
}

// A callback that removes its own stream, or has every stream released (the clean-up's release),
// while a captured block goes through the invited streams: the block holds two G.711 pieces, and
// the second would reach the removed encoder. The streams are gone at once and the callback is
// not called again; with its own stream removed the other stream gets all of the audio.
TEST_F(TalkListTest, StreamsRemovedByAnEncodedAudioCallback) {
    struct Row {
        const char* name;
        bool releaseAll;  // else the callback removes its own stream
        size_t left;
    } rows[] = {{"its own stream removed", false, 1}, {"every stream released", true, 0}};
    const std::vector<uint8_t> block = Tone(2 * CAudioEncoder::kULawBlockBytes);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        void* self = nullptr;
        void* other = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenTwoStreams(&self, &other));
        ASSERT_EQ(0, list->StopAudioCapture());  // the blocks come from the test alone
        int removeResult = 1;
        g_actingCalls = 0;
        g_encodedAction = [&] {
            if (row.releaseAll) list->ReleaseAll(0);
            else removeResult = list->RemoveInviteAudioStream(self);
        };
        ASSERT_EQ(0, list->SetEncodeAudioCallBack(self, OnEncodedAct));
        ASSERT_EQ(0, list->SetEncodeAudioCallBack(other, OnEncoded));
        // The capture thread's frame handler, called here.
        ASSERT_EQ(0, list->OnAudioFrame(AUDIO_PCM, block.data(), static_cast<int>(block.size())));
        EXPECT_EQ(1, g_actingCalls.load());
        EXPECT_EQ(row.left, list->InviteStreamCount());
        EXPECT_EQ(ERR_INVALID_USERID_ERROR, list->RemoveInviteAudioStream(self));
        if (!row.releaseAll) {
            EXPECT_EQ(0, removeResult);
            EXPECT_EQ(2, g_encodedCalls.load());
        }
        const int before = g_encodedCalls.load();
        ASSERT_EQ(0, list->OnAudioFrame(AUDIO_PCM, block.data(), static_cast<int>(block.size())));
        EXPECT_EQ(1, g_actingCalls.load());
        EXPECT_EQ(before + (row.releaseAll ? 0 : 2), g_encodedCalls.load());
        TearDown();
    }
}

// Two devices talk at once; the multicast mode adds nothing to the talk list.
TEST_F(TalkListTest, TwoDevicesTalkAtOnce) {
    TalkDevice d1, d2;
    int32_t h1 = 0, h2 = 0;
    ASSERT_NO_FATAL_FAILURE(StartTwoTalks(d1, d2, &h1, &h2));
    const std::vector<uint8_t> block = Tone(640);
    ASSERT_TRUE(WaitUntil([&] {
        list->InputAudioData(AUDIO_PCM, block.data(), 640);
        plat::SleepMs(20);
        return !d1.talk->LinkPackets().empty() && !d2.talk->LinkPackets().empty();
    }));
    for (TalkDevice* d : {&d1, &d2}) {
        const auto packets = d->talk->LinkPackets();
        ASSERT_FALSE(packets.empty());
        EXPECT_EQ(320u, packets.front().payload.size());  // 640 bytes of PCM as G.711
    }
    EXPECT_EQ(0, list->RemoveTalk(h1));
    EXPECT_TRUE(d1.dev.WaitUntil([&] { return !d1.talk->StopRequests().empty(); }));
    EXPECT_EQ(1u, list->TalkCount());
    EXPECT_EQ(0, list->StopTalk());
    EXPECT_EQ(0u, list->TalkCount());
    EXPECT_TRUE(d2.dev.WaitUntil([&] { return !d2.talk->StopRequests().empty(); }));
}

// Logout and RemoveTalk while a producer feeds 50 blocks a second (run under the sanitizers).
TEST_F(TalkListTest, LogoutAndRemoveWhileAudioFlows) {
    TalkDevice d1, d2;
    int32_t h1 = 0, h2 = 0;
    ASSERT_NO_FATAL_FAILURE(StartTwoTalks(d1, d2, &h1, &h2));
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        const std::vector<uint8_t> block = Tone(640);
        while (!stop.load()) {
            list->OnAudioFrame(AUDIO_PCM, block.data(), 640);
            plat::SleepMs(20);
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return !d1.talk->LinkPackets().empty() && !d2.talk->LinkPackets().empty(); }));
    EXPECT_EQ(0, list->RemoveTalk(h1));
    EXPECT_EQ(0, list->Logout(h2));
    EXPECT_EQ(0u, list->TalkCount());
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, list->RemoveTalk(h2));
    EXPECT_EQ(0, list->Logout(h1));
    plat::SleepMs(100);
    stop = true;
    producer.join();
}

}  // namespace

// Talk audio queued for the control link ends the link thread's idle waits: its frames reach the
// device at once, while queued requests, heartbeats and in-band upload data keep the pace of the
// passes as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeTalk.h"
#include "audio/AudioThread.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_events.h"
#include "session/XMLUtil.h"
#include "transfer_test_support.h"

namespace qxtest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Lower bound of the time between two passes that were not ended early: the 200 ms wait for
// input and the 100 ms pause, less slack for the rounding of the waits.
constexpr auto kMinSpacing = milliseconds(250);
constexpr size_t kFrameBytes = 320;  // 20 ms of 8 kHz 16-bit PCM: one G.711 frame of 160 codes
constexpr int kFrameMs = 20;
constexpr size_t kChunk = 163840;    // in-band upload data per piece

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A connection whose link pass can be held in its audio step, so that a test moves the clock
// while the link thread sends nothing.
class TalkWakeConnection : public TransferConnection {
public:
    using TransferConnection::TransferConnection;
    ~TalkWakeConnection() override {
        hold = false;
        Stop(-1);
    }
    int CheckAndSendAudioBuffer(plat::Socket s) override {
        if (hold) {
            held = true;
            while (hold) plat::SleepMs(1);
            held = false;
        }
        const int sent = TransferConnection::CheckAndSendAudioBuffer(s);
        if (sent && wakeAfterAudio) NotifyAudioQueued();
        return sent;
    }
    // Holds the next pass at its audio step; true once it is held.
    bool Hold() {
        hold = true;
        return WaitFor([&] { return held.load(); });
    }
    void Release() { hold = false; }
    // Audio queued while the audio step took the queue goes out in that step, yet it still wakes
    // the next wait: that pass finds nothing left. On, every step that sent audio is followed by
    // such a pass.
    std::atomic<bool> wakeAfterAudio{false};
    bool TranscoderRunning() const {
        CAudioThread* t = m_pAudioThread.load();
        return t && t->IsRunning();
    }

private:
    std::atomic<bool> hold{false}, held{false};
};

// Hands 20 ms frames of PCM to the connection's frame handler from a thread of its own, one every
// periodMs, the way a host feeds captured audio.
class Feeder {
public:
    Feeder(CPTZControlClass& c, int periodMs)
        : m_conn(c), m_block(kFrameBytes / 2, 1000), m_period(periodMs), m_thread([this] { Loop(); }) {}
    ~Feeder() {
        m_stop = true;
        m_thread.join();
    }

private:
    void Loop() {
        Clock::time_point next = Clock::now();
        while (!m_stop) {
            m_conn.OnAudioFrame(AUDIO_PCM, m_block.data(), static_cast<int>(2 * m_block.size()));
            next += milliseconds(m_period);
            std::this_thread::sleep_until(next);
        }
    }

    CPTZControlClass& m_conn;
    const std::vector<int16_t> m_block;
    const int m_period;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool IsTalkFrame(const FakeFrame& f) { return f.Is("MEDIA_DATA_MESSAGE", "3"); }

class TalkWakeTest : public ::testing::Test {
protected:
    // A logged-in connection that talks over the control link in G.711, its link idle.
    void SetUp() override {
        TalkAnswer answer;
        answer.codec = "G711_ULAW";
        talk.SetAnswer(answer);
        ASSERT_TRUE(device.Start());
        c.SetLabel("127.0.0.1:" + std::to_string(device.Port()));
        c.Connect("127.0.0.1", device.Port(), "admin", "admin", 0);
        ASSERT_GE(sink.WaitForCapabilityQuerySent(), 0);
        ASSERT_EQ(0, c.StartAudio(1, "", 0, AUDIO_G711U, 8000, 1, 0, nullptr, nullptr));
        ASSERT_GE(sink.WaitForLink(LINK_EVENT_TALK_STARTED), 0);
        ASSERT_TRUE(WaitFor([&] { return c.TranscoderRunning(); }));
        std::this_thread::sleep_for(milliseconds(400));
    }
    void TearDown() override {
        feeder.reset();
        c.Release();
        c.Stop(-1);
        device.Stop();
        plat::SetTickOffsetForTesting(0);
    }
    void Feed(int periodMs) { feeder.reset(new Feeder(c, periodMs)); }
    std::string Text(const char* type, const char* code) {
        return MakeWholeXmlMessage(type, code, "0", "", c.SessionId());
    }
    // The frames from index from on that are neither talk audio nor heartbeats (heartbeats too
    // with withHeartbeats), once count of them are there.
    std::vector<FakeFrame> Others(size_t count, size_t from, bool withHeartbeats = false) {
        return device.WaitForFrames(
            [&](const FakeFrame& f) {
                return !IsTalkFrame(f) && (withHeartbeats || !f.Is("AUXPTZ_HEARTBEAT_MESSAGE"));
            },
            count, 15000, from);
    }

    FakeDevice device;
    FakeTalk talk{device};
    RecordingSink sink;
    TalkWakeConnection c{&sink, 1};
    TempDir dir;
    std::unique_ptr<Feeder> feeder;
};

TEST_F(TalkWakeTest, TalkFramesOverTheLinkGoOutAtOnce) {
    // Frames at the pace of real time: without the wake-up each would wait for the next pass,
    // up to 300 ms, about 150 ms on the median.
    const size_t from = device.FrameCount();
    const std::vector<int16_t> pcm(kFrameBytes / 2, 1000);
    std::vector<Clock::time_point> calls;
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < 25; ++i) {
        std::this_thread::sleep_until(t0 + milliseconds(kFrameMs * i));
        calls.push_back(Clock::now());
        ASSERT_EQ(static_cast<int>(kFrameBytes), c.OnAudioFrame(AUDIO_PCM, pcm.data(), static_cast<int>(kFrameBytes)));
    }
    const std::vector<FakeFrame> frames = device.WaitForFrames(IsTalkFrame, calls.size(), 15000, from);
    ASSERT_EQ(calls.size(), frames.size()) << "one frame for each block, none lost";
    std::vector<double> latencies;
    for (size_t i = 0; i < frames.size(); ++i) {
        TalkPacket p;
        ASSERT_TRUE(ParseLinkTalkPacket(frames[i], &p)) << i;
        EXPECT_EQ(kFrameBytes / 2, p.payload.size()) << i;
        latencies.push_back(Ms(frames[i].time - calls[i]));
    }
    std::sort(latencies.begin(), latencies.end());
    EXPECT_LT(latencies[latencies.size() / 2], 100.0) << "median, in ms";
    EXPECT_EQ(0u, device.CountFrames([&](const FakeFrame& f) { return f.index >= from && !IsTalkFrame(f); }))
        << "the passes audio woke sent nothing else";
}

TEST_F(TalkWakeTest, RequestsWhileTalkingKeepTheirPace) {
    struct Case {
        const char* name;
        bool answered;  // the device answers each request
    };
    const Case cases[] = {{"silent device: one request a full pass", false},
                          {"answering device: one request an answer", true}};
    Feed(kFrameMs);
    int code = 2001;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.answered) device.OnRequest("SYSTEM_CONFIG_GET_MESSAGE", "", FakeMessage{});
        std::this_thread::sleep_for(milliseconds(400));
        const size_t from = device.FrameCount();
        std::vector<std::string> codes;
        for (int i = 0; i < 4; ++i) {
            codes.push_back(std::to_string(code));
            ASSERT_EQ(0, c.GetDeviceConfig(code++, ""));
        }
        const std::vector<FakeFrame> frames = Others(codes.size(), from);
        ASSERT_EQ(codes.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(codes[i], frames[i].code()) << "first in, first out";
            EXPECT_EQ(MakeWholeXmlMessage("SYSTEM_CONFIG_GET_MESSAGE", codes[i].c_str(), "0", "", c.SessionId()),
                      frames[i].payload);
            if (i > 0 && !k.answered) {
                EXPECT_GE(frames[i].time - frames[i - 1].time, kMinSpacing) << i;
            }
        }
        if (k.answered) {
            // Each answer ends the wait for input: the next request goes out in the pass after it,
            // not a spacing later.
            EXPECT_LT(frames.back().time - frames.front().time, 3 * kMinSpacing);
        } else {
            EXPECT_GT(device.CountFrames([&](const FakeFrame& f) {
                return f.index >= from && f.index < frames.back().index && IsTalkFrame(f);
            }), 10u) << "the audio went on between the requests";
        }
    }
}

TEST_F(TalkWakeTest, HeartbeatsWhileTalkingGoOnlyOnAQuietPassAfterTheirInterval) {
    struct Case {
        const char* name;
        int requests;  // queued when the heartbeat falls due
    };
    const Case cases[] = {{"nothing else to send", 0}, {"three requests queued", 3}};
    Feed(kFrameMs);
    int code = 2001;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(device.WaitUntil([&] { return device.CountFrames(IsTalkFrame) > 0; }));
        // Held at its audio step, the link sends nothing while the clock moves; the audio sent
        // right after it keeps the talk's watchdog quiet.
        ASSERT_TRUE(c.Hold());
        const size_t from = device.FrameCount();
        std::vector<std::string> expected;
        for (int i = 0; i < k.requests; ++i) {
            expected.push_back(std::to_string(code));
            ASSERT_EQ(0, c.GetDeviceConfig(code++, ""));
        }
        plat::SetTickOffsetForTesting(plat::TickOffsetForTesting() + 11000);
        c.Release();

        const std::vector<FakeFrame> frames = Others(expected.size() + 1, from, true);
        ASSERT_EQ(expected.size() + 1, frames.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], frames[i].code()) << i;
        EXPECT_EQ(Text("AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT"), frames.back().payload)
            << "the heartbeat waits for the first pass without a request";
        std::this_thread::sleep_for(milliseconds(700));
        EXPECT_EQ(1u, device.CountFrames([&](const FakeFrame& f) {
            return f.index >= from && f.Is("AUXPTZ_HEARTBEAT_MESSAGE");
        })) << "the next one is ten seconds away, however often audio wakes the link";
        EXPECT_TRUE(c.TranscoderRunning());
    }
}

TEST_F(TalkWakeTest, InBandUploadWhileTalkingKeepsFivePiecesAPass) {
    // A frame now and then, with room between them for idle passes, which alone carry upload
    // data; each pass that sends a frame is followed by one that audio woke with nothing to send.
    const std::string upFile = dir.File("up.bin");
    const size_t size = 20 * kChunk + 999;
    WriteFile(upFile, std::string(size, 'u'));
    c.wakeAfterAudio = true;
    Feed(450);
    const size_t from = device.FrameCount();
    ASSERT_EQ(0, c.UploadFile(7, upFile.c_str()));
    const auto request = device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1022"), 15000, from);
    ASSERT_TRUE(request);
    ASSERT_TRUE(device.Reply(*request, TransferReply(1022, 0, 0, 1, 0)));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_UPLOAD_OK, 1, 60000), 0);

    const std::vector<FakeFrame> pieces = device.WaitForFrames(
        [&](const FakeFrame& f) { return f.Is("MEDIA_DATA_MESSAGE", "1"); }, size / kChunk + 2, 15000, from);
    ASSERT_EQ(size / kChunk + 2, pieces.size()) << "full pieces, the short last one, the end marker";
    for (size_t i = 5; i < pieces.size(); ++i)
        EXPECT_GE(pieces[i].time - pieces[i - 5].time, kMinSpacing) << "at most 5 pieces a pass, piece " << i;
    EXPECT_GT(device.CountFrames([&](const FakeFrame& f) { return f.index >= from && IsTalkFrame(f); }), 0u)
        << "the audio went on meanwhile";
}

}  // namespace
}  // namespace qxtest

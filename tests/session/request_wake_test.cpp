// A request queued on an idle, logged-in link ends the link thread's idle waits: it goes out at
// once, while the order of the queues, the pacing of a burst (one request a pass), the heartbeat
// rule, the retry of a failing factory reset and the bytes on the wire stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hooked_connection.h"
#include "link_test_support.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_events.h"
#include "session/XMLUtil.h"
#include "test_util.h"

namespace qxtest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Lower bound of the spacing of two requests a silent device sees: an idle pass is its 200 ms wait
// for input and its 100 ms pause; the slack covers rounding of the waits.
constexpr auto kMinSpacing = milliseconds(250);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A connection that counts its passes (the audio step runs once in every pass, logged in or not)
// and can make the sends of the factory reset fail.
class PassCounter : public HookedConnection {
public:
    using HookedConnection::HookedConnection;
    ~PassCounter() override { Stop(-1); }
    int CheckAndSendAudioBuffer(plat::Socket s) override {
        ++passes;
        return HookedConnection::CheckAndSendAudioBuffer(s);
    }
    int send_with_header(plat::Socket s, const char* data, int len, int timeoutMs) override {
        if (resetFailures > 0 && strstr(data, "Msg_code=\"1027\"")) {
            --resetFailures;
            return -1;
        }
        return HookedConnection::send_with_header(s, data, len, timeoutMs);
    }
    std::atomic<int> passes{0};
    std::atomic<int> resetFailures{0};
};

class RequestWakeTest : public LinkFixture {
protected:
    // Logs in and waits until the login's own traffic is over and the link is idle.
    void LogIn() {
        c.Connect("127.0.0.1", device.Port(), "admin", "admin", 0);
        ASSERT_GE(sink.WaitForCapabilityQuerySent(), 0);
        std::this_thread::sleep_for(milliseconds(400));
    }
    std::string Text(const char* type, const char* code, const char* body = "") {
        return MakeWholeXmlMessage(type, code, "0", body, c.SessionId());
    }
    // The frames after index from that are not heartbeats.
    std::vector<FakeFrame> Requests(size_t count, size_t from) {
        return device.WaitForFrames([](const FakeFrame& f) { return !f.Is("AUXPTZ_HEARTBEAT_MESSAGE"); }, count,
                                    15000, from);
    }

    PassCounter c{&sink, 0};
};

TEST_F(RequestWakeTest, RequestsQueuedOnAnIdleLinkGoOutInQueueOrderByteForByte) {
    LogIn();
    const size_t from = device.FrameCount();
    const std::string action = Text("NVR_REPLAY_MESSAGE", "3001");
    // While the test holds the lock of the first queue the link thread looks at, every request is
    // in place before the first goes out, however soon the first one wakes the link.
    c.Lock("m_auxPtzList");
    ASSERT_EQ(0, c.WritePTZString("<P/>"));
    ASSERT_EQ(0, c.GetDeviceConfig(2001, "<G/>"));
    ASSERT_TRUE(c.Action(action));
    ASSERT_EQ(0, c.SendControlMessage(1027, 0, ""));
    c.Unlock("m_auxPtzList");

    const std::vector<std::string> expected = {Text("SYSTEM_CONTROL_MESSAGE", "1027"), action,
                                               Text("SYSTEM_CONFIG_GET_MESSAGE", "2001", "<G/>"),
                                               Text("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "<P/>")};
    auto frames = Requests(expected.size(), from);
    ASSERT_EQ(expected.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(expected[i], frames[i].payload) << i;
        EXPECT_EQ(0u, frames[i].skipped);
        EXPECT_EQ(kLinkFrameHeaderSize + expected[i].size(), frames[i].raw.size()) << "no byte more on the wire";
    }
}

TEST_F(RequestWakeTest, ABurstReachesASilentDeviceOneRequestAPass) {
    LogIn();
    struct Case {
        const char* name;
        int gapMs;  // between the calls that queue the requests
    };
    const Case cases[] = {{"queued at once", 0}, {"queued one after another", 40}};
    int code = 2001;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::this_thread::sleep_for(milliseconds(400));
        const size_t from = device.FrameCount();
        std::vector<std::string> codes;
        for (int i = 0; i < 4; ++i) {
            codes.push_back(std::to_string(code));
            ASSERT_EQ(0, c.GetDeviceConfig(code++, ""));
            if (k.gapMs) std::this_thread::sleep_for(milliseconds(k.gapMs));
        }
        auto frames = Requests(codes.size(), from);
        ASSERT_EQ(codes.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(codes[i], frames[i].code()) << "first in, first out";
            if (i > 0) {
                EXPECT_GE(frames[i].time - frames[i - 1].time, kMinSpacing) << i;
            }
        }
    }
}

TEST_F(RequestWakeTest, ARequestOnAnIdleLinkArrivesWellBeforeTheNextPass) {
    LogIn();
    // Each request is queued 400 ms after the one before arrived: the passes of the idle link then
    // run about 300 and 600 ms after it, so without the wake-up it would wait about 200 ms.
    std::vector<double> latencies;
    size_t from = device.FrameCount();
    ASSERT_EQ(0, c.GetDeviceConfig(2001, ""));
    auto last = Requests(1, from);
    ASSERT_EQ(1u, last.size());
    Clock::time_point arrived = last[0].time;
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_until(arrived + milliseconds(400));
        from = device.FrameCount();
        const Clock::time_point queued = Clock::now();
        ASSERT_EQ(0, c.GetDeviceConfig(2002 + i, ""));
        auto frames = Requests(1, from);
        ASSERT_EQ(1u, frames.size());
        arrived = frames[0].time;
        latencies.push_back(Ms(arrived - queued));
    }
    std::sort(latencies.begin(), latencies.end());
    EXPECT_LT(latencies[1], 100.0) << "median of three, in ms";
}

TEST_F(RequestWakeTest, APassThatSentARequestSendsNoHeartbeatTheNextQuietOneDoes) {
    LogIn();
    const size_t from = device.FrameCount();
    c.Lock("m_auxPtzList");
    ASSERT_EQ(0, c.GetDeviceConfig(2001, ""));
    // The woken pass now waits for the lock, before any send; the heartbeat falls due meanwhile.
    std::this_thread::sleep_for(milliseconds(100));
    plat::SetTickOffsetForTesting(plat::TickOffsetForTesting() + 11000);
    c.Unlock("m_auxPtzList");

    auto frames = device.WaitForFrames([](const FakeFrame&) { return true; }, 2, 15000, from);
    ASSERT_EQ(2u, frames.size());
    EXPECT_TRUE(frames[0].Is("SYSTEM_CONFIG_GET_MESSAGE", "2001"));
    EXPECT_TRUE(frames[1].Is("AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT"));
    EXPECT_EQ(Text("AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT"), frames[1].payload);
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_EQ(1u, device.CountFrames([&](const FakeFrame& f) {
        return f.index >= from && f.Is("AUXPTZ_HEARTBEAT_MESSAGE");
    })) << "the heartbeat tick moved: the next one is ten seconds away";
}

TEST_F(RequestWakeTest, AFailingResetIsTriedOnceAPassUntilItGoesOut) {
    LogIn();
    c.resetFailures = 3;
    const std::string reset = Text("SYSTEM_CONTROL_MESSAGE", "1027");
    ASSERT_EQ(0, c.SendControlMessage(1027, 0, ""));
    auto sent = device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1027"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(reset, sent->payload);

    std::vector<Clock::time_point> tries;
    for (const SinkEvent& e : sink.Events())
        if (e.kind == SinkEvent::Link && e.text == reset &&
            (e.code == LINK_EVENT_SEND_FAILED || e.code == LINK_EVENT_REQUEST_SENT))
            tries.push_back(e.time);
    ASSERT_EQ(4u, tries.size()) << "three failures, then the send";
    for (size_t i = 1; i < tries.size(); ++i) EXPECT_GE(tries[i] - tries[i - 1], kMinSpacing) << i;
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_EQ(1u, device.CountFrames(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1027")));
}

TEST_F(RequestWakeTest, BeforeTheLoginAQueuedResetNeitherGoesOutNorHurriesThePasses) {
    device.SetLoginMode(LoginMode::Silent);
    c.Connect("127.0.0.1", device.Port(), "admin", "admin", 0);
    ASSERT_TRUE(device.WaitForFrame(FakeDevice::Match("USER_AUTH_MESSAGE")));
    ASSERT_EQ(0, c.SendControlMessage(1027, 0, ""));
    const int passes = c.passes.load();
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_LE(c.passes.load() - passes, 8) << "idle passes take about 300 ms each";
    EXPECT_EQ(0u, device.CountFrames(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE")));

    // The repeated login is accepted: the reset goes out after it.
    device.SetLoginMode(LoginMode::Accept);
    plat::SetTickOffsetForTesting(plat::TickOffsetForTesting() + 61000);
    EXPECT_TRUE(device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1027")));
}

}  // namespace
}  // namespace qxtest

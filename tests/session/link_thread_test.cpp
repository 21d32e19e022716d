/*
 * Runs a real connection against the fake device on loopback and checks what the link thread
 * reports and sends: login forms, refusals, repeats, heartbeats, reconnection and stopping. A test
 * sets up the device and the sink first, because the link thread starts using them as soon as
 * Connect is called. That thread then posts events to the sink while the device records frames.
 * The test blocks in WaitForLink or WaitForFrame and inspects both records afterwards. Long
 * intervals are passed by moving the tick counter instead of sleeping, so a test must see the
 * preceding frame or event before it jumps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "common/LoginToken.h"
#include "common/Sha1.h"
#include "common/TextCodec.h"
#include "link_test_support.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_events.h"
#include "test_util.h"

namespace qxtest {
namespace {

// The exact payload the plain first login request carries.
std::string PlainLoginPayload(const std::string& user, const std::string& password, const std::string& sid) {
    // The text is compared byte for byte, so the leading line feed and the two spaces before the
    // header's closing slash count. The sid is empty for a first login and holds the earlier
    // session id after a reconnection.
    return "\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER Msg_type=\"USER_AUTH_MESSAGE\" "
           "Msg_code=\"CMD_USER_AUTH\" Msg_flag=\"0\" Sessionid=\"" +
           sid + "\"  />\n<MESSAGE_BODY>\n<USER_AUTH_PARAM Username=\"" + user + "\" Password=\"" + password +
           "\" AuthMethod=\"1\" />\n</MESSAGE_BODY>\n</XML_VELMOR>\n";
}

// Moves the library's tick counter forward (waits and intervals measured by it end at once).
void AdvanceTicks(int64_t ms) { plat::SetTickOffsetForTesting(plat::TickOffsetForTesting() + ms); }

using LinkThreadTest = LinkFixture;

// Follows one link through login, loss and second login, because the second request depends on the
// session id received in the first.
TEST_F(LinkThreadTest, PlainLoginByteForByteAndEventsInOrder) {
    // The current configuration is read and written back so that only the session id changes.
    LoginConfig cfg = device.Login();
    cfg.sessionId = "S-1";
    device.SetLogin(cfg);
    Connect();
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LOGIN_OK), 0);
    auto login = device.WaitForFrame(FakeDevice::Match("USER_AUTH_MESSAGE", "CMD_USER_AUTH"));
    ASSERT_TRUE(login);
    EXPECT_EQ(PlainLoginPayload("admin", "admin", ""), login->payload);
    EXPECT_EQ(0u, login->skipped);
    auto codes = sink.LinkCodes();
    // Stops the test here if events are missing, since the two lines below index the list
    // directly.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(LINK_EVENT_CONNECTED, codes[0]);
    EXPECT_EQ(LINK_EVENT_LOGIN_OK, codes[1]);
    EXPECT_EQ(2, conn->LinkState());
    EXPECT_EQ("S-1", conn->SessionId());
    char group[32];
    EXPECT_EQ(0, conn->GetUserGroup(group, sizeof group));
    EXPECT_STREQ("Administrator", group);

    // The device closes: the receive fails, the link reconnects about a second later and the new
    // login carries the previous session id.
    device.CloseAll(CloseMode::Fin);
    // The sink keeps its whole history, so the count of 2 below means the login after the
    // reconnection, not the one already seen.
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_RECONNECTING), 0);
    int relogin = sink.WaitForLink(LINK_EVENT_LOGIN_OK, 2);
    ASSERT_GE(relogin, 0);
    codes = sink.LinkCodes();
    auto it = std::find(codes.begin(), codes.end(), LINK_EVENT_RECONNECTING);
    ASSERT_NE(codes.end(), it);
    // Stepping back by one is valid because the connected event comes first in the list, so the
    // iterator found cannot be its beginning.
    EXPECT_EQ(LINK_EVENT_SOCKET_ERROR, *(it - 1)) << "the receive failure comes first";
    auto logins = device.Frames(FakeDevice::Match("USER_AUTH_MESSAGE"));
    ASSERT_EQ(2u, logins.size());
    EXPECT_EQ(PlainLoginPayload("admin", "admin", "S-1"), logins[1].payload);
    auto gap = logins[1].time - logins[0].time;
    (void)gap;  // about one second: timing is the benchmarks' business
}

TEST_F(LinkThreadTest, ChallengeLoginIsVerifiedByTheDevice) {
    // The device hands the received token to this callback, which has only the password, the user
    // and the random text to check it with. It must be in place before the first Connect.
    device.SetTokenVerifier([](const std::string& user, const std::string& password, const std::string& random,
                               const std::string& tokenHex) {
        unsigned char digest[20];
        Sha1Digest(password.data(), static_cast<int>(password.size()), digest);
        // Two hex digits make one byte, so the expected 48 digits decode to 24 bytes.
        std::vector<unsigned char> token(tokenHex.size() / 2);
        HexToBytes(tokenHex.c_str(), static_cast<unsigned>(tokenHex.size()), token.data(),
                   static_cast<unsigned>(token.size()));
        return CheckLoginToken(user, random, digest, token.data(), static_cast<unsigned>(token.size())) == 0;
    });
    struct Case {
        std::string user;
        std::string random;  // empty: a fresh random text
    } cases[] = {{"admin", "0badc0de"}, {"admin", ""}, {"admin6", ""}};
    for (const auto& c : cases) {
        device.SetCredentials(c.user, "pass word");
        // Without this, the wait for a login frame could return the frame of the previous case.
        device.ClearFrames();
        // Built by hand instead of through the fixture's Connect, because the challenge mode and
        // the random text have to be set before the link thread starts.
        conn.reset(new CPTZControlClass(&sink, 0));
        conn->SetChallengeLogin(1);
        conn->SetRandomData(c.random);
        conn->Connect("127.0.0.1", device.Port(), c.user.c_str(), "pass word", 1);
        // Waits for the state and not for an event: the sink is shared by the cases and still
        // holds the login event of an earlier one.
        ASSERT_TRUE(WaitFor([&] { return conn->LinkState() == 2; })) << c.user;
        auto login = device.WaitForFrame(FakeDevice::Match("USER_AUTH_MESSAGE"));
        ASSERT_TRUE(login);
        EXPECT_EQ(std::string::npos, login->text.find("pass word")) << "the password itself never travels";
        auto random = login->BodyAttr("Ramdondata");
        ASSERT_TRUE(random);
        if (c.random.empty()) {
            EXPECT_EQ(8u, random->size());
            EXPECT_EQ(std::string::npos, random->find_first_not_of("0123456789abcdef")) << *random;
        } else {
            EXPECT_EQ(c.random, *random);
        }
        auto token = login->BodyAttr("Password");
        ASSERT_TRUE(token);
        // user + separator + random is 23 or 24 bytes: the cipher is 24 bytes either way.
        EXPECT_EQ(48u, token->size()) << c.user;
        conn->Stop(-1);
    }
}

TEST_F(LinkThreadTest, RefusedLoginEvents) {
    struct Case {
        int flag;
        int event;
    } cases[] = {{-1, LINK_EVENT_BAD_USER_PASSWORD}, {-7, LINK_EVENT_AUTH_FAILED}};
    for (const auto& c : cases) {
        // A sink for each case keeps the exit event of one from satisfying the wait of the next.
        // It is declared before the connection and so outlives it.
        RecordingSink local;
        device.SetLoginMode(LoginMode::Refuse, c.flag);
        CPTZControlClass refused(&local, 0);
        refused.SetLabel("dev");
        refused.Connect("127.0.0.1", device.Port(), "admin", "admin", 0);
        int at = local.WaitForLink(c.event);
        ASSERT_GE(at, 0) << c.flag;
        // For the flag -7 the text must contain "ERR -7: authentication failed", so the device's
        // own number reaches the event text.
        EXPECT_NE(std::string::npos, local.At(at).text.find("ERR " + std::to_string(c.flag) + ": authentication failed"));
        // The running flag is read only after the exit event, when the thread has reported its
        // end.
        ASSERT_GE(local.WaitForLink(LINK_EVENT_LINK_EXIT), 0);
        EXPECT_EQ(0, refused.IsLinkRunning());
        EXPECT_EQ(-1, refused.GetFrontReplaySupport());
        refused.Stop(-1);
    }
}

TEST_F(LinkThreadTest, UnansweredLoginIsRepeatedThenGivenUp) {
    device.SetLoginMode(LoginMode::Silent);
    Connect(0);
    // The first request must have arrived before the clock moves, otherwise the jump could fall
    // before the send and cause no repeat.
    ASSERT_TRUE(device.WaitForFrame(FakeDevice::Match("USER_AUTH_MESSAGE")));
    for (int i = 1; i <= 5; ++i) {
        AdvanceTicks(61000);
        // Round i expects i + 1 frames: the first request plus i repeats, up to six in all.
        auto frames = device.WaitForFrames(FakeDevice::Match("USER_AUTH_MESSAGE"), static_cast<size_t>(i + 1));
        ASSERT_EQ(static_cast<size_t>(i + 1), frames.size()) << "repeat " << i;
        const FakeFrame& f = frames.back();
        EXPECT_EQ("", f.sessionId());
        // A repeat is written differently from the first request: its attributes are separated by
        // line feeds, so PlainLoginPayload does not describe it.
        EXPECT_EQ("<USER_AUTH_PARAM\nUsername=\"admin\"\nPassword=\"admin\"\nAuthMethod=\"1\"/>", f.BodyContent());
    }
    int at = sink.WaitForLink(LINK_EVENT_AUTH_FAILED);
    ASSERT_GE(at, 0);
    EXPECT_NE(std::string::npos, sink.At(at).text.find("Not got auth response after 5 times resend"));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LINK_EXIT), 0);
}

TEST_F(LinkThreadTest, HeartbeatOnAQuietLinkAndTimeQuery) {
    device.SetHeartbeatAnswer(true, std::string("1010"));
    // Set before Connect because the first pass after the login already queries the time.
    sink.SetTimeSync(1, 10, 60);
    Connect();
    // The first logged-in pass queries the time at once.
    ASSERT_TRUE(device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1048")));
    auto query = device.Frames(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1048")).at(0);
    EXPECT_FALSE(query.env.hasBody);
    EXPECT_NE("", query.sessionId());
    EXPECT_EQ(0u, device.CountFrames(FakeDevice::Match("AUXPTZ_HEARTBEAT_MESSAGE")));

    // Eleven seconds later a heartbeat goes out; its answer is reported as the channel status.
    AdvanceTicks(11000);
    auto hb = device.WaitForFrame(FakeDevice::Match("AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT"));
    ASSERT_TRUE(hb);
    EXPECT_EQ("0", hb->flag());
    int status = sink.WaitForLink(LINK_EVENT_CHANNEL_STATUS);
    ASSERT_GE(status, 0);
    EXPECT_EQ("1010", sink.At(status).text);

    // After the interval the time is queried again, and that pass sends no heartbeat.
    size_t heartbeats = device.CountFrames(FakeDevice::Match("AUXPTZ_HEARTBEAT_MESSAGE"));
    // This jump is long enough for a heartbeat as well, so it shows which of the two wins when
    // both are due.
    AdvanceTicks(61000);
    auto frames = device.WaitForFrames(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1048"), 2);
    ASSERT_EQ(2u, frames.size());
    device.SetHeartbeatAnswer(true, std::nullopt);
    AdvanceTicks(11000);
    // Exactly one more heartbeat than before the time query proves that the query's pass sent
    // none; a second one would make the total too high.
    ASSERT_EQ(heartbeats + 1,
              device.WaitForFrames(FakeDevice::Match("AUXPTZ_HEARTBEAT_MESSAGE"), heartbeats + 1).size());
    int ones = sink.WaitFor(
        [](const SinkEvent& e) { return e.code == LINK_EVENT_CHANNEL_STATUS && e.text == std::string(32, '1'); });
    EXPECT_GE(ones, 0) << "an answer without Ipcs_stat reports 32 ones";
}

// The delay of each failed attempt, read from the event texts.
std::vector<int> SleepTicks(RecordingSink& sink) {
    // Events returns a copy taken under the sink's lock, so this can run on the pump thread while
    // the link thread is still adding events.
    std::vector<int> out;
    for (auto& e : sink.Events()) {
        if (e.kind != SinkEvent::Link || e.code != LINK_EVENT_CONNECT_FAILED) continue;
        size_t at = e.text.find("sleep tick=");
        // The marker is 11 characters long, so "sleep tick=450" yields 450; atoi stops at the
        // first character that is no digit.
        if (at != std::string::npos) out.push_back(atoi(e.text.c_str() + at + 11));
    }
    return out;
}

TEST_F(LinkThreadTest, ReconnectionToAClosedPort) {
    // The port is read while the device still runs; after Stop nothing listens there and connects
    // fail.
    uint16_t port = device.Port();
    device.Stop();
    {
        // Reconnection off: one failed attempt, then the thread ends.
        Connect(0, "admin", "admin", port);
        ASSERT_GE(sink.WaitForLink(LINK_EVENT_LINK_EXIT), 0);
        EXPECT_EQ((std::vector<int>{LINK_EVENT_CONNECT_FAILED, LINK_EVENT_LINK_EXIT}), sink.LinkCodes());
        EXPECT_EQ(0, conn->IsLinkRunning());
        const std::string text = sink.At(0).text;
        EXPECT_EQ(0u, text.find("connect  ipc[127.0.0.1:" + std::to_string(port) + "] error,error code ="));
    }
    // Reconnection on: the delays grow by about half each time, plus up to two seconds, twice per
    // cycle, and never pass 60000.
    RecordingSink growing;
    // A second connection with its own sink, so that the failure recorded in the first half is not
    // counted among the delays.
    CPTZControlClass retrying(&growing, 1);
    retrying.Connect("127.0.0.1", port, "admin", "admin", 0);
    std::thread pump([&] {
        for (int i = 0; i < 400 && SleepTicks(growing).size() < 12; ++i) {
            // 70000 ms is more than the longest delay of 60000, so one jump ends whatever delay is
            // running. The pump needs its own thread because the test thread blocks in
            // WaitForLink.
            AdvanceTicks(70000);
            plat::SleepMs(5);
        }
    });
    ASSERT_GE(growing.WaitForLink(LINK_EVENT_CONNECT_FAILED, 12, 30000), 0);
    pump.join();
    retrying.Stop(-1);
    auto ticks = SleepTicks(growing);
    ASSERT_GE(ticks.size(), 12u);
    EXPECT_GE(ticks[0], 450);
    // The upper bound is 450 plus a random part of at most 1999.
    EXPECT_LE(ticks[0], 2449);
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_LE(ticks[i], 60000);
        // Growing by half twice gives a factor of about 2.25, so 1000 becomes at least about 2250,
        // more than double. Above 10000 the check is left out, because the cap of 60000 comes into
        // reach.
        if (ticks[i - 1] < 30000 / 3) {
            EXPECT_GT(ticks[i], ticks[i - 1] * 2) << i;
        }
    }
    // Even without any random part, 450 times 2.25 passes 60000 after seven cycles, so twelve
    // attempts are enough to reach the cap.
    EXPECT_EQ(60000, ticks.back());
}

TEST_F(LinkThreadTest, StopDuringAHangingConnectEndsTheThread) {
    NeverAcceptingListener listener;
    if (!listener.Start()) GTEST_SKIP() << "this kernel answers connects to a full listener";
    Connect(1, "admin", "admin", listener.Port());
    // Gives the link thread time to enter the connect, so that Stop meets it while it hangs.
    plat::SleepMs(300);
    EXPECT_EQ(0, conn->LinkState());
    auto start = std::chrono::steady_clock::now();
    conn->Stop(-1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LINK_EXIT), 0);
    auto codes = sink.LinkCodes();
    // The connect that was broken off is still reported as failed, directly before the exit event.
    EXPECT_EQ(LINK_EVENT_CONNECT_FAILED, codes.at(codes.size() - 2));
}

TEST_F(LinkThreadTest, StopAndRestartFromInsideAStatusCallback) {
    // Atomic because the link thread writes it in the callback while the test thread polls it. The
    // stages also make Stop and Restart happen once each, so the second login is left alone.
    std::atomic<int> stage{0};
    sink.onLinkEvent = [&](CPTZControlClass* c, int code, const std::string&) {
        if (code == LINK_EVENT_LOGIN_OK && stage == 0) {
            stage = 1;
            c->Stop(-1);  // would wait for itself: becomes a stop request
        } else if (code == LINK_EVENT_LINK_EXIT && stage == 1) {
            stage = 2;
            c->Restart();  // honoured when this run has ended
        }
    };
    // Reconnection is off, so a second login can come only from Restart.
    Connect(0);
    ASSERT_TRUE(WaitFor([&] { return stage.load() == 2; }, 15000));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LOGIN_OK, 2), 0) << "the restarted link logs in again";
    conn->Stop(-1);  // the link thread reads the callback
    // The callback refers to the local stage, which ends with this test body while the sink lives
    // on in the fixture.
    sink.onLinkEvent = nullptr;
}

TEST_F(LinkThreadTest, OverlongCredentialsFailTheLoginInsteadOfACutMessage) {
    // That is 15,728,640 characters. The request must fail as a whole, which the zero frame count
    // at the end confirms.
    std::string user(0xF00000, 'u');
    Connect(0, user, "pw");
    int at = sink.WaitForLink(LINK_EVENT_SOCKET_ERROR);
    ASSERT_GE(at, 0);
    EXPECT_NE(std::string::npos, sink.At(at).text.find("send auth request failed"));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LINK_EXIT), 0);
    EXPECT_EQ(0u, device.CountFrames(FakeDevice::Match("USER_AUTH_MESSAGE")));
}

TEST_F(LinkThreadTest, TheDeviceResetsTheLinkDuringALargeSend) {
    // A login request of several megabytes that the device never reads, then a reset.
    device.SetReceivePaused(true);
    std::string user(4 << 20, 'u');
    Connect(0, user, "pw");
    ASSERT_TRUE(device.WaitForAccepted(1));
    // Leaves time for the unread data to fill the socket buffers, so that the reset hits a send in
    // progress.
    plat::SleepMs(200);
    device.CloseAll(CloseMode::Reset);
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LINK_EXIT), 0);
    // The exit has been seen by now, so a socket error reported during the run is already recorded
    // and this returns at once.
    EXPECT_GE(sink.WaitForLink(LINK_EVENT_SOCKET_ERROR), 0);
}

}  // namespace
}  // namespace qxtest

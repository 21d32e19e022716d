// The dispatch of received messages, driven through the fake device: what the device sends, and
// what the sink and the routes into the transfer, playback and talk code receive.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hooked_connection.h"
#include "link_test_support.h"
#include "log_capture.h"
#include "qxnetsdk/qx_events.h"
#include "test_util.h"

namespace qxtest {
namespace {

// Sends messages from a fake device to a HookedConnection and checks where each one ends up: as
// events in a recording sink, as recorded hook calls, or nowhere. Exchange is the core of it: it
// sends the message under test followed by a uniquely marked heartbeat answer, and what the sink
// received before the mark belongs to the message. This depends on the link thread handling
// messages in order and on the device's own heartbeat answers being off. The later tests cover the
// login answer, masked logging and logins after a reboot or reset. M builds plain messages for
// them, with flag 0 and no body unless given.
FakeMessage M(const std::string& type, const std::string& code, const std::string& flag = "0",
              const std::string& body = "") {
    FakeMessage m;
    m.type = type;
    m.code = code;
    m.flag = flag;
    m.body = body;
    return m;
}

// The body text the dispatch extracts from a message of the fake device (one line break each side).
std::string Body(const std::string& body) { return "\n" + body + "\n"; }

// Holds the parts of a sink event that a case can predict. The thread a SinkEvent also records is
// left out.
struct Expected {
    SinkEvent::Kind kind;
    int code;
    int flag;
    std::string text;
};

// Lets a case's expectation stand directly against a received event; the four fields must match
// exactly, text included.
bool operator==(const Expected& e, const SinkEvent& s) {
    return e.kind == s.kind && e.code == s.code && e.flag == s.flag && e.text == s.text;
}

// Used in failure messages. The names are looked up by the value of kind, so their order has to
// follow the enumeration, and a new kind needs a name here or the index runs past the array.
std::string Describe(const SinkEvent& e) {
    static const char* const kinds[] = {"Link", "Ptz", "Aux", "Alarm", "ReplayData", "ReplayControl"};
    return std::string(kinds[e.kind]) + "(" + std::to_string(e.code) + "," + std::to_string(e.flag) + ",\"" + e.text +
           "\")";
}

// Device audio handed to the host's receiver.
struct AudioRecord {
    // Guards chunks, because the receiver is called while messages are dispatched and the test
    // reads the list from its own thread.
    std::mutex mu;
    std::vector<std::string> chunks;
    // Static because the connection takes a plain function pointer; the record itself travels as
    // the user pointer. The bytes are copied by length, so zeros in the audio are kept.
    static int Receive(void* data, int len, void* user) {
        auto* self = static_cast<AudioRecord*>(user);
        std::lock_guard<std::mutex> g(self->mu);
        self->chunks.emplace_back(static_cast<const char*>(data), static_cast<size_t>(len));
        return 0;
    }
};

// One fake device, one sink and one connection per test. The connection is created but not
// connected, so a test can still change the device's login answer first.
class LinkDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device has to be running before its port is read for the label below.
        ASSERT_TRUE(device.Start());
        device.SetHeartbeatAnswer(false);  // channel status events come only from the markers below
        conn.reset(new HookedConnection(&sink, 1));
        // This label starts many of the expected texts, so it is stored for building them.
        peer = "127.0.0.1:" + std::to_string(device.Port());
        conn->SetLabel(peer);
    }
    void TearDown() override {
        // The connection ends first, while the device and the sink it reports to still exist.
        conn.reset();
        device.Stop();
    }
    // Connects and waits until the login is through and the capability query went out.
    int LogIn() {
        // LogIn returns a value, so it uses EXPECT: gtest allows ASSERT only in functions
        // returning void.
        conn->Connect("127.0.0.1", device.Port(), "admin", "admin", 0);
        int c = device.WaitForLogin();
        EXPECT_NE(0, c);
        // Waiting for the query to go out keeps its notice from landing in the first Exchange and
        // being counted as an answer to that message.
        EXPECT_GE(sink.WaitForCapabilityQuerySent(), 0);
        return c;
    }
    // Sends msg, then a heartbeat answer as a marker, and returns what the sink received in between
    // (the link thread handles one connection's messages in order).
    std::vector<SinkEvent> Exchange(int c, const FakeMessage& msg) {
        // Taken before sending, so events from earlier messages stay out of the result.
        const size_t from = sink.Events().size();
        // The running number makes each mark unique; a repeated text could match the mark of an
        // earlier exchange.
        const std::string mark = "mark" + std::to_string(++marks);
        EXPECT_TRUE(device.Send(c, msg));
        EXPECT_TRUE(device.Send(c, HeartbeatAnswer(mark)));
        // Waits for the mark's own text, since a heartbeat answer under test raises the same event
        // code.
        int at = sink.WaitFor([&](const SinkEvent& e) {
            return e.kind == SinkEvent::Link && e.code == LINK_EVENT_CHANNEL_STATUS && e.text == mark;
        });
        EXPECT_GE(at, 0) << "marker " << mark;
        auto all = sink.Events();
        // Without the mark there is no end to cut at, so the result is empty and the failure above
        // tells why.
        if (at < 0) return {};
        // Takes the events from the old count up to the mark, leaving the mark out. With 5 events
        // before and the mark at index 7, the events at 5 and 6 are returned.
        return std::vector<SinkEvent>(all.begin() + static_cast<long>(from), all.begin() + at);
    }

    FakeDevice device;
    RecordingSink sink;
    // Declared after the sink and the device, so it is also destroyed before them if TearDown did
    // not clear it.
    std::unique_ptr<HookedConnection> conn;
    std::string peer;
    int marks = 0;
};

// A table over the message types on a single login. The order of the cases matters in places: the
// refused removal reuses the file name set by the successful one, and the second audio case counts
// on the chunk from the first.
TEST_F(LinkDispatchTest, EveryFamilyReachesItsReceiver) {
    const int c = LogIn();
    AudioRecord audio;
    FakeAlarm a1, a2;
    a1.code = 3;
    a1.flag = 1;
    a1.data = "motion";
    a2.code = 24;
    a2.flag = 0;
    a2.data = "serial <data>";
    // Leaves the time out of the second alarm, which must be reported all the same.
    a2.withTime = false;

    // An empty events or hooks list is an expectation too: the message must then cause none of
    // that kind.
    struct Case {
        const char* name;
        FakeMessage msg;
        std::vector<Expected> events;
        std::vector<std::string> hooks;
        // Prepares state the message depends on. It runs before the hook list is cleared, so calls
        // it causes do not count.
        std::function<void()> before;
        // Looks at what the message left behind in the connection, and resets what before changed
        // where later cases would feel it.
        std::function<void()> check;
    };
    // A heartbeat answer without a status is reported as 32 ones.
    const std::string ones(32, '1');
    // Five hex digits on purpose: 01 and ab make two bytes and the odd last digit is dropped.
    const std::string userData = "<RESPONSE_PARAM UserDevData=\"01ab2\" />";
    // Download positions are sums of the message's own position and a file start. Position 5 with
    // a stored start of 100 is passed on as 105; if the message carries its own start of 7, that
    // one is used and gives 12. A length smaller than the data cuts it, and a length larger than
    // the data drops the message.
    const std::vector<Case> cases = {
        {"heartbeat answer with status", HeartbeatAnswer(std::string("1100")),
         {{SinkEvent::Link, LINK_EVENT_CHANNEL_STATUS, 0, "1100"}}, {}, nullptr, nullptr},
        {"heartbeat answer without status", HeartbeatAnswer(std::nullopt),
         {{SinkEvent::Link, LINK_EVENT_CHANNEL_STATUS, 0, ones}}, {}, nullptr, nullptr},
        {"login message of another code", M("USER_AUTH_MESSAGE", "CMD_OTHER"), {}, {}, nullptr, nullptr},
        {"PTZ refused", M("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "-1", "<R/>"),
         {{SinkEvent::Link, LINK_EVENT_PTZ_FAILED, 0, peer + ": ERR -1: send PTZ control command failed!"}}, {},
         nullptr, nullptr},
        {"PTZ command reply with a body", M("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "0", "<R a=\"1\"/>"),
         {{SinkEvent::Link, LINK_EVENT_REQUEST_SENT, 0, peer + ": send PTZ control command ok!"},
          {SinkEvent::Link, LINK_EVENT_PTZ_CMD_REPLY, 0, Body("<R a=\"1\"/>")}},
         {}, nullptr, nullptr},
        {"PTZ command reply without a body", M("PTZ_CONTROL_MESSAGE", "PTZ_CMD"),
         {{SinkEvent::Link, LINK_EVENT_REQUEST_SENT, 0, peer + ": send PTZ control command ok!"},
          {SinkEvent::Link, LINK_EVENT_PTZ_CMD_REPLY_EMPTY, 0, ""}},
         {}, nullptr, nullptr},
        {"PTZ reply of a numbered request", M("PTZ_CONTROL_MESSAGE", "3", "0", "<P/>"),
         {{SinkEvent::Link, LINK_EVENT_REQUEST_SENT, 0, peer + ": send PTZ control command ok!"},
          {SinkEvent::Ptz, 3, 0, Body("<P/>")}},
         {}, nullptr, nullptr},
        {"PTZ reply of a numbered request without a body", M("PTZ_CONTROL_MESSAGE", "7"),
         {{SinkEvent::Link, LINK_EVENT_REQUEST_SENT, 0, peer + ": send PTZ control command ok!"},
          {SinkEvent::Ptz, 7, 0, ""}},
         {}, nullptr, nullptr},
        {"alarm report", AlarmReport({a1, a2}),
         {{SinkEvent::Alarm, 3, 1, "motion"}, {SinkEvent::Alarm, 24, 0, "serial <data>"}}, {}, nullptr, nullptr},
        {"alarm message of another code", [&] {
             // Starts from a valid report and changes the code alone, so nothing else can be why
             // it is ignored.
             FakeMessage m = AlarmReport({a1});
             m.code = "CMD_OTHER";
             return m;
         }(),
         {}, {}, nullptr, nullptr},
        {"alarm report without items", M("ALARM_REPORT_MESSAGE", "CMD_REPORT_ALARM", "0", "<ALARM_REPORT_PARAM/>"),
         {}, {}, nullptr, nullptr},
        {"control reply", M("SYSTEM_CONTROL_MESSAGE", "1005", "0", "<R Time=\"x\"/>"),
         {{SinkEvent::Aux, 1005, 0, Body("<R Time=\"x\"/>")}}, {}, nullptr, nullptr},
        {"control reply without a body", M("SYSTEM_CONTROL_MESSAGE", "1007", "-4"), {{SinkEvent::Aux, 1007, -4, ""}},
         {}, nullptr, nullptr},
        {"decoder control reply", M("DECODER_CONTROL_MESSAGE", "4001", "0", "<D/>"),
         {{SinkEvent::Aux, 4001, 0, Body("<D/>")}}, {}, nullptr, nullptr},
        {"configuration read", M("SYSTEM_CONFIG_GET_MESSAGE", "2001", "0", "<VELMORConfig/>"),
         {{SinkEvent::Aux, 2001, 0, Body("<VELMORConfig/>")}}, {}, nullptr, nullptr},
        {"decoder configuration read", M("DECODER_CONFIG_GET_MESSAGE", "2002", "1", "<C/>"),
         {{SinkEvent::Aux, 2002, 1, Body("<C/>")}}, {}, nullptr, nullptr},
        {"configuration write", M("SYSTEM_CONFIG_SET_MESSAGE", "2003", "0", "<S Password=\"p\"/>"),
         {{SinkEvent::Aux, 2003, 0, Body("<S Password=\"p\"/>")}}, {}, nullptr, nullptr},
        {"configuration write without a body", M("SYSTEM_CONFIG_SET_MESSAGE", "2003", "-1"),
         {{SinkEvent::Aux, 2003, -1, ""}}, {}, nullptr, nullptr},
        {"capability answer with playback", M("SYSTEM_CONTROL_MESSAGE", "1020", "0", "ptz +\tfront_replay + talk"),
         {{SinkEvent::Aux, 1020, 0, Body("ptz +\tfront_replay + talk")}}, {}, nullptr,
         [&] {
             // The answer separates names with plus signs and loose blanks. It is stored without
             // blanks and with a plus on both ends, so a name can be matched whole; front_replayx
             // in the next case must not count as front_replay.
             EXPECT_EQ(1, conn->GetFrontReplaySupport());
             EXPECT_EQ("+ptz+front_replay+talk+", conn->Capability());
         }},
        {"capability answer without playback", M("SYSTEM_CONTROL_MESSAGE", "1020", "0", "front_replayx"),
         {{SinkEvent::Aux, 1020, 0, Body("front_replayx")}}, {}, nullptr,
         [&] { EXPECT_EQ(0, conn->GetFrontReplaySupport()); }},
        {"playback parameters", M("NVR_REPLAY_MESSAGE", "3012", "0", "<P VideoParam=\"AA\"/>"), {},
         {"replay-params(" + Body("<P VideoParam=\"AA\"/>") + ")"}, nullptr, nullptr},
        {"other recorder reply", M("NVR_REPLAY_MESSAGE", "3001", "0", "<L/>"), {{SinkEvent::Aux, 3001, 0, Body("<L/>")}},
         {}, nullptr, nullptr},
        {"playback control reply", M("REPLAY_CONTROL_MESSAGE", "5", "-1"), {}, {"replay-control(5,-1)"}, nullptr,
         nullptr},
        {"time-line playback control reply", M("TIMELINE_REPLAY_CONTROL_MESSAGE", "0", "0", "<B/>"), {},
         {"replay-control(0,0)"}, nullptr, nullptr},
        {"talk start answer while no talk is requested", M("REVERSE_AUDIO_MESSAGE", "CMD_RA_START"), {}, {}, nullptr,
         nullptr},
        {"talk start answer", M("REVERSE_AUDIO_MESSAGE", "CMD_RA_START", "-2"), {}, {"talk-start(-2)"},
         [&] { conn->SetTalkRequested(1); }, [&] { conn->SetTalkRequested(0); }},
        {"talk stop answer", M("REVERSE_AUDIO_MESSAGE", "CMD_RA_STOP", "0"), {}, {"talk-stop(0)"}, nullptr, nullptr},
        {"upload data from the device", MediaData(1, "abc"), {}, {}, nullptr, nullptr},
        {"download data", MediaData(2, "abc", 5), {}, {"download(5,3,abc)"}, nullptr, nullptr},
        {"download data without its own file start", MediaData(2, "xy", 5), {}, {"download(105,2,xy)"},
         [&] { conn->SetFileStartPos(100); }, [&] { conn->SetFileStartPos(0); }},
        {"download data with its own file start", MediaData(2, "xy", 5, std::nullopt, "FileStartPos=\"7\""), {},
         {"download(12,2,xy)"}, [&] { conn->SetFileStartPos(100); }, [&] { conn->SetFileStartPos(0); }},
        {"download end", MediaData(2, "", 9), {}, {"download(9,0,null)"}, nullptr, nullptr},
        {"download data shorter than carried", MediaData(2, "abc", 0, 2), {}, {"download(0,2,ab)"}, nullptr, nullptr},
        {"device audio", MediaData(3, "pcm!"), {}, {}, [&] { conn->SetDeviceAudio(&AudioRecord::Receive, &audio); },
         [&] {
             // The receiver is removed again because the next case expects audio without one to be
             // ignored.
             conn->SetDeviceAudio(nullptr, nullptr);
             std::lock_guard<std::mutex> g(audio.mu);
             EXPECT_EQ(std::vector<std::string>{"pcm!"}, audio.chunks);
         }},
        {"device audio without a receiver", MediaData(3, "pcm!"), {}, {}, nullptr, nullptr},
        {"playback media", MediaData(4, "frame"), {}, {"media(frame)"}, nullptr, nullptr},
        {"playback end", MediaData(4, ""), {}, {"ControlPlay(7,0,0)"}, nullptr, nullptr},
        {"media data of another code", MediaData(5, "abc"), {}, {}, nullptr, nullptr},
        {"download data claiming more than it carries", MediaData(2, "0123456789", 0, 100), {}, {}, nullptr, nullptr},
        {"device audio claiming more than it carries", MediaData(3, "0123456789", 0, 11), {}, {},
         [&] { conn->SetDeviceAudio(&AudioRecord::Receive, &audio); },
         [&] {
             conn->SetDeviceAudio(nullptr, nullptr);
             // A claimed length of 11 over ten bytes must not reach the receiver, not even cut
             // down to ten. The one chunk left is pcm! from the earlier case.
             std::lock_guard<std::mutex> g(audio.mu);
             EXPECT_EQ(1u, audio.chunks.size()) << "only the earlier case's chunk";
         }},
        {"playback media claiming more than it carries", MediaData(4, "0123456789", 0, 2147483647), {}, {}, nullptr,
         nullptr},
        {"upload reply", M("SYSTEM_CONTROL_MESSAGE", "1022", "0", "<R Port=\"1\"/>"), {},
         {"transfer(1022,0," + Body("<R Port=\"1\"/>") + ")"}, nullptr, nullptr},
        {"download reply", M("SYSTEM_CONTROL_MESSAGE", "1023", "-3"), {}, {"transfer(1023,-3,)"}, nullptr, nullptr},
        {"download reply during a restart", M("SYSTEM_CONTROL_MESSAGE", "1023", "0", "<R/>"), {}, {},
         [&] { conn->SetRestartPending(1); }, [&] { conn->SetRestartPending(0); }},
        {"file removed", M("SYSTEM_CONTROL_MESSAGE", "1024", "0"),
         {{SinkEvent::Link, LINK_EVENT_REMOVE_FILE_OK, 0, "rec/a.mp4"}}, {},
         [&] { conn->SetRemoveFileName("rec/a.mp4"); }, nullptr},
        {"file not removed", M("SYSTEM_CONTROL_MESSAGE", "1024", "-1"),
         {{SinkEvent::Link, LINK_EVENT_REMOVE_FILE_FAILED, 0, "rec/a.mp4"}}, {}, nullptr, nullptr},
        {"user data", M("SYSTEM_CONTROL_MESSAGE", "1034", "0", userData), {{SinkEvent::Aux, 1034, 0, Body(userData)}},
         {}, [&] { conn->ResetUserData(); },
         [&] {
             char buf[16];
             // Goes in as the buffer's size and comes back as the number of bytes copied.
             int len = sizeof buf;
             ASSERT_EQ(1, conn->CopyUserData(buf, &len));
             EXPECT_EQ(std::string("\x01\xab", 2), std::string(buf, static_cast<size_t>(len)))
                 << "five digits give two bytes";
         }},
        {"unreadable user data", M("SYSTEM_CONTROL_MESSAGE", "1034", "0", "no xml here"),
         {{SinkEvent::Aux, 1034, 0, Body("no xml here")}},
         {}, [&] { conn->ResetUserData(); },
         [&] {
             // The old content has to be replaced by an empty text. The call still returns 1, so
             // an unreadable answer counts as an answer with no data.
             char buf[16] = "old";
             int len = sizeof buf;
             ASSERT_EQ(1, conn->CopyUserData(buf, &len));
             EXPECT_EQ(0, len);
             EXPECT_STREQ("", buf);
         }},
        {"serial start confirmed", M("SYSTEM_CONTROL_MESSAGE", "1035", "0"), {{SinkEvent::Aux, 1035, 0, ""}}, {}, nullptr,
         [&] { EXPECT_EQ(1, conn->SerialStarted()); }},
        {"serial start refused", M("SYSTEM_CONTROL_MESSAGE", "1035", "-2"), {{SinkEvent::Aux, 1035, -2, ""}}, {},
         nullptr, [&] { EXPECT_EQ(0, conn->SerialStarted()); }},
        {"unknown message type", M("UNKNOWN_MESSAGE", "1", "0", "<X/>"), {}, {}, nullptr, nullptr},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        if (cs.before) cs.before();
        // The hook list keeps growing over the test, so it is emptied just before the message goes
        // out.
        conn->ClearHooks();
        const std::vector<SinkEvent> got = Exchange(c, cs.msg);
        // Lists what really arrived, so that a wrong count can be understood from the failure
        // text.
        std::string seen;
        for (const SinkEvent& e : got) seen += Describe(e) + " ";
        // Must stop the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(cs.events.size(), got.size()) << seen;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(cs.events[i] == got[i]) << Describe(got[i]);
        // The mark has been handled by now, so hook calls made while the message itself was
        // dispatched are already recorded.
        EXPECT_EQ(cs.hooks, conn->Hooks());
        if (cs.check) cs.check();
    }
    // 2 is the state of a logged-in link. Messages that were ignored or claimed a wrong length
    // must not have cost the connection.
    EXPECT_EQ(2, conn->LinkState()) << "nothing above ends the link";
}

// The same reply goes two ways: into the log with its secrets masked, and to the sink unchanged.
// Both are checked for four message types, because a type that skipped the masking would go
// unnoticed otherwise.
TEST_F(LinkDispatchTest, LoggedRepliesAreMaskedTheSinkGetsThemWhole) {
    // Created before the login, so that it captures the log from the start.
    LogCapture log;
    const int c = LogIn();
    const std::string body = "<S Password=\"hunter22\" Key=\"k3y-value\" />";
    struct Case {
        FakeMessage msg;
        SinkEvent::Kind kind;
    } cases[] = {{M("SYSTEM_CONFIG_GET_MESSAGE", "2001", "0", body), SinkEvent::Aux},
                 {M("SYSTEM_CONFIG_SET_MESSAGE", "2003", "0", body), SinkEvent::Aux},
                 {M("NVR_REPLAY_MESSAGE", "3001", "0", body), SinkEvent::Aux},
                 {M("PTZ_CONTROL_MESSAGE", "9", "0", body), SinkEvent::Ptz}};
    for (const Case& k : cases) {
        auto got = Exchange(c, k.msg);
        ASSERT_FALSE(got.empty()) << k.msg.type;
        // The last event is the reply itself; for the PTZ message a notice about the sent command
        // comes before it.
        EXPECT_EQ(k.kind, got.back().kind);
        EXPECT_EQ(Body(body), got.back().text) << k.msg.type;
    }
    const std::string text = log.Text();
    // Without this the two checks for missing secrets would also pass on an empty log.
    EXPECT_NE(std::string::npos, text.find("msgbody=")) << "the replies were logged";
    EXPECT_EQ(std::string::npos, text.find("hunter22"));
    EXPECT_EQ(std::string::npos, text.find("k3y-value"));
}

TEST_F(LinkDispatchTest, LoginAnswerWithChannelCountQueuesTheCapabilityQuery) {
    LoginConfig cfg = device.Login();
    cfg.sessionId = "S-9";
    cfg.maxChannels = "16";
    device.SetLogin(cfg);
    // The handler must be in place before the login, because the connection sends the query by
    // itself right after it.
    device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1020", M("", "", "0", "front_replay + ptz"));
    LogIn();
    auto query = device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1020"));
    ASSERT_TRUE(query);
    EXPECT_EQ("0", query->flag());
    // The query has to carry the session id from the login answer, which shows that the answer was
    // taken over before the query was built.
    EXPECT_EQ("S-9", query->sessionId());
    EXPECT_FALSE(query->env.hasBody);
    // The answer is handled on the link thread, so the support flag is polled.
    ASSERT_TRUE(WaitFor([&] { return conn->GetFrontReplaySupport() == 1; }));

    const int channels = sink.WaitForLink(LINK_EVENT_CHANNEL_COUNT);
    const int login = sink.WaitForLink(LINK_EVENT_LOGIN_OK);
    ASSERT_GE(channels, 0);
    // A host learns the number of channels before it is told that the login succeeded.
    EXPECT_LT(channels, login);
    EXPECT_EQ("16", sink.At(channels).text);
    EXPECT_EQ(peer + ": OK: authentication OK!", sink.At(login).text);
    EXPECT_GE(sink.WaitFor([](const SinkEvent& e) { return e.kind == SinkEvent::Aux && e.code == 1020; }), 0);
}

// Without a channel count the login event carries the answer's body instead of the usual OK text,
// and no count event is raised. The user group is read from the same answer, with an empty group
// treated as Viewer.
TEST_F(LinkDispatchTest, LoginAnswerWithoutChannelCountCarriesItsBody) {
    struct Case {
        std::string group;
        std::string known;
    } cases[] = {{"Operator", "Operator"}, {"Viewer", "Viewer"}, {"", "Viewer"}, {"Administrator", "Administrator"}};
    // The connection from SetUp stays unconnected here; each case logs in with one of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        LoginConfig cfg = device.Login();
        cfg.sessionId = "S-2";
        cfg.maxChannels.reset();
        cfg.group = c.group;
        device.SetLogin(cfg);
        // Declared before the connection that reports to it, so it is destroyed after it.
        RecordingSink local;
        HookedConnection other(&local, 0);
        other.Connect("127.0.0.1", device.Port(), "admin", "admin", 0);
        const int login = local.WaitForLink(LINK_EVENT_LOGIN_OK);
        ASSERT_GE(login, 0);
        EXPECT_EQ(Body(LoginAccepted("S-2", std::nullopt, c.group).body), local.At(login).text);
        // The zero wait is enough: a count event would have come before the login event already
        // seen. A negative result means that none was found.
        EXPECT_LT(local.WaitForLink(LINK_EVENT_CHANNEL_COUNT, 1, 0), 0);
        char group[32];
        ASSERT_EQ(0, other.GetUserGroup(group, sizeof group));
        EXPECT_EQ(c.known, group);
        other.Stop(-1);
    }
}

// A confirmed reboot or reset is remembered across the lost link, and the next login reports it
// once. The expected order is the usual login event, then a notice with flag 1 under the request's
// code, then the relogin event.
TEST_F(LinkDispatchTest, ReloginAfterRebootOrResetIsReported) {
    struct Case {
        int code;
        const char* notice;
        int event;
    } cases[] = {{1007, "login ok after reboot system!", LINK_EVENT_RELOGIN_AFTER_REBOOT},
                 {1027, "login ok after reset work!", LINK_EVENT_RELOGIN_AFTER_RESET}};
    LogIn();
    // Counts the login just done, so that the waits below ask for the second and then the third
    // login event.
    size_t logins = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The device confirms, then goes down for the reboot.
        device.OnRequest("SYSTEM_CONTROL_MESSAGE", std::to_string(c.code), [](FakeDevice& dev, const FakeFrame& f) {
            // The confirmation has to leave before the connection is closed, because the
            // connection reports the reply and a pending reboot or reset follows from it.
            dev.Reply(f, M("", "", "0"));
            dev.Close(f.conn);
        });
        ASSERT_EQ(0, conn->SendControlMessage(c.code, 0, ""));
        const int reply = sink.WaitFor([&](const SinkEvent& e) { return e.kind == SinkEvent::Aux && e.code == c.code; });
        ASSERT_GE(reply, 0);
        EXPECT_EQ(0, sink.At(reply).flag);
        ++logins;
        const int login = sink.WaitForLink(LINK_EVENT_LOGIN_OK, static_cast<int>(logins));
        ASSERT_GE(login, 0);
        // The notice has the same kind and code as the device's reply, so the flag tells them
        // apart: 0 for the reply, 1 for the notice.
        const int notice = sink.WaitFor([&](const SinkEvent& e) {
            return e.kind == SinkEvent::Aux && e.code == c.code && e.flag == 1;
        });
        const int relogin = sink.WaitForLink(c.event);
        ASSERT_GE(notice, 0);
        ASSERT_GE(relogin, 0);
        EXPECT_LT(login, notice);
        EXPECT_LT(notice, relogin);
        EXPECT_EQ(c.notice, sink.At(notice).text);
        // The relogin event repeats the text of the login event; its code is what differs.
        EXPECT_EQ(peer + ": OK: authentication OK!", sink.At(relogin).text);
        // Both marks have to be cleared by the report, or the next login would announce the same
        // reboot or reset again.
        EXPECT_EQ(0, conn->RebootPending());
        EXPECT_EQ(0, conn->ResetPending());
        device.RemoveHandler("SYSTEM_CONTROL_MESSAGE", std::to_string(c.code));
    }
    // A third login reports neither again.
    device.CloseAll();
    // logins is 3 by now, so this waits for the fourth login event, which follows a plain loss of
    // the link.
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LOGIN_OK, static_cast<int>(logins + 1)), 0);
    auto codes = sink.LinkCodes();
    // Still one of each after that further login, so a plain reconnect is not mistaken for a
    // restart of the device.
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), LINK_EVENT_RELOGIN_AFTER_REBOOT));
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), LINK_EVENT_RELOGIN_AFTER_RESET));
}

}  // namespace
}  // namespace qxtest

// The request queues and the send pass: priorities, the binary-text form, send failures, the
// request builders' refusals, the user-data store and the white-space stripping.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hooked_connection.h"
#include "link_test_support.h"
#include "qxnetsdk/qx_errors.h"
#include "qxnetsdk/qx_events.h"
#include "platform/clock.h"
#include "session/XMLUtil.h"
#include "test_util.h"

namespace qxtest {
namespace {

// The last argument is the session id, empty here as for a connection that has not logged in. The
// texts can therefore be compared whole with what such a connection builds itself.
std::string Request(const char* type, const char* code, const char* body = "") {
    return MakeWholeXmlMessage(type, code, "0", body, "");
}

// A media-data text as the library builds it without data (a transfer cancel notice).
const std::string kCancelNotice =
    "\n\r\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\nMsg_type=\"MEDIA_DATA_MESSAGE\"\n"
    "Msg_code=\"2\"\nMsg_flag=\"0\"\n/>\n<MESSAGE_BODY>\n<POS\nStartPos=\"0\"\nDataLen=\"-1\"  Filename=\"a.bin\" \n/>\n"
    "</MESSAGE_BODY>\n</XML_VELMOR>";

// Waits for count frames other than logins. The wait may end with fewer, so callers check the size
// before they index the result.
std::vector<FakeFrame> Requests(FakeDevice& device, size_t count) {
    return device.WaitForFrames([](const FakeFrame& f) { return !f.Is("USER_AUTH_MESSAGE"); }, count);
}

using RequestQueuesTest = LinkFixture;

// The requests are queued with the PTZ command before the configuration request and that before
// the action, so the order seen at the device comes from the priorities: reset, action list,
// configuration queue, PTZ queue. The fifth frame is the capability query 1020 that the login
// itself queues; it stands behind 2001, which was in the same queue already.
TEST_F(RequestQueuesTest, OneMessageAPassInPriorityOrder) {
    HookedConnection c(&sink, 0);
    // Queued before the link is up: only the factory reset is accepted then; the others are put
    // in place directly.
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, c.WriteAUXStringEx("SYSTEM_CONFIG_GET_MESSAGE", "2001", "0", ""));
    EXPECT_EQ(0, c.SendControlMessage(1027, 0, ""));
    // The second call also returns 0, so the caller cannot tell from the result that its request
    // was dropped; the queue size and the empty body at the device show it.
    EXPECT_EQ(0, c.SendControlMessage(1027, 0, "<second/>")) << "a second reset while one waits is dropped";
    EXPECT_EQ(1u, c.ResetQueueSize());
    c.PushPtz(Request("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "<P/>"));
    c.PushAux(Request("SYSTEM_CONFIG_GET_MESSAGE", "2001"));
    EXPECT_TRUE(c.Action(Request("NVR_REPLAY_MESSAGE", "3001")));
    c.Connect("127.0.0.1", device.Port(), "admin", "admin", 0);

    auto frames = Requests(device, 5);
    ASSERT_EQ(5u, frames.size());
    std::vector<std::string> order;
    for (const FakeFrame& f : frames) order.push_back(f.type() + "/" + f.code());
    EXPECT_EQ((std::vector<std::string>{"SYSTEM_CONTROL_MESSAGE/1027", "NVR_REPLAY_MESSAGE/3001",
                                        "SYSTEM_CONFIG_GET_MESSAGE/2001", "SYSTEM_CONTROL_MESSAGE/1020",
                                        "PTZ_CONTROL_MESSAGE/PTZ_CMD"}),
              order);
    EXPECT_EQ("", frames[0].BodyContent()) << "the first reset request was kept";
    for (const FakeFrame& f : frames) {
        // WaitFor gives the position of the matching event, negative if none came. The event
        // carries the full text of the request, so it can be matched to the frame the device
        // received.
        const int sent = sink.WaitFor([&](const SinkEvent& e) {
            return e.kind == SinkEvent::Link && e.code == LINK_EVENT_REQUEST_SENT && e.text == f.text;
        });
        EXPECT_GE(sent, 0) << f.text;
    }
    EXPECT_EQ(1u, device.CountFrames(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1027")))
        << "once sent, the reset leaves its queue";
    c.Stop(-1);
}

// The same text goes out through two queues. From the action list it gets four zero bytes behind
// it, from the configuration queue it goes unchanged. The action list is served first, so
// frames[0] is its copy.
TEST_F(RequestQueuesTest, MediaDataTextsFromTheActionListCarryTheSeparator) {
    HookedConnection c(&sink, 0);
    EXPECT_TRUE(c.Action(kCancelNotice));
    c.PushAux(kCancelNotice);
    c.Connect("127.0.0.1", device.Port(), "admin", "admin", 0);
    auto frames = device.WaitForFrames(FakeDevice::Match("MEDIA_DATA_MESSAGE"), 2);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(kCancelNotice + std::string(4, '\0'), frames[0].payload);
    EXPECT_EQ(kCancelNotice, frames[1].payload);
    c.Stop(-1);
}

// Records how many frames each send pass that sent something put on the link.
class PassCountingConnection : public HookedConnection {
public:
    using HookedConnection::HookedConnection;
    // The link must be stopped here, while the overrides and members of this class still exist. By
    // the time the base destructor runs they are gone, and the link thread could still be calling
    // them.
    ~PassCountingConnection() override { Stop(-1); }
    int DoSendCmdList(plat::Socket s) override {
        m_sentInPass = 0;
        m_inPass = true;
        const int r = HookedConnection::DoSendCmdList(s);
        m_inPass = false;
        // A result of 0 is a pass with nothing to send; such idle passes are left out, so the list
        // does not depend on how often the link thread comes round.
        if (r != 0) {
            std::lock_guard<std::mutex> g(m_mu);
            m_passes.push_back(m_sentInPass);
        }
        return r;
    }
    int send_with_header(plat::Socket s, const char* data, int len, int timeoutMs) override {
        if (m_inPass) ++m_sentInPass;
        return HookedConnection::send_with_header(s, data, len, timeoutMs);
    }
    // Returns a copy made under the lock, since the link thread appends to the list while the test
    // reads it.
    std::vector<int> Passes() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_passes;
    }

private:
    bool m_inPass = false;  // link thread only
    int m_sentInPass = 0;
    std::mutex m_mu;
    std::vector<int> m_passes;
};

// Here the requests are queued from the login callback, so all of them wait when the next pass
// begins. One frame a pass then shows that a pass stops after its first request even with others
// ready.
TEST_F(RequestQueuesTest, RequestsQueuedWhileLoggedInGoOneAPassInPriorityOrder) {
    PassCountingConnection c(&sink, 0);
    std::atomic<bool> queued{false};
    std::vector<int> results;
    sink.onLinkEvent = [&](CPTZControlClass*, int code, const std::string&) {
        // The code is tested first, so other link events do not use up the flag; the exchange lets
        // the block run for the first login alone.
        if (code != LINK_EVENT_LOGIN_OK || queued.exchange(true)) return;
        // On the link thread between two passes: everything below waits for the passes to come.
        results = {c.WritePTZString("<P/>"), c.GetDeviceConfig(2001, ""),
                   c.Action(Request("NVR_REPLAY_MESSAGE", "3001")) ? 0 : -1, c.SendControlMessage(1027, 0, ""),
                   c.SendControlMessage(1027, 0, "<second/>")};
    };
    c.Connect("127.0.0.1", device.Port(), "admin", "admin", 0);

    auto frames = Requests(device, 5);
    ASSERT_EQ(5u, frames.size());
    EXPECT_EQ(std::vector<int>(5, 0), results);
    std::vector<std::string> order;
    for (const FakeFrame& f : frames) order.push_back(f.type() + "/" + f.code());
    // The capability query the login queued stands before the configuration request in its queue.
    EXPECT_EQ((std::vector<std::string>{"SYSTEM_CONTROL_MESSAGE/1027", "NVR_REPLAY_MESSAGE/3001",
                                        "SYSTEM_CONTROL_MESSAGE/1020", "SYSTEM_CONFIG_GET_MESSAGE/2001",
                                        "PTZ_CONTROL_MESSAGE/PTZ_CMD"}),
              order);
    EXPECT_EQ("", frames[0].BodyContent()) << "the second reset was dropped";
    EXPECT_EQ("<P/>", frames[4].BodyContent());
    // The device can have the fifth frame before the link thread has returned from its pass and
    // recorded it, so the count is waited for.
    ASSERT_TRUE(WaitFor([&] { return c.Passes().size() >= 5; }));
    EXPECT_EQ(std::vector<int>(5, 1), c.Passes());
    EXPECT_EQ(1u, device.CountFrames(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1027")));
    c.Stop(-1);
}

// Tells when the link thread begins to send a frame of more than a megabyte.
class BigSendWatch : public HookedConnection {
public:
    using HookedConnection::HookedConnection;
    // Stops the link before the override and the flag go away, as in PassCountingConnection.
    ~BigSendWatch() override { Stop(-1); }
    int send_with_header(plat::Socket s, const char* data, int len, int timeoutMs) override {
        // The flag is raised before the send itself, which may then block for as long as the
        // device does not read.
        if (len > (1 << 20)) bigSendStarted = true;
        return HookedConnection::send_with_header(s, data, len, timeoutMs);
    }
    std::atomic<bool> bigSendStarted{false};
};

// The test follows one large request through a broken link: it is reported as failed and dropped,
// while a reset queued in the meantime goes out after the next login.
TEST_F(RequestQueuesTest, ALargeRequestCutOffByALinkLossIsReportedAndNotSentAgain) {
    BigSendWatch c(&sink, 1);
    c.Connect("127.0.0.1", device.Port(), "admin", "admin", 0);
    const int first = device.WaitForLogin();
    ASSERT_NE(0, first);
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LOGIN_OK), 0);
    // Waits until the capability query of the first login has gone out, so that nothing else is
    // queued when the device stops reading.
    ASSERT_TRUE(device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1020")));

    // The device stops reading: a request larger than both sockets' buffers cannot go out whole.
    device.SetReceivePaused(true);
    const std::string big = "<Big>" + std::string(10 << 20, 'x') + "</Big>";
    ASSERT_EQ(0, c.SetDeviceConfig(2001, big.c_str()));
    // Built with the session id of the first login, before the link is lost, because the failure
    // event must carry the text as it was sent.
    const std::string bigText = MakeWholeXmlMessage("SYSTEM_CONFIG_SET_MESSAGE", "2001", "0", big, c.SessionId());
    // The reset may be queued only once the large send has begun. Before that it would overtake
    // the request by its priority and go out on the first connection.
    ASSERT_TRUE(WaitFor([&] { return c.bigSendStarted.load(); }));
    ASSERT_EQ(0, c.SendControlMessage(1027, 0, "")) << "the reset waits apart meanwhile";
    device.Close(first, CloseMode::Reset);
    ASSERT_TRUE(device.WaitForClosed(first));
    // Reading has to resume, or the device would not see the login on the second connection.
    device.SetReceivePaused(false);

    EXPECT_GE(sink.WaitFor([&](const SinkEvent& e) {
        return e.kind == SinkEvent::Link && e.code == LINK_EVENT_SEND_FAILED && e.text == bigText;
    }),
              0);
    ASSERT_TRUE(device.WaitForLogins(2));
    const int second = device.LastLoggedIn();
    // Looks at the second connection alone, without its login, so frames of the first one cannot
    // be mistaken for a repeat.
    auto after = device.WaitForFrames(
        FakeDevice::OnConnection(second, [](const FakeFrame& f) { return !f.Is("USER_AUTH_MESSAGE"); }), 2);
    ASSERT_EQ(2u, after.size());
    EXPECT_TRUE(after[0].Is("SYSTEM_CONTROL_MESSAGE", "1027")) << after[0].text;
    // Had the large request been kept, it would stand before the capability query of this login.
    EXPECT_TRUE(after[1].Is("SYSTEM_CONTROL_MESSAGE", "1020")) << after[1].type() << "/" << after[1].code();
    // The part of the large request that did leave never made a whole frame, so the device counts
    // none.
    EXPECT_EQ(0u, device.CountFrames(FakeDevice::Match("SYSTEM_CONFIG_SET_MESSAGE")));
    c.Stop(-1);
}

// The read runs on a thread of its own because it blocks until an answer or the time limit; this
// thread moves the library's clock meanwhile. The buffer of 'z', the length 16 and rc = 1 are set
// beforehand so that the zeros at the end are seen to be written by the call.
TEST_F(RequestQueuesTest, UserDataReadGivesUpAfterFiveSecondsOfTheLibraryTick) {
    CPTZControlClass& c = Connect(0);
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LOGIN_OK), 0);
    char buf[16];
    memset(buf, 'z', sizeof buf);
    int len = sizeof buf;
    int rc = 1;
    std::thread reader([&] { rc = c.GetUserData(buf, &len); });
    // The device never answers; the wait ends when the library's clock has moved on 5 s.
    EXPECT_TRUE(device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1034")));
    plat::SetTickOffsetForTesting(plat::TickOffsetForTesting() + 6000);
    // The thread must end before the offset goes back, since it may still be comparing ticks, and
    // before rc, len and buf are read, which it writes.
    reader.join();
    plat::SetTickOffsetForTesting(0);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0, len);
    EXPECT_EQ(0, buf[0]);
}

// On the link thread the call cannot wait, as that thread is the one that receives the answer. It
// queues the request and returns 0 with an empty buffer; the answer is stored later, and a second
// call from the test thread finds it.
TEST_F(RequestQueuesTest, UserDataReadOnTheLinkThreadOnlyQueues) {
    FakeMessage answer;
    answer.body = "<RESPONSE_PARAM UserDevData=\"4142\" />";
    device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1034", answer);
    // The starting values are ones the checks below refuse, so a callback that never ran fails the
    // test.
    struct Seen {
        int rc = 1, len = -5;
        uint32_t ticks = ~0u;
        char first = 'z';
    } seen;
    std::atomic<bool> asked{false};
    sink.onLinkEvent = [&](CPTZControlClass* conn, int code, const std::string&) {
        if (code != LINK_EVENT_LOGIN_OK || asked.exchange(true)) return;
        char buf[16] = "zzz";
        int len = sizeof buf;
        const uint32_t start = plat::TickCount32();
        seen.rc = conn->GetUserData(buf, &len);
        seen.ticks = plat::TickCount32() - start;
        seen.len = len;
        seen.first = buf[0];
    };
    CPTZControlClass& c = Connect(0);
    // The request went out and its answer came in once the callback had returned.
    ASSERT_GE(sink.WaitFor([](const SinkEvent& e) { return e.kind == SinkEvent::Aux && e.code == 1034; }), 0);
    EXPECT_EQ(0, seen.rc);
    EXPECT_EQ(0, seen.len);
    EXPECT_EQ(0, seen.first);
    EXPECT_LT(seen.ticks, 5000u) << "no wait for an answer only this thread could receive";

    char buf[16];
    int len = sizeof buf;
    EXPECT_EQ(0, c.GetUserData(buf, &len));
    // The device's answer 4142 is hex text: 0x41 and 0x42 are "AB".
    EXPECT_EQ("AB", std::string(buf, static_cast<size_t>(len)));
}

// A pair of connected stream sockets; the far end can be read or closed.
struct SocketPair {
    int near = -1, far = -1;
    SocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            near = fds[0];
            far = fds[1];
        }
    }
    ~SocketPair() {
        if (near >= 0) close(near);
        if (far >= 0) close(far);
    }
    void CloseFar() {
        close(far);
        // Marks the end as closed, so the destructor does not close the same number again.
        far = -1;
    }
    // The payload of the next frame on the far end.
    std::string ReadFrame() {
        unsigned char header[8];
        if (!ReadAll(header, sizeof header)) return "<none>";
        const uint32_t len = header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<uint32_t>(header[7]) << 24);
        std::string payload(len, '\0');
        if (len && !ReadAll(&payload[0], len)) return "<short>";
        return payload;
    }
    // A stream may hand over a frame in pieces, so it reads on until n bytes are there; end of
    // stream or an error gives false.
    bool ReadAll(void* p, size_t n) {
        auto* b = static_cast<char*>(p);
        while (n) {
            ssize_t r = read(far, b, n);
            if (r <= 0) return false;
            b += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
};

TEST(RequestSendPass, AFailedSendLosesTheRequestButKeepsTheReset) {
    RecordingSink sink;
    HookedConnection c(&sink, 0);
    // State 2 is the logged-in one. It is set directly, so the builders accept requests although
    // there is no link.
    c.SetLinkState(2);
    const std::string config = Request("SYSTEM_CONFIG_SET_MESSAGE", "2003", "<S/>");
    ASSERT_EQ(0, c.WriteAUXStringEx("SYSTEM_CONFIG_SET_MESSAGE", "2003", "0", "<S/>"));
    c.PushPtz(Request("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "<P/>"));

    SocketPair dead, live;
    ASSERT_GE(dead.near, 0);
    ASSERT_GE(live.near, 0);
    dead.CloseFar();
    // The configuration request is first by priority and is taken from its queue even though the
    // send fails. The next pass on the live pair therefore sends the PTZ command, and the one
    // after finds nothing.
    EXPECT_EQ(-1, c.DoSendCmdList(dead.near));
    EXPECT_EQ(1, c.DoSendCmdList(live.near)) << "the configuration request is gone; the PTZ command goes";
    EXPECT_EQ(Request("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "<P/>"), live.ReadFrame());
    EXPECT_EQ(0, c.DoSendCmdList(live.near));

    ASSERT_EQ(0, c.SendControlMessage(1027, 0, ""));
    // Two failed passes in a row show that the reset stays queued after each failure, not just
    // after the first. It leaves the queue with the pass that gets it out.
    EXPECT_EQ(-1, c.DoSendCmdList(dead.near));
    EXPECT_EQ(-1, c.DoSendCmdList(dead.near));
    EXPECT_EQ(1, c.DoSendCmdList(live.near));
    EXPECT_EQ(Request("SYSTEM_CONTROL_MESSAGE", "1027"), live.ReadFrame());
    EXPECT_EQ(0, c.DoSendCmdList(live.near));

    std::vector<std::pair<int, std::string>> events;
    // Reduces the events to code and text. Every attempt gives one event, including both failures
    // of the reset; the two passes with nothing to send give none.
    for (const SinkEvent& e : sink.Events()) events.emplace_back(e.code, e.text);
    const std::string reset = Request("SYSTEM_CONTROL_MESSAGE", "1027");
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                  {LINK_EVENT_SEND_FAILED, config},
                  {LINK_EVENT_REQUEST_SENT, Request("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "<P/>")},
                  {LINK_EVENT_SEND_FAILED, reset},
                  {LINK_EVENT_SEND_FAILED, reset},
                  {LINK_EVENT_REQUEST_SENT, reset},
              }),
              events);
}

// States 0, 1 and 2 stand for no link, a link without login, and logged in. A request is refused
// with an error that tells which of these, or the message type, stood in the way.
TEST(RequestBuilders, RefusalsAndPendingFlags) {
    RecordingSink sink;
    HookedConnection c(&sink, 0);
    struct Case {
        int state;
        const char* type;
        int result;
    } cases[] = {
        {0, "SYSTEM_CONTROL_MESSAGE", ERR_NOT_CONNECTED_ERROR},
        {1, "SYSTEM_CONTROL_MESSAGE", ERR_NOT_LOGIN_ERROR},
        {2, "AUXPTZ_HEARTBEAT_MESSAGE", ERR_MSG_TYPE_ERROR},
        {2, "", ERR_MSG_TYPE_ERROR},
        {2, "NVR_REPLAY_MESSAGE", 0},
        {2, "SYSTEM_CONFIG_SET_MESSAGE", 0},
        {2, "SYSTEM_CONFIG_GET_MESSAGE", 0},
        {2, "DECODER_CONTROL_MESSAGE", 0},
        {2, "SYSTEM_CONTROL_MESSAGE", 0},
        {2, "PTZ_CONTROL_MESSAGE", 0},
    };
    size_t queued = 0;
    for (const Case& k : cases) {
        c.SetLinkState(k.state);
        EXPECT_EQ(k.result, c.WriteAUXStringEx(k.type, "1", "0", "")) << k.state << " " << k.type;
        if (k.result == 0) ++queued;
        // Checked after refusals too: a refused request must leave the queue as it was. The six
        // accepted types all land in this one queue, the PTZ type included.
        EXPECT_EQ(queued, c.AuxQueueSize());
    }

    // Only a queued request marks a reboot or reset pending or clears the serial state.
    c.SetLinkState(0);
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, c.SendControlMessage(1007, 0, ""));
    EXPECT_EQ(0, c.RebootPending()) << "a refused reboot is not reported by the next login";
    // Set to 1 so that the refused request 1036 can be seen to leave it alone, and the accepted
    // one further down to clear it.
    c.SetSerialStarted(1);
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, c.SendControlMessage(1036, 0, ""));
    EXPECT_EQ(1, c.SerialStarted());
    EXPECT_EQ(0, c.SendControlMessage(1027, 0, "")) << "a factory reset is taken in every state";
    EXPECT_EQ(0, c.ResetPending()) << "marked only once it has gone out";
    c.SetLinkState(2);
    EXPECT_EQ(0, c.SendControlMessage(1007, 0, ""));
    EXPECT_EQ(1, c.RebootPending());
    EXPECT_EQ(0, c.SendControlMessage(1036, 0, ""));
    EXPECT_EQ(0, c.SerialStarted());

    // The PTZ queue: a null body is refused before the link state is looked at.
    struct PtzCase {
        int state;
        const char* body;
        int result;
    } ptz[] = {
        {0, nullptr, ERR_INPUT_PARAM_ERROR}, {0, "<P/>", ERR_NOT_CONNECTED_ERROR},
        {1, "<P/>", ERR_NOT_LOGIN_ERROR},    {2, nullptr, ERR_INPUT_PARAM_ERROR},
        {2, "<P/>", 0},
    };
    for (const PtzCase& k : ptz) {
        c.SetLinkState(k.state);
        EXPECT_EQ(k.result, c.WritePTZString(k.body)) << k.state << " " << (k.body ? k.body : "null");
    }
    // One of the five calls was accepted, so one command waits.
    EXPECT_EQ(1u, c.PtzQueueSize());
}

// CopyUserData returns 0 while no answer is stored and 1 once there is one. The length goes in as
// the size of the buffer and comes back as the number of bytes copied, without the terminator.
TEST(UserDataStore, CopiedOutUnderItsLock) {
    RecordingSink sink;
    HookedConnection c(&sink, 0);
    char buf[100];
    int len = sizeof buf;
    EXPECT_EQ(0, c.CopyUserData(buf, &len)) << "nothing stored yet: the answer is awaited";
    EXPECT_EQ(0, c.PostAuxResponseMsg(1034, 0, "<R UserDevData=\"00010203040506070809\"/>"));
    ASSERT_EQ(1u, sink.Events().size());
    EXPECT_EQ(1034, sink.Events()[0].code);

    struct Case {
        int size;
        std::string bytes;
    } cases[] = {{100, std::string("\0\1\2\3\4\5\6\7\10\11", 10)}, {5, std::string("\0\1\2\3", 4)}, {1, ""}};
    for (const Case& k : cases) {
        memset(buf, 'z', sizeof buf);
        // Set anew for each case, as the call before has overwritten it with its own result.
        len = k.size;
        ASSERT_EQ(1, c.CopyUserData(buf, &len));
        EXPECT_EQ(k.bytes, std::string(buf, static_cast<size_t>(len))) << k.size;
        EXPECT_EQ(0, buf[len]) << "terminated";
    }
    c.ResetUserData();
    len = sizeof buf;
    EXPECT_EQ(0, c.CopyUserData(buf, &len));
    // A new answer replaces the old one (which its writer frees).
    c.PostAuxResponseMsg(1034, 0, "<R UserDevData=\"41\"/>");
    c.PostAuxResponseMsg(1034, 0, "<R UserDevData=\"4243\"/>");
    len = sizeof buf;
    ASSERT_EQ(1, c.CopyUserData(buf, &len));
    EXPECT_EQ("BC", std::string(buf, static_cast<size_t>(len)));
    // An answer without the attribute still counts as an answer: the call returns 1 with length 0,
    // not 0 as for nothing stored, and the old "BC" is gone.
    c.PostAuxResponseMsg(1034, 0, "<R Other=\"1\"/>");
    len = sizeof buf;
    ASSERT_EQ(1, c.CopyUserData(buf, &len));
    EXPECT_EQ(0, len);
}

// Spaces, tabs, line ends, vertical tabs and form feeds go, inside the text as well as at its
// ends. Bytes above 0x7F, which may be negative as plain char, must survive so that multi-byte
// text is not damaged, and a zero byte must not end the text; that case is built with its length
// so the zero is part of the string.
TEST(StripWhiteSpace, KeepsEveryOtherByte) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {" \t+ front_replay \r\n+", "+front_replay+"},
        {"a\vb\fc", "abc"},
        {"\xB1\xA8 \xBE\xAF", "\xB1\xA8\xBE\xAF"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
        {" \t\n\v\f\r", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, CPTZControlClass::StripWhiteSpace(c.in));
}

}  // namespace
}  // namespace qxtest

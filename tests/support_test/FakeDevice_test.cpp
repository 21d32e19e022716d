// The fake device against a raw loopback client that writes frames the way the library does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "FakeDevice.h"

namespace qxtest {
namespace {

// The library's envelope: a line break before the declaration, caller texts copied unescaped.
std::string LibraryEnvelope(const std::string& type, const std::string& code, const std::string& body,
                            const std::string& session = "") {
    std::string t = "\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER Msg_type=\"" + type +
                    "\" Msg_code=\"" + code + "\" Msg_flag=\"0\" Sessionid=\"" + session + "\"  />\n";
    // An empty body becomes a self-closed element and the text then ends without a line break,
    // while a filled body ends with one, so the tests feed the device both endings.
    if (body.empty()) return t + "<MESSAGE_BODY/>\n</XML_VELMOR>";
    return t + "<MESSAGE_BODY>\n" + body + "\n</MESSAGE_BODY>\n</XML_VELMOR>\n";
}

// User and password are pasted in as they are, so a password holding a quote, '<' or '&' makes
// text that is not valid XML, which the device has to read all the same.
std::string PlainLogin(const std::string& user, const std::string& password) {
    return LibraryEnvelope("USER_AUTH_MESSAGE", "CMD_USER_AUTH",
                           "<USER_AUTH_PARAM Username=\"" + user + "\" Password=\"" + password + "\" AuthMethod=\"1\" />");
}

// A blocking client socket, owned by the object and closed with it. Bytes received by ReadFrame
// pass through m_reader, and complete frames wait in m_pending until a test asks for them.
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = LoopbackAddress(port);
        // The result is kept instead of asserted, because one test expects the connection to be
        // refused.
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { close(m_fd); }
    bool connected() const { return m_connected; }

    void SendBytes(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE
        // would end the whole test program. A failed ASSERT returns from this function only, so
        // the calling test goes on, marked as failed.
        ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    void SendText(const std::string& text) { SendBytes(BuildFrame(text)); }

    // The next frame from the device, or nothing on time-out or close.
    std::optional<FakeFrame> ReadFrame(int timeoutMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Frames already parsed are handed out first, without touching the socket or looking at
        // the time that is left.
        while (m_pending.empty()) {
            // The remaining time is worked out anew on each round, so a frame that trickles in
            // piece by piece cannot stretch the total wait beyond timeoutMs.
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) return std::nullopt;
            char buf[65536];
            ssize_t r = recv(m_fd, buf, sizeof buf, 0);
            if (r <= 0) return std::nullopt;
            // One recv may complete no frame, one or several. With none the loop goes round again,
            // and with several the rest stay queued, in order, for later calls.
            for (auto& f : m_reader.Feed(buf, static_cast<size_t>(r))) m_pending.push_back(MakeFrame(f.skipped, f.raw));
        }
        FakeFrame f = m_pending.front();
        m_pending.erase(m_pending.begin());
        return f;
    }

    // How the stream ended: 0 end of stream, an errno value, or -1 when it had not ended in time.
    int ReadEnd(int timeoutMs = 10000) {
        // This looks at the socket alone, with a single recv. Data that is still unread gives -1
        // just as a time-out does, so a test must first take the expected answers with ReadFrame.
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return -1;
        char buf[256];
        ssize_t r = recv(m_fd, buf, sizeof buf, 0);
        return r == 0 ? 0 : r < 0 ? errno : -1;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    FrameReader m_reader;
    std::vector<FakeFrame> m_pending;
};

// The device's own envelopes must pass a strict XML parser: the library reads them with one.
void ExpectWellFormed(const FakeFrame& f) {
    tinyxml2::XMLDocument doc;
    // The text is added to the failure message, since the parser's error code alone would not show
    // what the device sent.
    EXPECT_EQ(doc.Parse(f.text.c_str(), f.text.size()), tinyxml2::XML_SUCCESS) << f.text;
}

// The forms the library writes: header attributes on their own lines and after tabs, blanks
// around '=', caller texts with quotes, '<' and '&' unescaped.
TEST(FakeWireTest, TolerantReadingOfLibraryTexts) {
    struct Case {
        const char* text;
        const char* type;
        const char* code;
        const char* attr;
        const char* value;  // nullptr: the attribute is absent
    } cases[] = {
        {"\n\r\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER\nMsg_type=\"MEDIA_DATA_MESSAGE\""
         "\nMsg_code=\"2\"\nMsg_flag=\"0\"\n/>\n<MESSAGE_BODY>\n<POS\nStartPos=\"0\"\nDataLen=\"-1\"  Filename=\"a b.mp4\" \n/>"
         "\n</MESSAGE_BODY>\n</XML_VELMOR>",
         "MEDIA_DATA_MESSAGE", "2", "Filename", "a b.mp4"},
        {"<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n\t\t\t\t      <XML_VELMOR>\n<MESSAGE_HEADER\n\t\t\t\tMsg_type=\"MEDIA_DATA_MESSAGE\" "
         "\nMsg_code=\"1\"\nMsg_flag=\"0\"\n\t\t\t\t\t  />\n<MESSAGE_BODY>\n<POS\nStartPos=\"163840\"\n DataLen=\"72320\"\n/>\n"
         "</MESSAGE_BODY>\n</XML_VELMOR>\n",
         "MEDIA_DATA_MESSAGE", "1", "DataLen", "72320"},
        {"<XML_VELMOR><MESSAGE_HEADER Msg_type=\"SYSTEM_CONTROL_MESSAGE\" Msg_code=\"1023\" Msg_flag=\"0\"/><MESSAGE_BODY>\n"
         "<REQUEST_PARAM\nFileName = \"rec/x&y<1>.dat\"\nStartPos=\"0\"\n/>\n</MESSAGE_BODY></XML_VELMOR>",
         "SYSTEM_CONTROL_MESSAGE", "1023", "FileName", "rec/x&y<1>.dat"},
        {"<XML_VELMOR><MESSAGE_HEADER Msg_type=\"SYSTEM_CONTROL_MESSAGE\" Msg_code=\"1022\" Msg_flag=\"0\"/><MESSAGE_BODY>"
         "<!-- <X FilePath=\"no\"/> --><REQUEST_PARAM\nFileType=\"3\"\nFilePath= \"C:\\fw\"v2\".bin\"\n/></MESSAGE_BODY></XML_VELMOR>",
         "SYSTEM_CONTROL_MESSAGE", "1022", "FilePath", "C:\\fw\"v2\".bin"},
        {"<XML_VELMOR><MESSAGE_HEADER Msg_type=\"PTZ_CONTROL_MESSAGE\" Msg_code=\"PTZ_CMD\" Msg_flag=\"0\"/><MESSAGE_BODY/></XML_VELMOR>",
         "PTZ_CONTROL_MESSAGE", "PTZ_CMD", "Speed", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each text goes through the same two steps the checks depend on: the envelope is split
        // into header fields and body, then one attribute is looked up in that body.
        ParsedEnvelope env = ParseEnvelope(c.text);
        EXPECT_TRUE(env.isEnvelope);
        EXPECT_EQ(env.type, c.type);
        EXPECT_EQ(env.code, c.code);
        EXPECT_EQ(env.flag, "0");
        // The fourth case is the hardest: the FilePath inside the XML comment must be passed over,
        // and the value C:\fw"v2".bin must not end at its first inner quote. The third has blanks
        // around '=' and a '>' inside the value.
        std::optional<std::string> v = FindAttribute(env.body, c.attr);
        if (c.value) {
            EXPECT_EQ(v, std::string(c.value));
        } else {
            // The last case has a self-closed body, which counts as no body, so looking up an
            // attribute in it finds nothing.
            EXPECT_FALSE(env.hasBody);
            EXPECT_FALSE(v);
        }
    }
    // A message header without the XML_VELMOR element around it is not taken as an envelope, even
    // though it has a type.
    EXPECT_FALSE(ParseEnvelope("<MESSAGE_HEADER Msg_type=\"X\"/>").isEnvelope);
}

class FakeDeviceTest : public ::testing::Test {
protected:
    // When the device does not start, the fatal assertion in SetUp makes the framework skip the
    // test body, so the tests can use dev without checking it again.
    void SetUp() override { ASSERT_TRUE(dev.Start()); }
    FakeDevice dev;
};

TEST_F(FakeDeviceTest, PlainLoginAnswers) {
    struct Case {
        const char* name;
        LoginMode mode;
        int refuseFlag;
        std::string user, password;
        std::string flag;  // expected answer flag; empty: no answer
    } cases[] = {
        {"accepted", LoginMode::Accept, -1, "admin", "pa&s<w\"rd", "0"},
        {"wrong password", LoginMode::Accept, -1, "admin", "nope", "-1"},
        {"wrong user", LoginMode::Accept, -1, "root", "pa&s<w\"rd", "-1"},
        {"refused with a flag", LoginMode::Refuse, -7, "admin", "pa&s<w\"rd", "-7"},
        {"never answered", LoginMode::Silent, -1, "admin", "pa&s<w\"rd", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginConfig cfg;
        cfg.password = "pa&s<w\"rd";
        cfg.mode = c.mode;
        cfg.refuseFlag = c.refuseFlag;
        cfg.maxChannels = "16";
        cfg.group = "Operator";
        // All cases share one device, so each sets the complete login configuration again and
        // opens a new connection.
        dev.SetLogin(cfg);
        RawClient cl(dev.Port());
        ASSERT_TRUE(cl.connected());
        // Taken before anything is sent. The wait below starts from this index, so it cannot match
        // a login left in the record by an earlier case.
        size_t from = dev.FrameCount();
        cl.SendText(PlainLogin(c.user, c.password));
        // A heartbeat behind the login: its answer comes after the login's, if there is one.
        cl.SendText(LibraryEnvelope("AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT", ""));

        auto seen = dev.WaitForFrame(FakeDevice::Match("USER_AUTH_MESSAGE", "CMD_USER_AUTH"), 10000, from);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->BodyAttr("Username"), c.user);
        // The password must arrive exactly as typed, with its '&', '<' and quote, or the
        // comparison behind the accepted case would mean nothing.
        EXPECT_EQ(seen->BodyAttr("Password"), c.password);
        EXPECT_EQ(seen->sessionId(), "");

        auto answer = cl.ReadFrame();
        ASSERT_TRUE(answer);
        ExpectWellFormed(*answer);
        // In the silent case the first frame back is the heartbeat answer. As the login was sent
        // ahead of it, this shows that the login was passed over and not merely answered slowly,
        // without waiting for a time-out.
        if (c.flag.empty()) {
            EXPECT_TRUE(answer->Is("AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT")) << answer->text;
            EXPECT_FALSE(dev.Connection(seen->conn)->loggedIn);
            continue;
        }
        ASSERT_TRUE(answer->Is("USER_AUTH_MESSAGE", "CMD_USER_AUTH")) << answer->text;
        EXPECT_EQ(answer->flag(), c.flag);
        auto info = dev.Connection(seen->conn);
        // Only flag "0" stands for success: a refused login gets an answer too, but leaves the
        // connection not logged in.
        EXPECT_EQ(info->loggedIn, c.flag == "0");
        if (c.flag == "0") {
            EXPECT_FALSE(info->sessionId.empty());
            EXPECT_EQ(answer->BodyAttr("Sessionid"), info->sessionId);
            EXPECT_EQ(answer->BodyAttr("MAXChannels"), "16");
            EXPECT_NE(answer->text.find("Group=\"Operator\""), std::string::npos);
        }
    }
}

TEST_F(FakeDeviceTest, ChallengeLoginGoesThroughTheVerifier) {
    const std::string body = "<USER_AUTH_PARAM Username=\"admin\" Password=\"00ff12\" Ramdondata=\"1a2b3c4d\" />";
    // The pass without a verifier has to come first, because a verifier stays set on the shared
    // device. Without one, a challenge login is refused with -1.
    for (bool withVerifier : {false, true}) {
        SCOPED_TRACE(withVerifier);
        std::vector<std::string> seen;
        if (withVerifier)
            dev.SetTokenVerifier([&seen](const std::string& u, const std::string& p, const std::string& r,
                                         const std::string& t) {
                // The arguments are kept for the check further down, which reads them only once
                // the answer has arrived and the verifier has therefore run.
                seen = {u, p, r, t};
                return t == "00ff12";
            });
        RawClient cl(dev.Port());
        cl.SendText(LibraryEnvelope("USER_AUTH_MESSAGE", "CMD_USER_AUTH", body));
        auto answer = cl.ReadFrame();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->flag(), withVerifier ? "0" : "-1");
        if (withVerifier) {
            // The second value is the password the device is configured with, not the Password
            // attribute of the request. That attribute carries the token 00ff12, which comes last,
            // after the random text.
            EXPECT_EQ(seen, (std::vector<std::string>{"admin", "admin", "1a2b3c4d", "00ff12"}));
            EXPECT_TRUE(dev.Connection(dev.LastLoggedIn())->challenge);
        }
    }
}

TEST_F(FakeDeviceTest, FrameSplitAcrossWritesAfterGarbage) {
    RawClient cl(dev.Port());
    std::string bytes = "\x01\x02\x03" + BuildFrame(PlainLogin("admin", "admin"));
    // Each cut counts from what is left, as the sent part is erased. The writes are bytes 0 to 1,
    // 2 to 10 and 11 to 70, then the rest. The first ends inside the three garbage bytes, and the
    // second brings the last of them with the first eight bytes of the frame.
    for (size_t cut : {size_t(2), size_t(9), size_t(60)}) {
        cl.SendBytes(bytes.substr(0, cut));
        bytes.erase(0, cut);
        // The pause makes it likely that the device receives the pieces in separate reads, where
        // back-to-back writes could be merged into one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    cl.SendBytes(bytes);
    auto answer = cl.ReadFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->flag(), "0");
    auto frames = dev.Frames();
    ASSERT_EQ(frames.size(), 1u);
    // The three leading bytes are counted as skipped and left out of raw, which must equal the
    // frame as it was built.
    EXPECT_EQ(frames[0].skipped, 3u);
    EXPECT_EQ(frames[0].raw, BuildFrame(PlainLogin("admin", "admin")));
    EXPECT_EQ(frames[0].text, PlainLogin("admin", "admin"));
}

TEST_F(FakeDeviceTest, TwoClientsAtOnceGetTheirOwnSessions) {
    RawClient a(dev.Port()), b(dev.Port());
    a.SendText(PlainLogin("admin", "admin"));
    b.SendText(PlainLogin("admin", "admin"));
    auto ra = a.ReadFrame(), rb = b.ReadFrame();
    ASSERT_TRUE(ra && rb);
    EXPECT_NE(ra->BodyAttr("Sessionid"), rb->BodyAttr("Sessionid"));
    // The alarm goes only to connections that are logged in, so both logins must be complete
    // before it is sent, or the count of 2 below could fall short.
    ASSERT_TRUE(dev.WaitForLogins(2));

    FakeAlarm one, two;
    one.code = 3;
    two.code = 24;
    two.data = "a<b&c";
    EXPECT_EQ(dev.SendToLoggedIn(AlarmReport({one, two})), 2);
    for (RawClient* c : {&a, &b}) {
        auto alarm = c->ReadFrame();
        ASSERT_TRUE(alarm);
        ExpectWellFormed(*alarm);
        EXPECT_TRUE(alarm->Is("ALARM_REPORT_MESSAGE", "CMD_REPORT_ALARM"));
        EXPECT_NE(alarm->body().find("Alarm_code=\"24\""), std::string::npos);
        // Unlike the library, the device escapes its texts: a<b&c goes out as a&lt;b&amp;c,
        // without which the well-formedness check above would fail.
        EXPECT_NE(alarm->body().find("Alarm_data=\"a&lt;b&amp;c\""), std::string::npos);
    }
    auto logins = dev.Frames(FakeDevice::Match("USER_AUTH_MESSAGE"));
    ASSERT_EQ(logins.size(), 2u);
    // The two logins must be recorded under different connection numbers, which shows that the
    // frames of clients connected at once are kept apart.
    EXPECT_NE(logins[0].conn, logins[1].conn);
}

TEST_F(FakeDeviceTest, ScriptedAndBuiltInReplies) {
    FakeMessage caps;
    caps.body = "<CAPS Items=\"+front_replay+\" />";
    dev.OnRequest("SYSTEM_CONTROL_MESSAGE", "1020", caps);
    // The empty code covers codes of this type that have no reply of their own: 1007 ends up here,
    // while 1020 still gets the caps message.
    dev.OnRequest("SYSTEM_CONTROL_MESSAGE", "", [](FakeDevice& d, const FakeFrame& f) {
        // The length is given because the data begins with a zero byte; built from the plain
        // literal, the string would be empty.
        d.Reply(f, MediaData(4, std::string("\x00\x01\xff", 3), 7));
    });
    dev.SetHeartbeatAnswer(true, "1011");

    RawClient cl(dev.Port());
    cl.SendText(PlainLogin("admin", "admin"));
    auto login = cl.ReadFrame();
    ASSERT_TRUE(login);
    // The later requests carry this session, so the scripted reply can be checked for the same
    // one.
    const std::string session = *login->BodyAttr("Sessionid");

    struct Case {
        std::string type, code;
        std::string wantType, wantCode;
    } cases[] = {
        {"SYSTEM_CONTROL_MESSAGE", "1020", "SYSTEM_CONTROL_MESSAGE", "1020"},
        {"SYSTEM_CONTROL_MESSAGE", "1007", "MEDIA_DATA_MESSAGE", "4"},
        {"AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT", "AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        cl.SendText(LibraryEnvelope(c.type, c.code, "", session));
        auto r = cl.ReadFrame();
        ASSERT_TRUE(r);
        ExpectWellFormed(*r);
        EXPECT_TRUE(r->Is(c.wantType, c.wantCode)) << r->text;
        if (c.code == "1020") {
            EXPECT_EQ(r->BodyContent(), caps.body);
            EXPECT_EQ(r->sessionId(), session);
        }
        if (c.wantCode == "4") {
            // The three bytes must survive whole, including the zero and 0xff. DataLen is 3 from
            // their number, and StartPos is the 7 passed to MediaData.
            EXPECT_EQ(r->data, std::string("\x00\x01\xff", 3));
            EXPECT_EQ(r->BodyAttr("DataLen"), "3");
            EXPECT_EQ(r->BodyAttr("StartPos"), "7");
        }
        if (c.code == "CMD_HEARTBEAT") {
            EXPECT_EQ(r->HeaderAttr("Ipcs_stat"), "1011");
        }
    }
    // The library's binary-text form: its text, then 4 zero bytes and the data.
    cl.SendText(LibraryEnvelope("MEDIA_DATA_MESSAGE", "3", "<POS StartPos=\"0\" DataLen=\"2\" />") +
                std::string("\0\0\0\0\x7f\x80", 6));
    // Here the device's own record is checked, not a reply: of the six bytes after the text, the
    // four zeros are dropped and the two data bytes remain.
    auto media = dev.WaitForFrame(FakeDevice::Match("MEDIA_DATA_MESSAGE", "3"));
    ASSERT_TRUE(media);
    EXPECT_EQ(media->data, "\x7f\x80");
    EXPECT_EQ(media->BodyAttr("DataLen"), "2");
}

TEST_F(FakeDeviceTest, ClosesSeenByTheClient) {
    for (CloseMode mode : {CloseMode::Fin, CloseMode::Reset}) {
        SCOPED_TRACE(mode == CloseMode::Fin ? "FIN" : "RST");
        RawClient cl(dev.Port());
        cl.SendText(PlainLogin("admin", "admin"));
        int conn = dev.WaitForLogin();
        ASSERT_NE(conn, 0);
        // The close is requested while the login answer may still be unread by the client. Only
        // the FIN case sends another request afterwards, since a send on a reset connection could
        // fail and use up the error that ReadEnd is meant to see.
        ASSERT_TRUE(dev.Close(conn, mode));
        // A request after the close is asked for gets no answer: the end of stream comes next.
        if (mode == CloseMode::Fin) cl.SendText(LibraryEnvelope("AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT", ""));
        auto answer = cl.ReadFrame();  // what was queued before the close still arrives
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->flag(), "0");
        // The login answer has been read by now, so the next recv shows the end itself: 0 for an
        // orderly close, ECONNRESET for a reset.
        EXPECT_EQ(cl.ReadEnd(), mode == CloseMode::Fin ? 0 : ECONNRESET);
        EXPECT_TRUE(dev.WaitForClosed(conn));
        EXPECT_EQ(dev.Connection(conn)->end, mode == CloseMode::Fin ? ConnEnd::DeviceFin : ConnEnd::DeviceReset);
    }
}

TEST_F(FakeDeviceTest, ListenerStopsAndComesBackOnTheSamePort) {
    const uint16_t port = dev.Port();
    dev.StopListening();
    // The client is a temporary, so its socket is closed again at the end of the statement. The
    // same holds for the one after listening resumes.
    EXPECT_FALSE(RawClient(port).connected());
    ASSERT_TRUE(dev.ResumeListening());
    EXPECT_TRUE(RawClient(port).connected());

    RawClient before(port);
    before.SendText(PlainLogin("admin", "admin"));
    // The login answer is taken before the restart; left unread, it would make ReadEnd below
    // return -1 in place of the end of stream.
    ASSERT_TRUE(before.ReadFrame());
    ASSERT_TRUE(dev.Restart());
    EXPECT_EQ(dev.Port(), port);
    // A restart closes existing connections in an orderly way, so the old client sees a plain end
    // of stream and has to connect again.
    EXPECT_EQ(before.ReadEnd(), 0);
    RawClient after(port);
    after.SendText(PlainLogin("admin", "admin"));
    auto answer = after.ReadFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->flag(), "0");
}

TEST(NeverAcceptingListenerTest, ConnectHangs) {
    NeverAcceptingListener l;
    ASSERT_TRUE(l.Start());
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a = LoopbackAddress(l.Port());
    // On a non-blocking socket a connect that cannot finish at once returns -1 with EINPROGRESS,
    // which leaves the waiting to poll.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), -1);
    EXPECT_EQ(errno, EINPROGRESS);
    pollfd p{fd, POLLOUT, 0};
    // The socket would become ready if the connect succeeded or was refused, so 0 after 1500 ms
    // means that neither happened.
    EXPECT_EQ(poll(&p, 1, 1500), 0) << "the connect did not hang";
    close(fd);
}

}  // namespace
}  // namespace qxtest

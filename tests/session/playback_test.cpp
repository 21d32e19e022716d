// Playback against the fake device: the capability check, the start and control requests, the
// media packets reassembled into frames and the replies that reach the host.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "qxnetsdk/qx_errors.h"
#include "session/ReplayMedia.h"
#include "transfer_test_support.h"

namespace qxtest {
namespace {

// A recording sink that also keeps the bytes of every playback record and frame.
class ReplaySink : public RecordingSink {
public:
    struct Data {
        int kind;
        std::string bytes;
        ReplayDataInfo info;
    };
    // The bytes are stored before the base class is called, so a record the base has announced to
    // a waiting test can already be read through Replays(). The inner block ends the lock first,
    // which keeps m_mu from being held while the base runs its own code.
    int PostReplayData(CPTZControlClass* conn, int kind, const void* data, int length,
                       const ReplayDataInfo* info) override {
        {
            std::lock_guard<std::mutex> g(m_mu);
            // The explicit length keeps zero bytes inside binary records. It must not be negative,
            // because the cast would turn it into a huge size, and info must not be null.
            m_data.push_back({kind, std::string(static_cast<const char*>(data), static_cast<size_t>(length)), *info});
        }
        return RecordingSink::PostReplayData(conn, kind, data, length, info);
    }
    // Returns a copy taken under the lock, so a test can go through the records while the link
    // thread adds more.
    std::vector<Data> Replays() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_data;
    }
    // Picks the control events out of the base class's list in their order of arrival. The result
    // covers the whole test so far, so later checks count on from earlier ones.
    std::vector<SinkEvent> Controls() {
        std::vector<SinkEvent> out;
        for (const SinkEvent& e : Events())
            if (e.kind == SinkEvent::ReplayControl) out.push_back(e);
        return out;
    }

private:
    std::mutex m_mu;
    std::vector<Data> m_data;
};

FakeMessage Capability(const std::string& body) {
    FakeMessage m;
    m.type = "SYSTEM_CONTROL_MESSAGE";
    m.code = "1020";
    m.body = body;
    return m;
}

// Builds the exact text expected for a control request. The name goes in unescaped, so this only
// suits names without XML special characters, such as r.mp4.
std::string ControlText(const std::string& type, int code, const std::string& name, int startPos, int playParam) {
    // Control requests are separated by six tabs and a space, start requests by a single tab. The
    // comparisons are exact, so the expected start texts are spelled out in their own test.
    const std::string sep = "\t\t\t\t\t\t ";
    return "<?xml version=\"1.0\" encoding=\"GB2312\" ?>" + sep + "<XML_VELMOR>" + sep + "<MESSAGE_HEADER " + sep +
           "Msg_type=\"" + type + "\"" + sep + "Msg_code=\"" + std::to_string(code) + "\" " + sep +
           "Msg_flag=\"0\" " + sep + "/><MESSAGE_BODY>" + sep + "<REQUEST_PARAM " + sep + "FileName = \"" + name +
           "\" " + sep + "StartPos=\"" + std::to_string(startPos) + "\" " + sep + "PlayParam=\"" +
           std::to_string(playParam) + "\" " + sep + "/>" + sep + "</MESSAGE_BODY>" + sep + "</XML_VELMOR>";
}

class PlaybackTest : public SessionFixture {
protected:
    // The base class goes first because the label needs the device's port. Its connection is then
    // replaced by one that reports to replays, where the tests look for playback records.
    void SetUp() override {
        SessionFixture::SetUp();
        conn.reset(new TransferConnection(&replays, 1));
        conn->SetLabel("127.0.0.1:" + std::to_string(device.Port()));
    }
    // Logs in to a device whose capability answer is body, and waits until the connection read it.
    int LogInWithCapability(const std::string& body) {
        // The answer is registered before Connect(), so it is in place however early the
        // connection asks for it.
        device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1020", Capability(body));
        Connect();
        const int c = device.WaitForLogin();
        // EXPECT is used because gtest's ASSERT macros need a function returning void. The number
        // returned is what the tests pass to device.Send().
        EXPECT_NE(0, c);
        // Without this wait a PlayFile() right after the login could run before the capability is
        // known and be refused.
        EXPECT_GE(replays.WaitFor([](const SinkEvent& e) { return e.kind == SinkEvent::Aux && e.code == 1020; }), 0);
        return c;
    }
    // Sends msg and then a heartbeat answer, and waits until the link thread got to the latter.
    void Deliver(int c, const FakeMessage& msg) {
        // Each call gets its own text (mark1, mark2 and so on). Events stay in the sink, so a
        // repeated text would be found at once and the wait would prove nothing.
        const std::string mark = "mark" + std::to_string(++marks);
        // A failing ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(device.Send(c, msg));
        // Both messages travel over the same connection and are handled in order, so once the mark
        // shows up, msg has been dealt with and its effects can be checked without a further wait.
        ASSERT_TRUE(device.Send(c, HeartbeatAnswer(mark)));
        ASSERT_GE(replays.WaitFor([&](const SinkEvent& e) {
            return e.kind == SinkEvent::Link && e.code == LINK_EVENT_CHANNEL_STATUS && e.text == mark;
        }),
                  0);
    }
    // The text of the next playback request of this type the device receives.
    std::string NextRequest(const std::string& type, size_t from) {
        // from is a frame count taken before the request is made, which keeps an earlier request
        // of the same type from being returned.
        FakeFrame f = Next(type, "", from);
        return f.text;
    }

    ReplaySink replays;
    int marks = 0;
};

TEST_F(PlaybackTest, StartNeedsTheDevicesPlaybackCapability) {
    // With support set to 1 the missing connection is reported, with -1 the missing capability,
    // though there is still no connection. The capability is therefore checked first.
    conn->SetFrontReplaySupport(1);
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, conn->PlayFile("a.mp4"));
    conn->SetFrontReplaySupport(-1);
    EXPECT_EQ(ERR_PLAY_BY_TIME_ERROR, conn->PlayFile("a.mp4")) << "before the capability answer";
    // The entry has to match as a whole: front_replayx contains front_replay but does not count.
    // The next test shows that blanks around the plus signs do no harm.
    LogInWithCapability("ptz+front_replayx+talk");
    EXPECT_EQ(ERR_PLAY_BY_TIME_ERROR, conn->PlayFile("a.mp4"));
    EXPECT_EQ(ERR_PLAY_BY_TIME_ERROR, conn->PlayFile(1700000000));
    // A refused start leaves no buffer behind, and without one a control call fails with its own
    // error before anything else can be asked of the device.
    EXPECT_FALSE(conn->HasReplayBuffer());
    EXPECT_EQ(ERR_NO_REPLAY_ERROR, conn->ControlPlay(1, 0, 2));
}

TEST_F(PlaybackTest, StartRequestsOnTheWire) {
    LogInWithCapability("ptz + front_replay + talk");
    size_t from = device.FrameCount();
    ASSERT_EQ(0, conn->PlayFile("/rec/a&b.mp4"));
    // The ampersand is escaped on the wire only; ReplayFileName() further down still returns the
    // name as it was given.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"GB2312\" ?>\t<XML_VELMOR>\t<MESSAGE_HEADER\tMsg_type=\"REPLAY_CONTROL_MESSAGE\"\t"
              "Msg_code=\"0\"\tMsg_flag=\"0\"\t/><MESSAGE_BODY>\t<REQUEST_PARAM\tFileName = \"/rec/a&amp;b.mp4\"\t"
              "StartPos=\"0\"\tPlayParam=\"1\"\t/>\t</MESSAGE_BODY>\t</XML_VELMOR>",
              NextRequest("REPLAY_CONTROL_MESSAGE", from));
    EXPECT_TRUE(conn->HasReplayBuffer());
    EXPECT_EQ("/rec/a&b.mp4", conn->ReplayFileName());

    from = device.FrameCount();
    // A second start is accepted while the first playback still has its buffer, and it replaces
    // the stored name.
    ASSERT_EQ(0, conn->PlayFile(1700000000));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"GB2312\" ?>\t<XML_VELMOR>\t<MESSAGE_HEADER\t"
              "Msg_type=\"TIMELINE_REPLAY_CONTROL_MESSAGE\"\tMsg_code=\"0\"\tMsg_flag=\"0\"\t/><MESSAGE_BODY>\t"
              "<REQUEST_PARAM\tPlayTimestampInsec = \"1700000000\"\tPlayParam=\"1\"\t/>\t</MESSAGE_BODY>\t</XML_VELMOR>",
              NextRequest("TIMELINE_REPLAY_CONTROL_MESSAGE", from));
    // A start by time has no file name, so the fixed name test is reported in place of the earlier
    // path.
    EXPECT_EQ("test", conn->ReplayFileName());
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, conn->PlayFile(std::string(512, 'n')));
}

TEST_F(PlaybackTest, ControlCodesCarryTheirValues) {
    LogInWithCapability("front_replay");
    ASSERT_EQ(0, conn->PlayFile("r.mp4"));
    // The start request also carries code 0. Waiting for it here keeps it from being taken for the
    // request of the first case below.
    NextRequest("REPLAY_CONTROL_MESSAGE", 0);
    struct Case {
        // The value ends up in one of two fields or in neither. Code 5 with 120 gives StartPos 120
        // and PlayParam 0, code 2 with 4 gives StartPos 0 and PlayParam 4, and codes 0 and 7 drop
        // their 9 and send two zeros.
        int code, value, startPos, playParam;
    } cases[] = {{0, 9, 0, 0}, {1, 9, 0, 9}, {2, 4, 0, 4}, {3, -2, 0, -2}, {4, 8, 0, 8},
                 {5, 120, 120, 0}, {6, 16, 0, 16}, {7, 9, 0, 0}};
    const char* const types[] = {"REPLAY_CONTROL_MESSAGE", "TIMELINE_REPLAY_CONTROL_MESSAGE"};
    // The mode changes the message type alone: the fields and the file name are the same for both.
    for (int mode = 0; mode < 2; ++mode) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(c.code));
            const size_t from = device.FrameCount();
            ASSERT_EQ(0, conn->ControlPlay(c.code, mode, c.value));
            FakeFrame f = Next(types[mode], std::to_string(c.code), from);
            EXPECT_EQ(ControlText(types[mode], c.code, "r.mp4", c.startPos, c.playParam), f.text);
        }
    }
    // 8 and -1 lie just outside the accepted codes 0 to 7.
    EXPECT_EQ(ERR_PLAY_CMD_ERROR, conn->ControlPlay(8, 0, 0));
    EXPECT_EQ(ERR_PLAY_CMD_ERROR, conn->ControlPlay(-1, 0, 0));
    // An undefined mode queues nothing: the next request out is the one queued after it.
    const size_t from = device.FrameCount();
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, conn->ControlPlay(2, 2, 4));
    ASSERT_EQ(0, conn->ControlPlay(6, 0, 1));
    auto f = device.WaitForFrame(
        [](const FakeFrame& x) {
            // Both types are let through, so a request wrongly queued for the undefined mode would
            // be caught here with code 2 instead of 6.
            return x.type() == "REPLAY_CONTROL_MESSAGE" || x.type() == "TIMELINE_REPLAY_CONTROL_MESSAGE";
        },
        FakeDevice::kDefaultWaitMs, from);
    ASSERT_TRUE(f);
    EXPECT_EQ("6", f->code());
    EXPECT_EQ("REPLAY_CONTROL_MESSAGE", f->type());
}

TEST_F(PlaybackTest, MediaBecomesFramesForTheHostAndItsEndStopsThePlayback) {
    LogCapture log;
    const int c = LogInWithCapability("front_replay");
    // Before any start there is no buffer: the packet is logged and dropped.
    Deliver(c, ReplayMedia(MediaPacketBytes(FakeMediaPacket{})));
    EXPECT_TRUE(log.Contains("have not call replay,but recv playback data, m_pForRecvPlayBack==NULL."));
    ASSERT_EQ(0, conn->PlayFile("r.mp4"));

    FakeMediaPacket p1, p2, p3;
    // The three packets share frame index 3 and have consecutive sequence numbers. Type 1 opens
    // the frame, 0 continues it and 16 closes it.
    p1.packType = 1, p1.sequence = 7, p1.frameIndex = 3, p1.keyFrame = 1, p1.data = std::string(3000, 'a');
    p2 = p1, p2.packType = 0, p2.sequence = 8, p2.data = std::string(3000, 'b');
    p3 = p1, p3.packType = 16, p3.sequence = 9, p3.data = "end";
    // Only the last packet gets this time stamp. The host's info must show it, while the expected
    // record header is still built from the first packet.
    p3.timeStamp = 123456;
    for (const FakeMediaPacket* p : {&p1, &p2, &p3}) ASSERT_TRUE(device.Send(c, ReplayMedia(MediaPacketBytes(*p))));
    // The heartbeat answer is only a harmless message to carry the wait; the three media packets
    // were sent before it.
    Deliver(c, HeartbeatAnswer(std::nullopt));
    auto frames = replays.Replays();
    ASSERT_EQ(1u, frames.size());
    FakeMediaPacket whole = p1;
    // The joined record has type 17, which is 1 plus 16, and the last sequence number. Its
    // dataLength stays at the first packet's 3000 although 3000 + 3000 + 3 = 6003 bytes follow.
    whole.packType = 17, whole.sequence = 9, whole.data = p1.data + p2.data + p3.data, whole.dataLength = 3000;
    const uint32_t trailer[4] = {0x1A2B3C4D, 0, 3, 3};
    EXPECT_EQ(MediaPacketBytes(whole) + std::string(reinterpret_cast<const char*>(trailer), 16), frames[0].bytes);
    EXPECT_EQ(0, frames[0].kind);
    EXPECT_EQ(1, frames[0].info.KeyFrame);
    EXPECT_EQ(123456.0, frames[0].info.TimeStamp);

    // Media data without data: the library stops the playback (code 7).
    const size_t from = device.FrameCount();
    ASSERT_TRUE(device.Send(c, MediaData(4, "", 0, 0)));
    // No ControlPlay() is called here, so a request with code 7 can only come from the library
    // itself.
    FakeFrame stop = Next("REPLAY_CONTROL_MESSAGE", "7", from);
    EXPECT_EQ(ControlText("REPLAY_CONTROL_MESSAGE", 7, "r.mp4", 0, 0), stop.text);
}

TEST_F(PlaybackTest, RepliesReachTheHost) {
    // No playback is started in this test: the replies are passed on to the host all the same.
    const int c = LogInWithCapability("front_replay");
    std::string audio(276, '\0');
    const int32_t channels = 1, bits = 16;
    // memcpy avoids reading or writing the string's bytes through a pointer of another type. Apart
    // from the two values at 260 and 264 the record stays zero.
    memcpy(&audio[264], &channels, 4);
    memcpy(&audio[260], &bits, 4);

    // The parameter reply with audio only: a kind-4 record, and nothing for the auxiliary replies.
    Deliver(c, ReplayParamsReply(std::nullopt, audio));
    auto data = replays.Replays();
    ASSERT_EQ(1u, data.size());
    EXPECT_EQ(kReplayKindAudio, data[0].kind);
    ASSERT_EQ(sizeof(ReplayStreamInfo), data[0].bytes.size());
    ReplayStreamInfo info;
    memcpy(&info, data[0].bytes.data(), sizeof info);
    EXPECT_EQ(0, info.VideoValid);
    EXPECT_EQ(1, info.AudioValid);
    EXPECT_EQ(0.0, data[0].info.TimeStamp);
    // The login leaves an auxiliary event with code 1020 in the list, so only code 3012 can be
    // ruled out.
    for (const SinkEvent& e : replays.Events()) EXPECT_FALSE(e.kind == SinkEvent::Aux && e.code == 3012);

    // An accepted start with both records in the current layouts: kind 2, then codes 12 and 0.
    Deliver(c, ReplayControlReply("REPLAY_CONTROL_MESSAGE", 0, 0, std::string(536, 'v'), audio));
    data = replays.Replays();
    ASSERT_EQ(2u, data.size());
    EXPECT_EQ(kReplayKindVideoAndAudio, data[1].kind);
    memcpy(&info, data[1].bytes.data(), sizeof info);
    // Both flags are 0 here although both records came, and the same audio record gave AudioValid
    // 1 in the parameter reply. In this reply it is the kind that says both were present.
    EXPECT_EQ(0, info.VideoValid);
    EXPECT_EQ(0, info.AudioValid);
    auto controls = replays.Controls();
    ASSERT_EQ(2u, controls.size());
    EXPECT_EQ(12, controls[0].code);
    EXPECT_EQ(0, controls[1].code);
    EXPECT_EQ(0, controls[1].flag);
    EXPECT_NE(std::string::npos, controls[1].text.find("VideoParam=")) << "the body goes along";

    // A refused start keeps the device's flag; other codes go on with their flag and no body.
    FakeMessage refused = ReplayControlReply("TIMELINE_REPLAY_CONTROL_MESSAGE", 0, -4, std::nullopt, std::nullopt);
    refused.body = "<RESPONSE_PARAM reason=\"busy\" />";
    Deliver(c, refused);
    Deliver(c, ReplayControlReply("REPLAY_CONTROL_MESSAGE", 5, 1, std::nullopt, std::nullopt));
    controls = replays.Controls();
    // The list went from two to four, so the refused start added a single event and no code 12.
    // The timeline type is reported under code 0 like the other one.
    ASSERT_EQ(4u, controls.size());
    EXPECT_EQ(0, controls[2].code);
    EXPECT_EQ(-4, controls[2].flag);
    EXPECT_NE(std::string::npos, controls[2].text.find("reason=\"busy\""));
    EXPECT_EQ(5, controls[3].code);
    EXPECT_EQ(1, controls[3].flag);
    EXPECT_EQ("", controls[3].text);
    // Neither of the last two replies carried a stream record, so the count stays at two.
    EXPECT_EQ(2u, replays.Replays().size());
}

}  // namespace
}  // namespace qxtest

// Talk on a device connection against the fake device: the talk request and the device's answers
// (accepted per codec and connection, refused, unreadable), the stop, the watchdog, and the audio
// as it arrives at the device over the control link and over UDP.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "../audio/audio_signal_util.h"
#include "FakeTalk.h"
#include "audio/AudioThread.h"
#include "audio/UdpAudioSendThread.h"
#include "common/Ringbuffer.h"
#include "link_test_support.h"
#include "log_capture.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_errors.h"
#include "qxnetsdk/qx_events.h"
#include "qxnetsdk/qx_g7xx.h"
#include "test_util.h"

namespace qxtest {
namespace {

using namespace qxtest::audio;

// Adds to the offset already in force, so steps accumulate: 8200 followed by 2000 leaves the clock
// 10200 ms ahead of real time.
void AdvanceTicks(int64_t ms) { plat::SetTickOffsetForTesting(plat::TickOffsetForTesting() + ms); }

// A connection with test access to its talk state.
class TalkConnection : public CPTZControlClass {
public:
    using CPTZControlClass::CPTZControlClass;
    // Stops the link while the object is still whole, before the base destructor runs. Tests that
    // have already called Stop(-1) get a second one here, so Stop has to accept being repeated.
    ~TalkConnection() override { Stop(-1); }

    // Null until an accepted answer has set the talk up, and the tests compare it with nullptr for
    // that reason. Feed dereferences it unchecked, so a talk must be running first.
    CAudioThread* Transcoder() const { return m_pAudioThread.load(); }
    bool TranscoderRunning() const {
        // Loaded once into a local, so the null check and the call see the same pointer even if
        // another thread swaps the member in between.
        CAudioThread* t = m_pAudioThread.load();
        return t && t->IsRunning();
    }
    bool UdpSenderRunning() const {
        CUdpAudioSendThread* u = m_pUdpAudioThread.load();
        return u && u->IsRunning();
    }
    // The send list is guarded by a lock that lives in the transcoder. Without a transcoder there
    // is nothing to lock, and 0 is returned without touching the list. The single load also makes
    // sure that Lock and Unlock go to the same object.
    size_t QueuedRecords() const {
        CAudioThread* t = m_pAudioThread.load();
        if (!t) return 0;
        t->Lock(kSendAudioBuffListLock);
        const size_t n = m_SendAudioBuffList->size();
        t->Unlock(kSendAudioBuffListLock);
        return n;
    }
    // The request and the running talk are separate states: a refused start leaves this at 1 with
    // no transcoder, while m_bTalkRunning is 1 once the device has accepted.
    int TalkRequested() const { return m_bTalkRequested.load(); }
    int TalkRunning() const { return m_bTalkRunning.load(); }
    int ConnectType() const { return m_nConnectType.load(); }
    int DestAudioType() const { return m_nDestAudioType.load(); }
    int SampleRate() const { return m_nSamplerate.load(); }
    // The UDP port named in the device's answer; 0 for a talk over the control link.
    int DeviceRecvPort() const { return m_nDeviceRecvPort.load(); }
};

class TalkTest : public LinkFixture {
protected:
    // The tick offset lives outside the fixture, so without the reset the next test would start
    // with its clock already moved on.
    void TearDown() override {
        LinkFixture::TearDown();
        plat::SetTickOffsetForTesting(0);
    }

    // A logged-in connection to the fake device.
    TalkConnection& Open(const std::string& host = "127.0.0.1", bool waitForLogin = true) {
        // Taken before Connect: the sink is shared by the connections a test opens one after
        // another, and an earlier login event must not satisfy the wait below.
        const int from = EventCount();
        talkConn = new TalkConnection(&sink, 1);
        // conn owns the object and talkConn is a second, typed pointer to it. A connection left
        // from an earlier Open is destroyed here, before the new one connects.
        conn.reset(talkConn);
        // Event texts begin with this label, which is why they can be compared with Peer(). The
        // two agree just for the default host; opened as "localhost", the label carries the name
        // instead.
        talkConn->SetLabel(host + ":" + std::to_string(device.Port()));
        talkConn->Connect(host.c_str(), device.Port(), "admin", "admin", 0);
        if (waitForLogin) {
            EXPECT_GE(WaitForLinkFrom(LINK_EVENT_LOGIN_OK, from), 0);
            // The capability query the login queued has gone out: a test that then moves the clock
            // on cannot make that send time out half-way (which would leave a cut frame on the link).
            EXPECT_GE(sink.WaitForCapabilityQuerySent(), 0);
        }
        return *talkConn;
    }

    std::string Peer() const { return "127.0.0.1:" + std::to_string(device.Port()); }

    // Waits for the first link event with this code at index from or later; its index or -1.
    int WaitForLinkFrom(int code, int from) {
        // Turns an index into an occurrence number, which is what the sink waits for. With this
        // code already at index 2 and from = 5, before becomes 1 and the wait is for the second
        // occurrence. An event that came at or after from before this call still counts.
        int before = 0;
        const auto events = sink.Events();
        for (size_t i = 0; i < events.size() && i < static_cast<size_t>(from); ++i)
            before += events[i].kind == SinkEvent::Link && events[i].code == code;
        return sink.WaitForLink(code, before + 1);
    }
    int EventCount() { return static_cast<int>(sink.Events().size()); }

    // Asks for talk and waits until the device's answer has started the transcoder; the index of
    // the talk-started event.
    int StartTalk(int connectType, int audioType = AUDIO_PCM, int rate = 8000, int channels = 1) {
        // Read before the request goes out, so an answer that arrives before the wait begins is
        // still found.
        const int from = EventCount();
        EXPECT_EQ(0, talkConn->StartAudio(connectType, "", 0, audioType, rate, channels, 0, nullptr, nullptr));
        const int at = WaitForLinkFrom(LINK_EVENT_TALK_STARTED, from);
        EXPECT_GE(at, 0);
        // The started event alone does not show that the thread is up, so its running state is
        // waited for separately. Callers can then use Transcoder() at once.
        EXPECT_TRUE(WaitFor([&] { return talkConn->TranscoderRunning(); }));
        return at;
    }

    // Hands the bytes to the connection's frame handler in blocks, at the pace the transcoder and
    // the senders keep up with, so that no trimming drops a frame.
    void Feed(const void* data, size_t bytes, size_t block, int type = AUDIO_PCM) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t at = 0; at < bytes; at += block) {
            // The last block may be shorter: 1000 bytes in blocks of 640 go out as 640 and 360.
            const int n = static_cast<int>(std::min(block, bytes - at));
            // The handler returns the number of bytes it took, or -1 when no transcoder runs. A
            // failed assertion leaves Feed but not the calling test, which then fails on its own
            // packet checks.
            ASSERT_EQ(n, talkConn->OnAudioFrame(type, p + at, n));
            ASSERT_TRUE(WaitFor(
                [&] { return talkConn->Transcoder()->Ring()->GetCount() <= 2 && talkConn->QueuedRecords() < 10; }));
        }
        // Everything handed in has left the ring and the send list by now. That does not mean the
        // device has received it, so tests that count packets still wait in Packets.
        ASSERT_TRUE(
            WaitFor([&] { return talkConn->Transcoder()->Ring()->GetCount() == 0 && talkConn->QueuedRecords() == 0; }));
    }
    void Feed(const std::vector<int16_t>& pcm, size_t block, int type = AUDIO_PCM) {
        // Sizes are in bytes from here on, two for each 16-bit sample.
        Feed(pcm.data(), 2 * pcm.size(), block, type);
    }

    // The talk packets the device got over the connect type's path, once count of them are there.
    std::vector<TalkPacket> Packets(int connectType, size_t count) {
        // Refilled on each poll, so the result may hold more than count packets; tests that need
        // an exact number check it themselves. After a timeout the shorter list is returned, so
        // the size must be asserted before indexing.
        std::vector<TalkPacket> packets;
        EXPECT_TRUE(WaitFor([&] {
            packets = connectType == 1 ? talk.LinkPackets() : talk.UdpPackets();
            return packets.size() >= count;
        })) << packets.size() << " of " << count << " packets";
        EXPECT_EQ(0u, talk.Malformed());
        return packets;
    }

    // The link events from index from on, as (code, text).
    std::vector<std::pair<int, std::string>> LinkEventsFrom(int from) {
        std::vector<std::pair<int, std::string>> out;
        const auto events = sink.Events();
        // from must not be negative, because the cast would turn it into a huge index. A value
        // equal to the number of events gives an empty list.
        for (size_t i = static_cast<size_t>(from); i < events.size(); ++i)
            if (events[i].kind == SinkEvent::Link) out.emplace_back(events[i].code, events[i].text);
        return out;
    }

    // Built on the fixture's device, which as a base class member is constructed before this one
    // and destroyed after it.
    FakeTalk talk{device};
    TalkConnection* talkConn = nullptr;
};

// ---- the request ----

TEST_F(TalkTest, StartRequestBodiesByConnectTypeAndAudioType) {
    LoginConfig cfg = device.Login();
    cfg.sessionId = "S-" + std::string(1500, 'x');  // far longer than any fixed buffer
    // Must be set before Open, since the connection learns its session id from the login answer.
    device.SetLogin(cfg);
    const std::string sid = cfg.sessionId;
    // The bodies are compared byte for byte, spelling and double spaces included. G711 goes out as
    // 8000 Hz mono even when 16000 Hz stereo is asked for, whereas PCM keeps the given rate and
    // channels. AAC is requested as G711 and the unknown type 7 as PCM. UDP leaves ConnectType
    // out; multicast adds the group and a fixed port and is sent with ConnectType 1.
    struct Case {
        int connectType, audioType, rate, channels;
        const char* group;
        std::string body;
    } cases[] = {
        {1, AUDIO_G711U, 16000, 2, "",
         "<RA_START_PARAM\nAudioForamt=\"G711\"\nChannels=\"1\"\nSampleRate=\"8000\"\nBitrate=\"64000\"\n"
         "RTPSendPort=\"0\"  ConnectType=\"1\"\nSessionid=\"" + sid + "\"\n/>"},
        {1, AUDIO_PCM, 16000, 2, "",
         "<RA_START_PARAM\nAudioForamt=\"PCM\"\nChannels=\"2\"\nSampleRate=\"16000\"\nBitrate=\"16000\"\n"
         "RTPSendPort=\"0\"  ConnectType=\"1\"\nSessionid=\"" + sid + "\"\n/>"},
        {0, AUDIO_AAC, 8000, 1, "",
         "<RA_START_PARAM\nAudioForamt=\"G711\"\nChannels=\"1\"\nSampleRate=\"8000\"\nBitrate=\"64000\"\n"
         "RTPSendPort=\"0\"\nSessionid=\"" + sid + "\"\n/>"},
        {0, 7, 8000, 1, "",
         "<RA_START_PARAM\nAudioForamt=\"PCM\"\nChannels=\"1\"\nSampleRate=\"8000\"\nBitrate=\"16000\"\n"
         "RTPSendPort=\"0\"\nSessionid=\"" + sid + "\"\n/>"},
        {2, AUDIO_PCM, 16000, 1, "239.123.4.5",
         "<RA_START_PARAM\nAudioForamt=\"PCM\"\nChannels=\"1\"\nSampleRate=\"16000\"\nBitrate=\"16000\"\n"
         " MULTICASTIP=\"239.123.4.5\"\nRTPSendPort=\"12306\"  ConnectType=\"1\"\nSessionid=\"" + sid + "\"\n/>"},
        {2, AUDIO_G711A, 8000, 1, "239.1.2.3",
         "<RA_START_PARAM\nAudioForamt=\"G711\"\nChannels=\"1\"\nSampleRate=\"8000\"\nBitrate=\"64000\"\n"
         " MULTICASTIP=\"239.1.2.3\"\nRTPSendPort=\"12306\"  ConnectType=\"1\"\nSessionid=\"" + sid + "\"\n/>"},
    };
    Open();
    // With no answers no talk gets going, so each round shows the request alone, and also that a
    // talk which is merely requested can be stopped.
    talk.SetAnswering(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        // Each round sends one start and one stop, so this one count serves both waits: in the
        // third round it is 2 and both lists must reach 3. A start request sent by the refused
        // second call would put the two out of step.
        const size_t before = talk.StartRequests().size();
        ASSERT_EQ(0, talkConn->StartAudio(c.connectType, c.group, 0, c.audioType, c.rate, c.channels, 0, nullptr,
                                          nullptr));
        ASSERT_TRUE(WaitFor([&] { return talk.StartRequests().size() == before + 1; }));
        const FakeFrame f = talk.StartRequests().back();
        EXPECT_EQ("0", f.flag());
        EXPECT_EQ(sid, f.sessionId());
        EXPECT_EQ(c.body, f.BodyContent());
        // A talk that is requested but unanswered already blocks another start, whatever its
        // parameters.
        EXPECT_EQ(ERR_TALKING_ERROR, talkConn->StartAudio(1, "", 0, 0, 8000, 1, 0, nullptr, nullptr));

        ASSERT_EQ(0, talkConn->StopAudio());
        ASSERT_TRUE(WaitFor([&] { return talk.StopRequests().size() == before + 1; }));
        EXPECT_EQ("<RA_STOP_PARAM\nSessionid=\"" + sid + "\"\n/>", talk.StopRequests().back().BodyContent());
        EXPECT_EQ(sid, talk.StopRequests().back().sessionId());
    }
    // The last round's stop cleared the request, so a further stop has nothing to end.
    EXPECT_EQ(ERR_NOT_TALKING_ERROR, talkConn->StopAudio());
}

TEST_F(TalkTest, StartRefusedBeforeLoginAndForUnknownConnectTypes) {
    // Never connected: each call has to return its code without a link, a session or a transcoder
    // to lean on.
    TalkConnection unconnected(&sink, 0);
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, unconnected.StartAudio(1, "", 0, 0, 8000, 1, 0, nullptr, nullptr));
    EXPECT_EQ(ERR_NOT_TALKING_ERROR, unconnected.StopAudio());
    EXPECT_EQ(ERR_NOT_TALKING_ERROR, unconnected.OnAudioStop());
    EXPECT_EQ(-1, unconnected.OnAudioFrame(AUDIO_PCM, "ab", 2)) << "no transcoder runs";

    device.SetLoginMode(LoginMode::Silent);
    Open("127.0.0.1", false);
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_CONNECTED), 0);
    // Waiting for the login request pins down the state under test: the link is up and the login
    // is sent but unanswered.
    ASSERT_TRUE(WaitFor([&] { return device.Connections().size() == 1 && device.Connections()[0].loginRequests == 1; }));
    EXPECT_EQ(ERR_NOT_LOGIN_ERROR, talkConn->StartAudio(1, "", 0, 0, 8000, 1, 0, nullptr, nullptr));
    // A refused start must not leave the request flag set, or it would count as a talk to be asked
    // for again later.
    EXPECT_EQ(0, talkConn->TalkRequested());
    // Ended before the device is switched to accepting logins, so that this half-open session is
    // out of the way.
    talkConn->Stop(-1);

    device.SetLoginMode(LoginMode::Accept);
    Open();
    // 3 and -1 lie just outside the valid connect types 0 to 2, and neither may leave a request
    // behind.
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, talkConn->StartAudio(3, "", 0, 0, 8000, 1, 0, nullptr, nullptr));
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, talkConn->StartAudio(-1, "", 0, 0, 8000, 1, 0, nullptr, nullptr));
    EXPECT_EQ(0, talkConn->TalkRequested());
}

// ---- answers ----

// Every codec the device may ask for, over the control link and over UDP: the answer sets the
// talk up, and a tone fed through the frame handler reaches the device intact.
class TalkCodecTest : public TalkTest, public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(TalkCodecTest, ToneArrivesAtTheDevice) {
    const std::string codec = std::get<0>(GetParam());
    const int connectType = std::get<1>(GetParam());
    const bool aac = codec == "AAC";
    if (aac && !HaveFaad()) GTEST_SKIP() << "faad is not installed (scripts/setup.sh installs it); AAC not decoded";
    const int rate = aac ? 16000 : 8000;
    // The codec in the answer decides the type sent, not the one in the request: StartTalk asks
    // for 8000 Hz mono PCM in each of these cases.
    const int expectDest = codec == "AAC" ? AUDIO_AAC : codec == "PCM" ? AUDIO_PCM : AUDIO_G711U;
    TalkAnswer answer;
    answer.codec = codec == "G711" ? "G711_ULAW" : codec;
    answer.sampleRate = rate;
    talk.SetAnswer(answer);
    Open();
    const int at = StartTalk(connectType);
    ASSERT_GE(at, 0);
    const SinkEvent started = sink.At(at);
    EXPECT_NE(std::string::npos, started.text.find("<RA_START_RESPONSE AudioCodec=\"" + answer.codec + "\""))
        << "event 6 carries the answer";
    EXPECT_EQ(1, talkConn->TalkRunning());
    EXPECT_EQ(expectDest, talkConn->DestAudioType());
    EXPECT_EQ(rate, talkConn->SampleRate());
    // Over UDP the port must be the one the device announced; over the link no port is taken from
    // the answer.
    EXPECT_EQ(connectType == 0 ? talk.Udp().Port() : 0, talkConn->DeviceRecvPort());
    EXPECT_EQ(connectType == 0, talkConn->UdpSenderRunning());
    const FakeFrame request = talk.StartRequests().at(0);
    EXPECT_EQ(connectType == 1, request.BodyAttr("ConnectType").has_value());

    // One second at 8000 Hz is 8000 samples, or 16000 bytes in 25 blocks. AAC gets two seconds at
    // 16000 Hz, 32000 samples, so that enough is left once the ends of the decoded tone are cut
    // off.
    const std::vector<int16_t> tone = Tone(1000, rate, 1, aac ? 2.0 : 1.0, 12000);
    Feed(tone, 640);
    // PCM and G.711 give one packet per block, 2 * 8000 / 640 = 25, and the count must match
    // exactly. AAC frames do not line up with the blocks, so 20 is just a lower bound there.
    const size_t expected = aac ? 20 : 2 * tone.size() / 640;
    const std::vector<TalkPacket> packets = Packets(connectType, expected);
    ASSERT_GE(packets.size(), expected);
    if (!aac) { ASSERT_EQ(expected, packets.size()); }

    std::string stream;
    std::vector<std::string> frames;
    for (size_t i = 0; i < packets.size(); ++i) {
        const TalkPacket& p = packets[i];
        SCOPED_TRACE(i);
        if (connectType == 1) {
            // The declared length covers 20 bytes on top of the payload: 660 for a PCM block of
            // 640.
            EXPECT_EQ(static_cast<long long>(20 + p.payload.size()), p.declaredDataLen);
            EXPECT_FALSE(p.hasAudioHeader) << "PCM frames handed in carry no audio header on the link";
            EXPECT_EQ(p.payload.size(), p.dataLength);
            EXPECT_EQ(17, p.packType);
            EXPECT_EQ(1, p.keyFrame);
            EXPECT_EQ(1, p.stream);
            EXPECT_EQ(1, p.reserved);
            EXPECT_EQ(p.tick, p.tick2);
            EXPECT_EQ(packets[0].frameIndex + i, p.frameIndex);
            // The sequence number is 16 bits wide, so the expected value is cut to the same width:
            // 65535 is followed by 0. The first packet's numbers are the base, so no starting
            // value is assumed.
            EXPECT_EQ(static_cast<uint16_t>(packets[0].sequence + i), p.sequence);
        } else {
            ASSERT_TRUE(p.hasAudioHeader);
            EXPECT_EQ(expectDest, p.audioType) << "the device's codec names the payload";
            EXPECT_EQ(rate, p.sampleRate);
            EXPECT_EQ(1, p.channels);
            EXPECT_EQ(0, p.headerReserved);
        }
        // A 640-byte block holds 320 samples; PCM keeps both bytes of each and G.711 makes one
        // code of them.
        if (!aac) { EXPECT_EQ(codec == "PCM" ? 640u : 320u, p.payload.size()); }
        if (codec == "G711") {
            // 320 codes: DataLen 340 on the link, a 332-byte datagram on UDP.
            EXPECT_EQ(connectType == 1 ? 340 : 332,
                      connectType == 1 ? p.declaredDataLen : static_cast<long long>(12 + p.payload.size()));
        }
        // The joined stream serves the comparison of samples, where packet borders do not matter.
        // AAC needs the separate frames, each with its own ADTS header.
        stream += p.payload;
        frames.push_back(p.payload);
    }

    if (codec == "PCM") {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(tone.data()), 2 * tone.size()), stream);
    } else if (codec == "G711") {
        ASSERT_EQ(tone.size(), stream.size());
        std::vector<double> decoded;
        // char may be signed, and codes from 0x80 up would then reach the decoder as negative
        // numbers without the cast.
        for (char code : stream) decoded.push_back(G711::ULawDecode(static_cast<unsigned char>(code)));
        for (size_t i = 0; i < tone.size(); ++i) {
            // G.711's steps grow with the magnitude: 1/16 of it and a few codes near zero.
            ASSERT_LE(std::fabs(decoded[i] - tone[i]), std::fabs(tone[i]) / 16 + 16) << "sample " << i;
        }
        // The limit per sample is wide at the peaks, so the fit over the whole tone also checks
        // that the total error stays low.
        EXPECT_GT(FitSine(decoded, 1000, rate, 0, decoded.size()).snrDb, 30);
    } else {
        // 8 is the ADTS index for 16000 Hz, and 1 the channel count.
        ASSERT_GT(CheckAdts(frames, 8, 1), 0) << "16000 Hz mono ADTS frames";
        const Decoded d = DecodeWithFaad(frames);
        ASSERT_FALSE(d.samples.empty());
        // The decoder may put a mono stream out on more than one channel, and each has to carry
        // the tone. The fit uses the rate the decoder reports.
        for (const auto& channel : d.samples) {
            // The fit leaves out 8192 samples at the start and 4096 at the end, where the codec's
            // delay and the cut-off tone disturb the sine. Their sum is 12288: with no more than
            // that, the window would be empty or the unsigned subtraction would wrap.
            ASSERT_GT(channel.size(), 12288u);
            const SineFit fit = FitSine(channel, 1000, d.rate, 8192, channel.size() - 4096);
            EXPECT_GT(fit.snrDb, 20) << "well above noise";
            // Within 10 percent of the amplitude fed in.
            EXPECT_NEAR(12000, fit.amplitude, 1200);
        }
    }
}

// Three codecs times two connect types give six tests.
INSTANTIATE_TEST_SUITE_P(CodecByConnection, TalkCodecTest,
                         ::testing::Combine(::testing::Values("G711", "AAC", "PCM"), ::testing::Values(1, 0)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // connect type is spelled out, as in G711OverTheLink.
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == 1 ? "OverTheLink" : "OverUdp");
                         });

// A pass-through type (above PCM) goes out unchanged behind an audio frame header of its own
// type: on the link DataLen then counts the 12 header bytes too.
TEST_F(TalkTest, PassThroughTypeCarriesItsOwnHeader) {
    for (int connectType : {1, 0}) {
        SCOPED_TRACE(connectType);
        Open();
        StartTalk(connectType);
        std::string frame(320, '\0');
        // A step of 7 runs through all 256 byte values before it repeats, so a shifted, swapped or
        // re-encoded byte shows in the comparison.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
        Feed(frame.data(), frame.size(), frame.size(), 5);
        const std::vector<TalkPacket> packets = Packets(connectType, 1);
        ASSERT_EQ(1u, packets.size());
        const TalkPacket& p = packets[0];
        ASSERT_TRUE(p.hasAudioHeader);
        EXPECT_EQ(5, p.audioType);
        // The header's rate and channels come from the talk that was set up, as a pass-through
        // frame brings none of its own.
        EXPECT_EQ(8000, p.sampleRate);
        EXPECT_EQ(1, p.channels);
        EXPECT_EQ(frame, p.payload);
        if (connectType == 1) {
            // 20 + 12 + 320: the link's own share, the audio header and the frame.
            EXPECT_EQ(352, p.declaredDataLen);
        } else {
            // 12 + 320: a datagram has the audio header but not the 20 bytes counted on the link.
            EXPECT_EQ(332u, talk.Udp().Datagrams().at(0).size());
        }
        // The link ends before the frames are cleared; in the other order, a frame still under way
        // could be counted in the next round.
        conn->Stop(-1);
        device.ClearFrames();
    }
}

// The talk datagrams go to the device's own address, also when the session was opened by name.
TEST_F(TalkTest, UdpTargetOfANamedHostIsTheLinkPeer) {
    // The label now holds a name, so a packet can reach the device's UDP socket only if the target
    // address was worked out from it or taken from the link.
    Open("localhost");
    StartTalk(0);
    const std::vector<int16_t> tone = Tone(440, 8000, 1, 0.04, 9000);  // one 640-byte block
    Feed(tone, 640);
    const std::vector<TalkPacket> packets = Packets(0, 1);
    ASSERT_EQ(1u, packets.size());
    EXPECT_EQ(640u, packets[0].payload.size()) << "the device asked for the PCM the request named";
}

// A refused start posts its own event and then event 7 with the same text; the talk stays
// requested for the watchdog; "busy" also queues a stop.
TEST_F(TalkTest, RefusedStart) {
    // The first three flags have an event of their own; -9 stands for codes without one, whose
    // number goes into the text instead.
    struct Case {
        int flag;
        int event;  // 0: only event 7
        std::string text;
        bool stops;
    } cases[] = {
        {-1, LINK_EVENT_TALK_BUSY, " StartAudio not allowed,for device is busy!", true},
        {-2, LINK_EVENT_TALK_PARAM_ERROR, " StartAudio not allowed for audio param error!", false},
        {-3, LINK_EVENT_TALK_DISABLED, " StartAudio not allow for device's audio disabled!", false},
        {-9, 0, " StartAudio refused by the device, code=-9!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        TalkAnswer answer;
        answer.flag = c.flag;
        talk.SetAnswer(answer);
        Open();
        const int from = EventCount();
        ASSERT_EQ(0, talkConn->StartAudio(1, "", 0, AUDIO_G711U, 8000, 1, 0, nullptr, nullptr));
        // Event 7 is the last of the pair, so once it is there the specific event must be in the
        // list too.
        ASSERT_GE(WaitForLinkFrom(LINK_EVENT_TALK_FAILED, from), 0);
        std::vector<std::pair<int, std::string>> events;
        // Up to event 7: the answer to a queued stop may follow at any time after it.
        for (auto& e : LinkEventsFrom(from)) {
            // These two kinds arrive at times of their own and would make the exact comparison
            // below depend on chance.
            if (e.first == LINK_EVENT_REQUEST_SENT || e.first == LINK_EVENT_CHANNEL_STATUS) continue;
            events.push_back(e);
            if (e.first == LINK_EVENT_TALK_FAILED) break;
        }
        std::vector<std::pair<int, std::string>> expect;
        if (c.event) expect.emplace_back(c.event, Peer() + c.text);
        expect.emplace_back(LINK_EVENT_TALK_FAILED, Peer() + c.text);
        EXPECT_EQ(expect, events);
        if (c.stops) { EXPECT_TRUE(WaitFor([&] { return talk.StopRequests().size() == 1; })); }
        // The refusal leaves the request standing, so a new start is turned away although nothing
        // runs, until the link is stopped.
        EXPECT_EQ(1, talkConn->TalkRequested());
        EXPECT_EQ(nullptr, talkConn->Transcoder());
        EXPECT_EQ(ERR_TALKING_ERROR, talkConn->StartAudio(1, "", 0, AUDIO_G711U, 8000, 1, 0, nullptr, nullptr));
        conn->Stop(-1);
        EXPECT_EQ(0, talkConn->TalkRequested()) << "the talk ends with the link";
        // Checked after the link has ended, when no late stop request can be sent any more.
        if (!c.stops) { EXPECT_EQ(0u, talk.StopRequests().size()); }
        device.ClearFrames();
    }
}

// An answer that cannot be parsed is handled like a refusal without its own event: event 7 with a
// text, no threads, and the request still standing.
TEST_F(TalkTest, UnreadableAnswer) {
    TalkAnswer answer;
    answer.unreadable = true;
    talk.SetAnswer(answer);
    Open();
    ASSERT_EQ(0, talkConn->StartAudio(1, "", 0, AUDIO_G711U, 8000, 1, 0, nullptr, nullptr));
    const int at = sink.WaitForLink(LINK_EVENT_TALK_FAILED);
    ASSERT_GE(at, 0);
    EXPECT_EQ(Peer() + ": startaudio ERROR,get audio param error!", sink.At(at).text);
    EXPECT_EQ(nullptr, talkConn->Transcoder());
    EXPECT_EQ(1, talkConn->TalkRequested());
}

// An AAC answer whose rate cannot open the encoder: the frames are dropped and logged.
TEST_F(TalkTest, AacAnswerWithoutRateSendsNothing) {
    LogCapture log;
    TalkAnswer answer;
    answer.codec = "AAC";
    answer.sampleRate = 0;
    talk.SetAnswer(answer);
    Open();
    // The talk still starts, event and transcoder included; the bad rate shows only when frames
    // are to be encoded.
    StartTalk(1);
    const std::vector<int16_t> tone = Tone(440, 8000, 1, 1.0, 9000);
    // Feed also proves that the frames leave the ring: if the failed encoder held them back, its
    // waits would time out.
    Feed(tone, 640);
    EXPECT_EQ(0u, talk.LinkPackets().size());
    EXPECT_TRUE(log.Contains("cannot open the AAC encoder for sample rate 0, channels 1"));
}

// A multicast talk is only requested: its audio goes out elsewhere, so no transcoder starts and
// the watchdog leaves it alone.
TEST_F(TalkTest, MulticastTalkStartsNoThreads) {
    Open();
    ASSERT_EQ(0, talkConn->StartAudio(2, "239.123.4.5", 0, AUDIO_PCM, 8000, 1, 0, nullptr, nullptr));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_TALK_STARTED), 0);
    EXPECT_EQ(nullptr, talkConn->Transcoder());
    EXPECT_EQ(-1, talkConn->OnAudioFrame(AUDIO_PCM, "abcd", 4));
    // Removes the first start request, so the count at the end covers just what is sent after the
    // clock has moved.
    device.ClearFrames();
    AdvanceTicks(30000);
    // A heartbeat shows that logged-in passes ran with the talk 30 s old.
    ASSERT_TRUE(device.WaitForFrame(FakeDevice::Match("AUXPTZ_HEARTBEAT_MESSAGE")).has_value());
    EXPECT_EQ(0u, talk.StartRequests().size()) << "the watchdog asked for no second start";
}

// ---- stop ----

TEST_F(TalkTest, StopEndsTheTalkAndTheDeviceConfirms) {
    struct Case {
        int connectType;
        int stopFlag;
        int event;
        std::string text;
    } cases[] = {{1, 0, LINK_EVENT_TALK_STOPPED, " Stop audio OK!"},
                 {0, -5, LINK_EVENT_TALK_STOP_FAILED, " Stop audio error,code=-5!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectType);
        talk.SetStopFlag(c.stopFlag);
        Open();
        StartTalk(c.connectType);
        // Read before the stop, because the device may confirm at once.
        const int stopFrom = EventCount();
        ASSERT_EQ(0, talkConn->StopAudio());
        // Checked without waiting: StopAudio returns with both threads ended and the talk settings
        // back at their defaults. The device's confirmation comes later and does not hold this up.
        EXPECT_FALSE(talkConn->TranscoderRunning());
        EXPECT_FALSE(talkConn->UdpSenderRunning());
        EXPECT_EQ(-1, talkConn->ConnectType());
        EXPECT_EQ(AUDIO_PCM, talkConn->DestAudioType());
        EXPECT_EQ(0, talkConn->SampleRate());
        EXPECT_EQ(-1, talkConn->OnAudioFrame(AUDIO_PCM, "abcd", 4));
        EXPECT_EQ(ERR_NOT_TALKING_ERROR, talkConn->StopAudio());
        const int at = WaitForLinkFrom(c.event, stopFrom);
        ASSERT_GE(at, 0);
        EXPECT_EQ(Peer() + c.text, sink.At(at).text);
        // Holds in both rows: a device that reports a failed stop does not bring the talk back.
        EXPECT_EQ(0, talkConn->TalkRunning());

        // A start answer that comes after the stop is ignored; the stop answer behind it shows
        // that it was read.
        const int from = EventCount();
        const int conns = device.LastLoggedIn();
        FakeMessage late;
        late.type = "REVERSE_AUDIO_MESSAGE";
        late.code = "CMD_RA_START";
        // A well-formed acceptance, so it would start a talk if the connection looked at the
        // answer alone and not at whether a talk is requested.
        late.body = "<RA_START_RESPONSE AudioCodec=\"PCM\" RTPRecvPort=\"4000\" />";
        ASSERT_TRUE(device.Send(conns, late));
        FakeMessage stopAnswer;
        stopAnswer.type = "REVERSE_AUDIO_MESSAGE";
        stopAnswer.code = "CMD_RA_STOP";
        ASSERT_TRUE(device.Send(conns, stopAnswer));
        ASSERT_GE(WaitForLinkFrom(LINK_EVENT_TALK_STOPPED, from), 0);
        for (const auto& e : LinkEventsFrom(from)) EXPECT_NE(LINK_EVENT_TALK_STARTED, e.first) << "the late answer started a talk";
        EXPECT_FALSE(talkConn->TranscoderRunning());
        conn->Stop(-1);
    }
}

// ---- watchdog ----

TEST_F(TalkTest, WatchdogStopsASilentTalkAndAsksAgain) {
    LogCapture log;
    Open();
    StartTalk(1);
    ASSERT_EQ(1u, talk.StartRequests().size());
    // The transcoder skips an oversized frame: once the ring is empty its run has begun (and
    // stamped its start for the watchdog) without anything sent.
    const std::vector<char> oversized(40000, 0);
    // The return value shows that the frame handler accepts the block whole; it is dropped later,
    // in the transcoder.
    ASSERT_EQ(40000, talkConn->OnAudioFrame(AUDIO_PCM, oversized.data(), 40000));
    ASSERT_TRUE(WaitFor([&] { return talkConn->Transcoder()->Ring()->GetCount() == 0; }));

    // Lies between the two limits, past 8 s of silence but short of 10 s since the request, so the
    // stop can be seen apart from the new request.
    AdvanceTicks(8200);
    ASSERT_TRUE(WaitFor([&] { return !talkConn->TranscoderRunning(); })) << "stopped after 8 s without audio";
    EXPECT_TRUE(log.Contains("audio send to ipc fail more than 8 seconds"));
    EXPECT_EQ(1u, talk.StartRequests().size()) << "not yet 10 s since the talk was asked for";
    EXPECT_EQ(-1, talkConn->OnAudioFrame(AUDIO_PCM, "abcd", 4));

    const int from = EventCount();
    // 8200 + 2000 = 10200 ms since the talk was asked for, now past the second limit as well.
    AdvanceTicks(2000);
    ASSERT_TRUE(WaitFor([&] { return talk.StartRequests().size() == 2; })) << "asked again after 10 s";
    // The repeat is built from the parameters kept from StartAudio; the test does not call it
    // again.
    EXPECT_EQ(talk.StartRequests()[0].BodyContent(), talk.StartRequests()[1].BodyContent());
    ASSERT_GE(WaitForLinkFrom(LINK_EVENT_TALK_STARTED, from), 0);
    ASSERT_TRUE(WaitFor([&] { return talkConn->TranscoderRunning(); })) << "the answer starts the talk again";
}

// Audio that flows keeps the watchdog quiet.
TEST_F(TalkTest, WatchdogLeavesAFlowingTalk) {
    Open();
    StartTalk(0);
    // 0.08 s is 640 samples, or two blocks of 640 bytes.
    const std::vector<int16_t> tone = Tone(440, 8000, 1, 0.08, 9000);
    for (int i = 0; i < 3; ++i) {
        // Three steps add up to 15 s, more than both limits, but audio goes out after each one, so
        // no silence reaches 8 s. A watchdog that measured from the start of the talk would fail
        // here.
        AdvanceTicks(5000);
        const size_t before = talk.Udp().Count();
        Feed(tone, 640);
        ASSERT_TRUE(talk.Udp().WaitForCount(before + 1));
    }
    EXPECT_TRUE(talkConn->TranscoderRunning());
    EXPECT_EQ(1u, talk.StartRequests().size());
}

TEST_F(TalkTest, TalkIsAskedForAgainAfterAReconnection) {
    Open();
    StartTalk(0);
    device.CloseAll(CloseMode::Reset);
    // Counts from the start of the test: the first login was Open's, the second belongs to the
    // reconnection.
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_LOGIN_OK, 2), 0);
    ASSERT_TRUE(WaitFor([&] { return talk.StartRequests().size() == 2; }));
    // The repeated request must travel on the new connection, under the new login.
    EXPECT_EQ(device.LastLoggedIn(), talk.StartRequests()[1].conn);
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_TALK_STARTED, 2), 0);
    // Both threads have to run again, as a UDP talk needs the sender as well as the transcoder.
    ASSERT_TRUE(WaitFor([&] { return talkConn->TranscoderRunning() && talkConn->UdpSenderRunning(); }));
}

}  // namespace
}  // namespace qxtest

/*
 * Plays the device's side of a talk for tests: it answers start and stop requests through handlers
 * hung on a FakeDevice and turns the received audio bytes back into TalkPacket values. Link audio
 * stays in the device's own frame record and datagrams in the UdpReceiver's list; both are decoded
 * anew whenever a test asks, so a malformed packet can still be counted. The receiver's thread
 * appends under its mutex while callers take copies. A second mutex guards the answer settings,
 * which a test may change between requests.
 */
#include "FakeTalk.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace qxtest {

namespace {

// Two 32-bit ticks, two 16-bit fields, four single bytes and a 32-bit frame index: 8 + 4 + 4 + 4 =
// 20.
constexpr size_t kMediaHeaderSize = 20;
// Four magic bytes and four 16-bit fields: 4 + 8 = 12.
constexpr size_t kAudioHeaderSize = 12;
const char kAudioMagic[] = "\xDD\xAA\xBB\xEE";

// Going through uint8_t keeps bytes from 0x80 up from being sign-extended where char is signed.
// The bytes 40 1F give 0x1F40 = 8000. The size is not checked here, so callers must do it first.
uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t Le32(const std::string& b, size_t at) { return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16; }

// The size test has to come first: compare throws when the position lies behind the end of the
// string.
bool HasAudioMagic(const std::string& b, size_t at) { return b.size() >= at + 4 && b.compare(at, 4, kAudioMagic, 4) == 0; }

void ReadAudioHeader(const std::string& b, size_t at, TalkPacket* p) {
    p->hasAudioHeader = true;
    p->audioType = Le16(b, at + 4);
    p->sampleRate = Le16(b, at + 6);
    p->channels = Le16(b, at + 8);
    p->headerReserved = Le16(b, at + 10);
}

}  // namespace

// ---- UDP receiver ----

UdpReceiver::~UdpReceiver() { Stop(); }

// Stopping first lets a running receiver be started again on another port. What was recorded
// before stays until Clear().
bool UdpReceiver::Start(uint16_t port) {
    Stop();
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    sockaddr_in a = LoopbackAddress(port);
    socklen_t len = sizeof a;
    // getsockname overwrites the address with the bound one, which is how the port the system
    // picked for port 0 becomes known.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    m_port = ntohs(a.sin_port);
    // Stop() leaves the flag set, so it must be cleared before the thread starts or Loop() would
    // end at once.
    m_stop = false;
    m_thread = std::thread(&UdpReceiver::Loop, this);
    return true;
}

// The thread is joined before the socket is closed, so Loop() never polls a closed descriptor. A
// second call finds nothing to join or close and does no harm.
void UdpReceiver::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

void UdpReceiver::Loop() {
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut.
    std::vector<char> buf(65536);
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The 50 ms limit bounds how long Stop() waits for an idle thread to see the flag.
        const int n = poll(&p, 1, 50);
        if (n <= 0) continue;
        const ssize_t r = recv(m_fd, buf.data(), buf.size(), 0);
        // Only errors are passed over; an empty datagram (r == 0) is recorded as an empty string.
        if (r < 0) continue;
        // Taken before the lock, so waiting for a reader does not shift the arrival time.
        const auto now = std::chrono::steady_clock::now();
        // Both lists grow under one lock, which keeps index i of one matching index i of the
        // other.
        std::lock_guard<std::mutex> g(m_mu);
        m_datagrams.emplace_back(buf.data(), static_cast<size_t>(r));
        m_arrivals.push_back(now);
    }
}

std::vector<std::string> UdpReceiver::Datagrams() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_datagrams;
}

std::vector<std::chrono::steady_clock::time_point> UdpReceiver::ArrivalTimes() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_arrivals;
}

size_t UdpReceiver::Count() const {
    std::lock_guard<std::mutex> g(m_mu);
    return m_datagrams.size();
}

bool UdpReceiver::WaitForCount(size_t count, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The count is looked at before the deadline, so a count already reached returns true even
    // with a timeout of 0.
    while (Count() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void UdpReceiver::Clear() {
    std::lock_guard<std::mutex> g(m_mu);
    m_datagrams.clear();
    m_arrivals.clear();
}

// ---- talk packets ----

bool ParseLinkTalkPacket(const FakeFrame& frame, TalkPacket* out) {
    // Every refusal returns before *out is written, so the caller's packet changes only on
    // success.
    if (!frame.Is("MEDIA_DATA_MESSAGE", "3")) return false;
    TalkPacket p;
    const std::optional<std::string> dataLen = frame.BodyAttr("DataLen");
    if (!dataLen) return false;
    // Text that is no number reads as 0, which the size comparison below then refuses.
    p.declaredDataLen = std::atoll(dataLen->c_str());
    const std::string& d = frame.data;
    // The header reads below rely on these 20 bytes being there.
    if (d.size() < kMediaHeaderSize || static_cast<long long>(d.size()) != p.declaredDataLen) return false;
    p.tick = Le32(d, 0);
    p.tick2 = Le32(d, 4);
    p.sequence = Le16(d, 8);
    p.dataLength = Le16(d, 10);
    p.packType = static_cast<uint8_t>(d[12]);
    p.keyFrame = static_cast<uint8_t>(d[13]);
    p.stream = static_cast<uint8_t>(d[14]);
    p.reserved = static_cast<uint8_t>(d[15]);
    p.frameIndex = Le32(d, 16);
    size_t at = kMediaHeaderSize;
    // The audio header stands there only when the sizes leave room for it.
    if (d.size() == kMediaHeaderSize + kAudioHeaderSize + p.dataLength && HasAudioMagic(d, at)) {
        ReadAudioHeader(d, at, &p);
        at += kAudioHeaderSize;
    }
    // dataLength counts the payload without the audio header. With dataLength 160, a packet of 192
    // bytes holds both headers and one of 180 the media header alone; 192 bytes without the magic
    // leave 172 and are refused.
    if (d.size() - at != p.dataLength) return false;
    p.payload = d.substr(at);
    *out = std::move(p);
    return true;
}

bool ParseUdpTalkPacket(const std::string& datagram, TalkPacket* out) {
    // A datagram carries no length field to compare, so one of exactly 12 bytes passes with an
    // empty payload.
    if (datagram.size() < kAudioHeaderSize || !HasAudioMagic(datagram, 0)) return false;
    TalkPacket p;
    ReadAudioHeader(datagram, 0, &p);
    p.payload = datagram.substr(kAudioHeaderSize);
    *out = std::move(p);
    return true;
}

// ---- the device's talk ----

FakeTalk::FakeTalk(FakeDevice& device) : m_device(device) {
    // Started before the handlers go in, so the port is known when the first talk start is
    // answered.
    m_udp.Start();
    m_device.OnRequest("REVERSE_AUDIO_MESSAGE", "CMD_RA_START",
                       [this](FakeDevice& dev, const FakeFrame& f) { HandleStart(dev, f); });
    m_device.OnRequest("REVERSE_AUDIO_MESSAGE", "CMD_RA_STOP", [this](FakeDevice& dev, const FakeFrame& f) {
        FakeMessage reply;
        {
            // Held only while the flag is read, not while the reply is sent.
            std::lock_guard<std::mutex> g(m_mu);
            reply.flag = std::to_string(m_stopFlag);
        }
        dev.Reply(f, reply);
    });
    // Talk audio needs no answer.
    m_device.OnRequest("MEDIA_DATA_MESSAGE", "3", [](FakeDevice&, const FakeFrame&) {});
}

// The start and stop handlers capture this object, so they are taken off the device before its
// members go.
FakeTalk::~FakeTalk() {
    m_device.RemoveHandler("REVERSE_AUDIO_MESSAGE", "CMD_RA_START");
    m_device.RemoveHandler("REVERSE_AUDIO_MESSAGE", "CMD_RA_STOP");
    m_device.RemoveHandler("MEDIA_DATA_MESSAGE", "3");
    m_udp.Stop();
}

void FakeTalk::SetAnswer(const TalkAnswer& answer) {
    std::lock_guard<std::mutex> g(m_mu);
    m_answer = answer;
}

void FakeTalk::SetStopFlag(int flag) {
    std::lock_guard<std::mutex> g(m_mu);
    m_stopFlag = flag;
}

void FakeTalk::SetAnswering(bool on) {
    std::lock_guard<std::mutex> g(m_mu);
    m_answering = on;
}

std::string FakeTalk::AnswerBody(const TalkAnswer& a, const FakeFrame& request, uint16_t udpPort) {
    if (a.unreadable) return "<RA_ANSWER/>";
    // The test's codec wins, then the one the request names, then G711. The attribute name is
    // spelled this way in the request.
    const std::string codec = !a.codec.empty() ? a.codec : request.BodyAttr("AudioForamt").value_or("G711");
    // A talk over the control link (ConnectType="1" in the request) needs no port of its own.
    const bool overLink = request.BodyAttr("ConnectType").value_or("") == "1";
    // A port set by the test is used even for a talk over the link, so a test can answer with an
    // unexpected one.
    const int port = a.recvPort ? *a.recvPort : (overLink ? 0 : udpPort);
    return "<RA_START_RESPONSE AudioCodec=\"" + XmlEscape(codec) + "\" Samplerate=\"" + std::to_string(a.sampleRate) +
           "\" BitsPerSample=\"" + std::to_string(a.bitsPerSample) + "\" Channels=\"" + std::to_string(a.channels) +
           "\" RTPRecvPort=\"" + std::to_string(port) + "\" ConnectionType=\"" + std::to_string(a.connectionType) +
           "\" />";
}

void FakeTalk::HandleStart(FakeDevice& dev, const FakeFrame& frame) {
    TalkAnswer a;
    {
        std::lock_guard<std::mutex> g(m_mu);
        // No reply goes out, but the request still shows in StartRequests(), which reads the
        // device's record.
        if (!m_answering) return;
        // Copied so that the answer is built and sent without the lock, from one consistent set of
        // values.
        a = m_answer;
    }
    FakeMessage reply;
    reply.flag = std::to_string(a.flag);
    if (a.flag == 0) reply.body = AnswerBody(a, frame, m_udp.Port());
    dev.Reply(frame, reply);
}

std::vector<FakeFrame> FakeTalk::StartRequests() const {
    return m_device.Frames(FakeDevice::Match("REVERSE_AUDIO_MESSAGE", "CMD_RA_START"));
}

std::vector<FakeFrame> FakeTalk::StopRequests() const {
    return m_device.Frames(FakeDevice::Match("REVERSE_AUDIO_MESSAGE", "CMD_RA_STOP"));
}

std::vector<TalkPacket> FakeTalk::LinkPackets() const {
    std::vector<TalkPacket> out;
    for (const FakeFrame& f : m_device.Frames(FakeDevice::Match("MEDIA_DATA_MESSAGE", "3"))) {
        TalkPacket p;
        if (ParseLinkTalkPacket(f, &p)) out.push_back(std::move(p));
    }
    return out;
}

std::vector<TalkPacket> FakeTalk::UdpPackets() const {
    std::vector<TalkPacket> out;
    for (const std::string& d : m_udp.Datagrams()) {
        TalkPacket p;
        if (ParseUdpTalkPacket(d, &p)) out.push_back(std::move(p));
    }
    return out;
}

size_t FakeTalk::Malformed() const {
    size_t bad = 0;
    // Scratch space only; the decoded values are thrown away and just the verdict counts.
    TalkPacket p;
    for (const FakeFrame& f : m_device.Frames(FakeDevice::Match("MEDIA_DATA_MESSAGE", "3")))
        if (!ParseLinkTalkPacket(f, &p)) ++bad;
    for (const std::string& d : m_udp.Datagrams())
        if (!ParseUdpTalkPacket(d, &p)) ++bad;
    return bad;
}

}  // namespace qxtest

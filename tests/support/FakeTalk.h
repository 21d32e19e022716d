// Talk on the fake device: it answers the library's talk start (REVERSE_AUDIO_MESSAGE /
// CMD_RA_START) with the codec, rate and port a test chooses, confirms the talk stop, and takes
// the talk audio in both forms the library sends: media messages (MEDIA_DATA_MESSAGE code 3) on the
// control link, which the device records like every frame, and UDP datagrams to the port it
// names, received by a UdpReceiver on loopback. The talk packets are decoded here from the bytes,
// apart from the library's code.
//
//   FakeDevice dev;
//   FakeTalk talk(dev);                 // handlers installed, UDP receiver started
//   talk.SetAnswer({.codec = "AAC", .sampleRate = 16000});
//   ... the library asks for talk and sends audio ...
//   std::vector<TalkPacket> packets = talk.LinkPackets();   // or talk.UdpPackets()
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeDevice.h"

namespace qxtest {

// Receives UDP datagrams on 127.0.0.1 (port 0 picks a free one) on a thread of its own and
// records them in arrival order.
class UdpReceiver {
public:
    UdpReceiver() = default;
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return m_port.load(); }

    std::vector<std::string> Datagrams() const;
    // When each datagram arrived, in the same order.
    std::vector<std::chrono::steady_clock::time_point> ArrivalTimes() const;
    size_t Count() const;
    // Waits until at least count datagrams arrived.
    bool WaitForCount(size_t count, int timeoutMs = FakeDevice::kDefaultWaitMs) const;
    void Clear();

private:
    void Loop();

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<uint16_t> m_port{0};
    std::thread m_thread;
    mutable std::mutex m_mu;
    std::vector<std::string> m_datagrams;
    std::vector<std::chrono::steady_clock::time_point> m_arrivals;
};

// One talk packet as the device reads it.
struct TalkPacket {
    // MEDIA_DATA_MESSAGE on the control link: the POS element's DataLen and the 20-byte media
    // packet header in front of the data.
    long long declaredDataLen = -1;
    uint32_t tick = 0, tick2 = 0;
    uint16_t sequence = 0, dataLength = 0;
    uint8_t packType = 0, keyFrame = 0, stream = 0, reserved = 0;
    uint32_t frameIndex = 0;
    // The 12-byte audio frame header (every datagram; on the link only for pass-through types).
    bool hasAudioHeader = false;
    uint16_t audioType = 0, sampleRate = 0, channels = 0, headerReserved = 0;
    std::string payload;
};

// A talk packet from a recorded link frame (false: not a MEDIA_DATA_MESSAGE code 3, or bytes that
// do not add up) or from a datagram (false: shorter than its header or without the magic).
bool ParseLinkTalkPacket(const FakeFrame& frame, TalkPacket* out);
bool ParseUdpTalkPacket(const std::string& datagram, TalkPacket* out);

// How the device answers a talk start.
struct TalkAnswer {
    int flag = 0;               // not 0: the start is refused with this flag (and no body)
    bool unreadable = false;    // flag 0 without an RA_START_RESPONSE element
    std::string codec;          // AudioCodec; empty: the request's AudioForamt
    int sampleRate = 8000;
    int bitsPerSample = 16;
    int channels = 1;
    std::optional<int> recvPort;  // RTPRecvPort; unset: the UDP receiver's port (0 for a talk over the link)
    int connectionType = 0;
};

class FakeTalk {
public:
    // Installs the talk handlers on the device (they stay until this object goes) and starts the
    // UDP receiver.
    explicit FakeTalk(FakeDevice& device);
    ~FakeTalk();
    FakeTalk(const FakeTalk&) = delete;
    FakeTalk& operator=(const FakeTalk&) = delete;

    void SetAnswer(const TalkAnswer& answer);
    // The flag of the answer to a talk stop (0 confirms).
    void SetStopFlag(int flag);
    // While off, talk starts are recorded but not answered.
    void SetAnswering(bool on);

    UdpReceiver& Udp() { return m_udp; }
    // The talk starts and stops received so far.
    std::vector<FakeFrame> StartRequests() const;
    std::vector<FakeFrame> StopRequests() const;
    // The talk audio received so far, in order; malformed packets count in Malformed().
    std::vector<TalkPacket> LinkPackets() const;
    std::vector<TalkPacket> UdpPackets() const;
    size_t Malformed() const;

    // The answer body for an answer and a request (exposed for tests of the answer itself).
    static std::string AnswerBody(const TalkAnswer& answer, const FakeFrame& request, uint16_t udpPort);

private:
    void HandleStart(FakeDevice& dev, const FakeFrame& frame);

    FakeDevice& m_device;
    UdpReceiver m_udp;
    mutable std::mutex m_mu;
    TalkAnswer m_answer;
    int m_stopFlag = 0;
    bool m_answering = true;
};

}  // namespace qxtest

// What every talk-audio sink and sender shares: the frame-handler interface, the codec codes of
// the talk path, the 12-byte header before a talk payload, the record of one queued frame, and
// the send pass that the link, UDP and multicast senders all run over their queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>

class CThreadClass;

// Codec code of the talk path. Values above AUDIO_PCM are opaque and passed through unchanged.
enum AudioType : int32_t {
    AUDIO_G711U = 0,  // G.711 mu-law, one byte per sample
    AUDIO_AAC = 1,    // AAC-LC frames with ADTS headers
    AUDIO_G711A = 2,  // G.711 A-law, one byte per sample
    AUDIO_PCM = 3,    // 16-bit signed little-endian linear PCM
};

// The interface every audio sink implements.
class CAudioFrameHandler {
public:
    virtual int OnAudioFrame(int audioType, const void* data, int len) = 0;
    virtual int OnAudioReport(int code, const char* text) = 0;
    virtual int OnAudioStop() = 0;
    virtual ~CAudioFrameHandler() = default;
};

// Report codes producers send through OnAudioReport.
constexpr int kAudioReportCaptureEnded = 2;         // the capture thread ended (null text)
constexpr int kAudioReportNoWorkBuffer = 0x100001;  // the invite encoder could not get a buffer

#pragma pack(push, 1)
// Placed directly before a talk payload on UDP and multicast (and, for pass-through types, on the link).
struct AudioFrameHeader {
    uint32_t magic;       // kAudioFrameMagic
    uint16_t audioType;   // AudioType, low 16 bits
    uint16_t sampleRate;  // Hz, low 16 bits
    uint16_t channels;
    uint16_t reserved;    // 0
};
#pragma pack(pop)
static_assert(sizeof(AudioFrameHeader) == 12, "AudioFrameHeader is 12 bytes on the wire");
static_assert(offsetof(AudioFrameHeader, audioType) == 4 && offsetof(AudioFrameHeader, sampleRate) == 6 &&
                  offsetof(AudioFrameHeader, channels) == 8 && offsetof(AudioFrameHeader, reserved) == 10,
              "AudioFrameHeader layout");

constexpr uint32_t kAudioFrameMagic = 0xEEBBAADDu;

// Writes the header's 12 bytes, little-endian, at out.
void WriteAudioFrameHeader(uint8_t* out, int audioType, int sampleRate, int channels);

// One frame waiting to be sent. Its payload allocation has room for length + 2 bytes.
struct AudioSendBuffer {
    int32_t length;
    uint32_t tick;
    uint16_t sequence;
    uint32_t frameIndex;
    uint8_t* data;
};

using AudioSendList = std::list<AudioSendBuffer*>;

// The named lock that guards a talk queue, in the lock table of the transcoder that fills it.
extern const char kSendAudioBuffListLock[];  // "m_SendAudioBuffList"

// Builds a UDP or multicast talk datagram of the record into out (capacity kAudioSendBufferSize):
// the header, with the source type when it is a pass-through type above AUDIO_PCM and the
// destination type otherwise, then the payload. Its length, 0 when it would not fit.
size_t BuildAudioDatagram(const AudioSendBuffer& record, uint8_t* out, int srcType, int destType, int sampleRate,
                          int channels);

// Makes a record holding a copy of the payload (allocation retried until it succeeds).
AudioSendBuffer* NewAudioSendBuffer(const void* data, int length, uint16_t sequence, uint32_t frameIndex);
void FreeAudioSendBuffer(AudioSendBuffer* buffer);

// Frees every record of the queue (the caller holds the queue's lock).
void FreeAudioSendList(AudioSendList& list);

// Size of each sender's own send buffer.
constexpr size_t kAudioSendBufferSize = 512000;

// The send pass all three talk senders share: at most 40 records a pass, each built into the
// sender's send buffer under the queue's lock and transmitted outside it; afterwards, when more than
// 20 records still wait, the oldest are dropped until 5 remain.
struct AudioSendPass {
    CThreadClass* lockOwner;  // the transcoder whose named lock guards the queue (nullptr: leave the queue)
    AudioSendList* queue;
    std::function<bool()> mayGoOn;
    // Builds the outgoing bytes of one record into out (capacity kAudioSendBufferSize); returns their count.
    std::function<size_t(const AudioSendBuffer& record, uint8_t* out)> build;
    // Sends the bytes; false on a short or failed transmission (the pass goes on).
    std::function<bool(const uint8_t* bytes, size_t len)> transmit;
    const void* logObject = nullptr;
};

// Runs one pass; sendBuffer is the sender's buffer, made on first use and kept. Returns the number
// of records sent.
int RunAudioSendPass(const AudioSendPass& pass, uint8_t*& sendBuffer);

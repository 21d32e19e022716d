// The transcoder threads of the talk path. A producer hands blocks of audio to the frame handler,
// which drops them into a ring (through a re-chunker into 4096-byte units for AAC); the thread
// takes them out, converts them to the codec the far side wants (G.711 mu-law or A-law, AAC-LC
// through libfaac, or PCM) and queues AudioSendBuffer records for a sender.
//
// CAudioThread serves one device connection; CAudioThreadEx (AudioThreadEx.h) the multicast talk.
// Both share CAudioTranscoder and differ only in the points of TranscoderTraits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "audio/AudioFrameHandler.h"
#include "platform/locks.h"
#include "sdk/ThreadClass.h"

class CFixDatalen;
class CRingBuffer;
class CPTZControlClass;

// What a transcoder reads from its owner, and where it writes. The owner keeps these alive for as
// long as its transcoder exists (it deletes the transcoder first). The talk parameters are read
// afresh for every frame, so the owner may change them between talks.
struct TranscoderOwnerFields {
    const std::atomic<int32_t>* srcAudioType = nullptr;   // AudioType of the blocks handed in
    const std::atomic<int32_t>* destAudioType = nullptr;  // AudioType to produce
    const std::atomic<int32_t>* sampleRate = nullptr;     // Hz, for the AAC encoder
    const std::atomic<int32_t>* channels = nullptr;       // channel count, for the AAC encoder
    // Converted output is queued only while this is non-zero (null: always queued). The
    // connection's talk-running flag; the multicast talk has none.
    const std::atomic<int32_t>* talkRunning = nullptr;
    // Set to the tick when a run starts, so that the talk watchdog gives it a full grace period
    // (null: nothing stamped).
    std::atomic<uint32_t>* lastAudioSendTick = nullptr;
    // The queue the records go to, guarded by the transcoder's named lock kSendAudioBuffListLock
    // (null: records are discarded).
    AudioSendList* queue = nullptr;
    // Called on the transcoder's thread after each record was queued, so that its sender need not
    // wait for its next look at the queue (empty: nothing called).
    std::function<void()> queued;
};

// The points in which the two transcoders differ.
struct TranscoderTraits {
    int trimAtCount;          // every 500 ms, a ring holding this many frames or more ...
    int trimToCount;          // ... is cut down to this many (the newest)
    bool stampsLastSendTick;  // stamps the owner's last-send tick when a run starts
    bool logsFrameTypes;      // logs source and destination type of every frame
    bool gatedByTalkRunning;  // converted output waits for the owner's talk-running flag
    bool passesUnknownDest;   // a destination above PCM: frames queued unchanged (else dropped)
    bool logsG711Pieces;      // logs every G.711 piece
    bool logsEachAacPiece;    // AAC log line after each call of the piecewise form (else after a single call)
};

// The transcoder's own G.711 mu-law encoder: n bytes of 16-bit PCM in, n / 2 codes out.
int ULawEncodeBuffer(uint8_t* dst, const void* src, int n);

// Opens a libfaac encoder (the handle, a faacEncHandle) for talk audio: MPEG-2 AAC-LC with ADTS
// headers, bit rate 0 (the encoder's quality mode), bandwidth rate / channels, no TNS, float input
// of 16-bit values. Fills the samples each faacEncEncode takes and the largest frame it writes.
// Null, logged, when rate or channels are 0 or less or libfaac refuses. stepsLogName: the name
// the opening steps are logged under (null: those lines are left out).
void* OpenTalkAacEncoder(int sampleRate, int channels, unsigned long* inputSamples, unsigned long* maxOutputBytes,
                         const void* logObject, const char* stepsLogName);

class CAudioTranscoder : public CThreadClass, public CAudioFrameHandler {
public:
    ~CAudioTranscoder() override;

    // Producer's thread: queues the block for the thread (through the re-chunker when AAC is
    // wanted); returns len.
    int OnAudioFrame(int audioType, const void* data, int len) override;
    // Stop request to the thread; its result.
    int OnAudioReport(int code, const char* text) override;
    int OnAudioStop() override { return 0; }

    int Thread() override;

    // Frames wait here between the producer and the thread.
    CRingBuffer* Ring() const { return m_pRingBuffer; }
    uint32_t SequenceCounter() const { return m_nSequence.load(); }
    uint32_t FrameCounter() const { return m_nFrameIndex.load(); }
    // Bytes the re-chunker holds (0 without one).
    int PendingUnitBytes();
    const void* Owner() const { return m_pOwner; }

    // Ring slots (at most one frame fewer is held), re-chunking unit for AAC, the largest frame
    // converted, and the frame buffer of a run.
    static constexpr int kRingSlots = 30;
    static constexpr unsigned kAacUnitBytes = 4096;
    static constexpr int kMaxFrameBytes = 32768;
    static constexpr int kFrameBufferBytes = 102400;
    static constexpr int kG711PieceBytes = 2048;
    static constexpr uint32_t kTrimIntervalMs = 500;

protected:
    CAudioTranscoder(const void* owner, const TranscoderOwnerFields& fields, const TranscoderTraits& traits,
                     const char* name);

    // Drops the oldest frames of the ring when it holds trimAtCount or more; returns how many.
    int TrimRing(uint8_t* scratch, int size);
    // Hook for each re-chunked unit (before it enters the ring).
    virtual void OnUnit(int len) { (void)len; }

private:
    struct Run;
    static int UnitCallback(void* user, const void* data, int len, int flag);
    void WriteRing(const void* data, int len);
    void TranscodeFrame(Run& run, const int16_t* frame, int len);
    void EncodeG711(Run& run, int dest, const int16_t* frame, int len);
    void EncodeAac(Run& run, const int16_t* frame, int len);
    bool OpenAac(Run& run, int samples);
    // Makes a record of the bytes and appends it to the owner's queue. converted: output of a
    // conversion step, held back while the owner's talk is not running.
    void Queue(const void* data, int len, bool converted);

    static int32_t Load(const std::atomic<int32_t>* field, int32_t fallback) {
        return field ? field->load() : fallback;
    }

    const void* m_pOwner;
    const TranscoderOwnerFields m_owner;
    const TranscoderTraits m_traits;
    CRingBuffer* m_pRingBuffer = nullptr;
    // Made on the producer's side when AAC is first wanted; guarded by m_reChunkerLock.
    CFixDatalen* m_pReChunker = nullptr;
    plat::CriticalSection m_reChunkerLock;
    std::atomic<uint32_t> m_nSequence{0};
    std::atomic<uint32_t> m_nFrameIndex{0};
};

// The transcoder of one device connection.
class CAudioThread : public CAudioTranscoder {
public:
    CAudioThread(CPTZControlClass* owner, const TranscoderOwnerFields& fields);

    static const TranscoderTraits kTraits;
};

/*
 * Moves audio from a producer's thread to a sender's queue and converts it on the way in a thread
 * of its own. OnAudioFrame writes a block to the ring, or feeds it to a re-chunker whose callback
 * writes fixed units; Thread reads the ring, trims it when it lags, and TranscodeFrame picks the
 * conversion from the owner's current types. Output leaves through Queue, which numbers it and
 * appends it to the owner's list under a named lock. The encoder and working buffers live in a Run
 * on the thread's stack and need no lock.
 */
#include "audio/AudioThread.h"

#include <faac.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "audio/FixDatalen.h"
#include "common/Ringbuffer.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_g7xx.h"

namespace {

// Working buffers are retried until they can be had.
template <typename T>
std::unique_ptr<T[]> NewRetrying(size_t n) {
    T* p = nullptr;
    while (!(p = new (std::nothrow) T[n])) plat::SleepMs(10);
    return std::unique_ptr<T[]>(p);
}

uint8_t ULawEncodeSample(int16_t sample) {
    // Sample 1000 becomes x = 250, which falls in the range 224 to 479: (250 - 223) >> 4 is 1, so
    // c = 49 and the code is 255 - 49 = 206. Sample -1000 reaches the same c and gives 127 - 49 =
    // 78.
    int x = sample >> 2;  // 14-bit value
    const bool negative = x < 0;
    if (negative) x = -x;
    int c;
    // From the second range on the steps double in width, from 2 units up to 256, so quiet samples
    // keep finer detail than loud ones. Magnitudes above 7903 are clipped to 127.
    if (x <= 1) c = x;
    else if (x <= 31) c = ((x - 1) >> 1) + 1;
    else if (x <= 95) c = ((x - 31) >> 2) + 16;
    else if (x <= 223) c = ((x - 95) >> 3) + 32;
    else if (x <= 479) c = ((x - 223) >> 4) + 48;
    else if (x <= 991) c = ((x - 479) >> 5) + 64;
    else if (x <= 2015) c = ((x - 991) >> 6) + 80;
    else if (x <= 4063) c = ((x - 2015) >> 7) + 96;
    else if (x <= 7903) c = ((x - 4063) >> 8) + 112;
    else c = 127;
    return static_cast<uint8_t>(negative ? 127 - c : 255 - c);
}

}  // namespace

int ULawEncodeBuffer(uint8_t* dst, const void* src, int n) {
    if (!dst || !src || n <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(src);
    const int count = n / 2;
    for (int i = 0; i < count; ++i) {
        int16_t sample;
        // The source comes as plain bytes with no promise of alignment, so the sample is copied
        // out instead of read through an int16_t pointer.
        memcpy(&sample, bytes + 2 * i, sizeof sample);
        dst[i] = ULawEncodeSample(sample);
    }
    return count;
}

// The buffers and the AAC encoder of one run of the thread.
struct CAudioTranscoder::Run {
    std::unique_ptr<int16_t[]> frame = NewRetrying<int16_t>(kFrameBufferBytes / 2);
    std::unique_ptr<uint8_t[]> codes = NewRetrying<uint8_t>(kG711PieceBytes / 2);
    faacEncHandle aac = nullptr;
    unsigned long inputSamples = 0;
    unsigned long maxOutputBytes = 0;
    std::unique_ptr<float[]> samples;
    size_t sampleCapacity = 0;
    std::unique_ptr<uint8_t[]> aacOut;

    // The encoder is a plain C handle that no smart pointer owns, so leaving Thread closes it
    // here; it is null if no AAC frame opened one.
    ~Run() {
        if (aac) faacEncClose(aac);
    }
};

CAudioTranscoder::CAudioTranscoder(const void* owner, const TranscoderOwnerFields& fields,
                                   const TranscoderTraits& traits, const char* name)
    : m_pOwner(owner), m_owner(fields), m_traits(traits) {
    while (!(m_pRingBuffer = new (std::nothrow) CRingBuffer(kRingSlots))) plat::SleepMs(10);
    m_pRingBuffer->SetName(name);
    SetName(name);
}

CAudioTranscoder::~CAudioTranscoder() {
    // The owner ends the thread first; a thread still running would read the ring deleted here.
    Kill(-1);
    delete m_pRingBuffer;
    m_pRingBuffer = nullptr;
    plat::CriticalSectionGuard g(m_reChunkerLock);
    delete m_pReChunker;
    m_pReChunker = nullptr;
}

int CAudioTranscoder::PendingUnitBytes() {
    plat::CriticalSectionGuard g(m_reChunkerLock);
    return m_pReChunker ? m_pReChunker->Pending() : 0;
}

void CAudioTranscoder::WriteRing(const void* data, int len) {
    m_pRingBuffer->Write(data, len, 1, static_cast<double>(plat::TickCount32()));
}

int CAudioTranscoder::UnitCallback(void* user, const void* data, int len, int /*flag*/) {
    auto* self = static_cast<CAudioTranscoder*>(user);
    self->OnUnit(len);
    self->WriteRing(data, len);
    return 0;
}

int CAudioTranscoder::OnAudioFrame(int audioType, const void* data, int len) {
    if (!data || len <= 0) return len;
    if (audioType <= AUDIO_PCM && Load(m_owner.destAudioType, -1) == AUDIO_AAC) {
        plat::CriticalSectionGuard g(m_reChunkerLock);
        if (!m_pReChunker) {
            // A unit of 4096 bytes is 2048 samples: two full libfaac calls in mono or one in
            // stereo, so EncodeAac is not left with a short piece.
            m_pReChunker = new (std::nothrow) CFixDatalen(this, kAacUnitBytes, &CAudioTranscoder::UnitCallback);
            // A re-chunker that fails to initialise is thrown away, so this block enters the ring
            // as it came and the next one tries again.
            if (m_pReChunker && m_pReChunker->Init() != 0) {
                delete m_pReChunker;
                m_pReChunker = nullptr;
            }
        }
        if (m_pReChunker) {
            m_pReChunker->InputData(data, static_cast<unsigned>(len));
            m_pReChunker->OutputData();
            return len;
        }
    }
    WriteRing(data, len);
    return len;
}

int CAudioTranscoder::OnAudioReport(int /*code*/, const char* /*text*/) { return Kill(0); }

int CAudioTranscoder::TrimRing(uint8_t* scratch, int size) {
    const int n = m_pRingBuffer->GetCount();
    if (n < m_traits.trimAtCount) return 0;
    int dropped = 0;
    // With 26 frames held and limits of 26 and 20, six reads leave the newest 20. The count is
    // taken once, so frames the producer adds meanwhile are not dropped in this pass.
    for (int i = 0; i < n - m_traits.trimToCount; ++i) {
        int type = 0;
        double stamp = 0;
        // Reading a frame is how it is discarded. It overwrites scratch, which is the thread's
        // frame buffer, so trimming has to come before the read of the frame to convert.
        m_pRingBuffer->Read(scratch, size, &type, &stamp);
        ++dropped;
    }
    return dropped;
}

void CAudioTranscoder::Queue(const void* data, int len, bool converted) {
    // The gate comes before the numbering, so output held back uses up no sequence number or frame
    // index.
    if (converted && m_traits.gatedByTalkRunning && m_owner.talkRunning && m_owner.talkRunning->load() == 0) return;
    if (!m_owner.queue) return;
    // The sequence number wraps to 0 after 65535, while the frame index keeps its full 32 bits;
    // both rise by one for each record.
    AudioSendBuffer* record = NewAudioSendBuffer(data, len, static_cast<uint16_t>(m_nSequence.load() & 0xFFFF),
                                                 m_nFrameIndex.load());
    ++m_nSequence;
    ++m_nFrameIndex;
    Lock(kSendAudioBuffListLock);
    m_owner.queue->push_back(record);
    Unlock(kSendAudioBuffListLock);
    // Called after the lock is released, so that a callback which goes to the queue can take the
    // lock itself.
    if (m_owner.queued) m_owner.queued();
}

int CAudioTranscoder::Thread() {
    Run run;
    if (m_traits.stampsLastSendTick && m_owner.lastAudioSendTick) *m_owner.lastAudioSendTick = plat::TickCount32();
    uint32_t trimTick = plat::TickCount32();
    auto* frameBytes = reinterpret_cast<uint8_t*>(run.frame.get());

    while (IsRunning()) {
        // The unsigned difference stays right when the 32-bit tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 it is 512, just over the interval.
        if (plat::TickCount32() - trimTick > kTrimIntervalMs) {
            trimTick = plat::TickCount32();
            TrimRing(frameBytes, kFrameBufferBytes);
        }
        int type = 0;
        double stamp = 0;
        const int len = m_pRingBuffer->Read(frameBytes, kFrameBufferBytes, &type, &stamp);
        if (len <= 0) {
            WaitForExit(10, 10);
            continue;
        }
        if (len >= kMaxFrameBytes) {
            QX_DEBUG("CAudioTranscoder::Thread", this, "%s buffer size =%d  error,skip it!", m_szThreadName, len);
            continue;
        }
        TranscodeFrame(run, run.frame.get(), len);
    }
    return 0;
}

void CAudioTranscoder::TranscodeFrame(Run& run, const int16_t* frame, int len) {
    const int src = Load(m_owner.srcAudioType, AUDIO_PCM);
    const int dest = Load(m_owner.destAudioType, -1);
    if (m_traits.logsFrameTypes) {
        QX_DEBUG("CAudioThread::Thread", this, "CAudioThread::Thread m_nSrcAudioType = %d,m_nDestAudioType = %d", src,
                 dest);
    }
    // Encoded input, and input already in the wanted form, passes through unchanged and is not
    // held back by the talk-running flag. PCM to PCM leaves here too, so the AUDIO_PCM case below
    // serves only source types below AUDIO_PCM.
    if (src > AUDIO_PCM || src == dest) {
        Queue(frame, len, false);
        return;
    }
    switch (dest) {
    case AUDIO_AAC:
        EncodeAac(run, frame, len);
        break;
    case AUDIO_G711U:
    case AUDIO_G711A:
        EncodeG711(run, dest, frame, len);
        break;
    case AUDIO_PCM:
        Queue(frame, len, true);
        break;
    default:
        if (dest > AUDIO_PCM && m_traits.passesUnknownDest) Queue(frame, len, false);
        break;
    }
}

void CAudioTranscoder::EncodeG711(Run& run, int dest, const int16_t* frame, int len) {
    // Counts whole pieces, for the log only: 5000 bytes give 2, though the loop makes pieces of
    // 2048, 2048 and 904 bytes and so records of 1024, 1024 and 452 codes.
    const int count = len / kG711PieceBytes;
    for (int at = 0; at < len; at += kG711PieceBytes) {
        const int piece = len - at < kG711PieceBytes ? len - at : kG711PieceBytes;
        if (m_traits.logsG711Pieces) {
            QX_DEBUG("CAudioThread::Thread", this, "AudioThread::G711 bufsize = %d, count = %d.", len - at, count);
        }
        const int samples = piece / 2;
        if (samples == 0) break;  // an odd last byte holds no sample
        const int16_t* pcm = frame + at / 2;
        if (dest == AUDIO_G711U) {
            ULawEncodeBuffer(run.codes.get(), pcm, piece);
        } else {
            G711::ALawEncode(run.codes.get(), const_cast<short*>(pcm), static_cast<unsigned>(piece));
        }
        Queue(run.codes.get(), samples, true);
    }
}

void* OpenTalkAacEncoder(int sampleRate, int channels, unsigned long* inputSamples, unsigned long* maxOutputBytes,
                         const void* logObject, const char* stepsLogName) {
    unsigned long perCall = 0;
    unsigned long maxBytes = 0;
    if (inputSamples) *inputSamples = 0;
    if (maxOutputBytes) *maxOutputBytes = 0;
    if (sampleRate <= 0 || channels <= 0) {
        QX_DEBUG("OpenTalkAacEncoder", logObject, "%s cannot open the AAC encoder for sample rate %d, channels %d",
                 stepsLogName ? stepsLogName : "", sampleRate, channels);
        return nullptr;
    }
    faacEncHandle h = faacEncOpen(static_cast<unsigned long>(sampleRate), static_cast<unsigned>(channels), &perCall,
                                  &maxBytes);
    if (stepsLogName) {
        QX_DEBUG("OpenTalkAacEncoder", logObject, "%s inputSamples = %d, maxOutputBytes=%d\n", stepsLogName,
                 static_cast<int>(perCall), static_cast<int>(maxBytes));
    }
    // EncodeAac steps through a frame by perCall and sizes its output by maxBytes: a zero in the
    // first would keep its loop from advancing, and in the second would leave no room for a frame.
    if (h && (perCall == 0 || maxBytes == 0)) {
        faacEncClose(h);
        h = nullptr;
    }
    if (!h) {
        QX_DEBUG("OpenTalkAacEncoder", logObject, "%s cannot open the AAC encoder for sample rate %d, channels %d",
                 stepsLogName ? stepsLogName : "", sampleRate, channels);
        return nullptr;
    }
    auto logConfig = [&](faacEncConfigurationPtr c) {
        if (!c || !stepsLogName) return;
        QX_DEBUG("OpenTalkAacEncoder", logObject,
                 "%s aacobjtype: %d, bitrate=%d, bandwidth=%d, output format: %d, input format: %d\n", stepsLogName,
                 static_cast<int>(c->aacObjectType), static_cast<int>(c->bitRate), static_cast<int>(c->bandWidth),
                 static_cast<int>(c->outputFormat), static_cast<int>(c->inputFormat));
    };
    faacEncConfigurationPtr config = faacEncGetCurrentConfiguration(h);
    logConfig(config);
    if (config) {
        config->mpegVersion = MPEG2;
        config->aacObjectType = LOW;
        config->bitRate = 0;
        config->bandWidth = static_cast<unsigned>(sampleRate / channels);
        config->outputFormat = ADTS_STREAM;
        config->useTns = 0;
        // Samples go in as floats but keep the 16-bit scale, so 1000 is passed as 1000.0 and not
        // as a fraction of 1.
        config->inputFormat = FAAC_INPUT_FLOAT;
#if FAAC_CFG_VERSION >= 105
        // Newer libfaac substitutes noise for parts of the spectrum by default. That tool belongs to
        // MPEG-4 AAC only: in the MPEG-2 stream configured here decoders mute those parts (and with
        // them most of a voice's tones). Without it the frames are plain MPEG-2 AAC-LC.
        config->pnslevel = 0;
#endif
        if (!faacEncSetConfiguration(h, config)) {
            // Left unconfigured it would read the samples in another format.
            QX_DEBUG("OpenTalkAacEncoder", logObject, "%s cannot configure the AAC encoder", stepsLogName ? stepsLogName : "");
            faacEncClose(h);
            return nullptr;
        }
        logConfig(faacEncGetCurrentConfiguration(h));
    }
    if (inputSamples) *inputSamples = perCall;
    if (maxOutputBytes) *maxOutputBytes = maxBytes;
    return h;
}

bool CAudioTranscoder::OpenAac(Run& run, int samples) {
    const int rate = Load(m_owner.sampleRate, 0);
    const int channels = Load(m_owner.channels, 0);
    // The rate and channel count hold for as long as the encoder does, which is the rest of the
    // run. A failed open leaves the handle null, so the next frame tries again.
    run.aac = OpenTalkAacEncoder(rate, channels, &run.inputSamples, &run.maxOutputBytes, this, m_szThreadName);
    if (!run.aac) {
        QX_DEBUG("CAudioTranscoder::OpenAac", this, "%s AAC encoder not opened: frame dropped", m_szThreadName);
        return false;
    }
    run.sampleCapacity = samples > 0 ? static_cast<size_t>(samples) : 1;
    run.samples = NewRetrying<float>(run.sampleCapacity);
    run.aacOut = NewRetrying<uint8_t>(run.maxOutputBytes);
    return true;
}

void CAudioTranscoder::EncodeAac(Run& run, const int16_t* frame, int len) {
    const int samples = len / 2;
    if (!run.aac) {
        // The frame that opens the encoder is not encoded; encoding starts with the next one.
        OpenAac(run, samples);
        return;
    }
    if (static_cast<size_t>(samples) > run.sampleCapacity) {
        run.sampleCapacity = static_cast<size_t>(samples);
        run.samples = NewRetrying<float>(run.sampleCapacity);
    }
    float* in = run.samples.get();
    for (int i = 0; i < samples; ++i) in[i] = static_cast<float>(frame[i]);

    auto encode = [&](int at, int count) {
        // libfaac takes an int32_t pointer for every input format; the configured FAAC_INPUT_FLOAT
        // makes it read floats. It returns 0 while it is still filling its look-ahead and a
        // negative value on error, and neither is queued.
        const int result = faacEncEncode(run.aac, reinterpret_cast<int32_t*>(in + at), static_cast<unsigned>(count),
                                         run.aacOut.get(), static_cast<unsigned>(run.maxOutputBytes));
        if (result > 0) Queue(run.aacOut.get(), result, true);
        return result;
    };
    const int perCall = static_cast<int>(run.inputSamples);
    if (samples <= perCall) {
        const int result = encode(0, samples);
        if (!m_traits.logsEachAacPiece) {
            QX_DEBUG("CAudioThread::Thread", this, "AudioThread encoded audio data, len=%d\n", result);
        }
        return;
    }
    // With 1024 samples per call, 2048 samples give calls at 0 and 1024; 2500 would add a last
    // call at 2048 with 452. The calls share one output buffer, so each result is queued before
    // the next.
    for (int at = 0; at < samples; at += perCall) {
        const int result = encode(at, samples - at < perCall ? samples - at : perCall);
        if (m_traits.logsEachAacPiece) {
            QX_DEBUG("CAudioThreadEx::Thread", this, "%s encoded audio data, len=%d\n", m_szThreadName, result);
        }
    }
}

// The values are matched to the fields of TranscoderTraits by position alone, so a field added or
// moved there must be added or moved here. The ring holds at most 29 frames, so trimming at 26
// acts before it is full.
const TranscoderTraits CAudioThread::kTraits = {
    26,     // trimAtCount
    20,     // trimToCount
    true,   // stampsLastSendTick
    true,   // logsFrameTypes
    true,   // gatedByTalkRunning
    false,  // passesUnknownDest
    true,   // logsG711Pieces
    false,  // logsEachAacPiece
};

CAudioThread::CAudioThread(CPTZControlClass* owner, const TranscoderOwnerFields& fields)
    : CAudioTranscoder(owner, fields, kTraits, "CAudioThread") {}

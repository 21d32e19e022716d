/*
 * Splits each incoming PCM block into codec-sized pieces, encodes them and passes the results to
 * the host callback before OnAudioFrame returns. Open picks the codec and raises m_bOpened, which
 * OnAudioFrame and EncodeAAC check before they work. The AAC encoder is opened only when AAC
 * samples arrive, so a failure there does not show in Open's result. SetEncodeCallBack may come
 * before or after Open, but has to be repeated after a Close.
 */
#include "audio/AudioEncoder.h"

#include "audio/AudioThread.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr char kNoCodeBuffer[] = "encode audio new buffer return null";
constexpr char kNoSampleBuffer[] = "aac new buffer return error!";

// Codec of a stream name, or -1 for a name the encoder does not know (names are case-sensitive).
int CodecFromName(const char* name) {
    for (const char* n : {"G711", "G.711", "PCMU"})
        if (strcmp(name, n) == 0) return CAudioEncoder::kCodecULaw;
    for (const char* n : {"AAC", "MPEG4-GENERIC", "MP4A"})
        if (strcmp(name, n) == 0) return CAudioEncoder::kCodecAAC;
    // The 13 characters compared are the whole literal, so this is a prefix match: a name that
    // goes on after it still selects AAC, while the names above must match completely.
    if (strncmp(name, "AACG4-GENERIC", 13) == 0) return CAudioEncoder::kCodecAAC;
    return -1;
}

// The i-th 16-bit sample of PCM that may lie at any address.
int16_t SampleAt(const void* pcm, size_t i) {
    int16_t v;
    // Copied bytewise because the PCM may start at an odd address, where a direct 16-bit read
    // would be undefined behaviour.
    memcpy(&v, static_cast<const uint8_t*>(pcm) + 2 * i, sizeof v);
    return v;
}

}  // namespace

CAudioEncoder::CAudioEncoder() { memset(&m_param, 0, sizeof m_param); }

CAudioEncoder::~CAudioEncoder() { Close(); }

int CAudioEncoder::Open(AudioStreamParam param) {
    if (m_bOpened.load()) return 0;
    m_nSampleRate = param.sampleRate;
    m_nBitsPerSample = param.bitsPerSample;
    m_nChannels = param.channels;
    m_param = param;
    // A name that fills the field to its last byte has no terminator; without this, strcmp could
    // read past the array.
    m_param.codec[sizeof m_param.codec - 1] = 0;
    int codec = CodecFromName(m_param.codec);
    // An unknown name leaves the codec alone. Construction and Close both set it to AAC, so such a
    // stream is encoded as AAC.
    if (codec >= 0) m_nCodec = codec;
    // Raised last, so that a frame arriving on another thread is not accepted before the format
    // and codec are in place.
    m_bOpened = true;
    return 0;
}

int CAudioEncoder::Close() {
    if (!m_bOpened.load()) return 0;
    if (m_hEncoder) faacEncClose(m_hEncoder);
    m_hEncoder = nullptr;
    // Points into the encoder's own state, so it is dropped along with the handle and not freed.
    m_pConfig = nullptr;
    m_nInputSamples = 0;
    m_nMaxOutputBytes = 0;
    m_nCodec = kCodecAAC;
    m_pfnCallBack = nullptr;
    m_bOpened = false;
    return 0;
}

int CAudioEncoder::SetEncodeCallBack(EncodeAudioCallBack callback) {
    m_pfnCallBack = callback;
    return 0;
}

int CAudioEncoder::OnAudioFrame(int, const void* data, int len) {
    if (!m_bOpened.load() || !data || len <= 0) return 0;
    const uint8_t* pcm = static_cast<const uint8_t*>(data);
    const unsigned bytes = static_cast<unsigned>(len);

    if (m_nCodec == kCodecULaw) {
        // Whole blocks only; a frame shorter than one block (a capture block of 640 or 1280
        // bytes) is encoded whole.
        const unsigned blocks = bytes / kULawBlockBytes;
        // 5000 bytes make 2 blocks of 2048, and the last 904 are not encoded; 640 bytes make 0
        // blocks and go as one piece of 640, which gives 320 codes.
        const unsigned pieces = blocks ? blocks : 1;
        const unsigned pieceBytes = blocks ? kULawBlockBytes : bytes;
        std::unique_ptr<unsigned char[]> codes(new (std::nothrow) unsigned char[kULawBlockBytes]);
        for (unsigned i = 0; i < pieces; ++i) {
            if (!codes) {
                OnAudioReport(kAudioReportNoWorkBuffer, kNoCodeBuffer);
                continue;
            }
            // The next piece overwrites the same buffer, so a callback that wants to keep the
            // codes has to copy them.
            int n = ULawEncodeBlock(codes.get(), reinterpret_cast<const short*>(pcm + i * kULawBlockBytes), pieceBytes);
            if (n > 0) DeliverEncodedFrame(reinterpret_cast<const char*>(codes.get()), n);
        }
    } else if (m_nCodec == kCodecAAC) {
        // Close does not release this buffer, so a later Open uses it again.
        if (!m_pAacOut) m_pAacOut.reset(new (std::nothrow) char[kAacOutputBytes]);
        if (!m_pAacOut) {
            OnAudioReport(kAudioReportNoWorkBuffer, kNoCodeBuffer);
            return 0;
        }
        const unsigned units = bytes / kAacUnitBytes;
        if (units >= 1) {
            for (unsigned i = 0; i < units; ++i)
                EncodeAAC(m_pAacOut.get(), reinterpret_cast<const short*>(pcm + i * kAacUnitBytes), kAacUnitBytes);
        } else {
            EncodeAAC(m_pAacOut.get(), reinterpret_cast<const short*>(pcm), bytes);
        }
    }
    return 0;
}

int CAudioEncoder::OnAudioReport(int, const char*) { return 0; }

int CAudioEncoder::OnAudioStop() { return 0; }

int CAudioEncoder::Thread() { return 0; }

int CAudioEncoder::EncodeAAC(char* out, const short* pcm, unsigned len) {
    const unsigned samples = len / 2;
    // When opening fails the handle stays null, and the next block tries again.
    if (!m_hEncoder && m_bOpened.load()) {
        m_hEncoder = static_cast<faacEncHandle>(
            OpenTalkAacEncoder(m_nSampleRate, m_nChannels, &m_nInputSamples, &m_nMaxOutputBytes, this, nullptr));
        m_pConfig = m_hEncoder ? faacEncGetCurrentConfiguration(m_hEncoder) : nullptr;
    }
    // No samples at all would ask the encoder to flush its stream.
    if (!m_hEncoder || !m_bOpened.load() || samples == 0 || m_nInputSamples == 0) return 0;

    std::unique_ptr<float[]> buffer(new (std::nothrow) float[samples]);
    if (!buffer) {
        OnAudioReport(kAudioReportNoWorkBuffer, kNoSampleBuffer);
        return -1;
    }
    // Only the type changes, not the scale: -32768 becomes -32768.0, not -1.0.
    for (unsigned i = 0; i < samples; ++i) buffer[i] = static_cast<float>(SampleAt(pcm, i));

    const unsigned outBytes = static_cast<unsigned>(std::min<unsigned long>(m_nMaxOutputBytes, kAacOutputBytes));
    int result = 0;
    unsigned done = 0;
    // One call when the samples fit one encoder input, else consecutive pieces of that size.
    do {
        // With an encoder input of 1024 samples, a 4096-byte unit holds 2048 and takes two calls.
        // An input size of 0 would keep n at 0 and loop forever, hence the check above.
        const unsigned n = static_cast<unsigned>(std::min<unsigned long>(m_nInputSamples, samples - done));
        result = faacEncEncode(m_hEncoder, reinterpret_cast<int32_t*>(buffer.get() + done), n,
                               reinterpret_cast<unsigned char*>(out), outBytes);
        // A result of 0 is normal while the encoder still buffers input. If the callback calls
        // Close, the handle is gone, and the loop condition ends the loop before it is used again.
        if (result > 0) DeliverEncodedFrame(out, result);
        done += n;
    } while (done < samples && m_bOpened.load());
    return result;
}

int CAudioEncoder::ULawEncodeBlock(unsigned char* dst, const short* src, unsigned n) {
    return ULawEncodeBuffer(dst, src, static_cast<int>(n));
}

int CAudioEncoder::DeliverEncodedFrame(const char* data, int len) {
    // A single load serves both the test and the call, so clearing the callback from another
    // thread cannot make the pointer null in between.
    if (EncodeAudioCallBack cb = m_pfnCallBack.load()) cb(AUDIO_FRAME_ENCODED, data, len);
    return 0;
}

// CAudioEncoder: the encoder behind one invited audio stream. It takes the captured 16-bit PCM
// blocks through its frame handler, encodes them to G.711 mu-law or AAC on the caller's thread
// (the capture thread) and hands every encoded piece to the host's encoded-audio callback.
#pragma once

#include <faac.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/AudioFrameHandler.h"
#include "qxnetsdk/qx_audio.h"
#include "sdk/ThreadClass.h"

// Description of an invited stream, passed by value to CAudioEncoder::Open.
struct AudioStreamParam {
    char codec[256];  // codec name, NUL-terminated
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t channels;
    int32_t reserved[2];  // not read
};
static_assert(sizeof(AudioStreamParam) == 276, "AudioStreamParam is 276 bytes");

class CAudioEncoder : public CThreadClass, public CAudioFrameHandler {
public:
    // Codec codes of the encoder.
    static constexpr int kCodecULaw = 0;
    static constexpr int kCodecAAC = 1;
    // Bytes of PCM in one mu-law block, and in one AAC unit.
    static constexpr unsigned kULawBlockBytes = 2048;
    static constexpr unsigned kAacUnitBytes = 4096;
    static constexpr unsigned kAacOutputBytes = 192000;

    CAudioEncoder();
    ~CAudioEncoder() override;

    // Takes the stream's format and codec (see the codec names); ignored when already opened. 0.
    int Open(AudioStreamParam param);
    // Closes the AAC encoder, drops the callback and goes back to the state after construction. 0.
    int Close();
    // Where encoded pieces go; null stops delivery. 0.
    int SetEncodeCallBack(EncodeAudioCallBack callback);

    // Encodes one block of 16-bit PCM (the audio type is not looked at) and delivers it. 0.
    int OnAudioFrame(int audioType, const void* data, int len) override;
    int OnAudioReport(int code, const char* text) override;
    int OnAudioStop() override;
    int Thread() override;

    // Encodes len bytes of PCM to AAC into out (kAacOutputBytes), delivering every frame; the
    // result of the last encoder call, 0 when there is no encoder, -1 without a sample buffer.
    int EncodeAAC(char* out, const short* pcm, unsigned len);
    // mu-law codes of n bytes of PCM into dst; n / 2.
    int ULawEncodeBlock(unsigned char* dst, const short* src, unsigned n);
    // Hands one encoded piece to the callback, when one is set. 0.
    int DeliverEncodedFrame(const char* data, int len);

    int Codec() const { return m_nCodec; }
    bool IsOpened() const { return m_bOpened.load(); }

private:
    int m_nCodec = kCodecAAC;
    int m_nSampleRate = 0;
    int m_nBitsPerSample = 0;
    int m_nChannels = 0;
    std::atomic<bool> m_bOpened{false};
    AudioStreamParam m_param;
    faacEncHandle m_hEncoder = nullptr;
    unsigned long m_nInputSamples = 0;
    unsigned long m_nMaxOutputBytes = 0;
    faacEncConfigurationPtr m_pConfig = nullptr;
    std::unique_ptr<char[]> m_pAacOut;  // kAacOutputBytes, made on the first AAC block
    std::atomic<EncodeAudioCallBack> m_pfnCallBack{nullptr};
};

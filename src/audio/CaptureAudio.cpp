/*
 * Captures PCM from a sound device and hands it to a CAudioFrameHandler in blocks of equal size.
 * Open stores the format and opens the device; GrabAudioFrames then makes a circular buffer with a
 * notification at the end of each block and starts the capture and the thread. Each notification
 * makes the thread deliver the whole blocks that have arrived since m_dwNextCaptureOffset. The
 * thread uses the buffer without a lock, so whatever replaces or releases it must end the thread
 * first.
 */
#include "audio/CaptureAudio.h"

#include <cstdint>
#include <cstring>

#include "common/debug_util.h"
#include "qxnetsdk/qx_errors.h"

namespace {

// Block size before the rounding to whole sample frames.
uint32_t BlockBytesFor(int codec, int samplerate) {
    if (codec == AUDIO_AAC) return 4096;  // the unit the AAC path encodes in
    // The three listed rates give 40 ms of 16-bit mono: 640 bytes are 320 samples at 8000 Hz.
    // Width and channels do not count here, so 16-bit stereo at that rate gets 20 ms.
    switch (samplerate) {
        case 8000: return 640;
        case 16000: return 1280;
        case 32000: return 2560;
        default: return 3804;
    }
}

// Bytes of one sample frame, or 0 for a format that has none (fewer than 8 bits, no channel, or
// more than fits a block).
int64_t BlockAlignOf(int bits, int channels) {
    if (bits < 8 || channels <= 0) return 0;
    return static_cast<int64_t>(bits / 8) * channels;
}

}  // namespace

CCaptureAudio::CCaptureAudio(CAudioFrameHandler* owner) : m_pOwner(owner) {
    m_wfxInput = plat::SoundFormat{};
    m_wfxInput.formatTag = 1;
    SetName("CCaptureAudio");
}

CCaptureAudio::~CCaptureAudio() {
    // The thread is woken and ended while the buffer it waits on still exists.
    Kill(-1);
}

int CCaptureAudio::Open(int codec, int samplerate, int bits, int channels) {
    m_nCodec = codec;
    m_nSamplerate = samplerate;
    m_nBitsPerSample = bits;
    m_nChannels = channels;
    // Here 1 means success and 0 failure, while GrabAudioFrames returns 0 for success and an error
    // code otherwise.
    return CreateCaptureDevice() >= 0 ? 1 : 0;
}

int CCaptureAudio::CreateCaptureDevice() {
    StopThreadBeforeRelease();
    m_pNotify = nullptr;
    m_pCapBuf.reset();
    m_pCapDev.reset();
    memset(m_notifyPositions, 0, sizeof m_notifyPositions);
    m_dwCapBufSize = 0;
    m_dwNotifySize = 0;
    int result = plat::OpenSoundCaptureDevice(&m_pCapDev);
    if (result < 0) m_pCapDev.reset();
    SetWavFormat(&m_wfxInput);
    return result;
}

int CCaptureAudio::SetWavFormat(plat::SoundFormat* out) {
    QX_DEBUG("CCaptureAudio::SetWavFormat", this, "m_nSamplerate = %d,m_nChannels = %d", m_nSamplerate, m_nChannels);
    *out = plat::SoundFormat{};
    out->formatTag = 1;
    out->channels = m_nChannels;
    out->samplesPerSec = m_nSamplerate;
    out->bitsPerSample = m_nBitsPerSample;
    // Formats with no whole sample frame keep 0 here; the buffer refuses them.
    const int64_t align = BlockAlignOf(m_nBitsPerSample, m_nChannels);
    if (align > INT32_MAX) return 0;
    const int64_t perSecond = align * (m_nSamplerate > 0 ? m_nSamplerate : 0);
    out->blockAlign = static_cast<int>(align);
    out->avgBytesPerSec = perSecond <= INT32_MAX ? static_cast<int>(perSecond) : 0;
    return 0;
}

int CCaptureAudio::GrabAudioFrames(int start, CAudioFrameHandler* owner) {
    // The new handler is stored even when start is 0, so a thread stopped by this call sends its
    // closing report to the new one.
    m_pOwner = owner;
    return GrabAudioFrames(start);
}

int CCaptureAudio::GrabAudioFrames(int start) {
    if (!start) {
        Kill(-1);
        return 0;
    }
    StopThreadBeforeRelease();  // the buffer is made anew below
    int result = CreateCaptureBuffer(&m_wfxInput);
    if (result != 0) return result;
    if (m_pCapBuf->Start() != 0) return ERR_AUDIO_CAPTURE_START_ERROR;
    Start(0);
    return 0;
}

int CCaptureAudio::CreateCaptureBuffer(const plat::SoundFormat* format) {
    if (!m_pCapDev) return ERR_CAPTURE_NO_DEVICE;
    m_pNotify = nullptr;
    m_pCapBuf.reset();

    const int align = format ? format->blockAlign : 0;
    m_dwNotifySize = BlockBytesFor(m_nCodec, format ? format->samplesPerSec : 0);
    // Rounding down keeps a sample frame from being split between blocks: 24-bit stereo has 6-byte
    // frames, so 640 becomes 636. A frame larger than the block gives 0, which is refused below.
    if (align > 0) m_dwNotifySize -= m_dwNotifySize % static_cast<uint32_t>(align);
    QX_DEBUG("CCaptureAudio::CreateCaptureBuffer", this, "CCaptureAudio::CreateCaptureBuffer: m_dwNotifySize=%ld",
             static_cast<long>(m_dwNotifySize));
    // A format without whole sample frames, without a rate, or whose frame is larger than a block
    // would make a buffer of nothing.
    if (align <= 0 || format->samplesPerSec <= 0 || m_dwNotifySize == 0 ||
        align != BlockAlignOf(format->bitsPerSample, format->channels)) {
        m_dwNotifySize = 0;
        m_dwCapBufSize = 0;
        return ERR_CAPTURE_BUFFER_CREATE;
    }
    // A whole number of blocks, so the buffer wraps at a block boundary and no block is cut in two
    // by its end.
    m_dwCapBufSize = kNotifyCount * m_dwNotifySize;

    if (m_pCapDev->CreateCaptureBuffer(*format, m_dwCapBufSize, &m_pCapBuf) != 0 || !m_pCapBuf) {
        m_pCapBuf.reset();
        return ERR_CAPTURE_BUFFER_CREATE;
    }
    m_dwNextCaptureOffset = 0;
    if (InitNotifications() < 0) return ERR_CAPTURE_NOTIFY_POSITIONS;
    return 0;
}

int CCaptureAudio::InitNotifications() {
    if (!m_pCapBuf) return -1;
    // A signal left by an earlier Kill would otherwise release the new thread's wait at once.
    m_stopEvent.Reset();
    m_pNotify = m_pCapBuf->QueryNotify();
    if (!m_pNotify) return -2;
    // The positions are the last byte of each block: 639, 1279 and so on for 640-byte blocks.
    for (int k = 1; k <= kNotifyCount; ++k) m_notifyPositions[k - 1] = k * m_dwNotifySize - 1;
    if (m_pNotify->SetNotificationPositions(m_notifyPositions, kNotifyCount) != 0) return -3;
    return 0;
}

int CCaptureAudio::RecordCapturedData() {
    if (!m_pCapBuf) {
        QX_DEBUG("CCaptureAudio::RecordCapturedData", this,
                 "CCaptureAudio::RecordCapturedData():m_pCapBuf is null. return -1");
        return -1;
    }
    uint32_t capturePos = 0, readPos = 0;
    if (m_pCapBuf->GetCurrentPosition(&capturePos, &readPos) != 0) {
        QX_DEBUG("CCaptureAudio::RecordCapturedData", this,
                 "CCaptureAudio::RecordCapturedData():m_pCapBuf->GetCurrentPosition failed. return -2");
        return -2;
    }
    // A negative difference means the read position has wrapped. In a 5120-byte buffer with
    // 640-byte blocks, offset 4480 and read position 700 give -3780 + 5120 = 1340, so 1280 bytes
    // are locked and 60 wait for the next call.
    int64_t available = static_cast<int64_t>(readPos) - m_dwNextCaptureOffset;
    if (available < 0) available += m_dwCapBufSize;
    const int64_t lLockSize = available - available % m_dwNotifySize;
    if (lLockSize <= 0) {
        QX_DEBUG("CCaptureAudio::RecordCapturedData", this,
                 "CCaptureAudio::RecordCapturedData():lLockSize==0. return -3");
        return -3;
    }
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstLen = 0, secondLen = 0;
    if (m_pCapBuf->Lock(m_dwNextCaptureOffset, static_cast<uint32_t>(lLockSize), &first, &firstLen, &second,
                        &secondLen) != 0) {
        QX_DEBUG("CCaptureAudio::RecordCapturedData", this,
                 "CCaptureAudio::RecordCapturedData():m_pCapBuf->Lock failed. return -4");
        return -4;
    }
    auto deliver = [this](void* region, uint32_t len) {
        CAudioFrameHandler* owner = m_pOwner.load();
        if (!owner || !region) return;
        const uint8_t* p = static_cast<const uint8_t*>(region);
        for (uint32_t at = 0; at + m_dwNotifySize <= len; at += m_dwNotifySize)
            owner->OnAudioFrame(AUDIO_PCM, p + at, static_cast<int>(m_dwNotifySize));
    };
    deliver(first, firstLen);
    // In that example the first region is 640 bytes and brings the offset to 0, and the second
    // brings it to 640. The offset moves on even without a handler, so a handler set later gets no
    // old audio.
    m_dwNextCaptureOffset = (m_dwNextCaptureOffset + firstLen) % m_dwCapBufSize;
    if (second && secondLen > 0) {
        deliver(second, secondLen);
        m_dwNextCaptureOffset = (m_dwNextCaptureOffset + secondLen) % m_dwCapBufSize;
    }
    // The handler was given pointers into the locked buffer, so it must be done with the bytes
    // before OnAudioFrame returns.
    m_pCapBuf->Unlock(first, firstLen, second, secondLen);
    return 0;
}

int CCaptureAudio::Close() {
    StopThreadBeforeRelease();
    ReleaseCapture();
    return 1;
}

int CCaptureAudio::ReleaseCapture() {
    m_pNotify = nullptr;
    m_pCapBuf.reset();
    m_pCapDev.reset();
    return 0;
}

// A call from the capture thread itself, such as from within the handler, must not wait for that
// thread to end.
void CCaptureAudio::StopThreadBeforeRelease() {
    // The capture thread reads the buffer and the device until it has ended.
    if (!IsExitThread() && !IsOwnThread()) Kill(-1);
}

int CCaptureAudio::Kill(int waitMs) {
    if (!IsExitThread()) {
        // The flags go down before the wake, so that the woken thread finds them down.
        m_isRunning = 0;
        m_isStoping = 1;
        m_stopEvent.Set();
    }
    return CThreadClass::Kill(waitMs);
}

int CCaptureAudio::Thread() {
    QX_DEBUG("CCaptureAudio::Thread", this, "CCaptureAudio::Thread() Enter Thread");
    while (IsRunning()) {
        // Without a buffer there is nothing to notify, so the thread sleeps until the stop event.
        plat::CaptureWait w = m_pCapBuf ? m_pCapBuf->WaitForNotification(m_stopEvent)
                                        : (m_stopEvent.Wait(-1), plat::CaptureWait::Stopped);
        if (w == plat::CaptureWait::Notified && RecordCapturedData() != 0)
            QX_DEBUG("CCaptureAudio::Thread", this, "Error handling DirectSound notifications.");
    }
    // Sent on the capture thread once the loop has ended. A CAudioTranscoder as handler answers it
    // with a stop request to its own thread.
    if (CAudioFrameHandler* owner = m_pOwner.load()) owner->OnAudioReport(kAudioReportCaptureEnded, nullptr);
    return 0;
}

// CCaptureAudio: captures linear PCM from the PC's sound-capture device into a circular buffer of
// 16 blocks and hands every whole block, on its own thread, to its owner's frame handler as
// AUDIO_PCM. Blocks are handed on straight from the capture buffer: the owner copies what it needs
// before it returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/AudioFrameHandler.h"
#include "platform/sound_capture.h"
#include "sdk/ThreadClass.h"

class CCaptureAudio : public CThreadClass {
public:
    // Number of blocks in the capture buffer, and of notification positions.
    static constexpr int kNotifyCount = 16;

    explicit CCaptureAudio(CAudioFrameHandler* owner);
    ~CCaptureAudio() override;

    // Stores the format and opens the capture device. 1 when the device was opened, else 0.
    int Open(int codec, int samplerate, int bits, int channels);
    // Drops a device held from before and opens the capture device; 0 or the device's failure.
    int CreateCaptureDevice();
    // Fills out with the stored format. 0.
    int SetWavFormat(plat::SoundFormat* out);
    // start non-zero: makes the capture buffer, starts it looping and starts the capture thread;
    // 0, or one of the ERR_CAPTURE_* codes, or ERR_AUDIO_CAPTURE_START_ERROR. start 0: stops the
    // thread and waits for it; 0.
    int GrabAudioFrames(int start, CAudioFrameHandler* owner);
    int GrabAudioFrames(int start);  // the owner unchanged
    // Makes the capture buffer of 16 blocks for the format, with its notifications.
    int CreateCaptureBuffer(const plat::SoundFormat* format);
    // Sets the notification at the last byte of every block: 0, or -1 (no buffer), -2 (no
    // notification interface), -3 (the positions were refused).
    int InitNotifications();
    // Hands every whole block captured since the last call to the owner: 0, or -1 (no buffer),
    // -2 (no position), -3 (less than one block), -4 (the buffer could not be locked).
    int RecordCapturedData();
    // Releases the buffer and the device. 1.
    int Close();
    int ReleaseCapture();

    // A stop request also wakes the capture thread, whatever the device does.
    int Kill(int waitMs) override;
    int Thread() override;

    uint32_t NotifySize() const { return m_dwNotifySize; }
    uint32_t BufferSize() const { return m_dwCapBufSize; }
    uint32_t NextCaptureOffset() const { return m_dwNextCaptureOffset; }
    const plat::SoundFormat& WavFormat() const { return m_wfxInput; }

private:
    void StopThreadBeforeRelease();

    int m_nCodec = 0;
    int m_nSamplerate = 0;
    int m_nBitsPerSample = 0;
    int m_nChannels = 0;
    std::unique_ptr<plat::SoundCaptureDevice> m_pCapDev;
    std::unique_ptr<plat::SoundCaptureBuffer> m_pCapBuf;
    plat::SoundCaptureNotify* m_pNotify = nullptr;  // owned by m_pCapBuf
    plat::SoundFormat m_wfxInput;
    uint32_t m_notifyPositions[kNotifyCount] = {};
    plat::WakeEvent m_stopEvent;  // set by every stop request
    uint32_t m_dwCapBufSize = 0;
    uint32_t m_dwNextCaptureOffset = 0;
    uint32_t m_dwNotifySize = 0;
    std::atomic<CAudioFrameHandler*> m_pOwner;
};

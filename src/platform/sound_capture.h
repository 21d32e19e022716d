// Sound capture as the capture object needs it: a device, and on it a circular capture buffer
// that the device fills again and again, signals at notification offsets, and lends out in
// regions that may wrap past its end. The device is an ALSA capture PCM, named by the environment
// variable QXNETSDK_CAPTURE_PCM ("default" when unset or empty); tests put their own backend in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

// The PCM name setting and its default.
#define QX_CAPTURE_PCM_ENV "QXNETSDK_CAPTURE_PCM"
#define QX_CAPTURE_PCM_DEFAULT "default"

// An auto-reset event: Set from any thread; a wait that finds it set returns and clears it.
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void Set();
    // Waits until set (then clears it) or timeoutMs pass (-1: no limit). True when it was set.
    bool Wait(int timeoutMs);
    // Clears it without waiting.
    void Reset();
    // A descriptor that polls readable while the event is set (for waits on several things).
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits for the first of two events (each cleared when it is the one returned): 0 or 1, or -1
// when timeoutMs (-1: no limit) passed first. a wins when both are set.
int WaitForEither(WakeEvent& a, WakeEvent& b, int timeoutMs);

// Linear PCM format of a capture buffer (the fields of a wave format).
struct SoundFormat {
    int formatTag = 1;         // 1: PCM
    int channels = 0;
    int samplesPerSec = 0;
    int avgBytesPerSec = 0;
    int blockAlign = 0;        // bytes of one sample frame
    int bitsPerSample = 0;
};

// What a wait for a notification ended with.
enum class CaptureWait {
    Notified,  // the device passed a notification offset
    Stopped,   // the stop event was set
    Failed,    // the device failed; the wait took at least a little time, so a retry never spins
};

class SoundCaptureNotify {
public:
    virtual ~SoundCaptureNotify() = default;
    // Sets the offsets whose byte, once written, makes the buffer signal. 0 on success.
    virtual int SetNotificationPositions(const uint32_t* offsets, int count) = 0;
};

class SoundCaptureBuffer {
public:
    virtual ~SoundCaptureBuffer() = default;

    // The buffer's notification interface (owned by the buffer), or null when it has none.
    virtual SoundCaptureNotify* QueryNotify() = 0;
    // Starts capturing, looping over the buffer. 0 on success.
    virtual int Start() = 0;
    virtual int Stop() = 0;
    // The offset the device writes at and the offset up to which captured data may be read.
    virtual int GetCurrentPosition(uint32_t* capturePos, uint32_t* readPos) = 0;
    // Lends bytes from offset on: a first region up to the buffer's end and, when the range wraps,
    // a second one from its start (null, 0 when none). The regions stay valid until Unlock.
    virtual int Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstLen, void** second,
                     uint32_t* secondLen) = 0;
    virtual int Unlock(void* first, uint32_t firstLen, void* second, uint32_t secondLen) = 0;
    // Waits, without a time limit, for the next notification or for stop to be set. The reading
    // thread only; delivery is paced to the format's rate.
    virtual CaptureWait WaitForNotification(WakeEvent& stop) = 0;
};

class SoundCaptureDevice {
public:
    virtual ~SoundCaptureDevice() = default;
    // Makes a capture buffer of bufferBytes in the given format. 0 on success.
    virtual int CreateCaptureBuffer(const SoundFormat& format, uint32_t bufferBytes,
                                    std::unique_ptr<SoundCaptureBuffer>* out) = 0;
};

// Opens the capture device (the PCM of the setting above). 0 on success, a negative code otherwise.
int OpenSoundCaptureDevice(std::unique_ptr<SoundCaptureDevice>* out);

// Test seam: a factory that replaces the ALSA device; an empty one restores it.
using SoundCaptureDeviceFactory = std::function<int(std::unique_ptr<SoundCaptureDevice>* out)>;
void SetSoundCaptureDeviceFactoryForTesting(SoundCaptureDeviceFactory factory);

}  // namespace plat

#include "platform/sound_capture.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {

// ---- events ----

WakeEvent::WakeEvent() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
    if (m_fd >= 0) close(m_fd);
}

void WakeEvent::Set() {
    const uint64_t one = 1;
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WakeEvent::Reset() {
    uint64_t count;
    while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll (-1 stays -1: no limit).
int RemainingMs(int timeoutMs, Clock::time_point deadline) {
    if (timeoutMs < 0) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Clears the event behind fd; true when this call found it set.
bool Consume(int fd) {
    uint64_t count;
    for (;;) {
        if (read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) return true;
        if (errno != EINTR) return false;
    }
}

// Polls fds (plus nothing else) until one of the events is consumed or the time is up. Returns the
// index of the consumed event among the first `events` entries, or -1 on time-out. Entries behind
// the events are only watched: their readiness returns -2.
int PollEvents(pollfd* fds, int count, int events, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        for (int i = 0; i < count; ++i) fds[i].revents = 0;
        int r = poll(fds, static_cast<nfds_t>(count), RemainingMs(timeoutMs, deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) return -1;
        for (int i = 0; i < events; ++i)
            if ((fds[i].revents & POLLIN) && Consume(fds[i].fd)) return i;
        for (int i = events; i < count; ++i)
            if (fds[i].revents) return -2;
        // An event another waiter consumed first: wait on.
        if (timeoutMs >= 0 && RemainingMs(timeoutMs, deadline) == 0) return -1;
    }
}

}  // namespace

bool WakeEvent::Wait(int timeoutMs) {
    pollfd fd{m_fd, POLLIN, 0};
    return PollEvents(&fd, 1, 1, timeoutMs) == 0;
}

int WaitForEither(WakeEvent& a, WakeEvent& b, int timeoutMs) {
    pollfd fds[2] = {{a.Fd(), POLLIN, 0}, {b.Fd(), POLLIN, 0}};
    int r = PollEvents(fds, 2, 2, timeoutMs);
    return r >= 0 ? r : -1;
}

// ---- ALSA ----

namespace {

// One opened capture PCM, shared by the device and the buffer made on it.
struct AlsaPcm {
    snd_pcm_t* pcm = nullptr;
    bool bufferInUse = false;
    ~AlsaPcm() {
        if (pcm) snd_pcm_close(pcm);
    }
};

bool AlsaFormatFor(const SoundFormat& f, snd_pcm_format_t* out) {
    switch (f.bitsPerSample) {
        case 8: *out = SND_PCM_FORMAT_U8; return true;  // 8-bit wave samples are unsigned
        case 16: *out = SND_PCM_FORMAT_S16_LE; return true;
        case 24: *out = SND_PCM_FORMAT_S24_3LE; return true;
        case 32: *out = SND_PCM_FORMAT_S32_LE; return true;
        default: return false;
    }
}

// How long a wait after a failure lasts, so that a device that keeps failing is not spun on.
constexpr int kFailureWaitMs = 100;
// The longest single poll for data; the loop polls again after it.
constexpr int kDataPollMs = 1000;

class AlsaCaptureBuffer final : public SoundCaptureBuffer, public SoundCaptureNotify {
public:
    AlsaCaptureBuffer(std::shared_ptr<AlsaPcm> pcm, const SoundFormat& format, uint32_t bytes,
                      snd_pcm_uframes_t periodFrames)
        : m_pcm(std::move(pcm)), m_format(format), m_memory(bytes),
          m_periodFrames(static_cast<uint32_t>(std::max<snd_pcm_uframes_t>(1, std::min<snd_pcm_uframes_t>(periodFrames, bytes)))) {
        m_pcm->bufferInUse = true;
    }
    ~AlsaCaptureBuffer() override {
        snd_pcm_drop(m_pcm->pcm);
        snd_pcm_hw_free(m_pcm->pcm);
        m_pcm->bufferInUse = false;
    }

    SoundCaptureNotify* QueryNotify() override { return this; }

    int SetNotificationPositions(const uint32_t* offsets, int count) override {
        if (count < 0 || (count > 0 && !offsets)) return -EINVAL;
        std::vector<uint32_t> ends;
        for (int i = 0; i < count; ++i) {
            if (offsets[i] >= m_memory.size()) return -EINVAL;
            ends.push_back(offsets[i] + 1);
        }
        std::sort(ends.begin(), ends.end());
        m_notifyEnds.swap(ends);
        return 0;
    }

    int Start() override {
        snd_pcm_state_t st = snd_pcm_state(m_pcm->pcm);
        if (st != SND_PCM_STATE_PREPARED && st != SND_PCM_STATE_RUNNING) {
            int e = snd_pcm_prepare(m_pcm->pcm);
            if (e < 0) return e;
        }
        if (snd_pcm_state(m_pcm->pcm) != SND_PCM_STATE_RUNNING) {
            int e = snd_pcm_start(m_pcm->pcm);
            if (e < 0) return e;
        }
        m_started = true;
        m_paceStart = Clock::now();
        m_framesDelivered = 0;
        return 0;
    }

    int Stop() override {
        m_started = false;
        return snd_pcm_drop(m_pcm->pcm);
    }

    int GetCurrentPosition(uint32_t* capturePos, uint32_t* readPos) override {
        if (capturePos) *capturePos = m_writePos;
        if (readPos) *readPos = m_writePos;
        return 0;
    }

    int Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstLen, void** second,
             uint32_t* secondLen) override {
        const uint32_t size = static_cast<uint32_t>(m_memory.size());
        if (!first || !firstLen || offset >= size || bytes > size) return -EINVAL;
        const uint32_t n1 = std::min(bytes, size - offset);
        *first = m_memory.data() + offset;
        *firstLen = n1;
        void* p2 = nullptr;
        uint32_t n2 = bytes - n1;
        if (n2 > 0) p2 = m_memory.data();
        if (second) *second = p2;
        if (secondLen) *secondLen = n2;
        if (n2 > 0 && !second) return -EINVAL;
        return 0;
    }

    int Unlock(void*, uint32_t, void*, uint32_t) override { return 0; }

    CaptureWait WaitForNotification(WakeEvent& stop) override {
        if (!m_started || m_notifyEnds.empty()) return stop.Wait(kFailureWaitMs) ? CaptureWait::Stopped : CaptureWait::Failed;
        const uint32_t size = static_cast<uint32_t>(m_memory.size());
        const uint32_t align = static_cast<uint32_t>(m_format.blockAlign);
        for (;;) {
            // Read up to the next notification offset (or the buffer's end, where writing wraps).
            uint32_t limit = size;
            bool limitNotifies = false;
            for (uint32_t end : m_notifyEnds) {
                if (end > m_writePos) {
                    limit = end;
                    limitNotifies = true;
                    break;
                }
            }
            const uint32_t frames = std::max<uint32_t>(1, (limit - m_writePos + align - 1) / align);
            const uint32_t room = (size - m_writePos) / align;
            // At most one device period a read: a device may refuse more than its buffer.
            snd_pcm_sframes_t n = snd_pcm_readi(m_pcm->pcm, m_memory.data() + m_writePos,
                                                std::min({frames, room, m_periodFrames}));
            if (n > 0) {
                m_writePos += static_cast<uint32_t>(n) * align;
                const bool notified = limitNotifies && m_writePos >= limit;
                if (m_writePos >= size) m_writePos = 0;
                m_framesDelivered += static_cast<uint64_t>(n);
                if (PaceWait(stop)) return CaptureWait::Stopped;
                if (notified) return CaptureWait::Notified;
                continue;
            }
            if (n == -EAGAIN || n == 0) {
                // A device that runs dry paces itself: delivery is measured from here on, so the
                // pacing never holds back a device whose clock runs a little fast.
                if (n == -EAGAIN) {
                    m_paceStart = Clock::now();
                    m_framesDelivered = 0;
                }
                int r = WaitForData(stop, n == 0);
                if (r == 1) return CaptureWait::Stopped;
                if (r < 0) return CaptureWait::Failed;
                continue;
            }
            if (snd_pcm_recover(m_pcm->pcm, static_cast<int>(n), 1) == 0) {
                if (snd_pcm_state(m_pcm->pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(m_pcm->pcm);
                continue;
            }
            return stop.Wait(kFailureWaitMs) ? CaptureWait::Stopped : CaptureWait::Failed;
        }
    }

private:
    // Holds delivery back to the format's rate (a device that has data at once, such as a file,
    // would otherwise be read as fast as the reader goes). True when stop was set meanwhile.
    bool PaceWait(WakeEvent& stop) {
        const uint64_t rate = static_cast<uint64_t>(m_format.samplesPerSec);
        const uint64_t ns = m_framesDelivered / rate * 1000000000ull + m_framesDelivered % rate * 1000000000ull / rate;
        const auto due = m_paceStart + std::chrono::nanoseconds(static_cast<int64_t>(ns));
        const auto now = Clock::now();
        if (due <= now) return false;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
        return stop.Wait(static_cast<int>(ms));
    }

    // Waits until the PCM may have data or stop is set: 1 stopped, 0 go on, -1 failure.
    int WaitForData(WakeEvent& stop, bool nothingRead) {
        if (nothingRead) {
            // A device that answers with no frames and no error: one short wait, never a spin.
            return stop.Wait(10) ? 1 : 0;
        }
        int count = snd_pcm_poll_descriptors_count(m_pcm->pcm);
        if (count <= 0) return stop.Wait(10) ? 1 : 0;
        std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
        fds[0] = {stop.Fd(), POLLIN, 0};
        if (snd_pcm_poll_descriptors(m_pcm->pcm, fds.data() + 1, static_cast<unsigned>(count)) < 0)
            return stop.Wait(kFailureWaitMs) ? 1 : -1;
        int r = PollEvents(fds.data(), count + 1, 1, kDataPollMs);
        if (r == 0) return 1;
        if (r == -1) return 0;  // no data for a while: poll again
        unsigned short revents = 0;
        snd_pcm_poll_descriptors_revents(m_pcm->pcm, fds.data() + 1, static_cast<unsigned>(count), &revents);
        if (revents & POLLERR) return 0;  // the next read reports the error and recovers
        if (!(revents & POLLIN)) return stop.Wait(5) ? 1 : 0;
        return 0;
    }

    std::shared_ptr<AlsaPcm> m_pcm;
    SoundFormat m_format;
    std::vector<uint8_t> m_memory;
    std::vector<uint32_t> m_notifyEnds;  // notification offsets + 1, ascending
    uint32_t m_periodFrames;
    uint32_t m_writePos = 0;
    bool m_started = false;
    Clock::time_point m_paceStart;
    uint64_t m_framesDelivered = 0;
};

class AlsaCaptureDevice final : public SoundCaptureDevice {
public:
    explicit AlsaCaptureDevice(std::shared_ptr<AlsaPcm> pcm) : m_pcm(std::move(pcm)) {}

    int CreateCaptureBuffer(const SoundFormat& format, uint32_t bufferBytes,
                            std::unique_ptr<SoundCaptureBuffer>* out) override {
        snd_pcm_format_t alsaFormat;
        if (!out || m_pcm->bufferInUse || format.formatTag != 1 || !AlsaFormatFor(format, &alsaFormat) ||
            format.channels <= 0 || format.samplesPerSec <= 0 ||
            format.blockAlign != format.bitsPerSample / 8 * format.channels || bufferBytes == 0 ||
            bufferBytes % static_cast<uint32_t>(format.blockAlign) != 0)
            return -EINVAL;
        snd_pcm_t* pcm = m_pcm->pcm;
        snd_pcm_drop(pcm);
        snd_pcm_hw_free(pcm);

        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        int e = snd_pcm_hw_params_any(pcm, hw);
        if (e >= 0) e = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (e >= 0) e = snd_pcm_hw_params_set_format(pcm, hw, alsaFormat);
        if (e >= 0) e = snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(format.channels));
        if (e >= 0) snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
        if (e >= 0) e = snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(format.samplesPerSec), 0);
        if (e < 0) return e;
        // A device buffer of about half a second in periods of about 20 ms; the device may differ.
        unsigned bufferUs = 500000, periodUs = 20000;
        int dir = 0;
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, &dir);
        dir = 0;
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, &dir);
        e = snd_pcm_hw_params(pcm, hw);
        if (e >= 0) e = snd_pcm_prepare(pcm);
        if (e < 0) return e;
        snd_pcm_uframes_t periodFrames = 0;
        dir = 0;
        if (snd_pcm_hw_params_get_period_size(hw, &periodFrames, &dir) < 0 || periodFrames == 0)
            periodFrames = bufferBytes / static_cast<uint32_t>(format.blockAlign);
        out->reset(new AlsaCaptureBuffer(m_pcm, format, bufferBytes, periodFrames));
        return 0;
    }

private:
    std::shared_ptr<AlsaPcm> m_pcm;
};

std::mutex g_factoryLock;
SoundCaptureDeviceFactory g_factory;

}  // namespace

int OpenSoundCaptureDevice(std::unique_ptr<SoundCaptureDevice>* out) {
    if (!out) return -EINVAL;
    out->reset();
    SoundCaptureDeviceFactory factory;
    {
        std::lock_guard<std::mutex> g(g_factoryLock);
        factory = g_factory;
    }
    if (factory) return factory(out);

    const char* name = getenv(QX_CAPTURE_PCM_ENV);
    if (!name || !*name) name = QX_CAPTURE_PCM_DEFAULT;
    auto pcm = std::make_shared<AlsaPcm>();
    int e = snd_pcm_open(&pcm->pcm, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (e < 0) {
        pcm->pcm = nullptr;
        return e;
    }
    out->reset(new AlsaCaptureDevice(std::move(pcm)));
    return 0;
}

void SetSoundCaptureDeviceFactoryForTesting(SoundCaptureDeviceFactory factory) {
    std::lock_guard<std::mutex> g(g_factoryLock);
    g_factory = std::move(factory);
}

}  // namespace plat

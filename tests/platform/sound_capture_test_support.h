// Sound capture for tests: a scripted capture backend the library opens in place of the sound
// device, and a process-wide ALSA set-up whose capture PCM reads a ramp file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound_capture.h"
#include "test_util.h"

namespace qxtest {

// What the scripted backend was asked and what it answers. The test writes "captured" bytes with
// Capture, which moves the reported read position, and signals a notification with Notify.
struct ScriptedCaptureState {
    // Guards the settings and what the library asked for; the buffer's memory and read position
    // have a lock of their own, held from Lock to Unlock as a device holds its buffer, so that a
    // callback run inside that region never orders this lock against the library's.
    std::mutex lock;
    std::mutex memoryLock;
    // Failures to report.
    bool failOpen = false;
    bool failCreateBuffer = false;
    bool noNotify = false;
    bool failSetPositions = false;
    bool failStart = false;
    bool failPosition = false;
    bool failLock = false;
    // What the library asked for.
    int buffersCreated = 0;
    plat::SoundFormat format;
    uint32_t bufferBytes = 0;
    std::vector<uint32_t> positions;
    bool started = false;
    uint32_t lastLockOffset = 0, lastLockBytes = 0;
    // The buffer's memory and its read position (where the next captured byte goes).
    std::vector<uint8_t> memory;
    uint32_t readPos = 0;
    plat::WakeEvent notify;

    // Writes bytes into the buffer as the device would, wrapping, and moves the read position.
    void Capture(const uint8_t* data, size_t len) {
        std::lock_guard<std::mutex> g(memoryLock);
        for (size_t i = 0; i < len && !memory.empty(); ++i) {
            memory[readPos] = data[i];
            readPos = static_cast<uint32_t>((readPos + 1) % memory.size());
        }
    }
    void SetReadPosition(uint32_t pos) {
        std::lock_guard<std::mutex> g(memoryLock);
        readPos = pos;
    }
    void Notify() { notify.Set(); }
};

class ScriptedCaptureBuffer final : public plat::SoundCaptureBuffer, public plat::SoundCaptureNotify {
public:
    explicit ScriptedCaptureBuffer(std::shared_ptr<ScriptedCaptureState> s) : m_s(std::move(s)) {}

    plat::SoundCaptureNotify* QueryNotify() override {
        std::lock_guard<std::mutex> g(m_s->lock);
        return m_s->noNotify ? nullptr : this;
    }
    int SetNotificationPositions(const uint32_t* offsets, int count) override {
        std::lock_guard<std::mutex> g(m_s->lock);
        if (m_s->failSetPositions) return -1;
        m_s->positions.assign(offsets, offsets + count);
        return 0;
    }
    int Start() override {
        std::lock_guard<std::mutex> g(m_s->lock);
        if (m_s->failStart) return -1;
        m_s->started = true;
        return 0;
    }
    int Stop() override {
        std::lock_guard<std::mutex> g(m_s->lock);
        m_s->started = false;
        return 0;
    }
    int GetCurrentPosition(uint32_t* capturePos, uint32_t* readPos) override {
        {
            std::lock_guard<std::mutex> g(m_s->lock);
            if (m_s->failPosition) return -1;
        }
        std::lock_guard<std::mutex> g(m_s->memoryLock);
        *capturePos = *readPos = m_s->readPos;
        return 0;
    }
    // The memory stays locked (the test cannot write) from Lock to Unlock.
    int Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstLen, void** second,
             uint32_t* secondLen) override {
        bool fail;
        {
            std::lock_guard<std::mutex> g(m_s->lock);
            m_s->lastLockOffset = offset;
            m_s->lastLockBytes = bytes;
            fail = m_s->failLock;
        }
        m_s->memoryLock.lock();
        const uint32_t size = static_cast<uint32_t>(m_s->memory.size());
        if (fail || offset >= size || bytes > size) {
            m_s->memoryLock.unlock();
            return -1;
        }
        *first = m_s->memory.data() + offset;
        *firstLen = std::min(bytes, size - offset);
        *secondLen = bytes - *firstLen;
        *second = *secondLen ? m_s->memory.data() : nullptr;
        return 0;
    }
    int Unlock(void*, uint32_t, void*, uint32_t) override {
        m_s->memoryLock.unlock();
        return 0;
    }
    plat::CaptureWait WaitForNotification(plat::WakeEvent& stop) override {
        return plat::WaitForEither(stop, m_s->notify, -1) == 0 ? plat::CaptureWait::Stopped
                                                                 : plat::CaptureWait::Notified;
    }

private:
    std::shared_ptr<ScriptedCaptureState> m_s;
};

class ScriptedCaptureDevice final : public plat::SoundCaptureDevice {
public:
    explicit ScriptedCaptureDevice(std::shared_ptr<ScriptedCaptureState> s) : m_s(std::move(s)) {}
    int CreateCaptureBuffer(const plat::SoundFormat& format, uint32_t bufferBytes,
                            std::unique_ptr<plat::SoundCaptureBuffer>* out) override {
        {
            std::lock_guard<std::mutex> g(m_s->lock);
            ++m_s->buffersCreated;
            m_s->format = format;
            m_s->bufferBytes = bufferBytes;
            if (m_s->failCreateBuffer) return -1;
        }
        // No capture thread reads the memory yet (the library stops the old one before it asks for
        // a new buffer).
        m_s->memory.assign(bufferBytes, 0);
        m_s->readPos = 0;
        out->reset(new ScriptedCaptureBuffer(m_s));
        return 0;
    }

private:
    std::shared_ptr<ScriptedCaptureState> m_s;
};

// Puts the scripted backend in place of the sound device for the object's lifetime.
class ScriptedCaptureBackend {
public:
    ScriptedCaptureBackend() : state(std::make_shared<ScriptedCaptureState>()) {
        auto s = state;
        plat::SetSoundCaptureDeviceFactoryForTesting([s](std::unique_ptr<plat::SoundCaptureDevice>* out) {
            {
                std::lock_guard<std::mutex> g(s->lock);
                if (s->failOpen) return -1;
            }
            out->reset(new ScriptedCaptureDevice(s));
            return 0;
        });
    }
    ~ScriptedCaptureBackend() { plat::SetSoundCaptureDeviceFactoryForTesting({}); }
    ScriptedCaptureBackend(const ScriptedCaptureBackend&) = delete;
    ScriptedCaptureBackend& operator=(const ScriptedCaptureBackend&) = delete;

    std::shared_ptr<ScriptedCaptureState> state;
};

// The ALSA capture PCM of the tests, "qxramp": a file PCM over the null PCM whose input file is a
// ramp of 16-bit samples 0, 1, 2, ... (little-endian). The file PCM delivers as fast as it is
// read and, past the file's end, what it likes: compare only a prefix.
constexpr const char* kRampPcm = "qxramp";
constexpr size_t kRampSamples = 40000;

// Sets up, once per process and before any ALSA call, a HOME whose .asoundrc defines the PCM.
// Returns the ramp's bytes.
inline const std::vector<uint8_t>& AlsaRampSetup() {
    static TempDir home;  // kept until the process ends: ALSA reads its configuration once
    static std::vector<uint8_t> ramp;
    if (ramp.empty()) {
        for (size_t i = 0; i < kRampSamples; ++i) {
            ramp.push_back(static_cast<uint8_t>(i & 0xFF));
            ramp.push_back(static_cast<uint8_t>((i >> 8) & 0xFF));
        }
        WriteFile(home.File("ramp.raw"), std::string(ramp.begin(), ramp.end()));
        WriteFile(home.File(".asoundrc"), std::string("pcm.") + kRampPcm +
                                               " {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                                               "  infile \"" + home.File("ramp.raw") +
                                               "\"\n  format \"raw\"\n}\n");
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("ALSA_CONFIG_PATH");
    }
    return ramp;
}

}  // namespace qxtest

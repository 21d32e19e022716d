/*
 * Drives the audio capture class against a scripted sound backend, and once against a real ALSA
 * device that reads from a file. An owner object records what the capture hands over, on the
 * capture thread when one is running, and the tests compare that record with the sound they fed
 * in. Formats, refused starts and the block arithmetic are checked first, then the thread's
 * delivery, its stop and its final report. Tests with a running thread wait for blocks to arrive,
 * and stop that thread before they read the recorded vectors directly.
 */
#include "audio/CaptureAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

#include "../platform/sound_capture_test_support.h"
#include "qxnetsdk/qx_errors.h"
#include "test_util.h"

namespace {

// An owner that keeps a copy of every block and report it receives.
class RecordingOwner : public CAudioFrameHandler {
public:
    // Runs on the capture thread while a test may be polling BlockCount, hence the lock. The bytes
    // are copied because the tests compare them long after this call has returned.
    int OnAudioFrame(int audioType, const void* data, int len) override {
        std::lock_guard<std::mutex> g(m_lock);
        types.push_back(audioType);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        blocks.emplace_back(p, p + len);
        return len;
    }
    int OnAudioReport(int code, const char* text) override {
        std::lock_guard<std::mutex> g(m_lock);
        reports.push_back(code);
        reportTexts.push_back(text);
        return 0;
    }
    int OnAudioStop() override { return 0; }

    size_t BlockCount() {
        std::lock_guard<std::mutex> g(m_lock);
        return blocks.size();
    }
    std::vector<uint8_t> Joined() {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<uint8_t> all;
        for (auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
        return all;
    }

    // Guards the vectors below while a capture thread runs. Tests that read them without it do so
    // only after the thread has ended, or where none was started.
    std::mutex m_lock;
    std::vector<int> types;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<int> reports;
    // Holds the bare pointers, not copies of the text, so that a null text can be recorded and
    // checked as null.
    std::vector<const char*> reportTexts;
};

// Runs a stop within a generous bound: a stop that hangs ends the test process at once.
void KillWithin(CCaptureAudio& cap, int waitMs) {
    // The stop runs on a second thread so that this one can time it. The reference to cap stays
    // valid because the function does not return before the stop has finished.
    auto done = std::async(std::launch::async, [&] { return cap.Kill(waitMs); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        fprintf(stderr, "the stop of the capture thread hung\n");
        // Returning or failing an assertion would not help here: the destructor of a future from
        // std::async waits for its task, so it would hang as well. _Exit ends the process without
        // running destructors.
        std::_Exit(1);
    }
}

class CaptureAudioTest : public ::testing::Test {
protected:
    qxtest::ScriptedCaptureBackend m_backend;
    qxtest::ScriptedCaptureState& S() { return *m_backend.state; }
    RecordingOwner m_owner;
};

TEST_F(CaptureAudioTest, BlockSizeBufferAndNotificationsFollowTheFormat) {
    // The block starts from a size that depends on the rate, or 4096 for AAC, and is cut down to
    // whole sample frames. 8000 Hz gives 640; with 24-bit mono a frame is 3 bytes, so 639 remain,
    // and with 32 bits and 6 channels a frame is 24 bytes, so 624 remain. Channels do not enlarge
    // the block: 16000 Hz gives 1280 in mono and in stereo.
    struct Case {
        int codec, rate, bits, channels;
        uint32_t block;
    } cases[] = {
        {AUDIO_G711U, 8000, 16, 1, 640},    {AUDIO_G711U, 16000, 16, 1, 1280}, {AUDIO_G711A, 32000, 16, 1, 2560},
        {AUDIO_PCM, 44100, 16, 2, 3804},    {AUDIO_G711U, 48000, 16, 1, 3804}, {AUDIO_G711U, 8000, 24, 1, 639},
        {AUDIO_G711U, 16000, 16, 2, 1280},  {AUDIO_G711U, 11025, 8, 1, 3804},  {AUDIO_AAC, 8000, 16, 1, 4096},
        {AUDIO_AAC, 44100, 24, 2, 4092},    {AUDIO_G711U, 8000, 32, 6, 624},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codec << " " << c.rate << " " << c.bits << " " << c.channels);
        CCaptureAudio cap(&m_owner);
        // Open reports success as 1, while GrabAudioFrames reports it as 0.
        ASSERT_EQ(1, cap.Open(c.codec, c.rate, c.bits, c.channels));
        ASSERT_EQ(0, cap.GrabAudioFrames(1, &m_owner));
        EXPECT_EQ(c.block, cap.NotifySize());
        EXPECT_EQ(16 * c.block, cap.BufferSize());
        {
            std::lock_guard<std::mutex> g(S().lock);
            EXPECT_EQ(16 * c.block, S().bufferBytes);
            EXPECT_EQ(c.rate, S().format.samplesPerSec);
            EXPECT_EQ(c.channels, S().format.channels);
            EXPECT_EQ(c.bits, S().format.bitsPerSample);
            EXPECT_EQ(c.bits / 8 * c.channels, S().format.blockAlign);
            EXPECT_EQ(c.bits / 8 * c.channels * c.rate, S().format.avgBytesPerSec);
            ASSERT_EQ(16u, S().positions.size());
            // Each notification sits on the last byte of its block, not on the first byte of the
            // next: for 640-byte blocks that is 639, 1279 and so on up to 10239, the last byte of
            // the buffer.
            for (uint32_t k = 1; k <= 16; ++k) EXPECT_EQ(k * c.block - 1, S().positions[k - 1]);
            EXPECT_TRUE(S().started);
        }
        EXPECT_EQ(0, cap.GrabAudioFrames(0));
        EXPECT_EQ(1, cap.Close());
    }
}

TEST_F(CaptureAudioTest, FailuresReportTheirCodes) {
    struct Case {
        const char* what;
        // A pointer to the switch in the backend state that makes one step of the start fail.
        bool qxtest::ScriptedCaptureState::*failure;
        int open, grab;
    } cases[] = {
        {"no device", &qxtest::ScriptedCaptureState::failOpen, 0, ERR_CAPTURE_NO_DEVICE},
        {"buffer refused", &qxtest::ScriptedCaptureState::failCreateBuffer, 1, ERR_CAPTURE_BUFFER_CREATE},
        {"no notification interface", &qxtest::ScriptedCaptureState::noNotify, 1, ERR_CAPTURE_NOTIFY_POSITIONS},
        {"positions refused", &qxtest::ScriptedCaptureState::failSetPositions, 1, ERR_CAPTURE_NOTIFY_POSITIONS},
        {"start refused", &qxtest::ScriptedCaptureState::failStart, 1, ERR_AUDIO_CAPTURE_START_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh backend for each case keeps the switch of an earlier case from staying on.
        qxtest::ScriptedCaptureBackend backend;
        (*backend.state).*c.failure = true;
        CCaptureAudio cap(&m_owner);
        EXPECT_EQ(c.open, cap.Open(AUDIO_G711U, 8000, 16, 1));
        // With no device Open has already failed, yet the grab must still return the specific
        // code.
        EXPECT_EQ(c.grab, cap.GrabAudioFrames(1, &m_owner));
        EXPECT_TRUE(cap.IsExitThread()) << "no capture thread after a failed start";
        cap.Close();
    }
}

// Open accepts all of these formats; the refusal comes from GrabAudioFrames. 4 bits give 4 / 8 = 0
// bytes per sample, so a frame would be empty, and the last case has a frame size of 2^57 bytes,
// which does not fit in 32 bits.
TEST_F(CaptureAudioTest, FormatsWithoutWholeBlocksAreRefusedBeforeTheDeviceIsAsked) {
    struct Case {
        int rate, bits, channels;
    } cases[] = {{8000, 4, 1}, {8000, 0, 1}, {8000, 16, 0}, {8000, 16, -1}, {0, 16, 1}, {-8000, 16, 1},
                 {8000, 32, 200} /* an 800-byte frame in a 640-byte block */, {8000, 1 << 30, 1 << 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.bits << " " << c.channels);
        CCaptureAudio cap(&m_owner);
        ASSERT_EQ(1, cap.Open(AUDIO_G711U, c.rate, c.bits, c.channels));
        EXPECT_EQ(ERR_CAPTURE_BUFFER_CREATE, cap.GrabAudioFrames(1, &m_owner));
        EXPECT_TRUE(cap.IsExitThread());
        // Declared after cap, so the lock is released before the destructor of cap runs.
        std::lock_guard<std::mutex> g(S().lock);
        EXPECT_EQ(0, S().buffersCreated);
    }
}

// RecordCapturedData on its own, without the capture thread: blocks are numbered by their
// content (every byte of the block at offset k * 640 is k + 1).
class RecordCapturedDataTest : public CaptureAudioTest {
protected:
    void SetUp() override {
        ASSERT_EQ(1, m_cap.Open(AUDIO_G711U, 8000, 16, 1));
        // Creating the buffer directly, instead of through GrabAudioFrames, leaves the test thread
        // as the sole caller of RecordCapturedData.
        ASSERT_EQ(0, m_cap.CreateCaptureBuffer(&m_cap.WavFormat()));
        std::lock_guard<std::mutex> g(S().lock);
        for (size_t i = 0; i < S().memory.size(); ++i) S().memory[i] = static_cast<uint8_t>(i / 640 + 1);
    }
    // Turns the delivered blocks back into their places in the buffer, 0 to 15, and clears them so
    // that the next call sees just the newer ones. The recorded types are not cleared.
    std::vector<int> DeliveredBlockNumbers() {
        std::vector<int> numbers;
        for (auto& b : m_owner.blocks) {
            EXPECT_EQ(640u, b.size());
            EXPECT_EQ(std::vector<uint8_t>(b.size(), b[0]), b) << "a block is handed on whole";
            numbers.push_back(b[0] - 1);
        }
        m_owner.blocks.clear();
        return numbers;
    }
    CCaptureAudio m_cap{&m_owner};
};

TEST_F(RecordCapturedDataTest, AWrappingLockDeliversEveryBlockOnce) {
    S().SetReadPosition(14 * 640);
    ASSERT_EQ(0, m_cap.RecordCapturedData());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), DeliveredBlockNumbers());
    EXPECT_EQ(14u * 640, m_cap.NextCaptureOffset());

    // The read position is 2020 and the last offset 8960, so 10240 - 8960 + 2020 = 3300 bytes are
    // new. Five blocks, 3200 bytes, are locked: 1280 up to the end of the buffer and 1920 from its
    // start. The other 100 bytes wait for a later call.
    S().SetReadPosition(3 * 640 + 100);  // past the end and round: 5 whole blocks, and a part
    ASSERT_EQ(0, m_cap.RecordCapturedData());
    EXPECT_EQ((std::vector<int>{14, 15, 0, 1, 2}), DeliveredBlockNumbers());
    EXPECT_EQ(3u * 640, m_cap.NextCaptureOffset());
    EXPECT_EQ(14u * 640, S().lastLockOffset);
    EXPECT_EQ(5u * 640, S().lastLockBytes);
    // Covers both rounds. The owner gets PCM although the capture was opened for G.711.
    for (int t : m_owner.types) EXPECT_EQ(AUDIO_PCM, t);
}

TEST_F(RecordCapturedDataTest, LessThanABlockOrAFailingBufferDeliversNothing) {
    S().SetReadPosition(639);
    EXPECT_EQ(-3, m_cap.RecordCapturedData());
    // A read position equal to the next offset counts as nothing new, not as a full buffer.
    S().SetReadPosition(0);
    EXPECT_EQ(-3, m_cap.RecordCapturedData()) << "nothing new";
    EXPECT_EQ(0u, m_cap.NextCaptureOffset());

    // Two blocks are ready now, but neither failure may move the offset; otherwise the retry below
    // would miss them.
    S().SetReadPosition(2 * 640);
    S().failPosition = true;
    EXPECT_EQ(-2, m_cap.RecordCapturedData());
    S().failPosition = false;
    S().failLock = true;
    EXPECT_EQ(-4, m_cap.RecordCapturedData());
    EXPECT_TRUE(DeliveredBlockNumbers().empty());
    EXPECT_EQ(0u, m_cap.NextCaptureOffset());

    S().failLock = false;
    EXPECT_EQ(0, m_cap.RecordCapturedData());
    EXPECT_EQ((std::vector<int>{0, 1}), DeliveredBlockNumbers());

    m_cap.Close();
    EXPECT_EQ(-1, m_cap.RecordCapturedData());
}

TEST_F(CaptureAudioTest, TheThreadDeliversAtNotificationsAndReportsItsEnd) {
    CCaptureAudio cap(&m_owner);
    ASSERT_EQ(1, cap.Open(AUDIO_G711U, 16000, 16, 1));
    ASSERT_EQ(0, cap.GrabAudioFrames(1, &m_owner));
    // 4340 bytes: three whole blocks of 1280 and 500 bytes that must stay behind until 780 more
    // arrive.
    std::vector<uint8_t> sound(3 * 1280 + 500);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(i * 7);
    S().Capture(sound.data(), sound.size());
    S().Notify();
    ASSERT_TRUE(qxtest::WaitFor([&] { return m_owner.BlockCount() >= 3; }));
    S().Capture(sound.data(), 1280 - 500);  // completes the fourth block
    S().Notify();
    ASSERT_TRUE(qxtest::WaitFor([&] { return m_owner.BlockCount() >= 4; }));

    // The device then delivers nothing more: the stop still ends the thread.
    KillWithin(cap, -1);
    EXPECT_TRUE(cap.IsExitThread());
    std::vector<uint8_t> expected(sound.begin(), sound.end());
    expected.insert(expected.end(), sound.begin(), sound.begin() + (1280 - 500));
    EXPECT_EQ(expected, m_owner.Joined());
    // Read without the lock, since the thread has ended by now.
    EXPECT_EQ((std::vector<int>{kAudioReportCaptureEnded}), m_owner.reports);
    EXPECT_EQ(nullptr, m_owner.reportTexts[0]);
    cap.Close();
}

TEST_F(CaptureAudioTest, AStopRequestWakesTheThreadAtOnce) {
    // The session list's order: a stop request, then a stop that waits; and a thread that runs
    // without a buffer at all (started again after the capture was closed).
    CCaptureAudio cap(&m_owner);
    ASSERT_EQ(1, cap.Open(AUDIO_AAC, 8000, 16, 1));
    ASSERT_EQ(0, cap.GrabAudioFrames(1, &m_owner));
    KillWithin(cap, 0);
    KillWithin(cap, -1);
    EXPECT_TRUE(cap.IsExitThread());
    cap.Close();

    ASSERT_EQ(0, cap.Start(0));
    KillWithin(cap, -1);
    EXPECT_TRUE(cap.IsExitThread());
    // One report for each run of the thread: the second stop of the first run adds none.
    EXPECT_EQ((std::vector<int>{kAudioReportCaptureEnded, kAudioReportCaptureEnded}), m_owner.reports);
}

// End to end over ALSA without a sound card: the capture PCM reads a ramp file.
TEST(CaptureAudioAlsa, DeliversTheDevicesSoundInWholeBlocksAtItsRate) {
    const std::vector<uint8_t>& ramp = qxtest::AlsaRampSetup();
    // Set before Open so that the capture finds the ramp device; it lasts until the end of the
    // test.
    qxtest::ScopedEnv pcm(QX_CAPTURE_PCM_ENV, qxtest::kRampPcm);
    RecordingOwner owner;
    CCaptureAudio cap(&owner);
    // 32000 samples/s in stereo: 2560-byte blocks of 20 ms; 20 blocks go once round the buffer.
    ASSERT_EQ(1, cap.Open(AUDIO_G711U, 32000, 16, 2));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, cap.GrabAudioFrames(1, &owner));
    ASSERT_TRUE(qxtest::WaitFor([&] { return owner.BlockCount() >= 20; }, 20000));
    // Counted before the clock is read, so the elapsed time covers every counted block. The limit
    // at the end allows twice the nominal rate plus 20 blocks: after 400 ms that is 20 * 2 + 20 =
    // 60.
    const size_t delivered = owner.BlockCount();
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    KillWithin(cap, -1);
    cap.Close();

    ASSERT_GE(owner.blocks.size(), 20u);
    for (auto& b : owner.blocks) EXPECT_EQ(2560u, b.size());
    const std::vector<uint8_t> all = owner.Joined();
    // Keeps the comparison below from reading past the end of the ramp: it needs 51200 bytes.
    ASSERT_LE(20u * 2560, ramp.size());
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + 20 * 2560, all.begin())) << "the file's first bytes, in order";
    // The file device has sound at once; delivery still keeps to the rate (with a wide margin:
    // an unpaced read would have delivered thousands of blocks by now).
    EXPECT_LE(delivered, static_cast<size_t>(elapsedMs / 20 * 2 + 20)) << elapsedMs << " ms";
}

}  // namespace

/*
 * Checks the wake event that ends capture waits, then the ALSA capture device reading a known ramp
 * of samples. The fixture points the library at the ramp PCM and opens the device, and each device
 * test asks it for buffers of its own. The capturing tests set the notification positions, call
 * Start and then wait, with a wake event as the way to stop. The remaining test checks that
 * unusable formats, sizes and PCM names are refused with nothing handed out.
 */
#include "platform/sound_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "sound_capture_test_support.h"
#include "test_util.h"

namespace {

using plat::CaptureWait;

TEST(WakeEvent, AutoResetAndFirstOfTwo) {
    plat::WakeEvent a, b;
    EXPECT_FALSE(a.Wait(0));
    a.Set();
    a.Set();
    EXPECT_TRUE(a.Wait(0));
    EXPECT_FALSE(a.Wait(0)) << "a wait clears the event, however often it was set";

    b.Set();
    EXPECT_EQ(1, plat::WaitForEither(a, b, 1000));
    EXPECT_EQ(-1, plat::WaitForEither(a, b, 0));
    // With both set, the first argument wins and only that event is cleared, so the next call
    // still finds b set and returns 1.
    a.Set();
    b.Set();
    EXPECT_EQ(0, plat::WaitForEither(a, b, 1000));
    EXPECT_EQ(1, plat::WaitForEither(a, b, 1000));

    // Set from another thread wakes a wait without a limit.
    auto waiter = std::async(std::launch::async, [&] { return a.Wait(-1); });
    // Gives the waiter time to block. The result does not hang on it: an event set early stays set
    // until a wait takes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    a.Set();
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(waiter.get());
}

// The ALSA device over the test PCM, in 16-bit mono.
class AlsaCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the device is opened, because ALSA reads its configuration once and
        // must find the ramp PCM in it.
        m_ramp = &qxtest::AlsaRampSetup();
        m_pcm.reset(new qxtest::ScopedEnv(QX_CAPTURE_PCM_ENV, qxtest::kRampPcm));
        ASSERT_EQ(0, plat::OpenSoundCaptureDevice(&m_device));
        ASSERT_TRUE(m_device);
    }
    static plat::SoundFormat Mono16(int rate) {
        plat::SoundFormat f;
        f.channels = 1;
        f.samplesPerSec = rate;
        f.bitsPerSample = 16;
        f.blockAlign = 2;
        // Bytes per second are the rate times blockAlign: 8000 samples of 2 bytes make 16000.
        f.avgBytesPerSec = 2 * rate;
        return f;
    }
    const std::vector<uint8_t>* m_ramp = nullptr;
    std::unique_ptr<qxtest::ScopedEnv> m_pcm;
    std::unique_ptr<plat::SoundCaptureDevice> m_device;
};

TEST_F(AlsaCaptureTest, FillsTheBufferFromTheDeviceAndLendsWrappingRegions) {
    std::unique_ptr<plat::SoundCaptureBuffer> buf;
    ASSERT_EQ(0, m_device->CreateCaptureBuffer(Mono16(8000), 4 * 640, &buf));
    plat::SoundCaptureNotify* notify = buf->QueryNotify();
    ASSERT_NE(nullptr, notify);
    // Each position is the offset of a block's last byte, so the first block, bytes 0 to 639, is
    // announced at 639.
    const uint32_t positions[] = {639, 1279, 1919, 2559};
    ASSERT_EQ(0, notify->SetNotificationPositions(positions, 4));
    ASSERT_EQ(0, buf->Start());

    plat::WakeEvent stop;
    uint32_t cap = 1, read = 1;
    for (uint32_t k = 1; k <= 4; ++k) {
        ASSERT_EQ(CaptureWait::Notified, buf->WaitForNotification(stop));
        ASSERT_EQ(0, buf->GetCurrentPosition(&cap, &read));
        // The position wraps with the buffer: 640, 1280, 1920, then 2560 % 2560 = 0.
        EXPECT_EQ((k * 640) % 2560, read) << "one block per notification";
    }

    // The whole buffer now holds the file's first 2560 bytes; a range from 1920 over the end
    // comes in two regions.
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // 1920 + 1280 = 3200 runs 640 bytes past the end at 2560, so the first region is 1920 to 2559
    // and the second 0 to 639.
    ASSERT_EQ(0, buf->Lock(1920, 1280, &p1, &n1, &p2, &n2));
    ASSERT_EQ(640u, n1);
    ASSERT_EQ(640u, n2);
    EXPECT_EQ(0, memcmp(p1, m_ramp->data() + 1920, 640));
    EXPECT_EQ(0, memcmp(p2, m_ramp->data(), 640));
    EXPECT_EQ(0, buf->Unlock(p1, n1, p2, n2));
    EXPECT_NE(0, buf->Lock(0, 2561, &p1, &n1, &p2, &n2)) << "more than the buffer";

    stop.Set();
    EXPECT_EQ(CaptureWait::Stopped, buf->WaitForNotification(stop));
}

TEST_F(AlsaCaptureTest, AStopEndsAWaitThatThePacingHoldsBack) {
    // At 100 samples a second, one 3800-byte block is 19 seconds of sound: the device has it at
    // once, the pacing holds it back, and a stop has to end that wait.
    std::unique_ptr<plat::SoundCaptureBuffer> buf;
    ASSERT_EQ(0, m_device->CreateCaptureBuffer(Mono16(100), 16 * 3800, &buf));
    const uint32_t positions[] = {3799};
    ASSERT_EQ(0, buf->QueryNotify()->SetNotificationPositions(positions, 1));
    ASSERT_EQ(0, buf->Start());
    plat::WakeEvent stop;
    auto waiter = std::async(std::launch::async, [&] { return buf->WaitForNotification(stop); });
    // Still waiting after 200 ms, so the Stopped result below comes from the event and not from an
    // early return.
    EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(200)));
    stop.Set();
    // The 10-second limit is shorter than the 19 seconds of pacing, so a wait that ignored the
    // stop would fail here.
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(CaptureWait::Stopped, waiter.get());
}

TEST_F(AlsaCaptureTest, RefusesWhatTheDeviceCannotDo) {
    std::unique_ptr<plat::SoundCaptureBuffer> buf;
    plat::SoundFormat twelveBits = Mono16(8000);
    twelveBits.bitsPerSample = 12;
    EXPECT_NE(0, m_device->CreateCaptureBuffer(twelveBits, 640, &buf));
    plat::SoundFormat noRate = Mono16(0);
    EXPECT_NE(0, m_device->CreateCaptureBuffer(noRate, 640, &buf));
    // A frame is 2 bytes, so 641 leaves half a sample over.
    EXPECT_NE(0, m_device->CreateCaptureBuffer(Mono16(8000), 641, &buf)) << "not whole sample frames";
    EXPECT_FALSE(buf);

    // Replaces the fixture's PCM name for the second open; as a local it is destroyed before the
    // fixture's own m_pcm.
    qxtest::ScopedEnv unknown(QX_CAPTURE_PCM_ENV, "qx_no_such_pcm");
    std::unique_ptr<plat::SoundCaptureDevice> none;
    EXPECT_LT(plat::OpenSoundCaptureDevice(&none), 0);
    EXPECT_FALSE(none);
}

}  // namespace

#include "audio/AudioFrameHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/ThreadClass.h"

namespace {

// Type and rate are little-endian and cut to 16 bits: 8000 is 40 1F, 70000 (0x11170) leaves 70 11,
// and type 0x10001 leaves 01 00.
TEST(AudioFrameHeader, BytesOnTheWire) {
    struct Case {
        int type, rate, channels;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {AUDIO_PCM, 8000, 1, {0xDD, 0xAA, 0xBB, 0xEE, 0x03, 0x00, 0x40, 0x1F, 0x01, 0x00, 0x00, 0x00}},
        {7, 16000, 2, {0xDD, 0xAA, 0xBB, 0xEE, 0x07, 0x00, 0x80, 0x3E, 0x02, 0x00, 0x00, 0x00}},
        {0x10001, 70000, 1, {0xDD, 0xAA, 0xBB, 0xEE, 0x01, 0x00, 0x70, 0x11, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        uint8_t out[12];
        WriteAudioFrameHeader(out, c.type, c.rate, c.channels);
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(out, out + 12)) << c.type;
    }
}

class SendPassTest : public ::testing::Test {
protected:
    void Fill(int n) {
        for (int i = 0; i < n; ++i) {
            // The first payload byte carries the index, which transmit records to show the order
            // of sending.
            uint8_t payload[4] = {static_cast<uint8_t>(i), 1, 2, 3};
            m_queue.push_back(NewAudioSendBuffer(payload, 4, static_cast<uint16_t>(i), static_cast<uint32_t>(i)));
        }
    }
    AudioSendPass Pass(bool mayGoOn = true) {
        AudioSendPass p;
        p.lockOwner = &m_owner;
        p.queue = &m_queue;
        p.mayGoOn = [mayGoOn] { return mayGoOn; };
        p.build = [](const AudioSendBuffer& r, uint8_t* out) {
            memcpy(out, r.data, static_cast<size_t>(r.length));
            return static_cast<size_t>(r.length);
        };
        p.transmit = [this](const uint8_t* b, size_t) {
            m_sent.push_back(b[0]);
            return true;
        };
        return p;
    }
    // The pass may allocate m_buffer, which is kept between passes and released here.
    void TearDown() override {
        FreeAudioSendList(m_queue);
        delete[] m_buffer;
    }
    CThreadClass m_owner;
    AudioSendList m_queue;
    std::vector<int> m_sent;
    uint8_t* m_buffer = nullptr;
};

TEST_F(SendPassTest, FortyAPassThenTrimToFive) {
    struct Case {
        // A remainder of 20 stays queued, but 65 leaves 25 after the 40 sent and is cut to 5:
        // frames 40 to 59 go and 60 becomes the front.
        int queued, sent, left;
    } cases[] = {{0, 0, 0}, {3, 3, 0}, {60, 40, 20}, {65, 40, 5}};
    for (const auto& c : cases) {
        // Removes what the previous case left, which would otherwise add to the count.
        FreeAudioSendList(m_queue);
        m_sent.clear();
        Fill(c.queued);
        EXPECT_EQ(c.sent, RunAudioSendPass(Pass(), m_buffer)) << c.queued;
        EXPECT_EQ(static_cast<size_t>(c.sent), m_sent.size());
        EXPECT_EQ(static_cast<size_t>(c.left), m_queue.size()) << c.queued;
        for (int i = 0; i < c.sent; ++i) {
            EXPECT_EQ(i, m_sent[static_cast<size_t>(i)]) << "oldest first";
        }
        if (c.queued == 65) {
            EXPECT_EQ(60u, m_queue.front()->frameIndex) << "the oldest were dropped";
        }
    }
}

TEST_F(SendPassTest, SenderThatMayNotGoOnSendsNothing) {
    Fill(10);
    EXPECT_EQ(0, RunAudioSendPass(Pass(false), m_buffer));
    EXPECT_EQ(10u, m_queue.size());
}

TEST_F(SendPassTest, QueueWithoutItsTranscoderIsLeftAlone) {
    Fill(30);
    AudioSendPass p = Pass();
    p.lockOwner = nullptr;
    EXPECT_EQ(0, RunAudioSendPass(p, m_buffer));
    EXPECT_EQ(30u, m_queue.size());
}

}  // namespace

#include "audio/AudioThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../session/log_capture.h"
#include "audio/AudioThreadEx.h"
#include "common/Ringbuffer.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_g7xx.h"
#include "audio_signal_util.h"
#include "test_util.h"

namespace {

using namespace qxtest::audio;

TEST(ULawEncodeBuffer, EdgeSamples) {
    struct Case {
        int16_t sample;
        uint8_t code;
    } cases[] = {{0, 0xFF}, {-1, 0x7E}, {32767, 0x80}, {-32768, 0x00}, {4, 0xFE}, {-4, 0x7E}, {-5, 0x7E}, {-9, 0x7D}};
    for (const auto& c : cases) {
        uint8_t code = 0;
        EXPECT_EQ(1, ULawEncodeBuffer(&code, &c.sample, 2));
        EXPECT_EQ(c.code, code) << c.sample;
    }
}

// The transcoder's encoder is G.711 mu-law; it takes the magnitude of a negative 14-bit value by
// negation where G.711's reference takes the one's complement, which moves negative samples by
// one 14-bit step (4 in 16 bits).
TEST(ULawEncodeBuffer, IsG711MuLawWithNegatedMagnitudes) {
    std::vector<int16_t> all;
    for (int s = -32768; s <= 32767; ++s) all.push_back(static_cast<int16_t>(s));
    std::vector<uint8_t> codes(all.size());
    ASSERT_EQ(static_cast<int>(all.size()), ULawEncodeBuffer(codes.data(), all.data(), static_cast<int>(2 * all.size())));
    for (size_t i = 0; i < all.size(); ++i) {
        const int s = all[i];
        if (s >= 0) {
            ASSERT_EQ(G711::ULawEncode(static_cast<short>(s)), codes[i]) << s;
        } else if (s >= -32764) {
            ASSERT_EQ(G711::ULawEncode(static_cast<short>(s - 4)), codes[i]) << s;
        }
    }
}

struct Record {
    uint16_t sequence;
    uint32_t frameIndex;
    std::vector<uint8_t> bytes;
};

// The owner's side of a transcoder: its talk fields and queue.
class TranscoderTest : public ::testing::Test {
protected:
    std::unique_ptr<CAudioTranscoder> Make(bool multicast) {
        TranscoderOwnerFields f;
        f.srcAudioType = &m_src;
        f.destAudioType = &m_dest;
        f.sampleRate = &m_rate;
        f.channels = &m_channels;
        f.queue = &m_queue;
        if (multicast) return std::make_unique<CAudioThreadEx>(nullptr, f);
        f.talkRunning = &m_running;
        f.lastAudioSendTick = &m_lastSend;
        return std::make_unique<CAudioThread>(nullptr, f);
    }

    // Hands the bytes to the frame handler in blocks, letting the thread keep up.
    static void Feed(CAudioTranscoder& t, const void* data, size_t bytes, size_t block, int type = AUDIO_PCM) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t at = 0; at < bytes; at += block) {
            const size_t n = std::min(block, bytes - at);
            ASSERT_EQ(static_cast<int>(n), t.OnAudioFrame(type, p + at, static_cast<int>(n)));
            if (t.Ring()->GetCount() >= 8) {
                ASSERT_TRUE(qxtest::WaitFor([&] { return t.Ring()->GetCount() == 0; }));
            }
        }
    }
    static void Feed(CAudioTranscoder& t, const std::vector<int16_t>& pcm, size_t block, int type = AUDIO_PCM) {
        Feed(t, pcm.data(), 2 * pcm.size(), block, type);
    }

    // Lets the thread finish what the ring holds, ends it and takes the queue.
    std::vector<Record> Finish(CAudioTranscoder& t) {
        EXPECT_TRUE(qxtest::WaitFor([&] { return t.Ring()->GetCount() == 0; }));
        t.Kill(-1);
        return Take(t);
    }
    std::vector<Record> Take(CAudioTranscoder& t) {
        std::vector<Record> out;
        t.Lock(kSendAudioBuffListLock);
        for (const AudioSendBuffer* r : m_queue) {
            out.push_back({r->sequence, r->frameIndex, std::vector<uint8_t>(r->data, r->data + r->length)});
        }
        FreeAudioSendList(m_queue);
        t.Unlock(kSendAudioBuffListLock);
        return out;
    }

    void TearDown() override {
        plat::SetTickOffsetForTesting(0);
        FreeAudioSendList(m_queue);
    }

    std::atomic<int32_t> m_src{AUDIO_PCM}, m_dest{AUDIO_G711U}, m_rate{8000}, m_channels{1}, m_running{1};
    std::atomic<uint32_t> m_lastSend{0};
    AudioSendList m_queue;
};

std::vector<int16_t> Samples(const std::vector<Record>& records) {
    std::vector<int16_t> out;
    for (const Record& r : records) {
        const size_t n = r.bytes.size() / 2;
        const size_t at = out.size();
        out.resize(at + n);
        memcpy(out.data() + at, r.bytes.data(), 2 * n);
    }
    return out;
}

TEST_F(TranscoderTest, G711DecodesBackToTheTone) {
    struct Case {
        int dest;
        int (*decode)(unsigned char);
    } cases[] = {{AUDIO_G711U, &G711::ULawDecode}, {AUDIO_G711A, &G711::ALawDecode}};
    const std::vector<int16_t> tone = Tone(1000, 8000, 1, 0.5, 12000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        m_dest = c.dest;
        auto t = Make(false);
        ASSERT_EQ(0, t->Start());
        Feed(*t, tone, 640);
        const std::vector<Record> records = Finish(*t);
        ASSERT_EQ((tone.size() + 319) / 320, records.size());
        std::vector<double> decoded;
        for (const Record& r : records) {
            for (uint8_t code : r.bytes) decoded.push_back(c.decode(code));
        }
        double worst = 0;
        for (size_t i = 0; i < tone.size(); ++i) {
            const double err = std::fabs(decoded[i] - tone[i]);
            // G.711's steps grow with the magnitude: 1/16 of it and a few codes near zero.
            ASSERT_LE(err, std::fabs(tone[i]) / 16 + 16) << "sample " << i << " = " << tone[i];
            worst = std::max(worst, err);
        }
        EXPECT_GT(FitSine(decoded, 1000, 8000, 0, decoded.size()).snrDb, 30);
    }
}

TEST_F(TranscoderTest, G711PiecesOf1024Samples) {
    struct Case {
        int frameBytes;
        std::vector<size_t> records;
    } cases[] = {{640, {320}}, {2560, {1024, 256}}, {4096, {1024, 1024}}, {2049, {1024}}, {6145, {1024, 1024, 1024}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameBytes);
        std::vector<int16_t> pcm(static_cast<size_t>(c.frameBytes + 1) / 2);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 37 - 9000);
        auto t = Make(false);
        ASSERT_EQ(0, t->Start());
        ASSERT_EQ(c.frameBytes, t->OnAudioFrame(AUDIO_PCM, pcm.data(), c.frameBytes));
        const std::vector<Record> records = Finish(*t);
        ASSERT_EQ(c.records.size(), records.size());
        size_t sample = 0;
        for (size_t k = 0; k < records.size(); ++k) {
            ASSERT_EQ(c.records[k], records[k].bytes.size()) << k;
            std::vector<uint8_t> expect(records[k].bytes.size());
            ULawEncodeBuffer(expect.data(), pcm.data() + sample, static_cast<int>(2 * expect.size()));
            EXPECT_EQ(expect, records[k].bytes) << "piece " << k << " codes samples from " << sample;
            sample += expect.size();
        }
    }
}

// Frames that need no conversion keep their bytes: PCM to PCM, a type above PCM, or a source
// equal to the destination.
TEST_F(TranscoderTest, PassThroughKeepsTheBytes) {
    struct Case {
        int src, dest;
        bool queued;  // CAudioThread
        bool queuedEx;
    } cases[] = {
        {AUDIO_PCM, AUDIO_PCM, true, true},    {5, AUDIO_G711U, true, true}, {9, AUDIO_AAC, true, true},
        {AUDIO_G711U, AUDIO_G711U, true, true}, {AUDIO_G711A, AUDIO_PCM, true, true},
        {AUDIO_PCM, 7, false, true},  // unknown destination: the connection's transcoder drops it
        {AUDIO_PCM, -1, false, false},
    };
    const std::vector<int16_t> tone = Tone(440, 8000, 1, 0.1, 9000);
    for (bool multicast : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "multicast " << multicast << " src " << c.src << " dest " << c.dest);
            m_src = c.src;
            m_dest = c.dest;
            auto t = Make(multicast);
            ASSERT_EQ(0, t->Start());
            Feed(*t, tone, 640, c.src);
            const std::vector<Record> records = Finish(*t);
            if (!(multicast ? c.queuedEx : c.queued)) {
                EXPECT_TRUE(records.empty());
                continue;
            }
            EXPECT_EQ((tone.size() + 319) / 320, records.size());
            EXPECT_EQ(tone, Samples(records));
        }
    }
}

// The connection's transcoder holds converted output back while the talk is not running;
// frames passed through unchanged, and everything the multicast transcoder makes, go regardless.
TEST_F(TranscoderTest, TalkRunningGatesConvertedOutput) {
    const std::vector<int16_t> tone = Tone(440, 8000, 1, 0.08, 9000);
    m_running = 0;
    struct Case {
        bool multicast;
        int src, dest;
        bool queued;
    } cases[] = {
        {false, AUDIO_PCM, AUDIO_G711U, false}, {false, AUDIO_G711U, AUDIO_PCM, false},
        {false, 6, AUDIO_G711U, true},          {false, AUDIO_PCM, AUDIO_PCM, true},
        {true, AUDIO_PCM, AUDIO_G711A, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "multicast " << c.multicast << " src " << c.src << " dest " << c.dest);
        m_src = c.src;
        m_dest = c.dest;
        auto t = Make(c.multicast);
        ASSERT_EQ(0, t->Start());
        Feed(*t, tone, 640, c.src);
        EXPECT_EQ(c.queued ? (tone.size() + 319) / 320 : 0u, Finish(*t).size());
    }
}

TEST_F(TranscoderTest, OversizedFramesAreSkippedAndLogged) {
    LogCapture log;
    m_dest = AUDIO_PCM;
    auto t = Make(false);
    std::vector<uint8_t> big(CAudioTranscoder::kMaxFrameBytes, 1), fits(CAudioTranscoder::kMaxFrameBytes - 2, 2);
    t->OnAudioFrame(AUDIO_PCM, big.data(), static_cast<int>(big.size()));
    t->OnAudioFrame(AUDIO_PCM, fits.data(), static_cast<int>(fits.size()));
    ASSERT_EQ(0, t->Start());
    const std::vector<Record> records = Finish(*t);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(fits, records[0].bytes);
    EXPECT_TRUE(log.Contains("CAudioThread buffer size =32768  error,skip it!"));
}

TEST_F(TranscoderTest, BadBlocksFromTheProducerAreIgnored) {
    m_dest = AUDIO_AAC;
    for (bool multicast : {false, true}) {
        auto t = Make(multicast);
        uint8_t byte = 0;
        EXPECT_EQ(-5, t->OnAudioFrame(AUDIO_PCM, &byte, -5));
        EXPECT_EQ(100, t->OnAudioFrame(AUDIO_PCM, nullptr, 100));
        EXPECT_EQ(0, t->OnAudioFrame(AUDIO_PCM, &byte, 0));
        EXPECT_EQ(0, t->PendingUnitBytes());
        EXPECT_EQ(0, t->Ring()->GetCount());
    }
}

// Sequence and frame index count the records and carry on across runs of the thread; only the
// connection's transcoder stamps the owner's last-send tick when a run starts.
TEST_F(TranscoderTest, CountersSurviveARestart) {
    m_dest = AUDIO_PCM;
    plat::SetTickOffsetForTesting(100000);
    const std::vector<int16_t> tone = Tone(440, 8000, 1, 0.04, 9000);  // one 640-byte block
    for (bool multicast : {false, true}) {
        SCOPED_TRACE(multicast);
        m_lastSend = 0;
        auto t = Make(multicast);
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, t->Start());
            for (int i = 0; i < 3; ++i) Feed(*t, tone, 640);
            EXPECT_TRUE(qxtest::WaitFor([&] { return t->FrameCounter() == 3u * (run + 1); }));
            t->Kill(-1);
        }
        const std::vector<Record> records = Take(*t);
        ASSERT_EQ(6u, records.size());
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(i, records[i].sequence);
            EXPECT_EQ(i, records[i].frameIndex);
        }
        EXPECT_EQ(6u, t->SequenceCounter());
        if (multicast) {
            EXPECT_EQ(0u, m_lastSend.load());
        } else {
            EXPECT_NE(0u, m_lastSend.load());
        }
    }
}

// Every 500 ms the thread cuts the ring's backlog: the connection's from 26 frames or more down
// to 20, the multicast one's from 11 or more down to 5, dropping the oldest. The thread is held on
// the queue's lock while the backlog builds up, and the tick is moved past the interval.
TEST_F(TranscoderTest, TrimmingKeepsTheNewestFrames) {
    struct Case {
        bool multicast;
        int backlog, kept;
    } cases[] = {{false, 28, 20}, {false, 25, 25}, {true, 12, 5}, {true, 10, 10}};
    m_dest = AUDIO_PCM;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "multicast " << c.multicast << " backlog " << c.backlog);
        plat::SetTickOffsetForTesting(0);
        auto t = Make(c.multicast);
        ASSERT_EQ(0, t->Start());
        auto frame = [&](int16_t mark) {
            int16_t pcm[32] = {mark};
            t->OnAudioFrame(AUDIO_PCM, pcm, sizeof pcm);
        };
        t->Lock(kSendAudioBuffListLock);
        frame(0);
        ASSERT_TRUE(qxtest::WaitFor([&] { return t->Ring()->GetCount() == 0; }));  // now waiting for the lock
        for (int i = 1; i <= c.backlog; ++i) frame(static_cast<int16_t>(i));
        plat::SetTickOffsetForTesting(CAudioTranscoder::kTrimIntervalMs + 500);
        t->Unlock(kSendAudioBuffListLock);

        const std::vector<Record> records = Finish(*t);
        ASSERT_EQ(static_cast<size_t>(1 + c.kept), records.size());
        std::vector<int16_t> marks;
        for (const Record& r : records) marks.push_back(static_cast<int16_t>(r.bytes[0] | r.bytes[1] << 8));
        std::vector<int16_t> expect = {0};
        for (int i = c.backlog - c.kept + 1; i <= c.backlog; ++i) expect.push_back(static_cast<int16_t>(i));
        EXPECT_EQ(expect, marks);
    }
}

// For an AAC destination blocks are cut into 4096-byte units before they enter the ring.
TEST_F(TranscoderTest, AacBlocksEnterTheRingAsUnits) {
    LogCapture log;
    m_dest = AUDIO_AAC;
    std::vector<uint8_t> block(640, 3);
    for (bool multicast : {false, true}) {
        auto t = Make(multicast);  // not started: the ring keeps what it is given
        for (int i = 1; i <= 6; ++i) {
            t->OnAudioFrame(AUDIO_PCM, block.data(), 640);
            EXPECT_EQ(0, t->Ring()->GetCount()) << i;
        }
        t->OnAudioFrame(AUDIO_PCM, block.data(), 640);
        EXPECT_EQ(1, t->Ring()->GetCount());
        EXPECT_EQ(384, t->PendingUnitBytes());
        uint8_t out[8192];
        EXPECT_EQ(4096, t->Ring()->Read(out, sizeof out, nullptr, nullptr));

        // A pass-through type skips the re-chunker.
        t->OnAudioFrame(5, block.data(), 640);
        EXPECT_EQ(640, t->Ring()->Read(out, sizeof out, nullptr, nullptr));
        EXPECT_EQ(384, t->PendingUnitBytes());
    }
    EXPECT_TRUE(log.Contains("com_talk_playex frame_len =4096"));
}

// The records' bytes, one AAC frame a record.
std::vector<std::string> Frames(const std::vector<Record>& records) {
    std::vector<std::string> out;
    for (const Record& r : records) out.emplace_back(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    return out;
}

// AAC-LC through libfaac: every record is one valid ADTS frame, and faad decodes the stream back
// to the tone. Mono units take two encoder calls each, stereo units one.
TEST_F(TranscoderTest, AacIsAdtsThatDecodesToTheTone) {
    if (!HaveFaad()) GTEST_SKIP() << "faad is not installed (scripts/setup.sh installs it); AAC decoding not checked";
    struct Case {
        bool multicast;
        int rate, channels, rateIndex;
        size_t block;
    } cases[] = {{false, 16000, 1, 8, 640}, {true, 16000, 1, 8, 1280}, {false, 8000, 2, 11, 4096}, {false, 16000, 2, 8, 4096}, {false, 8000, 1, 11, 640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "multicast " << c.multicast << " rate " << c.rate << " ch " << c.channels);
        m_dest = AUDIO_AAC;
        m_rate = c.rate;
        m_channels = c.channels;
        const std::vector<int16_t> tone = Tone(1100, c.rate, c.channels, 2.0, 8000);
        auto t = Make(c.multicast);
        ASSERT_EQ(0, t->Start());
        Feed(*t, tone, c.block);
        const std::vector<Record> records = Finish(*t);
        const int frames = CheckAdts(Frames(records), c.rateIndex, c.channels);
        ASSERT_GT(frames, 0);
        // The first unit opens the encoder and is not encoded; the encoder's delay holds back a few more.
        const int units = static_cast<int>(2 * tone.size() / CAudioTranscoder::kAacUnitBytes);
        const int framesPerUnit = 2048 / c.channels / 1024;
        EXPECT_GE(frames, (units - 1) * framesPerUnit - 4);
        EXPECT_LE(frames, (units - 1) * framesPerUnit);

        const Decoded decoded = DecodeWithFaad(Frames(records));
        EXPECT_TRUE(decoded.rate == c.rate || decoded.rate == 2 * c.rate) << decoded.rate;
        ASSERT_GE(decoded.channels, c.channels);
        for (const auto& channel : decoded.samples) {
            ASSERT_GT(channel.size(), static_cast<size_t>(decoded.rate));
            // Past the encoder's start-up; a lost or doubled unit anywhere later breaks the one-phase fit.
            const SineFit fit = FitSine(channel, 1100, decoded.rate, 8192, channel.size() - 4096);
            EXPECT_GT(fit.snrDb, 20) << "well above noise";
            EXPECT_NEAR(8000, fit.amplitude, 800);
        }
    }
}

// A sample rate or channel count of 0 or less cannot open the encoder: the frames are dropped and
// logged, and the encoder opens once usable values come.
TEST_F(TranscoderTest, AacRefusesUnusableFormats) {
    LogCapture log;
    struct Case {
        int rate, channels;
    } cases[] = {{0, 1}, {-8000, 1}, {16000, 0}, {16000, -2}};
    const std::vector<int16_t> unit = Tone(440, 16000, 1, 2048.0 / 16000, 8000);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        m_dest = AUDIO_AAC;
        m_rate = c.rate;
        m_channels = c.channels;
        auto t = Make(false);
        ASSERT_EQ(0, t->Start());
        for (int i = 0; i < 4; ++i) Feed(*t, unit, unit.size() * 2);
        ASSERT_TRUE(qxtest::WaitFor([&] { return t->Ring()->GetCount() == 0; }));
        t->Lock(kSendAudioBuffListLock);
        EXPECT_TRUE(m_queue.empty());
        t->Unlock(kSendAudioBuffListLock);

        m_rate = 16000;
        m_channels = 1;
        for (int i = 0; i < 8; ++i) Feed(*t, unit, unit.size() * 2);
        EXPECT_GT(Finish(*t).size(), 0u) << "the encoder opened with the later format";
    }
    EXPECT_TRUE(log.Contains("cannot open the AAC encoder for sample rate 0, channels 1"));
}

TEST_F(TranscoderTest, StopReportEndsTheThread) {
    for (bool multicast : {false, true}) {
        auto t = Make(multicast);
        ASSERT_EQ(0, t->Start());
        EXPECT_EQ(0, t->OnAudioStop());
        EXPECT_TRUE(t->IsRunning());
        t->OnAudioReport(2, nullptr);
        EXPECT_TRUE(qxtest::WaitFor([&] { return t->IsExitThread() != 0; }));
    }
}

}  // namespace

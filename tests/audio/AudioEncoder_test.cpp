/*
 * Checks CAudioEncoder from the outside: codec selection by name, exact mu-law bytes, the cutting
 * of input into blocks, the conditions for delivery, and AAC output compared with a direct libfaac
 * run. A test opens an encoder, sets RecordFrame as its callback and passes PCM to OnAudioFrame;
 * the callback stores what comes out in process-wide lists that the test then reads. The fixture
 * empties those lists before each test, and tests that loop over cases with separate expectations
 * empty them again themselves. The callback has to be set again after a Close, because Close drops
 * it.
 */
#include "audio/AudioEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The encoded-audio callback has no user value: one recorder for the process.
std::mutex g_lock;
// Runs parallel to g_frames: entry i of both comes from the same callback.
std::vector<int> g_codes;
std::vector<std::vector<uint8_t>> g_frames;

// Copies the bytes, so the record does not depend on the encoder's buffer after the callback
// returns. Tests read the lists without the lock right after OnAudioFrame, which relies on
// delivery happening inside that call.
void RecordFrame(int frameCode, const char* data, int len) {
    std::lock_guard<std::mutex> g(g_lock);
    g_codes.push_back(frameCode);
    g_frames.emplace_back(data, data + len);
}

AudioStreamParam Stream(const char* codec, int rate = 8000, int bits = 16, int channels = 1) {
    AudioStreamParam p;
    memset(&p, 0, sizeof p);
    // Copies at most one character less than the zeroed field holds, so the name stays terminated
    // even when cut.
    strncpy(p.codec, codec, sizeof p.codec - 1);
    p.sampleRate = rate;
    p.bitsPerSample = bits;
    p.channels = channels;
    return p;
}

// 16-bit PCM of a 440 Hz tone at 8000 samples/s, little-endian.
std::vector<uint8_t> Tone(size_t bytes, size_t firstSample = 0) {
    std::vector<uint8_t> pcm(bytes);
    // Works in whole samples, so an odd byte count leaves the last byte zero. firstSample lets a
    // later piece continue the tone's phase.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const double t = static_cast<double>(firstSample + i / 2) / 8000.0;
        const int16_t v = static_cast<int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * 440.0 * t)));
        memcpy(&pcm[i], &v, 2);
    }
    return pcm;
}

class AudioEncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_codes.clear();
        g_frames.clear();
    }
    std::vector<size_t> FrameSizes() {
        std::vector<size_t> sizes;
        for (auto& f : g_frames) sizes.push_back(f.size());
        return sizes;
    }
    CAudioEncoder m_enc;
};

TEST_F(AudioEncoderTest, CodecNames) {
    struct Case {
        const char* name;
        int codec;
    } cases[] = {
        {"G711", 0}, {"G.711", 0}, {"PCMU", 0}, {"AAC", 1}, {"MPEG4-GENERIC", 1}, {"MP4A", 1},
        {"AACG4-GENERIC", 1}, {"AACG4-GENERIC/8000/1", 1},
        // Unknown names leave the codec as it was after construction: AAC.
        {"pcmu", 1}, {"g711", 1}, {"G711U", 1}, {"", 1},
    };
    for (const Case& c : cases) {
        // A fresh encoder for each name, because Open on an opened one keeps the first codec.
        CAudioEncoder enc;
        EXPECT_EQ(0, enc.Open(Stream(c.name)));
        EXPECT_TRUE(enc.IsOpened());
        EXPECT_EQ(c.codec, enc.Codec()) << c.name;
    }

    // A second Open changes nothing; Close goes back to AAC until the next Open.
    EXPECT_EQ(0, m_enc.Open(Stream("PCMU")));
    EXPECT_EQ(0, m_enc.Open(Stream("AAC")));
    EXPECT_EQ(0, m_enc.Codec());
    EXPECT_EQ(0, m_enc.Close());
    EXPECT_EQ(1, m_enc.Codec());
    EXPECT_FALSE(m_enc.IsOpened());

    // A name that fills the field without its terminating NUL is read within the field.
    AudioStreamParam full = Stream("");
    memset(full.codec, 'G', sizeof full.codec);
    CAudioEncoder enc;
    enc.Open(full);
    EXPECT_EQ(1, enc.Codec());
}

// The codes follow from the 14-bit value plus a bias of 33. For 1000: 250 + 33 = 283, segment 3,
// step 1, so 0x31, inverted to 0xCE. The -1 row pins the rounding of negatives: shifted it is -1,
// magnitude 1, giving 0x7E rather than the 0x7F of negative zero.
TEST_F(AudioEncoderTest, ULawCodesOfKnownSamples) {
    const int16_t samples[] = {0, -1, 32767, -32768, 8, 128, -128, 3, -5, 1000, -1000, 7903 * 4, -2016 * 4};
    const uint8_t codes[] = {0xFF, 0x7E, 0x80, 0x00, 0xFE, 0xEF, 0x6F, 0xFF, 0x7E, 0xCE, 0x4E, 0x80, 0x1F};
    std::vector<uint8_t> pcm(640);
    memcpy(pcm.data(), samples, sizeof samples);
    m_enc.Open(Stream("G711"));
    m_enc.SetEncodeCallBack(RecordFrame);
    EXPECT_EQ(0, m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), static_cast<int>(pcm.size())));
    ASSERT_EQ(1u, g_frames.size());
    EXPECT_EQ(AUDIO_FRAME_ENCODED, g_codes[0]);
    ASSERT_EQ(320u, g_frames[0].size());
    EXPECT_EQ(std::vector<uint8_t>(codes, codes + sizeof codes), std::vector<uint8_t>(g_frames[0].begin(), g_frames[0].begin() + sizeof codes));
    // The rest of the 640 bytes is zero, and silence encodes as 0xFF.
    for (size_t i = sizeof codes; i < 320; ++i) EXPECT_EQ(0xFF, g_frames[0][i]) << i;
}

TEST_F(AudioEncoderTest, ULawEncodesWholeBlocksAndAShortFrameWhole) {
    // Input of 2048 bytes or more is encoded in 2048-byte blocks and the remainder dropped: 5000
    // gives two blocks and loses 904 bytes. Shorter input is encoded whole, two bytes to a code,
    // so 2047 gives 1023 codes and a single byte gives no callback.
    struct Case {
        int len;
        std::vector<size_t> frames;
    } cases[] = {
        {4096, {1024, 1024}}, {5000, {1024, 1024}}, {2048, {1024}}, {640, {320}},
        {1280, {640}},        {2047, {1023}},       {1, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        CAudioEncoder enc;
        enc.Open(Stream("PCMU"));
        enc.SetEncodeCallBack(RecordFrame);
        const std::vector<uint8_t> pcm = Tone(static_cast<size_t>(c.len));
        enc.OnAudioFrame(AUDIO_PCM, pcm.data(), c.len);
        EXPECT_EQ(c.frames, FrameSizes()) << c.len;
    }

    // Each block is encoded from its own bytes: the second of a 5000-byte frame from 2048 on.
    SetUp();
    const std::vector<uint8_t> pcm = Tone(5000);
    m_enc.Open(Stream("G711"));
    m_enc.SetEncodeCallBack(RecordFrame);
    m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), 5000);
    ASSERT_EQ(2u, g_frames.size());
    std::vector<unsigned char> second(1024);
    // The last argument counts bytes, not samples: 2048 bytes fill the 1024 codes.
    m_enc.ULawEncodeBlock(second.data(), reinterpret_cast<const short*>(pcm.data() + 2048), 2048);
    EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.end()), g_frames[1]);
}

TEST_F(AudioEncoderTest, DeliveryFollowsTheCallbackAndTheOpenState) {
    const std::vector<uint8_t> pcm = Tone(640);
    m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), 640);  // not opened
    m_enc.Open(Stream("G711"));
    m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), 640);  // no callback
    m_enc.SetEncodeCallBack(RecordFrame);
    m_enc.OnAudioFrame(AUDIO_PCM, nullptr, 640);
    m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), 0);
    m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), -5);
    // None of the five calls above may deliver: not opened, no callback, null data, zero length,
    // negative length.
    EXPECT_TRUE(g_frames.empty());

    m_enc.OnAudioFrame(AUDIO_G711A, pcm.data(), 640);  // the type is not looked at
    EXPECT_EQ(1u, g_frames.size());
    m_enc.SetEncodeCallBack(nullptr);
    m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), 640);
    EXPECT_EQ(1u, g_frames.size());

    // Close drops the callback; blocks are ignored until the next Open.
    m_enc.SetEncodeCallBack(RecordFrame);
    m_enc.Close();
    m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), 640);
    m_enc.Open(Stream("G711"));
    m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), 640);
    EXPECT_EQ(1u, g_frames.size());
    m_enc.SetEncodeCallBack(RecordFrame);
    m_enc.OnAudioFrame(AUDIO_PCM, pcm.data(), 640);
    EXPECT_EQ(2u, g_frames.size());
}

// What libfaac gives for the encoder calls the invite encoder is expected to make: one list of
// byte ranges of the input per EncodeAAC call, each split into pieces of the encoder's input size.
std::vector<std::vector<uint8_t>> ReferenceAac(const std::vector<uint8_t>& pcm,
                                               const std::vector<std::pair<size_t, size_t>>& calls, int rate,
                                               int channels) {
    unsigned long inputSamples = 0, maxOutput = 0;
    faacEncHandle h = faacEncOpen(rate, channels, &inputSamples, &maxOutput);
    faacEncConfigurationPtr cfg = faacEncGetCurrentConfiguration(h);
    // These settings have to match the encoder's own, since the test compares the output byte for
    // byte.
    cfg->mpegVersion = MPEG2;
    cfg->aacObjectType = LOW;
    cfg->bitRate = 0;
    cfg->bandWidth = rate / channels;
    // Selects ADTS output, whose header fields the AAC test reads.
    cfg->outputFormat = 1;
    cfg->useTns = 0;
    cfg->inputFormat = FAAC_INPUT_FLOAT;
#if FAAC_CFG_VERSION >= 105
    cfg->pnslevel = 0;  // as the talk encoders set it
#endif
    faacEncSetConfiguration(h, cfg);
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> buf(maxOutput);
    for (auto [at, bytes] : calls) {
        std::vector<float> s(bytes / 2);
        for (size_t i = 0; i < s.size(); ++i) {
            int16_t v;
            memcpy(&v, &pcm[at + 2 * i], 2);
            // The float keeps the 16-bit range; it is not scaled to -1..1.
            s[i] = v;
        }
        for (size_t done = 0; done < s.size();) {
            // In mono libfaac takes 1024 samples a call, so a 4096-byte unit makes two calls, and
            // 3000 bytes make one of 1024 and one of 476 samples.
            const size_t n = std::min<size_t>(inputSamples, s.size() - done);
            int r = faacEncEncode(h, reinterpret_cast<int32_t*>(s.data() + done), static_cast<unsigned>(n), buf.data(),
                                  static_cast<unsigned>(maxOutput));
            // The first calls return 0 while the encoder fills its delay, and no frame is recorded
            // for them.
            if (r > 0) out.emplace_back(buf.begin(), buf.begin() + r);
            done += n;
        }
    }
    faacEncClose(h);
    return out;
}

TEST_F(AudioEncoderTest, AacFramesOfWholeUnitsAndOfAShortFrame) {
    // Frames of 4096 (one unit), 3000 (encoded whole), 10000 (two units, 1808 bytes dropped), then
    // units again so that the encoder's delay is passed.
    const std::vector<size_t> frameLens = {4096, 3000, 10000, 4096, 4096, 4096, 4096};
    std::vector<uint8_t> pcm;
    std::vector<std::pair<size_t, size_t>> calls;
    for (size_t len : frameLens) {
        const size_t at = pcm.size();
        // at / 2 turns the byte offset into a sample index, so the tone runs on across frames
        // without a jump.
        const std::vector<uint8_t> part = Tone(len, at / 2);
        pcm.insert(pcm.end(), part.begin(), part.end());
        if (len < 4096) calls.push_back({at, len});
        // For the 10000-byte frame at offset 7096 this adds units at 7096 and 11192. The dropped
        // tail stays in pcm, which keeps later offsets in line with the frames passed in.
        for (size_t u = 0; u + 4096 <= len; u += 4096) calls.push_back({at + u, 4096});
    }

    m_enc.Open(Stream("MPEG4-GENERIC", 8000, 16, 1));
    m_enc.SetEncodeCallBack(RecordFrame);
    // The order in the step matters: at advances by the current frame's length before i moves on.
    for (size_t at = 0, i = 0; i < frameLens.size(); at += frameLens[i], ++i)
        EXPECT_EQ(0, m_enc.OnAudioFrame(AUDIO_PCM, pcm.data() + at, static_cast<int>(frameLens[i])));

    const auto expected = ReferenceAac(pcm, calls, 8000, 1);
    // Without this, two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, g_frames);
    for (size_t i = 0; i < g_frames.size(); ++i) {
        const std::vector<uint8_t>& f = g_frames[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(AUDIO_FRAME_ENCODED, g_codes[i]);
        ASSERT_GE(f.size(), 7u);
        EXPECT_EQ(0xFF, f[0]);
        // The mask leaves out the MPEG version bit, checked next, and the CRC bit.
        EXPECT_EQ(0xF0, f[1] & 0xF6) << "ADTS sync word, layer 0";
        EXPECT_EQ(1, (f[1] >> 3) & 1) << "MPEG-2";
        EXPECT_EQ(1, f[2] >> 6) << "AAC-LC";
        EXPECT_EQ(11, (f[2] >> 2) & 0xF) << "8000 samples/s";
        EXPECT_EQ(1, ((f[2] & 1) << 2) | (f[3] >> 6)) << "mono";
        // The 13-bit frame length spans three bytes and includes the header. For 200 bytes f[4] is
        // 25 and the other bits are 0: 25 << 3 = 200.
        EXPECT_EQ(f.size(), static_cast<size_t>(((f[3] & 3) << 11) | (f[4] << 3) | (f[5] >> 5)));
    }
}

TEST_F(AudioEncoderTest, AacWithoutARateOrAChannelEncodesNothing) {
    for (auto [rate, channels] : {std::pair<int, int>{8000, 0}, {0, 1}, {8000, -2}}) {
        CAudioEncoder enc;
        enc.Open(Stream("AAC", rate, 16, channels));
        enc.SetEncodeCallBack(RecordFrame);
        const std::vector<uint8_t> pcm = Tone(4096);
        // Several units, so that an empty result cannot be put down to the encoder's delay alone.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(0, enc.OnAudioFrame(AUDIO_PCM, pcm.data(), 4096));
        EXPECT_EQ(0, enc.EncodeAAC(nullptr, reinterpret_cast<const short*>(pcm.data()), 4096));
    }
    EXPECT_TRUE(g_frames.empty());
}

}  // namespace

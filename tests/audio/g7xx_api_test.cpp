// The coders as a host sees them: the public header and the shared library only.
#include <gtest/gtest.h>

#include <qxnetsdk.h>

#include <cmath>
#include <vector>

namespace {

TEST(G7xxApiTest, G711IsUsableFromTheHost) {
    EXPECT_EQ(0xD5, G711::ALawEncode(static_cast<short int>(0)));
    EXPECT_EQ(32124, G711::ULawDecode(0x80));
    short int pcm[3] = {100, -100, 20000};
    unsigned char codes[3];
    // Lengths and results are in bytes on the linear side: 6 bytes of samples make 3 codes, and 3
    // codes decode to 6 bytes.
    EXPECT_EQ(3u, G711::ULawEncode(codes, pcm, sizeof pcm));
    short int back[3];
    EXPECT_EQ(6u, G711::ULawDecode(back, codes, 3));
    // The tolerance grows with the sample because the companded step does: 100 allows 100 / 16 + 8
    // = 14 (integer division), 20000 allows 1258.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pcm[i], back[i], std::abs(pcm[i]) / 16 + 8);
}

// A host-allocated coder carries a tone through 32 kbit/s ADPCM and back.
TEST(G7xxApiTest, G726CodesAToneThroughItsBufferForms) {
    static_assert(sizeof(G726) == 104, "the host allocates the coder");
    G726 encoder, decoder;
    for (G726* g : {&encoder, &decoder}) {
        g->SetLaw(G726::PCM16);
        g->SetRate(G726::Rate32kBits);
        g->Reset();
    }
    std::vector<short int> tone(1600);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<short int>(8000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 8000 + 0.3));
    std::vector<unsigned char> adpcm(tone.size() / 2);
    // The input length is in bytes but the result counts bits: 3200 bytes are 1600 samples, at 4
    // bits each 6400 bits, which fill the 800 bytes of adpcm. Decode takes that bit count and
    // returns bytes.
    ASSERT_EQ(4 * tone.size(), encoder.Encode(adpcm.data(), 0, tone.data(), 2 * tone.size()));
    std::vector<short int> out(tone.size());
    ASSERT_EQ(2 * tone.size(), decoder.Decode(out.data(), adpcm.data(), 0, 4 * tone.size()));

    double signal = 0, noise = 0;
    for (size_t i = 400; i < tone.size(); ++i) {  // after the adaptation
        // The sums skip 400 samples, 50 ms at 8000 Hz.
        signal += double(tone[i]) * tone[i];
        noise += double(tone[i] - out[i]) * (tone[i] - out[i]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 25.0);
}

}  // namespace

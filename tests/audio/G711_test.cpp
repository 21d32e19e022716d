/*
 * Checks the G.711 coders and the A-law/mu-law converters against the ITU sweep files, against
 * fixed values and against each other. Two helpers turn a code into its rank on its law's scale,
 * so the tests can compare codes by signal order, which the raw bit patterns do not follow. The
 * sweep test runs from a table with one row a law and feeds the single-value functions first, then
 * the buffer forms with the same data. The later tests need no vector files and cover
 * decode/encode inverses, conversion between the laws and the edges of the buffer forms.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "itu_vectors.h"
#include "qxnetsdk/qx_g7xx.h"

namespace {

std::vector<uint16_t> Sweep(const char* name) { return qxtest::ReadItuWords(qxtest::ItuFile("itu-g711", name)); }

// Position of a code on its law's scale of levels, negative below zero.
int ALawLevel(unsigned char code) {
    // The XOR undoes the inversion of alternate bits in A-law codes, and a set top bit means
    // positive. 0xD5 gives 0 and 0xAA gives 127; on the other side -m - 1 puts 0x55 at -1 and 0x2A
    // at -128, so no two codes share a level.
    const int m = (code ^ 0x55) & 0x7F;
    return (code & 0x80) ? m : -m - 1;
}
int ULawLevel(unsigned char code) {
    // Mu-law codes are stored inverted, so 0x80 gives 127 and 0x00 gives -127. 0xFF and 0x7F both
    // give 0, which makes the strict comparisons in the tests skip that pair.
    const int m = ~code & 0x7F;
    return (code & 0x80) ? m : -m;
}

// The single-value and buffer entries are filled from the same overloaded names; the pointer types
// here select the overload.
struct SweepCase {
    const char* law;
    const char* codes;      // the sweep encoded
    const char* decoded;    // those codes decoded
    const char* roundTrip;  // the sweep encoded and decoded
    unsigned char (*encode)(short int);
    int (*decode)(unsigned char);
    unsigned int (*encodeBuffer)(unsigned char*, short int*, unsigned int);
    unsigned int (*decodeBuffer)(short int*, const unsigned char*, unsigned int);
};

const SweepCase kSweeps[] = {
    {"A-law", "sweep-r.a", "sweep-r.a-a", "sweep-r.rea", G711::ALawEncode, G711::ALawDecode, G711::ALawEncode,
     G711::ALawDecode},
    {"mu-law", "sweep-r.u", "sweep-r.u-u", "sweep-r.reu", G711::ULawEncode, G711::ULawDecode, G711::ULawEncode,
     G711::ULawDecode},
};

// The sweep holds every 16-bit value once, so this covers every input of the encoders.
TEST(G711Test, SweepEqualsTheItuReferencesWordForWord) {
    std::vector<uint16_t> src = Sweep("sweep.src");
    ASSERT_EQ(65536u, src.size()) << "missing " << qxtest::ItuFile("itu-g711", "sweep.src");
    // Words from 0x8000 up become the negative samples: 0xFFFF is -1.
    std::vector<short int> samples(src.begin(), src.end());
    for (const SweepCase& c : kSweeps) {
        SCOPED_TRACE(c.law);
        const std::vector<uint16_t> codes = Sweep(c.codes), decoded = Sweep(c.decoded), roundTrip = Sweep(c.roundTrip);
        // The loop below indexes these three vectors by the size of src, so a shorter file has to
        // stop the test here.
        ASSERT_EQ(src.size(), codes.size());
        ASSERT_EQ(src.size(), decoded.size());
        ASSERT_EQ(src.size(), roundTrip.size());

        size_t bad = 0, first = 0;
        for (size_t i = 0; i < src.size(); ++i) {
            const unsigned char code = c.encode(samples[i]);
            // Decoding the reference code and decoding our own code are checked apart, so a
            // decoder error shows even where the encoder is wrong too. The casts to uint16_t bring
            // negative results into the form of the file's words: -8 becomes 65528.
            const bool ok = code == codes[i] && static_cast<uint16_t>(c.decode(static_cast<unsigned char>(codes[i]))) ==
                                                    decoded[i] &&
                            static_cast<uint16_t>(c.decode(code)) == roundTrip[i];
            // Counting and keeping the first index gives one message a law instead of up to 65536.
            if (!ok && bad++ == 0) first = i;
        }
        EXPECT_EQ(0u, bad) << "first mismatch at word " << first;

        // The buffer forms over the whole sweep.
        std::vector<unsigned char> packed(src.size());
        // The size argument is in bytes of samples, 131072 here, while the result counts the codes
        // written, 65536.
        EXPECT_EQ(src.size(), c.encodeBuffer(packed.data(), samples.data(), 2 * src.size()));
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), codes.begin()));
        std::vector<short int> out(src.size());
        // Here the size is the number of codes and the result is in bytes, two for each sample.
        EXPECT_EQ(2 * src.size(), c.decodeBuffer(out.data(), packed.data(), packed.size()));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), roundTrip.begin(),
                               [](short int a, uint16_t b) { return static_cast<uint16_t>(a) == b; }));
    }
}

TEST(G711Test, EveryCodeDecodesToALevelThatEncodesBackToIt) {
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<unsigned char>(c);
        EXPECT_EQ(code, G711::ALawEncode(static_cast<short int>(G711::ALawDecode(code)))) << c;
        // Negative zero (0x7F) decodes to 0, whose code is the positive zero.
        const unsigned char mu = c == 0x7F ? 0xFF : code;
        EXPECT_EQ(mu, G711::ULawEncode(static_cast<short int>(G711::ULawDecode(code)))) << c;
    }
    // The levels rise with the codes' order.
    for (int c = 0; c < 256; ++c) {
        // Comparing each code with each other one checks the whole order, not just neighbours.
        for (int d = 0; d < 256; ++d) {
            const auto a = static_cast<unsigned char>(c), b = static_cast<unsigned char>(d);
            if (ALawLevel(a) < ALawLevel(b)) {
                EXPECT_LT(G711::ALawDecode(a), G711::ALawDecode(b));
            }
            if (ULawLevel(a) < ULawLevel(b)) {
                EXPECT_LT(G711::ULawDecode(a), G711::ULawDecode(b));
            }
        }
    }
}

TEST(G711Test, KnownValues) {
    struct Encode {
        short int sample;
        unsigned char alaw, ulaw;
    };
    // 0 and -1 lie on either side of the sign change, and the last two samples are the ends of the
    // 16-bit range.
    const Encode encodes[] = {{0, 0xD5, 0xFF}, {-1, 0x55, 0x7F}, {32767, 0xAA, 0x80}, {-32768, 0x2A, 0x00}};
    for (const Encode& e : encodes) {
        EXPECT_EQ(e.alaw, G711::ALawEncode(e.sample)) << e.sample;
        EXPECT_EQ(e.ulaw, G711::ULawEncode(e.sample)) << e.sample;
    }
    // A-law has no zero level: its smallest positive code decodes to 8.
    EXPECT_EQ(8, G711::ALawDecode(0xD5));
    EXPECT_EQ(32256, G711::ALawDecode(0xAA));
    EXPECT_EQ(-32256, G711::ALawDecode(0x2A));
    EXPECT_EQ(0, G711::ULawDecode(0xFF));
    EXPECT_EQ(32124, G711::ULawDecode(0x80));
    EXPECT_EQ(-32124, G711::ULawDecode(0x00));

    // 0xD5 stands for 8, so it becomes mu-law 0xFE, one level above zero, and not 0xFF.
    EXPECT_EQ(0xFE, G711::ALawToULaw(0xD5));
    EXPECT_EQ(0x80, G711::ALawToULaw(0xAA));
    EXPECT_EQ(0xD5, G711::ULawToALaw(0xFF));
    EXPECT_EQ(0xAA, G711::ULawToALaw(0x80));
}

// A widely copied form of the G.711 conversion tables maps A-law 0x1A to mu-law 0x30 and
// mu-law 0x2F to A-law 0x05. G.711 pairs A-law 0x1A (-4032) with mu-law 0x2F (-4092): each lies
// in the other's decision interval, the neighbours lie a step further off.
TEST(G711Test, ConversionPairsALaw1AWithMuLaw2F) {
    EXPECT_EQ(0x2F, G711::ALawToULaw(0x1A));
    EXPECT_EQ(0xAF, G711::ALawToULaw(0x9A));
    EXPECT_EQ(0x1A, G711::ULawToALaw(0x2F));
    EXPECT_EQ(0x9A, G711::ULawToALaw(0xAF));
    // Going through linear samples has to agree with the direct conversion for this pair.
    EXPECT_EQ(0x2F, G711::ULawEncode(static_cast<short int>(G711::ALawDecode(0x1A))));
    EXPECT_EQ(0x1A, G711::ALawEncode(static_cast<short int>(G711::ULawDecode(0x2F))));
}

TEST(G711Test, ConversionsKeepSignOrderAndComeBackWithinOneLevel) {
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<unsigned char>(c);
        const auto flipped = static_cast<unsigned char>(c ^ 0x80);
        EXPECT_EQ(G711::ALawToULaw(code) ^ 0x80, G711::ALawToULaw(flipped)) << c;
        EXPECT_EQ(G711::ULawToALaw(code) ^ 0x80, G711::ULawToALaw(flipped)) << c;
        EXPECT_LE(std::abs(ALawLevel(G711::ULawToALaw(G711::ALawToULaw(code))) - ALawLevel(code)), 1) << c;
        // A trip can end one level off: 0xFF becomes A-law 0xD5, which comes back as 0xFE, level 1
        // instead of 0.
        EXPECT_LE(std::abs(ULawLevel(G711::ALawToULaw(G711::ULawToALaw(code))) - ULawLevel(code)), 1) << c;
        for (int d = 0; d < 256; ++d) {
            const auto other = static_cast<unsigned char>(d);
            // The source levels differ strictly but the results may be equal, since neighbouring
            // codes may merge in the other law.
            if (ALawLevel(code) < ALawLevel(other)) {
                EXPECT_LE(ULawLevel(G711::ALawToULaw(code)), ULawLevel(G711::ALawToULaw(other))) << c << " " << d;
            }
            if (ULawLevel(code) < ULawLevel(other)) {
                EXPECT_LE(ALawLevel(G711::ULawToALaw(code)), ALawLevel(G711::ULawToALaw(other))) << c << " " << d;
            }
        }
    }
}

TEST(G711Test, BufferFormsCodeWholeElementsAndNothingBeyond) {
    short int samples[4] = {0, -1, 32767, -32768};
    unsigned char codes[8];

    memset(codes, 0xEE, sizeof codes);
    // Seven bytes hold three whole samples; the odd byte is dropped and codes[3] keeps its fill
    // value.
    EXPECT_EQ(3u, G711::ALawEncode(codes, samples, 7));
    EXPECT_EQ(0xD5, codes[0]);
    EXPECT_EQ(0x55, codes[1]);
    EXPECT_EQ(0xAA, codes[2]);
    EXPECT_EQ(0xEE, codes[3]);

    memset(codes, 0xEE, sizeof codes);
    EXPECT_EQ(0u, G711::ULawEncode(codes, samples, 1));
    EXPECT_EQ(0xEE, codes[0]);
    EXPECT_EQ(3u, G711::ULawEncode(codes, samples, 7));
    EXPECT_EQ(0x80, codes[2]);
    EXPECT_EQ(0xEE, codes[3]);

    const unsigned char in[5] = {0x00, 0x80, 0xFF, 0x2A, 0xD5};
    short int out[6];
    using DecodeBuffer = unsigned int (*)(short int*, const unsigned char*, unsigned int);
    const DecodeBuffer forms[] = {G711::ALawDecode, G711::ULawDecode};  // mu-law last
    for (DecodeBuffer form : forms) {
        // Refilled for each form, so that out[5] is a fresh guard behind the five samples.
        for (short int& s : out) s = 0x1234;
        EXPECT_EQ(10u, form(out, in, 5));
        EXPECT_EQ(0x1234, out[5]);
    }
    // The array still holds the output of the mu-law form, which ran last.
    EXPECT_EQ(-32124, out[0]);
    EXPECT_EQ(32124, out[1]);

    unsigned char conv[6];
    memset(conv, 0xEE, sizeof conv);
    EXPECT_EQ(5u, G711::ALawToULaw(conv, in, 5));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(G711::ALawToULaw(in[i]), conv[i]);
    EXPECT_EQ(0xEE, conv[5]);
    EXPECT_EQ(5u, G711::ULawToALaw(conv, in, 5));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(G711::ULawToALaw(in[i]), conv[i]);
    EXPECT_EQ(0u, G711::ULawToALaw(conv, in, 0));
}

}  // namespace

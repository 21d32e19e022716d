/*
 * Tests the G.726 coder at its four rates: against the ITU sequences, against the G.711 functions,
 * over whole input ranges and for the bit packing of its buffer forms. The coder is adaptive, so
 * each result depends on the inputs before it; tests therefore start from a coder that has had its
 * law and rate set and then been reset, and copy that object when several coders must start alike.
 * Single-value calls serve as the yardstick for the buffer calls, which take a bit offset and must
 * leave the same bytes and the same state. State is compared and inspected as raw memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "itu_vectors.h"
#include "qxnetsdk/qx_g7xx.h"

namespace {

// An enumerator's value is the number of bits in a code, 2 to 5, and the tests use it directly in
// shifts and size calculations.
const G726::Rate kRates[] = {G726::Rate16kBits, G726::Rate24kBits, G726::Rate32kBits, G726::Rate40kBits};

// Returns a coder in the reset state. The object is cleared first so that it starts from defined
// bytes, and Reset comes last; it keeps the law and rate set before it.
G726 MakeCoder(G726::Law law, G726::Rate rate) {
    G726 g;
    memset(&g, 0, sizeof g);
    g.SetLaw(law);
    g.SetRate(rate);
    g.Reset();
    return g;
}

std::vector<uint16_t> Sequence(const std::string& name) { return qxtest::ReadItuWords(qxtest::ItuFile("itu-g726", name)); }

// G.726 codes 8000 samples a second, so 2 bits a code give "16" and 5 bits give "40", as used in
// the file names.
std::string Kbit(int rate) { return std::to_string(rate * 8); }

// Position of a G.711 code on its law's scale of levels (both mu-law zeros are level 0).
int Level(G726::Law law, unsigned code) {
    // The positive side starts at 1 and the negative side at 0 (0xD5 gives 1, 0x55 gives 0), so
    // the two codes around zero are one level apart and differences can be taken across the sign.
    if (law == G726::ALaw) {
        const int m = (code ^ 0x55) & 0x7F;
        return (code & 0x80) ? m + 1 : -m;
    }
    const int m = ~code & 0x7F;
    return (code & 0x80) ? m : -m;
}

// ---------------------------------------------------------------------------------------------
// The G.726 Appendix II sequences, each from the reset state.

struct ItuCase {
    // Becomes part of the test's name, where gtest accepts only letters, digits and underscores.
    std::string name;
    G726::Rate rate;
    G726::Law law;  // input law of an encoder, output law of a decoder
    bool encode;
    std::string input, reference;
};

// Builds 14 cases a rate, 56 in all: for each of two signal sets and two laws, one encoding and a
// decoding to either law, then two decodings of a separate code sequence. The file names are put
// together from the same parts; at 16 kbit/s, set "n" and A-law, "nrm.a" encodes to "rn16fa.i",
// which decodes to "rn16fa.o" in A-law and "rn16fx.o" in mu-law.
std::vector<ItuCase> ItuCases() {
    std::vector<ItuCase> cases;
    for (G726::Rate rate : kRates) {
        const std::string k = Kbit(rate);
        for (const char* set : {"n", "v"}) {
            const std::string source = set[0] == 'n' ? "nrm" : "ovr";
            for (G726::Law law : {G726::ALaw, G726::uLaw}) {
                const std::string l = law == G726::ALaw ? "a" : "m";
                const std::string other = law == G726::ALaw ? "x" : "c";  // the codes decoded to the other law
                const G726::Law otherLaw = law == G726::ALaw ? G726::uLaw : G726::ALaw;
                const std::string otherName = law == G726::ALaw ? "m" : "a";
                const std::string codes = "r" + std::string(set) + k + "f" + l + ".i";
                cases.push_back({"Encode_" + source + "_" + l + "_" + k, rate, law, true, source + "." + l, codes});
                // The codes file is this case's input and was the reference of the encoding case
                // above. Cutting the last two characters removes ".i", whose dot a test name may
                // not hold.
                cases.push_back({"Decode_" + codes.substr(0, codes.size() - 2) + "_to_" + l, rate, law, false, codes,
                                 "r" + std::string(set) + k + "f" + l + ".o"});
                cases.push_back({"Decode_" + codes.substr(0, codes.size() - 2) + "_to_" + otherName, rate, otherLaw,
                                 false, codes, "r" + std::string(set) + k + "f" + other + ".o"});
            }
        }
        // These codes are not the reference of an encoding case, so they are used for decoding
        // alone.
        for (G726::Law law : {G726::ALaw, G726::uLaw}) {
            const std::string l = law == G726::ALaw ? "a" : "m";
            cases.push_back({"Decode_i" + k + "_to_" + l, rate, law, false, "i" + k, "ri" + k + "f" + l + ".o"});
        }
    }
    return cases;
}

// gtest finds this by argument-dependent lookup and prints the file names instead of the raw bytes
// of the case, so it has to stay in the namespace of ItuCase.
void PrintTo(const ItuCase& c, std::ostream* os) { *os << c.input << " -> " << c.reference; }

class G726ItuTest : public testing::TestWithParam<ItuCase> {};

// One coder runs through the whole sequence, so an error in its state can spoil the words after
// it; the first mismatch is the one to look at.
TEST_P(G726ItuTest, ReproducesTheReferenceFromReset) {
    const ItuCase& c = GetParam();
    const std::vector<uint16_t> input = Sequence(c.input), reference = Sequence(c.reference);
    ASSERT_FALSE(input.empty()) << "missing " << qxtest::ItuFile("itu-g726", c.input);
    ASSERT_EQ(input.size(), reference.size());
    G726 coder = MakeCoder(c.law, c.rate);
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        // The full return value is compared, so stray bits above the code or the G.711 byte count
        // as a mismatch too.
        const unsigned out = c.encode ? coder.Encode(input[i]) : coder.Decode(input[i]);
        if (out != reference[i] && bad++ == 0) first = i;
    }
    EXPECT_EQ(0u, bad) << "first mismatch at word " << first << " of " << input.size();
}

// The buffer forms over the same sequences: the codes packed into one bit stream by calls of 37
// inputs each (so the state and the bit position carry from call to call and across bytes),
// then unpacked; decoding reads the reference's input packed the same way.
TEST_P(G726ItuTest, BufferFormsReproduceTheReferenceFromReset) {
    const ItuCase& c = GetParam();
    const std::vector<uint16_t> input = Sequence(c.input), reference = Sequence(c.reference);
    ASSERT_FALSE(input.empty()) << "missing " << qxtest::ItuFile("itu-g726", c.input);
    ASSERT_EQ(input.size(), reference.size());
    const unsigned rate = c.rate;
    const size_t n = input.size();
    // 37 is odd, so at each rate the second call starts inside a byte: after 74, 111, 148 or 185
    // bits, that is at bit 2, 7, 4 or 1.
    constexpr size_t kCall = 37;
    // Reads code i from the bit stream, lowest bit first. With 3 bits a code, code 2 takes bits 6
    // and 7 of byte 0 and bit 0 of byte 1.
    auto codeAt = [rate](const std::vector<unsigned char>& bits, size_t i) {
        unsigned code = 0;
        for (unsigned b = 0; b < rate; ++b) {
            const size_t at = i * rate + b;
            code |= ((bits[at / 8] >> (at % 8)) & 1u) << b;
        }
        return code;
    };
    G726 coder = MakeCoder(c.law, c.rate);
    // The division rounds down, so the extra bytes make room for a last, partly filled byte. The
    // zeros matter for decoding, where the bits are only ORed in.
    std::vector<unsigned char> out, packed(n * rate / 8 + 2, 0);
    if (c.encode) {
        const std::vector<unsigned char> bytes(input.begin(), input.end());
        for (size_t i = 0; i < n; i += kCall) {
            const unsigned count = static_cast<unsigned>(std::min(kCall, n - i));
            // The buffer pointer stays the same and the position is passed as a bit offset. The
            // result counts bits, not codes.
            ASSERT_EQ(count * rate, coder.Encode(packed.data(), static_cast<int>(i * rate), &bytes[i], count));
        }
        for (size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(codeAt(packed, i)));
    } else {
        // Packs the reference codes without the coder's help, so that a fault in Encode cannot
        // hide one in Decode.
        for (size_t i = 0; i < n; ++i) {
            for (unsigned b = 0; b < rate; ++b) {
                const size_t at = i * rate + b;
                if ((input[i] >> b) & 1u) packed[at / 8] |= static_cast<unsigned char>(1u << (at % 8));
            }
        }
        out.resize(n);
        for (size_t i = 0; i < n; i += kCall) {
            const unsigned count = static_cast<unsigned>(std::min(kCall, n - i));
            // The input size is in bits and the result in bytes, which for G.711 output is one for
            // each code.
            ASSERT_EQ(count, coder.Decode(&out[i], packed.data(), static_cast<int>(i * rate), count * rate));
        }
    }
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < n; ++i)
        if (out[i] != reference[i] && bad++ == 0) first = i;
    EXPECT_EQ(0u, bad) << "first mismatch at word " << first << " of " << n;
}

// The case name ends up in the full test name, as in
// AppendixII/G726ItuTest.ReproducesTheReferenceFromReset/Encode_nrm_a_16.
INSTANTIATE_TEST_SUITE_P(AppendixII, G726ItuTest, testing::ValuesIn(ItuCases()),
                         [](const testing::TestParamInfo<ItuCase>& info) { return info.param.name; });

// Linear input is the G.711 input without the G.711 step: the samples that the A-law and mu-law
// inputs decode to give the same codes, whatever their two lowest bits.
TEST(G726Test, LinearInputGivesTheReferenceCodes) {
    for (G726::Rate rate : kRates) {
        for (G726::Law law : {G726::ALaw, G726::uLaw}) {
            const std::string l = law == G726::ALaw ? "a" : "m";
            SCOPED_TRACE(Kbit(rate) + " kbit/s, " + l);
            const std::vector<uint16_t> input = Sequence("nrm." + l), codes = Sequence("rn" + Kbit(rate) + "f" + l + ".i");
            ASSERT_EQ(input.size(), codes.size());
            ASSERT_FALSE(input.empty());
            G726 coder = MakeCoder(G726::PCM16, rate);
            size_t bad = 0;
            for (size_t i = 0; i < input.size(); ++i) {
                const auto code = static_cast<unsigned char>(input[i]);
                const int sample = law == G726::ALaw ? G711::ALawDecode(code) : G711::ULawDecode(code);
                // Runs the two lowest bits through 0 to 3 as i grows, so a sample of 8 is passed
                // as 8, 9, 10 or 11. The cast removes the sign extension before the upper half is
                // filled with a pattern that must have no effect.
                const unsigned word = static_cast<uint16_t>(sample | static_cast<int>(i & 3)) | 0x5A5A0000u;
                if (coder.Encode(word) != codes[i]) ++bad;
            }
            EXPECT_EQ(0u, bad);
        }
    }
}

// Decoding to G.711 and coding again gives the same codes (synchronous tandem coding), and the
// linear output is the signal that the G.711 output codes, within the one level the adjustment
// moves it.
TEST(G726Test, TandemCodingKeepsTheCodesAndLinearOutputMatchesTheG711Output) {
    for (G726::Rate rate : kRates) {
        for (const char* set : {"n", "v"}) {
            for (G726::Law law : {G726::ALaw, G726::uLaw}) {
                const std::string name = "r" + std::string(set) + Kbit(rate) + "f" + (law == G726::ALaw ? "a" : "m") + ".i";
                SCOPED_TRACE(name);
                const std::vector<uint16_t> codes = Sequence(name);
                ASSERT_FALSE(codes.empty());
                // The encoder is copied before the first code, so it starts in the same reset
                // state as the decoder. The linear decoder gets the same codes, but its output
                // skips the G.711 step.
                G726 decoder = MakeCoder(law, rate), encoder = decoder, linear = MakeCoder(G726::PCM16, rate);
                size_t tandemBad = 0, linearBad = 0;
                for (uint16_t code : codes) {
                    const unsigned pcm = decoder.Decode(code);
                    if (encoder.Encode(pcm) != code) ++tandemBad;
                    // A linear sample comes back sign-extended in an unsigned value; the cast
                    // through int recovers the negative ones.
                    const auto sample = static_cast<short int>(static_cast<int>(linear.Decode(code)));
                    const unsigned char direct = law == G726::ALaw ? G711::ALawEncode(sample) : G711::ULawEncode(sample);
                    if (std::abs(Level(law, direct) - Level(law, pcm)) > 1) ++linearBad;
                }
                EXPECT_EQ(0u, tandemBad);
                EXPECT_EQ(0u, linearBad);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Every input word and every code.

TEST(G726Test, EveryInputWordUsesOnlyItsCodingBits) {
    for (G726::Rate rate : kRates) {
        SCOPED_TRACE(Kbit(rate));
        // Copied for each word below, so that each is coded from the reset state and not from what
        // earlier words left behind.
        const G726 reset = MakeCoder(G726::PCM16, rate);
        size_t bad = 0;
        for (unsigned x = 0; x < 65536; ++x) {
            G726 a = reset, b = reset, c = reset;
            const unsigned code = a.Encode(x);
            // The two lowest bits and everything above the low 16 are ignored.
            if (code >= (1u << rate) || b.Encode(x & ~3u) != code || c.Encode(x | 0xFFFF0000u) != code) ++bad;
        }
        EXPECT_EQ(0u, bad);
        for (unsigned v = 0; v < 256; ++v) {
            for (G726::Law law : {G726::ALaw, G726::uLaw}) {
                G726 log = MakeCoder(law, rate), lin = reset;
                const auto code = static_cast<unsigned char>(v);
                const int sample = law == G726::ALaw ? G711::ALawDecode(code) : G711::ULawDecode(code);
                // Coding a G.711 byte has to equal coding its decoded sample as linear input. The
                // set bits 8 to 15 check that the logarithmic coder looks at the low byte only.
                EXPECT_EQ(lin.Encode(static_cast<uint16_t>(sample)), log.Encode(v | 0xFF00u)) << v;
            }
        }
    }
}

TEST(G726Test, EveryCodeDecodesFromItsLowBitsIntoRange) {
    for (G726::Rate rate : kRates) {
        for (G726::Law law : {G726::uLaw, G726::ALaw, G726::PCM16}) {
            SCOPED_TRACE(Kbit(rate) + " kbit/s, law " + std::to_string(law));
            const G726 reset = MakeCoder(law, rate);
            for (unsigned code = 0; code < (1u << rate); ++code) {
                G726 a = reset, b = reset;
                const unsigned out = a.Decode(code);
                // Sets the bits above the code: at 3 bits, bits 3 to 31. They may change neither
                // the output nor, by the next check, the state kept for later codes.
                EXPECT_EQ(out, b.Decode(code | (~0u << rate))) << code;
                EXPECT_EQ(0, memcmp(&a, &b, sizeof a));
                if (law == G726::PCM16) {
                    const int sample = static_cast<int>(out);
                    // The two lowest bits of linear output are zero, so the upper limit is 32764,
                    // the largest multiple of 4 in 16 bits.
                    EXPECT_EQ(0, sample % 4) << code;
                    EXPECT_GE(sample, -32768);
                    EXPECT_LE(sample, 32764);
                } else {
                    EXPECT_LT(out, 256u) << code;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Layout, Reset, SetLaw and SetRate.

TEST(G726Test, ResetPutsTheStandardsValuesAtTheirOffsets) {
    G726 g;
    // A nonzero fill shows a word that Reset fails to write: it would keep 0x5A5A5A5A. With zeros,
    // the many words expected to be 0 would pass untouched.
    memset(&g, 0x5A, sizeof g);
    g.SetLaw(G726::ALaw);
    g.SetRate(G726::Rate24kBits);
    g.Reset();
    int32_t words[26];
    // The table below covers the object word by word, so a member added or resized has to be met
    // by a change here.
    static_assert(sizeof words == sizeof(G726), "26 words");
    memcpy(words, &g, sizeof words);
    struct Word {
        size_t offset;
        int32_t value;
    };
    // The first two words are the law and the rate set above; the others are the reset state.
    // Offsets are in bytes, so 96 is words[24].
    const Word expected[] = {{0, 1},      {4, 3},      {8, 0},      {12, 0},     {16, 0},     {20, 0},     {24, 0},
                             {28, 0},     {32, 0},     {36, 0},     {40, 0},     {44, 0},     {48, 0},     {52, 32},
                             {56, 32},    {60, 32},    {64, 32},    {68, 32},    {72, 32},    {76, 0},     {80, 0},
                             {84, 32},    {88, 32},    {92, 0},     {96, 34816}, {100, 544}};
    for (const Word& w : expected) EXPECT_EQ(w.value, words[w.offset / 4]) << "offset " << w.offset;
}

TEST(G726Test, SetLawAndSetRateIgnoreValuesOutsideTheirRange) {
    G726 g = MakeCoder(G726::uLaw, G726::Rate32kBits);
    // The rejected values lie just outside either end of each range, and the checks after them
    // expect the settings made by MakeCoder.
    g.SetLaw(static_cast<G726::Law>(3));
    g.SetLaw(static_cast<G726::Law>(-1));
    g.SetRate(static_cast<G726::Rate>(1));
    g.SetRate(static_cast<G726::Rate>(6));
    EXPECT_EQ(G726::uLaw, g.law);
    EXPECT_EQ(G726::Rate32kBits, g.rate);
    g.SetLaw(G726::PCM16);
    g.SetRate(G726::Rate40kBits);
    EXPECT_EQ(G726::PCM16, g.law);
    EXPECT_EQ(G726::Rate40kBits, g.rate);
    g.Reset();
    EXPECT_EQ(G726::PCM16, g.law);
    EXPECT_EQ(G726::Rate40kBits, g.rate);
}

// A host that never set law and rate (or set nothing at all) gets nothing coded, and nothing
// is read from outside a table; a state of garbage words codes within range.
TEST(G726Test, InvalidLawOrRateCodesNothing) {
    G726 g;
    // With all bits set, law and rate both read as -1, which neither setter would accept.
    memset(&g, 0xFF, sizeof g);
    unsigned char buf[16];
    memset(buf, 0xEE, sizeof buf);
    const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0u, g.Encode(0x1234u));
    EXPECT_EQ(0u, g.Decode(0x3u));
    EXPECT_EQ(0u, g.Encode(buf, 0, src, sizeof src));
    EXPECT_EQ(0u, g.Decode(buf, src, 0, 64));
    // With the law now valid, the calls below must still be refused because of the rate alone.
    g.SetLaw(G726::ALaw);  // rate still invalid
    EXPECT_EQ(0u, g.Encode(buf, 0, src, sizeof src));
    EXPECT_EQ(0u, g.Decode(buf, src, 0, 64));
    for (unsigned char b : buf) EXPECT_EQ(0xEE, b);

    // The fixed seed repeats the same garbage in each run on a given C library.
    srand(7);
    for (G726::Rate rate : kRates) {
        unsigned char garbage[sizeof(G726)];
        for (unsigned char& b : garbage) b = static_cast<unsigned char>(rand());
        memcpy(&g, garbage, sizeof g);
        // The garbage also covered law and rate, so both are set again; the remaining words stay
        // as they are because Reset is not called.
        g.SetLaw(G726::uLaw);
        g.SetRate(rate);
        // Encoding and decoding alternate on one object, so each continues from the state the
        // other left. The inputs reach 73963 and so go past 16 bits.
        for (unsigned i = 0; i < 2000; ++i) {
            EXPECT_LT(g.Encode(i * 37u), 1u << rate);
            EXPECT_LT(g.Decode(i), 256u);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Packing of the buffer forms, least significant bit first.

// The bytes as the packing rule makes them: the codes' bits from bitOffset on, the rest of the
// last byte written cleared, every other bit as it was.
std::vector<unsigned char> Packed(std::vector<unsigned char> bytes, size_t bitOffset, const std::vector<unsigned>& codes,
                                  int rate) {
    // The buffer was passed by value, so the caller's copy stays unchanged for the real call. One
    // 3-bit code at offset 6 fills bits 6 and 7 of byte 0 and bit 0 of byte 1; then bits 1 to 7 of
    // byte 1 are cleared up to the byte's end.
    size_t pos = bitOffset;
    const auto setBit = [&](bool on) {
        const auto mask = static_cast<unsigned char>(1u << (pos % 8));
        bytes[pos / 8] = static_cast<unsigned char>(on ? bytes[pos / 8] | mask : bytes[pos / 8] & ~mask);
        ++pos;
    };
    for (unsigned code : codes)
        for (int b = 0; b < rate; ++b) setBit((code >> b) & 1);
    while (pos % 8) setBit(false);
    return bytes;
}

struct PackCase {
    G726::Rate rate;
    G726::Law law;
    int bitOffset;
    unsigned srcSize;  // bytes of input
};

// Mixes offsets within a byte, code lengths that cross byte borders and odd sizes of linear input.
// The packed codes must fit the test's 16-byte buffer.
const PackCase kPackCases[] = {
    {G726::Rate16kBits, G726::PCM16, 0, 18},  {G726::Rate16kBits, G726::PCM16, 7, 9},   // odd size: 4 samples
    {G726::Rate16kBits, G726::ALaw, 3, 7},    {G726::Rate24kBits, G726::PCM16, 0, 16},
    {G726::Rate24kBits, G726::PCM16, 6, 10},  {G726::Rate24kBits, G726::uLaw, 1, 9},
    {G726::Rate32kBits, G726::PCM16, 0, 8},   {G726::Rate32kBits, G726::PCM16, 4, 7},
    {G726::Rate32kBits, G726::ALaw, 6, 5},    {G726::Rate40kBits, G726::PCM16, 0, 16},
    {G726::Rate40kBits, G726::PCM16, 3, 14},  {G726::Rate40kBits, G726::ALaw, 13, 8},  // starts in byte 1
};

std::vector<unsigned char> TestInput(unsigned size) {
    std::vector<unsigned char> in(size);
    // A linear congruential generator with a fixed start gives the same bytes in each run;
    // unsigned overflow wraps as intended. Bits 16 to 23 are taken because the lowest bits of such
    // a generator repeat after a few steps.
    unsigned seed = 12345;
    for (unsigned char& b : in) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    return in;
}

TEST(G726Test, BufferFormsPackTheSingleCodesBitForBit) {
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + ", law " + std::to_string(c.law) + ", offset " +
                     std::to_string(c.bitOffset) + ", size " + std::to_string(c.srcSize));
        const std::vector<unsigned char> in = TestInput(c.srcSize);
        const unsigned inputs = c.law == G726::PCM16 ? c.srcSize / 2 : c.srcSize;

        G726 single = MakeCoder(c.law, c.rate), packer = single;
        std::vector<unsigned> codes;
        for (unsigned n = 0; n < inputs; ++n) {
            // Linear input is read as little-endian 16-bit samples.
            const unsigned word = c.law == G726::PCM16 ? in[2 * n] | (in[2 * n + 1] << 8) : in[n];
            codes.push_back(single.Encode(word));
        }
        // Filled with ones, so that the bits Encode has to clear differ from those it has to leave
        // alone.
        std::vector<unsigned char> buf(16, 0xFF);
        const std::vector<unsigned char> expected = Packed(buf, static_cast<size_t>(c.bitOffset), codes, c.rate);
        const unsigned bits = packer.Encode(buf.data(), c.bitOffset, in.data(), c.srcSize);
        EXPECT_EQ(inputs * static_cast<unsigned>(c.rate), bits);
        EXPECT_EQ(expected, buf);
        // Equal memory means that the buffer call adapted exactly as the single calls did, so the
        // two can be mixed on one stream.
        EXPECT_EQ(0, memcmp(&single, &packer, sizeof single));

        // And back, also with a rest of bits too short for a code.
        for (unsigned extra : {0u, static_cast<unsigned>(c.rate) - 1}) {
            // The second pass adds one bit less than a code needs; the result and the output must
            // be the same as without it.
            G726 decoder = MakeCoder(c.law, c.rate), unpacker = decoder;
            std::vector<unsigned char> want;
            for (unsigned code : codes) {
                const unsigned out = decoder.Decode(code);
                want.push_back(static_cast<unsigned char>(out));
                if (c.law == G726::PCM16) want.push_back(static_cast<unsigned char>(out >> 8));
            }
            // Four bytes more than expected, to catch a write behind the last sample.
            std::vector<unsigned char> got(want.size() + 4, 0xEE);
            EXPECT_EQ(want.size(), unpacker.Decode(got.data(), buf.data(), c.bitOffset, bits + extra));
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
            EXPECT_EQ(0xEE, got[want.size()]);
        }
    }
}

TEST(G726Test, PackingPlacesTheFirstCodeAtTheOffset) {
    const std::vector<unsigned char> in = TestInput(10);
    {
        G726 g = MakeCoder(G726::PCM16, G726::Rate32kBits), ref = g;
        unsigned char buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(16u, g.Encode(buf, 0, in.data(), 8));
        // The first code sits in the low half of the first byte, not the high one.
        EXPECT_EQ(ref.Encode(in[0] | (in[1] << 8)), buf[0] & 0x0Fu);
        EXPECT_EQ(0xFF, buf[2]);  // four codes fill two bytes
    }
    {
        G726 g = MakeCoder(G726::PCM16, G726::Rate24kBits), ref = g;
        unsigned char buf[4] = {0x2D, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(3u, g.Encode(buf, 6, in.data(), 3));  // an odd size: one sample
        // Puts the code together again: bits 6 and 7 of byte 0 are its bits 0 and 1, and bit 0 of
        // byte 1 is its bit 2.
        const unsigned first = static_cast<unsigned>(buf[0] >> 6) | ((buf[1] & 1u) << 2);
        EXPECT_EQ(ref.Encode(in[0] | (in[1] << 8)), first);
        EXPECT_EQ(0x2D, buf[0] & 0x3F);  // the bits below the offset are kept
        EXPECT_EQ(0, buf[1] & 0xFE);     // the rest of the byte the code ran into is cleared
    }
}

TEST(G726Test, TooFewBitsOrANegativeOffsetCodeNothing) {
    const unsigned char src[4] = {0x5A, 0xA5, 0x3C, 0xC3};
    for (G726::Rate rate : kRates) {
        G726 g = MakeCoder(G726::ALaw, rate);
        const G726 before = g;
        unsigned char out[8];
        memset(out, 0xEE, sizeof out);
        // Three refusals: one bit short of a code, no bits at all, and a negative offset although
        // 32 bits would suffice.
        EXPECT_EQ(0u, g.Decode(out, src, 0, static_cast<unsigned>(rate) - 1));
        EXPECT_EQ(0u, g.Decode(out, src, 3, 0));
        EXPECT_EQ(0u, g.Decode(out, src, -1, 32));
        EXPECT_EQ(0u, g.Encode(out, -8, src, sizeof src));
        for (unsigned char b : out) EXPECT_EQ(0xEE, b);
        // A refused call must not adapt the coder either, or the codes after it would come out
        // differently.
        EXPECT_EQ(0, memcmp(&before, &g, sizeof g));
    }
}

}  // namespace

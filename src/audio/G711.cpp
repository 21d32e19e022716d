// G.711 A-law and mu-law on the 16-bit scale, computed as the G.191 reference coder does, and the
// G.711 code conversions between the two laws.
#include <array>
#include <cstdint>

#include "qxnetsdk/qx_g7xx.h"

namespace {

// A-law magnitude index (code XOR 0x55, sign bit off; 0 is the smallest level) to the mu-law
// magnitude index (inverted code, sign bit off) of G.711's A-to-mu table.
int ALawIndexToULaw(int m) {
    if (m < 8) return 2 * m + 1;
    if (m < 24) return m + 8;
    if (m < 32) return m / 2 + 20;
    if (m < 45) return m + 4;
    if (m < 47) return m + 3;
    if (m < 63) return m + 2;
    if (m < 80) return m + 1;  // A-law 79 (4032) lies in mu-law 80's interval, as G.711 has it
    return m;
}

// mu-law code without its sign bit to the A-law magnitude index of G.711's mu-to-A table.
int ULawLowBitsToALaw(int c) {
    const int m = c ^ 0x7F;
    if (c < 0x2F) return m;
    if (c < 0x40) return m - 1;  // from 0x2F: mu-law 80 (4092) lies in A-law 79's interval
    if (c < 0x4F) return m - 2;
    if (c == 0x4F) return 45;
    if (c < 0x5C) return m - 4;
    if (c < 0x5F) return 2 * m - 40;
    if (c < 0x70) return m - 8;
    return m / 2;
}

// The single forms, here so that the tables below can be computed from them at compile time and
// the buffer conversions inline them (an exported member may be interposed in a shared library,
// so the compiler calls it out of line).
constexpr unsigned char ALawOf(short int sample) {
    // Negative samples are one's-complemented: -1 falls into the smallest negative level.
    int ix = (sample < 0 ? ~sample : sample) >> 4;
    if (ix > 15) {
        int segment = 1;
        while (ix > 16 + 15) {
            ix >>= 1;
            ++segment;
        }
        ix += (segment << 4) - 16;
    }
    if (sample >= 0) ix |= 0x80;
    return static_cast<unsigned char>(ix ^ 0x55);
}

constexpr int LinearOfALaw(unsigned char code) {
    const int ix = (code ^ 0x55) & 0x7F;
    const int segment = ix >> 4;
    int mantissa = ix & 0x0F;
    if (segment > 0) mantissa += 16;
    mantissa = (mantissa << 4) + 8;
    if (segment > 1) mantissa <<= segment - 1;
    return code > 127 ? mantissa : -mantissa;
}

constexpr unsigned char ULawOf(short int sample) {
    // 14-bit magnitude (negative samples one's-complemented) plus the bias of 33, limited.
    int biased = ((sample < 0 ? ~sample : sample) >> 2) + 33;
    if (biased > 0x1FFF) biased = 0x1FFF;
    int segment = 1;
    for (int i = biased >> 6; i != 0; i >>= 1) ++segment;
    const int high = 8 - segment;
    const int low = 0x0F - ((biased >> segment) & 0x0F);
    int code = (high << 4) | low;
    if (sample >= 0) code |= 0x80;
    return static_cast<unsigned char>(code);
}

constexpr int LinearOfULaw(unsigned char code) {
    const int inverted = ~code & 0xFF;
    const int exponent = (inverted >> 4) & 0x07;
    const int mantissa = inverted & 0x0F;
    const int step = 4 << (exponent + 1);
    const int magnitude = (0x80 << exponent) + step * mantissa + step / 2 - 4 * 33;
    return code < 0x80 ? -magnitude : magnitude;
}

unsigned char ULawOfALaw(unsigned char code) {
    const int sign = code & 0x80;
    const int v = ALawIndexToULaw((code & 0x7F) ^ 0x55);
    return static_cast<unsigned char>(sign ^ v ^ 0x7F);
}

unsigned char ALawOfULaw(unsigned char code) {
    const int sign = code & 0x80;
    const int v = ULawLowBitsToALaw(code & 0x7F);
    return static_cast<unsigned char>(sign ^ v ^ 0x55);
}

// The buffer forms take their values from tables the single forms fill at compile time: the
// samples of the 256 codes, and the codes by the sample's top bits (an A-law code depends on the
// top 12 bits of a sample only, a mu-law code on its top 14 bits).
constexpr std::array<short int, 256> DecodeTable(int (*decode)(unsigned char)) {
    std::array<short int, 256> samples{};
    for (int code = 0; code < 256; ++code)
        samples[code] = static_cast<short int>(decode(static_cast<unsigned char>(code)));
    return samples;
}
constexpr std::array<short int, 256> kALawSamples = DecodeTable(LinearOfALaw);
constexpr std::array<short int, 256> kULawSamples = DecodeTable(LinearOfULaw);

template <size_t N, int Shift>
constexpr std::array<unsigned char, N> EncodeTable(unsigned char (*encode)(short int)) {
    std::array<unsigned char, N> codes{};
    for (size_t top = 0; top < N; ++top)
        codes[top] = encode(static_cast<short int>(static_cast<uint16_t>(top << Shift)));
    return codes;
}
constexpr std::array<unsigned char, 4096> kALawCodes = EncodeTable<4096, 4>(ALawOf);
constexpr std::array<unsigned char, 16384> kULawCodes = EncodeTable<16384, 2>(ULawOf);

short int ALawSampleFromTable(unsigned char code) { return kALawSamples[code]; }
short int ULawSampleFromTable(unsigned char code) { return kULawSamples[code]; }
unsigned char ALawFromTable(short int sample) { return kALawCodes[static_cast<uint16_t>(sample) >> 4]; }
unsigned char ULawFromTable(short int sample) { return kULawCodes[static_cast<uint16_t>(sample) >> 2]; }

// The buffer forms: a single form (or its table) applied to count elements; returns count.
template <auto Convert, typename Out, typename In>
unsigned int ConvertEach(Out* dst, const In* src, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) dst[i] = static_cast<Out>(Convert(src[i]));
    return count;
}

}  // namespace

unsigned char G711::ALawEncode(short int sample) { return ALawOf(sample); }
int G711::ALawDecode(unsigned char code) { return LinearOfALaw(code); }
unsigned char G711::ULawEncode(short int sample) { return ULawOf(sample); }
int G711::ULawDecode(unsigned char code) { return LinearOfULaw(code); }
unsigned char G711::ALawToULaw(unsigned char code) { return ULawOfALaw(code); }
unsigned char G711::ULawToALaw(unsigned char code) { return ALawOfULaw(code); }

unsigned int G711::ALawEncode(unsigned char* dst, short int* src, unsigned int srcSize) {
    return ConvertEach<ALawFromTable>(dst, src, srcSize / 2);
}

unsigned int G711::ALawDecode(short int* dst, const unsigned char* src, unsigned int srcSize) {
    return 2 * ConvertEach<ALawSampleFromTable>(dst, src, srcSize);
}

unsigned int G711::ULawEncode(unsigned char* dst, short int* src, unsigned int srcSize) {
    return ConvertEach<ULawFromTable>(dst, src, srcSize / 2);
}

unsigned int G711::ULawDecode(short int* dst, const unsigned char* src, unsigned int srcSize) {
    return 2 * ConvertEach<ULawSampleFromTable>(dst, src, srcSize);
}

unsigned int G711::ALawToULaw(unsigned char* dst, const unsigned char* src, unsigned int size) {
    return ConvertEach<ULawOfALaw>(dst, src, size);
}

unsigned int G711::ULawToALaw(unsigned char* dst, const unsigned char* src, unsigned int size) {
    return ConvertEach<ALawOfULaw>(dst, src, size);
}

// G.711 A-law and mu-law on the 16-bit scale, computed as the G.191 reference coder does, and the
// G.711 code conversions between the two laws.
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

// The buffer forms: the single form applied to count elements; returns count.
template <typename Out, typename In, typename Value>
unsigned int ConvertEach(Out* dst, const In* src, unsigned int count, Value (*convert)(In)) {
    for (unsigned int i = 0; i < count; ++i) dst[i] = static_cast<Out>(convert(src[i]));
    return count;
}

}  // namespace

unsigned char G711::ALawEncode(short int sample) {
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

int G711::ALawDecode(unsigned char code) {
    const int ix = (code ^ 0x55) & 0x7F;
    const int segment = ix >> 4;
    int mantissa = ix & 0x0F;
    if (segment > 0) mantissa += 16;
    mantissa = (mantissa << 4) + 8;
    if (segment > 1) mantissa <<= segment - 1;
    return code > 127 ? mantissa : -mantissa;
}

unsigned char G711::ULawEncode(short int sample) {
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

int G711::ULawDecode(unsigned char code) {
    const int inverted = ~code & 0xFF;
    const int exponent = (inverted >> 4) & 0x07;
    const int mantissa = inverted & 0x0F;
    const int step = 4 << (exponent + 1);
    const int magnitude = (0x80 << exponent) + step * mantissa + step / 2 - 4 * 33;
    return code < 0x80 ? -magnitude : magnitude;
}

unsigned char G711::ALawToULaw(unsigned char code) {
    const int sign = code & 0x80;
    const int v = ALawIndexToULaw((code & 0x7F) ^ 0x55);
    return static_cast<unsigned char>(sign ^ v ^ 0x7F);
}

unsigned char G711::ULawToALaw(unsigned char code) {
    const int sign = code & 0x80;
    const int v = ULawLowBitsToALaw(code & 0x7F);
    return static_cast<unsigned char>(sign ^ v ^ 0x55);
}

unsigned int G711::ALawEncode(unsigned char* dst, short int* src, unsigned int srcSize) {
    return ConvertEach<unsigned char, short int, unsigned char>(dst, src, srcSize / 2, ALawEncode);
}

unsigned int G711::ALawDecode(short int* dst, const unsigned char* src, unsigned int srcSize) {
    return 2 * ConvertEach<short int, unsigned char, int>(dst, src, srcSize, ALawDecode);
}

unsigned int G711::ULawEncode(unsigned char* dst, short int* src, unsigned int srcSize) {
    return ConvertEach<unsigned char, short int, unsigned char>(dst, src, srcSize / 2, ULawEncode);
}

unsigned int G711::ULawDecode(short int* dst, const unsigned char* src, unsigned int srcSize) {
    return 2 * ConvertEach<short int, unsigned char, int>(dst, src, srcSize, ULawDecode);
}

unsigned int G711::ALawToULaw(unsigned char* dst, const unsigned char* src, unsigned int size) {
    return ConvertEach<unsigned char, unsigned char, unsigned char>(dst, src, size, ALawToULaw);
}

unsigned int G711::ULawToALaw(unsigned char* dst, const unsigned char* src, unsigned int size) {
    return ConvertEach<unsigned char, unsigned char, unsigned char>(dst, src, size, ULawToALaw);
}

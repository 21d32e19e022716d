/*
 * G.711 and G.726 coders with C++ linkage, for the host's own use.
 *
 * G711 converts between 16-bit linear PCM and G.711 A-law and mu-law codes, one value or a
 * buffer at a time. G726 is a G.726 ADPCM encoder and decoder at 16, 24, 32 or 40 kbit/s over
 * G.711 codes or 16-bit linear PCM. A G726 object has no constructor: allocate one (104 bytes),
 * call SetLaw, SetRate and Reset, then code one channel with it.
 *
 * G711's functions keep no state: any thread may call them at any time. A G726 object holds the
 * state of its channel: one thread at a time codes with it. Neither needs QX_NETSDK_IPC_Init.
 */
#ifndef QXNETSDK_QX_G7XX_H
#define QXNETSDK_QX_G7XX_H

#ifdef __cplusplus

#include <cstddef>
#include <cstdint>

#define QX_NETSDK_CLASS __attribute__((visibility("default")))

class QX_NETSDK_CLASS G711 {
public:
    // One value: 16-bit linear sample <-> 8-bit code.
    static unsigned char ALawEncode(short int sample);
    static int ALawDecode(unsigned char code);
    static unsigned char ULawEncode(short int sample);
    static int ULawDecode(unsigned char code);
    static unsigned char ALawToULaw(unsigned char code);
    static unsigned char ULawToALaw(unsigned char code);

    // Buffers. Encode takes srcSize in bytes of samples and returns the codes written
    // (srcSize / 2); Decode takes srcSize in codes and returns the bytes of samples written
    // (srcSize * 2); the conversions return size.
    static unsigned int ALawEncode(unsigned char* dst, short int* src, unsigned int srcSize);
    static unsigned int ALawDecode(short int* dst, const unsigned char* src, unsigned int srcSize);
    static unsigned int ULawEncode(unsigned char* dst, short int* src, unsigned int srcSize);
    static unsigned int ULawDecode(short int* dst, const unsigned char* src, unsigned int srcSize);
    static unsigned int ALawToULaw(unsigned char* dst, const unsigned char* src, unsigned int size);
    static unsigned int ULawToALaw(unsigned char* dst, const unsigned char* src, unsigned int size);
};

class QX_NETSDK_CLASS G726 {
public:
    // What the coder takes in (Encode) and gives out (Decode).
    enum Law { uLaw = 0, ALaw = 1, PCM16 = 2 };
    // Bits per ADPCM code; 8000 codes a second.
    enum Rate { Rate16kBits = 2, Rate24kBits = 3, Rate32kBits = 4, Rate40kBits = 5 };

    // Puts the coder state into G.726's reset values; law and rate stay.
    void Reset();
    // Set law or rate alone; a value outside the enumeration is ignored.
    void SetLaw(Law law);
    void SetRate(Rate rate);

    // One value. Encode takes a G.711 code in the low 8 bits (uLaw, ALaw) or a signed 16-bit
    // sample in the low 16 bits (PCM16) and returns one code of rate bits; Decode uses the low
    // rate bits of code and returns a G.711 code or a 16-bit sample (sign-extended; cast the
    // result to int or short).
    // Both return 0 while law or rate hold no valid value.
    unsigned int Encode(unsigned int input);
    unsigned int Decode(unsigned int code);

    // Buffers of codes packed least significant bit first. Encode codes srcSize bytes of input
    // (bytes of G.711 codes, or 16-bit samples for PCM16) into dst from bit dstBitOffset on and
    // returns the bits written; the bits of the first byte below dstBitOffset are kept. Decode
    // reads the codes in srcBits bits from bit srcBitOffset of src on (a rest shorter than one
    // code is left) and returns the bytes written to dst. A negative bit offset, or law or rate
    // holding no valid value, codes nothing and returns 0.
    unsigned int Encode(void* dst, int dstBitOffset, const void* src, unsigned int srcSize);
    unsigned int Decode(void* dst, const void* src, int srcBitOffset, unsigned int srcBits);

    // The coder state, in the word formats of G.726 (names as in G.726). The host reads it at
    // most; it changes it only through the members above.
    int32_t law;   // Law
    int32_t rate;  // Rate: bits per code
    int32_t A1;    // second-order predictor coefficients
    int32_t A2;
    int32_t AP;    // speed-control parameter
    int32_t B[6];  // sixth-order predictor coefficients B1 to B6
    int32_t DML;   // long-term average of F(I)
    int32_t DMS;   // short-term average of F(I)
    int32_t DQ[6]; // delayed quantized differences DQ1 to DQ6, floating-point form
    int32_t PK1;   // delayed signs of the partial signal
    int32_t PK2;
    int32_t SR1;   // delayed reconstructed signal, floating-point form
    int32_t SR2;
    int32_t TD;    // tone detect
    int32_t YL;    // slow quantizer scale factor
    int32_t YU;    // fast quantizer scale factor
};

static_assert(sizeof(G726) == 104, "G726 is 26 32-bit words");
static_assert(offsetof(G726, law) == 0 && offsetof(G726, rate) == 4, "G726 layout");
static_assert(offsetof(G726, A1) == 8 && offsetof(G726, A2) == 12 && offsetof(G726, AP) == 16, "G726 layout");
static_assert(offsetof(G726, B) == 20 && offsetof(G726, DML) == 44 && offsetof(G726, DMS) == 48, "G726 layout");
static_assert(offsetof(G726, DQ) == 52 && offsetof(G726, PK1) == 76 && offsetof(G726, PK2) == 80, "G726 layout");
static_assert(offsetof(G726, SR1) == 84 && offsetof(G726, SR2) == 88 && offsetof(G726, TD) == 92, "G726 layout");
static_assert(offsetof(G726, YL) == 96 && offsetof(G726, YU) == 100, "G726 layout");

#endif /* __cplusplus */

#endif /* QXNETSDK_QX_G7XX_H */

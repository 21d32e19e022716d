/*
 * Computes SHA-1 digests, in one call through Sha1Digest or piecewise with Sha1Init, a run of
 * Sha1Update calls and one Sha1Final. Update gathers input in the context's 64-byte buffer and
 * runs Sha1Transform on each full block. Final pads through that same path and wipes the context,
 * so another message needs a new Sha1Init.
 */
#include "common/Sha1.h"

#include <cstring>

#include "platform/secure.h"

namespace {

// bits must lie in 1 to 31: 0 would shift right by 32, which is undefined for a 32-bit value.
uint32_t Rotl(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

void Sha1Init(SHA1_CONTEXT* context) {
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xC3D2E1F0u;
    context->bitCount = 0;
    memset(context->buffer, 0, sizeof(context->buffer));
}

void Sha1Transform(uint32_t state[5], const unsigned char block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
               (uint32_t(block[4 * i + 2]) << 8) | block[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    plat::SecureZero(w, sizeof(w));
}

void Sha1Update(SHA1_CONTEXT* context, const void* data, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The fill level is derived from bitCount, so it must be read before the count is raised:
    // after 70 bytes, 560 bits leave 6 bytes waiting.
    size_t used = static_cast<size_t>((context->bitCount / 8) % 64);
    context->bitCount += static_cast<uint64_t>(length) * 8;
    while (length > 0) {
        const size_t take = length < 64 - used ? length : 64 - used;
        memcpy(context->buffer + used, p, take);
        used += take;
        p += take;
        length -= take;
        if (used == 64) {
            Sha1Transform(context->state, context->buffer);
            used = 0;
        }
    }
}

void Sha1Final(SHA1_CONTEXT* context, unsigned char digest[20]) {
    unsigned char lengthBytes[8];
    // The message length is saved first, because the padding passed to Sha1Update raises bitCount
    // too.
    for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<unsigned char>(context->bitCount >> (56 - 8 * i));
    static const unsigned char kPad[64] = {0x80};
    const size_t used = static_cast<size_t>((context->bitCount / 8) % 64);
    // Padding ends 8 bytes short of a block: 55 waiting bytes take 1 byte, while 56 leave no room
    // for the length and take 64.
    Sha1Update(context, kPad, used < 56 ? 56 - used : 120 - used);
    Sha1Update(context, lengthBytes, 8);
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(context->state[i / 4] >> (24 - 8 * (i % 4)));
    plat::SecureZero(context, sizeof(*context));
}

void Sha1Digest(const void* data, int length, unsigned char digest[20]) {
    SHA1_CONTEXT context;
    Sha1Init(&context);
    if (data && length > 0) Sha1Update(&context, data, static_cast<size_t>(length));
    Sha1Final(&context, digest);
}

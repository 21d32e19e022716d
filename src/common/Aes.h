// A table-driven AES block cipher (FIPS-197) on single 16-byte blocks.
#pragma once

#include <cstdint>

struct AES_CONTEXT {
    uint32_t encryptKeys[60];  // round keys, big-endian words
    uint32_t decryptKeys[60];  // the same for the equivalent inverse cipher
    int rounds;                // 10, 12 or 14
};

// Key of 16, 24 or 32 bytes: 0; any other length: -22 and the context is left as it was.
int AesSetKey(const unsigned char* key, int keyLength, AES_CONTEXT* context);
// One block; in and out may be the same buffer.
void AesEncryptBlock(const AES_CONTEXT* context, const unsigned char in[16], unsigned char out[16]);
void AesDecryptBlock(const AES_CONTEXT* context, const unsigned char in[16], unsigned char out[16]);

// The two word helpers of the tables: a right shift by whole bytes and a right rotation.
constexpr uint32_t AesShiftBytes(uint32_t word, int bytes) { return bytes >= 4 ? 0 : word >> (8 * bytes); }
constexpr uint32_t AesRotate32(uint32_t word, int bits) {
    return (bits & 31) == 0 ? word : (word >> (bits & 31)) | (word << (32 - (bits & 31)));
}

// SHA-1 (FIPS 180) of the library's own, behind the login token's key.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA1_CONTEXT {
    uint32_t state[5];
    uint64_t bitCount;
    unsigned char buffer[64];
};

void Sha1Init(SHA1_CONTEXT* context);
void Sha1Update(SHA1_CONTEXT* context, const void* data, size_t length);
// Writes the 20-byte digest (big-endian words) and wipes the context.
void Sha1Final(SHA1_CONTEXT* context, unsigned char digest[20]);
// One 64-byte block into the five state words; the block is read only.
void Sha1Transform(uint32_t state[5], const unsigned char block[64]);
// The digest of one buffer; a negative length counts as 0.
void Sha1Digest(const void* data, int length, unsigned char digest[20]);

// DES (FIPS 46-3) in ECB mode, of the library's own, for the login token.
#pragma once

#include <cstdint>

// The sixteen 48-bit round keys, in the low bits of each word.
struct DES_KEY_SCHEDULE {
    uint64_t roundKeys[16];
};

// The round keys of an 8-byte key taken in byte order (parity bits ignored, no weak-key test).
void DesSetKey(const unsigned char key[8], DES_KEY_SCHEDULE* schedule);

// The sixteen rounds on one block split into halves, without the initial and final permutations:
// encryption order, or decryption order when decrypt is set. Ends with the halves swapped back,
// as the final permutation expects.
void DesRounds(uint32_t* left, uint32_t* right, const DES_KEY_SCHEDULE* schedule, bool decrypt);

// One 8-byte block; in and out may be the same buffer.
void DesEncryptBlock(const unsigned char in[8], unsigned char out[8], const DES_KEY_SCHEDULE* schedule);
void DesDecryptBlock(const unsigned char in[8], unsigned char out[8], const DES_KEY_SCHEDULE* schedule);

// Copies length bytes into a zero-filled buffer of length rounded up to a multiple of 8, encrypts
// it block by block and hands it out in *out (malloc; the caller frees) with its size. 0, or -1
// for a negative length or a null argument.
int DesEcbEncrypt(const void* data, int length, const DES_KEY_SCHEDULE* schedule, unsigned char** out,
                  unsigned* outLength);
// Decrypts block by block into a new buffer in *out (malloc; the caller frees). A length that is
// not a multiple of 8 prints "input length error\n" and gives -1; otherwise 0.
int DesEcbDecrypt(const void* data, unsigned length, const DES_KEY_SCHEDULE* schedule, unsigned char** out);

// Known-answer vectors for the library's SHA-1 (FIPS 180), DES (FIPS 46-3) and AES (FIPS-197).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/Aes.h"
#include "common/Des.h"
#include "common/Sha1.h"
#include "common/TextCodec.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& hex) {
    // Two digits make one byte, so the 16 digits of a DES key give 8 bytes. The size of the vector
    // is also the limit passed to HexToBytes.
    std::vector<unsigned char> out(hex.size() / 2);
    HexToBytes(hex.c_str(), static_cast<unsigned>(hex.size()), out.data(), static_cast<unsigned>(out.size()));
    return out;
}

std::string Hex(const unsigned char* data, size_t length) {
    // One char more than the digits leaves room for the closing zero, where the returned string
    // ends: a 20-byte digest needs 41.
    std::vector<char> text(2 * length + 1);
    BytesToHex(data, static_cast<unsigned>(length), text.data(), static_cast<unsigned>(text.size()));
    return text.data();
}

}  // namespace

TEST(Sha1Test, Fips180Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& [message, digest] : vectors) {
        // The digest is taken of a copy, so that the comparison with message below would show a
        // hash that pads or swaps its input in place.
        const std::string copy = message;
        unsigned char out[20];
        Sha1Digest(copy.data(), static_cast<int>(copy.size()), out);
        EXPECT_EQ(Hex(out, 20), digest) << message;
        EXPECT_EQ(copy, message) << "the data is left unchanged";
    }
}

TEST(Sha1Test, MillionAInUnevenPieces) {
    const std::string chunk(997, 'a');
    SHA1_CONTEXT context;
    Sha1Init(&context);
    size_t left = 1000000;
    // The remainder plus one keeps a piece between 1 and 997, so it is never empty and never runs
    // past chunk. The sizes go 1, 21, 161, 144 and so on, which puts piece ends at many offsets
    // within the 64-byte SHA-1 block. The last piece is cut to what is left.
    for (size_t piece = 1; left > 0; piece = (piece * 7 + 13) % chunk.size() + 1) {
        const size_t take = piece < left ? piece : left;
        Sha1Update(&context, chunk.data(), take);
        left -= take;
    }
    unsigned char digest[20];
    Sha1Final(&context, digest);
    EXPECT_EQ(Hex(digest, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(DesTest, KnownAnswerBlocks) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        // Variable-plaintext and variable-key known answers (validation suite of the standard).
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    };
    for (const Vector& v : vectors) {
        DES_KEY_SCHEDULE schedule;
        // The temporary vector lives until the call returns, so the schedule must not keep a
        // pointer into the key.
        DesSetKey(Bytes(v.key).data(), &schedule);
        unsigned char block[8];
        DesEncryptBlock(Bytes(v.plain).data(), block, &schedule);
        EXPECT_EQ(Hex(block, 8), v.cipher) << v.key;
        // Input and output are the same buffer here, so this also checks that a block can be
        // decrypted in place.
        DesDecryptBlock(block, block, &schedule);
        EXPECT_EQ(Hex(block, 8), v.plain) << v.key;
    }
}

TEST(DesTest, EcbPadsAndDecrypts) {
    DES_KEY_SCHEDULE schedule;
    DesSetKey(Bytes("0123456789abcdef").data(), &schedule);
    const std::string text = "Now is the time for all ";
    unsigned char* cipher = nullptr;
    unsigned length = 0;
    // The call allocates the result and the caller releases it with free. The 24 characters fill
    // three blocks exactly and no padding block follows, hence 48 hex digits.
    ASSERT_EQ(DesEcbEncrypt(text.data(), static_cast<int>(text.size()), &schedule, &cipher, &length), 0);
    EXPECT_EQ(Hex(cipher, length), "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");
    unsigned char* plain = nullptr;
    ASSERT_EQ(DesEcbDecrypt(cipher, length, &schedule, &plain), 0);
    // Decryption reports no length of its own, so the string is built with the length of the
    // cipher.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), length), text);
    free(plain);
    free(cipher);

    // Five bytes give one block whose last three bytes are zeros.
    ASSERT_EQ(DesEcbEncrypt("Now i", 5, &schedule, &cipher, &length), 0);
    ASSERT_EQ(length, 8u);
    ASSERT_EQ(DesEcbDecrypt(cipher, length, &schedule, &plain), 0);
    // Padding is not stripped on decryption. The explicit length of 8 is needed on both sides,
    // since a string made from a plain C string would stop at the first zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), 8), std::string("Now i\0\0\0", 8));
    free(plain);

    // The refusal is printed to standard output, so it is captured around the call. Seven bytes
    // are not a whole number of 8-byte blocks. After the refusal just cipher is freed, because
    // plain was already released above.
    testing::internal::CaptureStdout();
    EXPECT_EQ(DesEcbDecrypt(cipher, 7, &schedule, &plain), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "input length error\n");
    free(cipher);
}

TEST(DesTest, RoundsWithoutPermutationsInvertEachOther) {
    DES_KEY_SCHEDULE schedule;
    DesSetKey(Bytes("133457799bbcdff1").data(), &schedule);
    uint32_t left = 0x01234567, right = 0x89ABCDEF;
    // The last argument picks the direction: false runs the rounds forward and true undoes them
    // with the same schedule. Both halves are changed in place.
    DesRounds(&left, &right, &schedule, false);
    // Without this check, rounds that did nothing would pass the round trip below.
    EXPECT_FALSE(left == 0x01234567 && right == 0x89ABCDEF);
    DesRounds(&left, &right, &schedule, true);
    EXPECT_EQ(left, 0x01234567u);
    EXPECT_EQ(right, 0x89ABCDEFu);
}

TEST(AesTest, Fips197Vectors) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Vector& v : vectors) {
        const std::vector<unsigned char> key = Bytes(v.key);
        AES_CONTEXT context;
        // Keys of 16, 24 and 32 bytes are set up here, and the one context then serves both
        // directions. A failed setup ends the test, as the blocks after it would mean nothing.
        ASSERT_EQ(AesSetKey(key.data(), static_cast<int>(key.size()), &context), 0);
        unsigned char block[16];
        AesEncryptBlock(&context, Bytes(v.plain).data(), block);
        EXPECT_EQ(Hex(block, 16), v.cipher) << v.key;
        // Decrypts in place, so the routine must not depend on separate buffers.
        AesDecryptBlock(&context, block, block);
        EXPECT_EQ(Hex(block, 16), v.plain) << v.key;
    }
}

TEST(AesTest, OtherKeyLengthsRefused) {
    // The array is as long as the largest length tried, so even a setup that wrongly accepted 40
    // would read within it.
    const unsigned char key[40] = {};
    AES_CONTEXT context;
    for (int length : {0, 8, 15, 17, 23, 25, 31, 33, 40}) EXPECT_EQ(AesSetKey(key, length, &context), -22) << length;
    // The length is valid here, so the refusal can come from the null key alone.
    EXPECT_EQ(AesSetKey(nullptr, 16, &context), -22);
}

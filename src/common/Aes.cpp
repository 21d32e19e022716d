/*
 * Computes the S-boxes and round tables at compile time from field arithmetic, then runs both
 * directions of the cipher through one routine. AesSetKey expands a key into two schedules inside
 * the context; the block functions choose schedule, table, box and column step and hand them to
 * CryptBlock. AesSetKey must have succeeded on a context before a block call, since the round
 * count comes from it. Block calls only read the context.
 */
#include "common/Aes.h"

#include <array>

namespace {

// Doubling in GF(2^8): a bit shifted out at the top is folded back in with 0x1B, so 0x80 becomes
// 0x1B.
constexpr uint8_t Times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Shift-and-add product in GF(2^8), where adding is XOR: each set bit of b adds a as doubled so
// far. For b = 3 the result is a ^ Times2(a).
constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b) {
        if (b & 1) product ^= a;
        a = Times2(a);
        b >>= 1;
    }
    return product;
}

// The S-box: the multiplicative inverse in GF(2^8) (through powers of the generator 3) followed
// by the affine map.
constexpr std::array<uint8_t, 256> MakeSBox() {
    std::array<uint8_t, 256> power{}, logarithm{};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        power[i] = x;
        logarithm[x] = static_cast<uint8_t>(i);
        // This multiplies x by 3. The powers of 3 pass through all 255 nonzero bytes before
        // repeating, so each of them gets a logarithm.
        x = static_cast<uint8_t>(x ^ Times2(x));
    }
    std::array<uint8_t, 256> box{};
    for (int v = 0; v < 256; ++v) {
        // The inverse of 3^n is 3^(255 - n). The modulo is needed for v = 1, whose logarithm 0
        // would otherwise give index 255. Zero has no inverse and stays 0, so box[0] ends as 0x63.
        const uint8_t inverse = v == 0 ? 0 : power[(255 - logarithm[v]) % 255];
        uint8_t s = inverse;
        // XORs in the inverse rotated left by 1 to 4 bits.
        for (int k = 1; k < 5; ++k) s ^= static_cast<uint8_t>((inverse << k) | (inverse >> (8 - k)));
        box[v] = static_cast<uint8_t>(s ^ 0x63);
    }
    return box;
}

constexpr std::array<uint8_t, 256> MakeInverse(const std::array<uint8_t, 256>& box) {
    std::array<uint8_t, 256> inverse{};
    for (int x = 0; x < 256; ++x) inverse[box[x]] = static_cast<uint8_t>(x);
    return inverse;
}

constexpr uint32_t Word(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d;
}

constexpr std::array<uint8_t, 256> kSBox = MakeSBox();
constexpr std::array<uint8_t, 256> kInverseSBox = MakeInverse(kSBox);

// One round table each way; the other three columns are its rotations.
constexpr std::array<uint32_t, 256> MakeEncryptTable() {
    std::array<uint32_t, 256> table{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = kSBox[x];
        // For x = 0, s is 0x63 and the entry is 0xC66363A5.
        table[x] = Word(Multiply(s, 2), s, s, Multiply(s, 3));
    }
    return table;
}
constexpr std::array<uint32_t, 256> MakeDecryptTable() {
    std::array<uint32_t, 256> table{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = kInverseSBox[x];
        table[x] = Word(Multiply(s, 14), Multiply(s, 9), Multiply(s, 13), Multiply(s, 11));
    }
    return table;
}
constexpr std::array<uint32_t, 256> kEncryptTable = MakeEncryptTable();
constexpr std::array<uint32_t, 256> kDecryptTable = MakeDecryptTable();

// Index 0 is the most significant byte, matching the order in which Word and Load pack them.
constexpr uint8_t ByteOf(uint32_t word, int index) { return static_cast<uint8_t>(AesShiftBytes(word, 3 - index)); }

// One column of a round: the table entry of each state byte, rotated into its row.
uint32_t TableColumn(const std::array<uint32_t, 256>& table, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return table[ByteOf(a, 0)] ^ AesRotate32(table[ByteOf(b, 1)], 8) ^ AesRotate32(table[ByteOf(c, 2)], 16) ^
           AesRotate32(table[ByteOf(d, 3)], 24);
}

uint32_t SubWord(uint32_t w) {
    return Word(kSBox[ByteOf(w, 0)], kSBox[ByteOf(w, 1)], kSBox[ByteOf(w, 2)], kSBox[ByteOf(w, 3)]);
}

// InvMixColumns of a round-key word: the decryption table undoes the S-box it expects.
uint32_t InverseMixWord(uint32_t w) {
    const uint32_t s = SubWord(w);
    return TableColumn(kDecryptTable, s, s, s, s);
}

uint32_t Load(const unsigned char* p) { return Word(p[0], p[1], p[2], p[3]); }

void Store(uint32_t w, unsigned char* p) {
    for (int i = 0; i < 4; ++i) p[i] = ByteOf(w, i);
}

// The rounds of either direction. Encryption takes row r of each column from the column r places
// to the right (ShiftRows), decryption from the column r places to the left (step 3).
void CryptBlock(const uint32_t* rk, int rounds, const std::array<uint32_t, 256>& table,
                const std::array<uint8_t, 256>& box, int step, const unsigned char in[16], unsigned char out[16]) {
    uint32_t s[4], t[4];
    for (int i = 0; i < 4; ++i) s[i] = Load(in + 4 * i) ^ rk[i];
    for (int round = 1; round < rounds; ++round) {
        rk += 4;
        for (int i = 0; i < 4; ++i)
            t[i] = TableColumn(table, s[i], s[(i + step) % 4], s[(i + 2 * step) % 4], s[(i + 3 * step) % 4]) ^ rk[i];
        // The new columns are copied back only when all four are done, because each one reads
        // bytes from four old columns.
        for (int i = 0; i < 4; ++i) s[i] = t[i];
    }
    // The last round mixes no columns, so it looks bytes up in the plain box instead of the round
    // table.
    rk += 4;
    for (int i = 0; i < 4; ++i)
        Store(Word(box[ByteOf(s[i], 0)], box[ByteOf(s[(i + step) % 4], 1)], box[ByteOf(s[(i + 2 * step) % 4], 2)],
                   box[ByteOf(s[(i + 3 * step) % 4], 3)]) ^ rk[i],
              out + 4 * i);
}

}  // namespace

int AesSetKey(const unsigned char* key, int keyLength, AES_CONTEXT* context) {
    if (!key || !context || (keyLength != 16 && keyLength != 24 && keyLength != 32)) return -22;
    const int words = keyLength / 4;
    const int rounds = words + 6;
    // A 16-byte key has 4 words, 10 rounds and 44 round-key words; a 32-byte key has 8, 14 and 60,
    // which just fills the context's arrays.
    const int total = 4 * (rounds + 1);
    uint32_t* w = context->encryptKeys;
    for (int i = 0; i < words; ++i) w[i] = Load(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = words; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % words == 0) {
            // Rotating right by 24 bits moves the word left by one byte. The round constant goes
            // into the top byte and doubles in the field, so 0x80 is followed by 0x1B.
            t = SubWord(AesRotate32(t, 24)) ^ (uint32_t(rcon) << 24);
            rcon = Times2(rcon);
        } else if (words > 6 && i % words == 4) {
            // Only 32-byte keys, with 8 words, get this extra substitution halfway through each
            // group.
            t = SubWord(t);
        }
        w[i] = w[i - words] ^ t;
    }
    // Decryption keys: the rounds in reverse, with InvMixColumns on all but the outer two.
    uint32_t* dk = context->decryptKeys;
    for (int round = 0; round <= rounds; ++round)
        for (int j = 0; j < 4; ++j) {
            // With 10 rounds, dk[0] comes from w[40] and dk[40] from w[0].
            const uint32_t k = w[4 * (rounds - round) + j];
            dk[4 * round + j] = (round == 0 || round == rounds) ? k : InverseMixWord(k);
        }
    context->rounds = rounds;
    return 0;
}

void AesEncryptBlock(const AES_CONTEXT* context, const unsigned char in[16], unsigned char out[16]) {
    CryptBlock(context->encryptKeys, context->rounds, kEncryptTable, kSBox, 1, in, out);
}

void AesDecryptBlock(const AES_CONTEXT* context, const unsigned char in[16], unsigned char out[16]) {
    CryptBlock(context->decryptKeys, context->rounds, kDecryptTable, kInverseSBox, 3, in, out);
}

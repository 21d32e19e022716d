/*
 * Checks the conversions between UTF-8, GBK and Big5, the table of hanzi codes they rest on, and
 * the Base64, hex, CRC-32 and rounding helpers. Small wrappers turn the C-style buffer calls into
 * string functions, so most cases are an input and the expected bytes. The table is tested twice:
 * first its own shape, then each row through the conversions, whose expectations rely on the
 * uniqueness that the shape test proves. The remaining tests are about edges: full or zero-sized
 * outputs, null pointers, input cut inside a character, and where a terminating zero is or is not
 * written.
 */
#include "common/TextCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Fills the output with 'X' before the call, so a conversion that forgot its NUL would show stray
// characters in the result instead of passing on zeroed memory. The returned string ends at the
// first NUL, so size must be at least 1.
std::string ToGbk(const std::string& utf8, unsigned size = kTextConvBufferSize) {
    std::vector<char> out(size, 'X');
    Utf8ToGbk(utf8.c_str(), out.data(), size);
    return out.data();
}

// Same scheme as ToGbk. With traditional set to 0 the simplified character comes back, with 1 the
// traditional one.
std::string ToUtf8(const std::string& gbk, int traditional = 0, unsigned size = kTextConvBufferSize) {
    std::vector<char> out(size, 'X');
    GbkToUtf8(gbk.c_str(), out.data(), size, traditional);
    return out.data();
}

std::string ToBig5(const std::string& utf8) {
    char out[kTextConvBufferSize];
    Utf8ToBig5(utf8.c_str(), out, sizeof(out));
    return out;
}

std::string FromBig5(const std::string& big5, int traditional) {
    char out[kTextConvBufferSize];
    Big5ToUtf8(big5.c_str(), out, sizeof(out), traditional);
    return out;
}

// Unpacks the table's form of a character, three UTF-8 bytes in the low 24 bits with the first
// byte highest: 0xE4B880 becomes E4 B8 80.
std::string Utf8Of(uint32_t packed) {
    return {char(packed >> 16), char(packed >> 8), char(packed)};
}

// Puts the lead byte first, as in text: 0xD2BB becomes D2 BB. The list form gives two bytes even
// if one of them is zero.
std::string CodeOf(uint16_t code) { return {char(code >> 8), char(code & 0xFF)}; }

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kYi = "\xE4\xB8\x80";        // 一, GB2312 D2BB
const std::string kChang = "\xE5\x8E\x82";     // 厂, GB2312 B3A7
const std::string kChangTrad = "\xE5\xBB\xA0";  // 廠

}  // namespace

// Characters without a GB2312 code vanish without a placeholder. The cases with a letter right
// behind a dropped or broken sequence show that only the bad bytes are skipped: E4 B8 'z' loses
// two bytes and keeps the 'z'. Literals such as "\x82" "b" are split because a hex escape would
// otherwise take the 'b' as another digit.
TEST(TextCodecTest, Utf8ToGbkCases) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ascii and a hanzi", "abc" + kYi, "abc\xD2\xBB"},
        {"traditional form gives the simplified code", kChangTrad, "\xB3\xA7"},
        {"kana has no row", "a\xE3\x81\x82" "b", "ab"},
        {"two-byte character dropped, next byte kept", "\xC3\xA9x" + kYi, "x\xD2\xBB"},
        {"four-byte character dropped, next byte kept", "\xF0\x9F\x98\x80y", "y"},
        {"stray continuation bytes dropped", "a\x80\xBF" "b", "ab"},
        {"broken sequence dropped, next byte kept", "\xE4\xB8z" + kYi, "z\xD2\xBB"},
        {"byte that starts nothing", "\xFF\xF8q", "q"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToGbk(c.in), c.out) << c.name;
}

// One GBK code can stand for two characters: B3A7 gives 厂 or 廠 depending on the last argument.
// Unknown pairs are dropped whole, while a byte that cannot lead a pair is dropped alone.
TEST(TextCodecTest, GbkToUtf8Cases) {
    EXPECT_EQ(ToUtf8("\xB3\xA7", 0), kChang);
    EXPECT_EQ(ToUtf8("\xB3\xA7", 1), kChangTrad);
    EXPECT_EQ(ToUtf8("ab\xD2\xBB" "c", 0), "ab" + kYi + "c");
    EXPECT_EQ(ToUtf8("a\xA1\xA1" "b", 0), "ab") << "a pair without a row is dropped";
    EXPECT_EQ(ToUtf8("a\x80" "b", 0), "ab") << "0x80 is no lead byte";
}

TEST(TextCodecTest, OutputLimits) {
    // The default buffer holds 200 bytes with the NUL, so 199 letters fit.
    EXPECT_EQ(ToGbk(std::string(300, 'a')), std::string(199, 'a'));
    // A character is written whole or not at all. 99 pairs take 198 bytes plus the NUL, and a
    // 100th would need 201, so one byte stays unused. Likewise 66 three-byte characters take 198
    // bytes below.
    EXPECT_EQ(ToGbk(Repeat(kYi, 100)), Repeat("\xD2\xBB", 99));
    EXPECT_EQ(ToUtf8(Repeat("\xD2\xBB", 67)), Repeat(kYi, 66));
    // A small output size is honoured the same way: "a" + NUL, then the pair does not fit.
    EXPECT_EQ(ToGbk("ab", 2), "a");
    // After 'a' and the reserved NUL one of three bytes is left, too little for a pair; with four
    // bytes it fits exactly.
    EXPECT_EQ(ToGbk("a" + kYi, 3), "a");
    EXPECT_EQ(ToGbk("a" + kYi, 4), "a\xD2\xBB");
    // The UTF-8 form needs three bytes, so the limit moves up by one: 1 + 3 + 1 = 5.
    EXPECT_EQ(ToUtf8("a\xD2\xBB", 0, 4), "a");
    EXPECT_EQ(ToUtf8("a\xD2\xBB", 0, 5), "a" + kYi);

    // The 'X' marks let the size 0 call be told apart from one that writes an empty string. Null
    // input with a usable buffer does give the empty string.
    char out[4] = {'X', 'X', 'X', 'X'};
    Utf8ToGbk("abc", out, 0);
    EXPECT_EQ(out[0], 'X') << "an output size of 0 writes nothing";
    Utf8ToGbk(nullptr, out, sizeof(out));
    EXPECT_STREQ(out, "");
    GbkToUtf8(nullptr, out, sizeof(out), 0);
    EXPECT_STREQ(out, "");
    Utf8ToGbk("abc", nullptr, 10);  // must not crash
}

// Inputs cut inside a character, in heap buffers of exactly their size (with the NUL) and output
// buffers of every small size: AddressSanitizer reports any read past the NUL or write past out.
TEST(TextCodecTest, CutInputStopsAtItsEnd) {
    struct Case {
        bool toGbk;
        std::string in;
        std::string out;
    } cases[] = {
        {true, "ab\xE4\xB8", "ab"}, {true, "ab\xE4", "ab"}, {true, "\xF0\x9F\x98", ""}, {true, "x\xC3", "x"},
        {false, "ab\xD2", "ab"},    {false, "\xB3", ""},
    };
    for (const Case& c : cases) {
        for (unsigned size = 1; size <= 8; ++size) {
            std::unique_ptr<char[]> in(new char[c.in.size() + 1]);
            memcpy(in.get(), c.in.c_str(), c.in.size() + 1);
            std::unique_ptr<char[]> out(new char[size]);
            if (c.toGbk)
                Utf8ToGbk(in.get(), out.get(), size);
            else
                GbkToUtf8(in.get(), out.get(), size, 0);
            // The expected text is plain ASCII, so cutting it at size - 1 bytes is exact: size 1
            // gives "", size 2 gives "a", and from size 3 on "ab" is complete. An expected pair
            // could not be cut this way, since the converters do not split one.
            EXPECT_EQ(std::string(out.get()), c.out.substr(0, size - 1)) << "size " << size;
        }
    }
    // Big5 takes the same path.
    std::unique_ptr<char[]> in(new char[3]{'a', '\xA4', '\0'});
    // Room for 'a' and the NUL only, while the input ends in a lead byte whose second byte is
    // missing.
    std::unique_ptr<char[]> out(new char[2]);
    Big5ToUtf8(in.get(), out.get(), 2, 1);
    EXPECT_STREQ(out.get(), "a");
}

// States the rules of the table that the conversions and the next test depend on. A simplified
// character may fill several rows with different traditional forms, but each of those rows must
// carry the same GBK code.
TEST(TextCodecTest, TableShape) {
    ASSERT_GT(g_nHanziCodeTableRows, 6700u);
    std::map<uint32_t, uint16_t> gbkOfSimplified;
    std::set<uint16_t> gbkCodes;
    for (unsigned i = 0; i < g_nHanziCodeTableRows; ++i) {
        const HANZI_CODE_ROW& row = g_HanziCodeTable[i];
        ASSERT_GE(row.gbk, 0xB0A1) << i;
        ASSERT_LE(row.gbk, 0xF7FE) << i;
        // The shift leaves the top four bits of the three-byte form, which are 0xE for every
        // three-byte UTF-8 lead (E0 to EF). It also proves that nothing is set above the low 24
        // bits.
        ASSERT_EQ(row.simplified >> 20, 0xEu) << i;
        ASSERT_EQ(row.traditional >> 20, 0xEu) << i;
        auto it = gbkOfSimplified.find(row.simplified);
        if (it == gbkOfSimplified.end()) {
            // Reached on the first row of a character only, so a code already in the set belongs
            // to a different character, and GBK to simplified would be ambiguous.
            ASSERT_TRUE(gbkCodes.insert(row.gbk).second) << "GB2312 code of two characters, row " << i;
            gbkOfSimplified[row.simplified] = row.gbk;
        } else {
            ASSERT_EQ(it->second, row.gbk) << i;
        }
    }
    EXPECT_EQ(gbkOfSimplified.size(), 6763u) << "every GB2312 hanzi has a row";
    // No traditional form is itself a GB2312 character, unless it is the row's own character.
    for (unsigned i = 0; i < g_nHanziCodeTableRows; ++i) {
        const HANZI_CODE_ROW& row = g_HanziCodeTable[i];
        if (row.traditional != row.simplified) {
            EXPECT_EQ(gbkOfSimplified.count(row.traditional), 0u) << "row " << i;
        }
    }
}

// Every row through every conversion, with the first-match rule: a code or character that several
// rows hold converts through the first of them.
TEST(TextCodecTest, RoundTripOverEveryRow) {
    std::map<uint16_t, const HANZI_CODE_ROW*> firstByGbk, firstByBig5;
    std::map<uint32_t, const HANZI_CODE_ROW*> firstByTraditional;
    for (unsigned i = 0; i < g_nHanziCodeTableRows; ++i) {
        const HANZI_CODE_ROW& row = g_HanziCodeTable[i];
        // emplace leaves an existing entry alone, so each map keeps the first row for its key,
        // which is the row a lookup must answer with.
        firstByGbk.emplace(row.gbk, &row);
        // A big5 of 0 means the row has no Big5 code, so it must not become a key.
        if (row.big5) firstByBig5.emplace(row.big5, &row);
        firstByTraditional.emplace(row.traditional, &row);
    }
    unsigned big5Rows = 0;
    for (unsigned i = 0; i < g_nHanziCodeTableRows; ++i) {
        const HANZI_CODE_ROW& row = g_HanziCodeTable[i];
        const std::string simplified = Utf8Of(row.simplified), traditional = Utf8Of(row.traditional);
        ASSERT_EQ(ToGbk(simplified), CodeOf(row.gbk)) << "row " << i;
        ASSERT_EQ(ToUtf8(CodeOf(row.gbk), 0), simplified) << "row " << i;
        // Rows sharing a GBK code agree on the simplified form but not on the traditional one, so
        // the expectation comes from the first such row and not from this one.
        ASSERT_EQ(ToUtf8(CodeOf(row.gbk), 1), Utf8Of(firstByGbk[row.gbk]->traditional)) << "row " << i;
        ASSERT_EQ(ToGbk(traditional), CodeOf(firstByTraditional[row.traditional]->gbk)) << "row " << i;

        // The one-character forms report their result through length and are given arrays of
        // exactly two and three bytes, with no room for a NUL. Starting at -1 shows that length
        // was really set.
        int length = -1;
        char code[2];
        Utf8CharToGbk(reinterpret_cast<const unsigned char*>(simplified.data()), code, &length);
        ASSERT_EQ(length, 2);
        ASSERT_EQ(std::string(code, 2), CodeOf(row.gbk));
        unsigned char utf8[3];
        GbkCharToUtf8(reinterpret_cast<const unsigned char*>(code), utf8, &length, 0);
        ASSERT_EQ(length, 3);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(utf8), 3), simplified);

        if (row.big5 == 0) continue;
        ++big5Rows;
        const HANZI_CODE_ROW* first = firstByBig5[row.big5];
        // Starts from the traditional form, because that is the one the Big5 code belongs to.
        ASSERT_EQ(ToBig5(traditional), CodeOf(row.big5)) << "row " << i;
        ASSERT_EQ(FromBig5(CodeOf(row.big5), 1), Utf8Of(first->traditional)) << "row " << i;
        ASSERT_EQ(FromBig5(CodeOf(row.big5), 0), Utf8Of(first->simplified)) << "row " << i;
    }
    EXPECT_GT(big5Rows, 6400u);
}

// The index the lookups answer from gives the row the scan from the first row gives: for every
// value and code a row holds, the values and codes next to them (mostly in no row), and values
// that are no 3-byte UTF-8 form (a lead that starts no 3-byte form, a byte that continues nothing,
// a fourth byte above the three).
TEST(TextCodecTest, IndexAnswersAsTheScanOverEveryRow) {
    const HanziCodeColumn columns[] = {HanziCodeColumn::Gbk, HanziCodeColumn::Big5};
    std::set<uint32_t> values = {0, 0xE08080, 0xEFBFBF, 0xFFFFFF, 0x01E4B880};
    std::set<uint16_t> codes = {0, 1, 0x8080, 0xFFFF};
    for (unsigned i = 0; i < g_nHanziCodeTableRows; ++i) {
        const HANZI_CODE_ROW& row = g_HanziCodeTable[i];
        for (uint32_t v : {row.simplified, row.traditional}) {
            // Besides the neighbours, each XOR spoils one byte of the form. For E4B880, 0x100000
            // gives lead F4, 0x4000 gives second byte F8 and 0x40 gives third byte C0.
            values.insert({v, v - 1, v + 1, v ^ 0x100000, v ^ 0x4000, v ^ 0x40});
        }
        // The casts wrap in 16 bits, so a row with big5 0 contributes 0xFFFF and 1. The sets also
        // drop the many repeated neighbours.
        for (uint16_t c : {row.gbk, row.big5}) codes.insert({c, uint16_t(c - 1), uint16_t(c + 1)});
    }
    size_t found = 0;
    for (HanziCodeColumn column : columns) {
        for (uint32_t v : values) {
            const HANZI_CODE_ROW* scan = ScanHanziRowByUtf8(v, column);
            // Compares pointers, so the index must return the very same row as the scan, not one
            // with equal content.
            ASSERT_EQ(FindHanziRowByUtf8(v, column), scan) << std::hex << v << " column " << int(column);
            found += scan != nullptr;
        }
        for (uint16_t c : codes) {
            const HANZI_CODE_ROW* scan = ScanHanziRowByCode(c, column);
            ASSERT_EQ(FindHanziRowByCode(c, column), scan) << std::hex << c << " column " << int(column);
            found += scan != nullptr;
        }
    }
    // Two columns times two kinds of lookup give four groups of over 6000 hits on average. Without
    // this, two functions that both return null would pass.
    EXPECT_GT(found, 4u * 6000) << "most lookups find a row";
}

TEST(TextCodecTest, Big5AndOneCharacterForms) {
    EXPECT_EQ(ToBig5("x" + kChang), "x\xBC\x74") << "the simplified form gives its traditional form's code";
    EXPECT_EQ(FromBig5("\xBC\x74", 1), kChangTrad);
    EXPECT_EQ(FromBig5("\xBC\x74", 0), kChang);
    // The input is known to the table but has no code in this column, and is dropped like an
    // unknown character.
    EXPECT_EQ(ToBig5("\xE7\x9D\x80"), "") << "着 has no Big5 code";

    // A length of 0 is how the one-character forms say that nothing was found, both for kana and
    // for a GBK pair without a row.
    int length = -1;
    char code[2];
    Utf8CharToBig5(reinterpret_cast<const unsigned char*>("\xE3\x81\x82"), code, &length);
    EXPECT_EQ(length, 0);
    unsigned char utf8[3];
    Big5CharToUtf8(reinterpret_cast<const unsigned char*>("\xBC\x74"), utf8, &length, 1);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(utf8), 3), kChangTrad);
    GbkCharToUtf8(reinterpret_cast<const unsigned char*>("\xA1\xA1"), utf8, &length, 0);
    EXPECT_EQ(length, 0);
}

TEST(TextCodecTest, Base64Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : vectors) {
        char encoded[16];
        // The returned count leaves out the NUL, but the NUL is written: the string built from
        // encoded below depends on it.
        EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), encoded,
                               static_cast<int>(plain.size()), sizeof(encoded)),
                  static_cast<int>(text.size()));
        EXPECT_EQ(std::string(encoded), text);
        EXPECT_EQ(Base64Length(static_cast<int>(plain.size()), 1), static_cast<int>(text.size()));

        char decoded[16];
        const int n = Base64Decode(text.c_str(), decoded, static_cast<int>(text.size()), sizeof(decoded));
        // An error result is negative and would turn into a huge size, hence the clamp to 0.
        EXPECT_EQ(std::string(decoded, n > 0 ? n : 0), plain) << text;
    }
    char small[8];
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>("foobar"), small, 6, 8), -1)
        << "8 characters and the NUL need 9 bytes";
}

// Worked example: T, W, F, u are 19, 22, 5, 46, and their 24 bits give 77, 97, 110, "Man". Bytes
// outside the alphabet are skipped, '=' ends the data, and leftover bits that fill no byte are
// dropped, so "TW" gives just 'M'. zeroBehind records whether a zero byte is written after the
// data; in the cases that meet '=' it is not.
TEST(TextCodecTest, Base64DecodeRules) {
    struct Case {
        std::string text;
        int result;
        std::string bytes;
        bool zeroBehind;
    } cases[] = {
        {"TWFu", 3, "Man", true},
        {"TWE=", 2, "Ma", false},
        {"TW", 1, "M", true},
        {"TW\r\nFu", 3, "Man", true},
        {"T\x80W \tFu", 3, "Man", true},
        {"TW=Fu", 1, "M", false},
        {"T", 0, "", true},
    };
    for (const Case& c : cases) {
        char out[8];
        memset(out, 'X', sizeof(out));
        EXPECT_EQ(Base64Decode(c.text.data(), out, static_cast<int>(c.text.size()), sizeof(out)), c.result) << c.text;
        EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes) << c.text;
        // out was filled with 'X', so this byte shows whether the decoder touched the place behind
        // the data.
        EXPECT_EQ(out[c.bytes.size()], c.zeroBehind ? '\0' : 'X') << c.text;
    }
    // Six bits per character, rounded down to whole bytes: 3 characters are 18 bits, so 2 bytes.
    EXPECT_EQ(Base64DecodedLength(4), 3);
    EXPECT_EQ(Base64DecodedLength(3), 2);
    EXPECT_EQ(Base64DecodedLength(2), 1);
    EXPECT_EQ(Base64DecodedLength(1), 0);
    EXPECT_EQ(Base64Length(8, 0), 6);
}

// The capacity is the output's whole size: exactly the data fits (then no zero byte follows);
// one byte less is an error, never a write past the buffer.
TEST(TextCodecTest, Base64DecodeCapacity) {
    const std::string text = "Zm9vYmFy";  // foobar
    for (int capacity = 0; capacity <= 7; ++capacity) {
        // Capacity 0 still gets a one-byte block; the size passed to the decoder stays 0.
        std::unique_ptr<char[]> out(new char[capacity > 0 ? capacity : 1]);
        const int n = Base64Decode(text.data(), out.get(), static_cast<int>(text.size()), capacity);
        EXPECT_EQ(n, capacity >= 6 ? 6 : -1) << capacity;
        if (n == 6) {
            EXPECT_EQ(std::string(out.get(), 6), "foobar");
        }
    }
    // A missing output is an error, a missing input is just empty data.
    EXPECT_EQ(Base64Decode("TWFu", nullptr, 4, 8), -1);
    char out[4];
    EXPECT_EQ(Base64Decode(nullptr, out, 4, sizeof(out)), 0);
}

// Two bytes need four digits and a NUL. Smaller buffers get whole bytes only, so size 4 holds "01"
// and not "01a", and the result is still 0. Only size 0, which has no room for the NUL, gives -1.
TEST(TextCodecTest, Hex) {
    const unsigned char data[] = {0x01, 0xAB};
    struct Case {
        unsigned outSize;
        int result;
        std::string text;
    } cases[] = {{1, 0, ""}, {2, 0, ""}, {3, 0, "01"}, {4, 0, "01"}, {5, 0, "01ab"}, {9, 0, "01ab"}};
    for (const Case& c : cases) {
        std::unique_ptr<char[]> out(new char[c.outSize]);
        EXPECT_EQ(BytesToHex(data, sizeof(data), out.get(), c.outSize), c.result);
        EXPECT_EQ(std::string(out.get()), c.text) << c.outSize;
    }
    char untouched = 'X';
    EXPECT_EQ(BytesToHex(data, sizeof(data), &untouched, 0), -1);
    EXPECT_EQ(untouched, 'X');

    unsigned char bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // A character that is no hex digit counts as 0, so "Fz" becomes F0. The third byte keeps its
    // EE because no terminator is added to binary output.
    EXPECT_EQ(HexToBytes("0aFz", 4, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xF0);
    EXPECT_EQ(bytes[2], 0xEE);
    // An odd count in a buffer holding exactly those characters: the last low digit is 0.
    std::unique_ptr<char[]> odd(new char[3]{'a', 'b', 'c'});
    EXPECT_EQ(HexToBytes(odd.get(), 3, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[1], 0xC0);
    // Six digits need three bytes, so an output of two is refused instead of being filled in part.
    EXPECT_EQ(HexToBytes("abcdef", 6, bytes, 2), -1);
    EXPECT_EQ(HexToBytes("", 0, nullptr, 0), 0);
    EXPECT_EQ(HexDigitValue('7'), 7u);
    EXPECT_EQ(HexDigitValue('B'), 11u);
    EXPECT_EQ(HexDigitValue('g'), 0u);
}

TEST(TextCodecTest, Crc32AndRounding) {
    // 0xCBF43926 is the standard CRC-32 check value for these nine digits. The array also holds a
    // NUL, so the length is passed as 9 and not taken with sizeof.
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(Crc32Update(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(Crc32Update(0, digits, 4), digits + 4, 5), 0xCBF43926u) << "successive calls chain";
    // Null data gives 0 and does not hand back the running value, so such a call in a chain loses
    // the checksum so far.
    EXPECT_EQ(Crc32Update(0x1234, nullptr, 9), 0u);
    EXPECT_EQ(Crc32Update(0, digits, 0), 0u);

    EXPECT_EQ(RoundUpToMultiple(0, 8), 0u);
    EXPECT_EQ(RoundUpToMultiple(1, 8), 8u);
    EXPECT_EQ(RoundUpToMultiple(16, 8), 16u);
    EXPECT_EQ(RoundUpToMultiple(17, 8), 24u);
    // A multiple of 0 returns the value unchanged instead of dividing by zero.
    EXPECT_EQ(RoundUpToMultiple(5, 0), 5u);
}

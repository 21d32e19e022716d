/*
 * Converts text between UTF-8 and GBK or Big5 through one character table, and holds small codecs
 * for Base64, hex and CRC-32. The public conversion functions pass a table column to shared
 * routines, which find rows through FindHanziRowByUtf8 and FindHanziRowByCode. Those lookups use
 * an index built from the table on first use and fall back to linear scans where the index cannot
 * answer. String conversions drop characters that have no row and end the output with a NUL. Apart
 * from the index, no state is kept between calls, and output buffers belong to the caller.
 */
#include "common/TextCodec.h"

#include <array>
#include <climits>
#include <cstddef>

namespace {

using CodeColumn = HanziCodeColumn;

// A result of 0 means that the row has no code in this column.
uint16_t CodeOf(const HANZI_CODE_ROW& row, CodeColumn column) {
    return column == CodeColumn::Gbk ? row.gbk : row.big5;
}

// A packed value of the 3-byte UTF-8 form (1110xxxx 10xxxxxx 10xxxxxx) and its 16 payload bits;
// the payload stands for exactly one such value.
bool IsThreeByteForm(uint32_t packed) { return (packed & 0xFFF0C0C0u) == 0xE08080u; }
// The three masks close the gaps left by the marker bits: 0xE4B8AD gives 0x4000 | 0x0E00 | 0x2D =
// 0x4E2D.
unsigned PayloadOf(uint32_t packed) { return ((packed >> 4) & 0xF000) | ((packed >> 2) & 0x0FC0) | (packed & 0x3F); }

// The first-match lookups answered at once: for each column, 1 + the first matching row (0 for
// none) by the payload of a UTF-8 form and by the two-byte code. Built once, on first use, from
// the table itself, so it answers exactly what the scan from the first row answers.
struct HanziIndex {
    bool complete;           // every row fits the 16-bit entries; else the scans answer
    bool otherForms;         // a row holds a value not of the 3-byte form: such values are scanned
    uint16_t byUtf8[2][65536];
    uint16_t byCode[2][65536];
};

HanziIndex g_hanziIndex;  // zero-filled storage, written once under the guard of Index()

const HanziIndex& BuildIndex() {
    HanziIndex& ix = g_hanziIndex;
    // Entries are row number + 1 in 16 bits, with 0 kept for "none", so the row count has to stay
    // below 0xFFFF.
    ix.complete = g_nHanziCodeTableRows < 0xFFFF;
    if (!ix.complete) return ix;
    for (unsigned i = 0; i < g_nHanziCodeTableRows; ++i) {
        const HANZI_CODE_ROW& row = g_HanziCodeTable[i];
        const uint16_t entry = static_cast<uint16_t>(i + 1);
        // The columns are indexed apart, because a row may have a code in one and none in the
        // other.
        for (CodeColumn column : {CodeColumn::Gbk, CodeColumn::Big5}) {
            const uint16_t code = CodeOf(row, column);
            if (code == 0) continue;  // neither a code nor a character lookup takes this row
            const int c = static_cast<int>(column);
            // An entry already set is kept, so among duplicates the lowest row wins, as in the
            // scans.
            if (!ix.byCode[c][code]) ix.byCode[c][code] = entry;
            for (uint32_t packed : {row.simplified, row.traditional}) {
                if (!IsThreeByteForm(packed)) {
                    // Such a value has no 16-bit payload to index; the flag sends lookups of other
                    // forms to the scan.
                    ix.otherForms = true;
                    continue;
                }
                uint16_t& slot = ix.byUtf8[c][PayloadOf(packed)];
                if (!slot) slot = entry;
            }
        }
    }
    return ix;
}

const HanziIndex& Index() {
    // Initialisation of a local static runs once even when several threads arrive together;
    // latecomers wait until the index is filled.
    static const HanziIndex& index = BuildIndex();
    return index;
}

const HANZI_CODE_ROW* RowOfEntry(uint16_t entry) { return entry ? &g_HanziCodeTable[entry - 1] : nullptr; }

uint32_t PackUtf8(const unsigned char* bytes) {
    return (uint32_t(bytes[0]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[2];
}

void WriteUtf8(uint32_t packed, unsigned char* out) {
    out[0] = static_cast<unsigned char>(packed >> 16);
    out[1] = static_cast<unsigned char>(packed >> 8);
    out[2] = static_cast<unsigned char>(packed);
}

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Output stops at the first character that may not fit, so the result is a prefix of the full
// conversion and never holds half a pair. Since used stays below outSize, the subtractions cannot
// wrap and the final NUL has its place. A null utf8 reads as empty text.
void Utf8ToCodes(const char* utf8, char* out, unsigned outSize, CodeColumn column) {
    if (!out || outSize == 0) return;
    unsigned used = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    while (*p) {
        const int length = Utf8SequenceLength(*p);
        if (length == 1) {
            // Room for the character and the closing NUL.
            if (outSize - used < 2) break;
            out[used++] = static_cast<char>(*p++);
            continue;
        }
        if (length == 0) {  // a stray continuation byte or a byte that starts nothing
            ++p;
            continue;
        }
        // Counts the bytes that really belong to the character. A NUL is no continuation byte, so
        // the count cannot run past the end of the text.
        int have = 1;
        while (have < length && IsUtf8Continuation(p[have])) ++have;
        if (have < length && p[have] == 0) break;  // the text ends inside the character
        if (have < length || length != 3) {         // malformed, or not a 3-byte character
            // Skips just the bytes that fitted, so the byte that broke the sequence is looked at
            // afresh: in E4 B8 41, two bytes are dropped and the 'A' is kept.
            p += have;
            continue;
        }
        // Two code bytes and the NUL. The test comes before the lookup, so even a character
        // without a row ends the conversion when space is this short.
        if (outSize - used < 3) break;
        if (const HANZI_CODE_ROW* row = FindHanziRowByUtf8(PackUtf8(p), column)) {
            const uint16_t code = CodeOf(*row, column);
            out[used++] = static_cast<char>(code >> 8);
            out[used++] = static_cast<char>(code & 0xFF);
        }
        p += 3;
    }
    out[used] = '\0';
}

// Bytes below 0x80 are copied and others are read as pairs, high byte first. A pair without a row
// is dropped as a whole, which keeps the reading in step with the pairs behind it. traditional
// picks which of the row's two characters is written.
void CodesToUtf8(const char* codes, char* out, unsigned outSize, int traditional, CodeColumn column) {
    if (!out || outSize == 0) return;
    unsigned used = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(codes ? codes : "");
    while (*p) {
        if (*p < 0x80) {
            if (outSize - used < 2) break;
            out[used++] = static_cast<char>(*p++);
            continue;
        }
        if (*p == 0x80) {  // no lead byte in either code page
            ++p;
            continue;
        }
        if (p[1] == 0) break;  // the text ends inside the pair
        // Three UTF-8 bytes and the NUL.
        if (outSize - used < 4) break;
        if (const HANZI_CODE_ROW* row = FindHanziRowByCode(static_cast<uint16_t>((p[0] << 8) | p[1]), column)) {
            WriteUtf8(traditional ? row->traditional : row->simplified,
                      reinterpret_cast<unsigned char*>(out + used));
            used += 3;
        }
        p += 2;
    }
    out[used] = '\0';
}

// Reads three bytes without testing for a NUL, so the caller must supply that many. On a miss, out
// is left untouched and the length is 0; on a hit, two bytes are written with no NUL behind them.
void Utf8CharToCode(const unsigned char* utf8, char* out, int* outLength, CodeColumn column) {
    const HANZI_CODE_ROW* row = utf8 ? FindHanziRowByUtf8(PackUtf8(utf8), column) : nullptr;
    if (row && out) {
        const uint16_t code = CodeOf(*row, column);
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code & 0xFF);
    }
    if (outLength) *outLength = row && out ? 2 : 0;
}

// Reads two bytes and writes three, with no NUL. A missing row, a null code or a null out gives
// length 0 and writes nothing.
void CodeCharToUtf8(const unsigned char* code, unsigned char* out, int* outLength, int traditional,
                    CodeColumn column) {
    const HANZI_CODE_ROW* row = code ? FindHanziRowByCode(static_cast<uint16_t>((code[0] << 8) | code[1]), column) : nullptr;
    if (row && out) WriteUtf8(traditional ? row->traditional : row->simplified, out);
    if (outLength) *outLength = row && out ? 3 : 0;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> MakeBase64Values() {
    std::array<signed char, 256> values{};
    // -1 marks characters outside the alphabet, because 0 is the value of 'A'.
    for (auto& v : values) v = -1;
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    return values;
}
constexpr std::array<signed char, 256> kBase64Values = MakeBase64Values();

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Works from the lowest bit upwards; Crc32Update shifts right to match, so the two must
        // keep the same bit order.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();

}  // namespace

// The reference answer for the index: the first row holding the character in either form and
// having a code in this column. A row without a code is passed over, so a later one can still
// match.
const HANZI_CODE_ROW* ScanHanziRowByUtf8(uint32_t packed, HanziCodeColumn column) {
    for (unsigned i = 0; i < g_nHanziCodeTableRows; ++i) {
        const HANZI_CODE_ROW& row = g_HanziCodeTable[i];
        if ((row.simplified == packed || row.traditional == packed) && CodeOf(row, column) != 0) return &row;
    }
    return nullptr;
}

const HANZI_CODE_ROW* ScanHanziRowByCode(uint16_t code, HanziCodeColumn column) {
    // 0 stands for a missing code in the table, so searching for it would return a row that has
    // none.
    if (code == 0) return nullptr;
    for (unsigned i = 0; i < g_nHanziCodeTableRows; ++i)
        if (CodeOf(g_HanziCodeTable[i], column) == code) return &g_HanziCodeTable[i];
    return nullptr;
}

const HANZI_CODE_ROW* FindHanziRowByUtf8(uint32_t packed, HanziCodeColumn column) {
    const HanziIndex& ix = Index();
    if (!ix.complete) return ScanHanziRowByUtf8(packed, column);
    // This test must come before PayloadOf, which drops the marker bits and would map another form
    // onto an unrelated character's entry.
    if (!IsThreeByteForm(packed)) return ix.otherForms ? ScanHanziRowByUtf8(packed, column) : nullptr;
    return RowOfEntry(ix.byUtf8[static_cast<int>(column)][PayloadOf(packed)]);
}

const HANZI_CODE_ROW* FindHanziRowByCode(uint16_t code, HanziCodeColumn column) {
    const HanziIndex& ix = Index();
    if (!ix.complete) return ScanHanziRowByCode(code, column);
    return RowOfEntry(ix.byCode[static_cast<int>(column)][code]);
}

// Judges by the lead byte alone; the caller has to check the bytes that follow. 0 marks bytes that
// start nothing: 0x80 to 0xBF and 0xF8 to 0xFF.
int Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 0;
}

void Utf8ToGbk(const char* utf8, char* out, unsigned outSize) { Utf8ToCodes(utf8, out, outSize, CodeColumn::Gbk); }

void GbkToUtf8(const char* gbk, char* out, unsigned outSize, int traditional) {
    CodesToUtf8(gbk, out, outSize, traditional, CodeColumn::Gbk);
}

void Utf8ToBig5(const char* utf8, char* out, unsigned outSize) { Utf8ToCodes(utf8, out, outSize, CodeColumn::Big5); }

void Big5ToUtf8(const char* big5, char* out, unsigned outSize, int traditional) {
    CodesToUtf8(big5, out, outSize, traditional, CodeColumn::Big5);
}

void Utf8CharToGbk(const unsigned char* utf8, char* out, int* outLength) {
    Utf8CharToCode(utf8, out, outLength, CodeColumn::Gbk);
}

void Utf8CharToBig5(const unsigned char* utf8, char* out, int* outLength) {
    Utf8CharToCode(utf8, out, outLength, CodeColumn::Big5);
}

void GbkCharToUtf8(const unsigned char* gbk, unsigned char* out, int* outLength, int traditional) {
    CodeCharToUtf8(gbk, out, outLength, traditional, CodeColumn::Gbk);
}

void Big5CharToUtf8(const unsigned char* big5, unsigned char* out, int* outLength, int traditional) {
    CodeCharToUtf8(big5, out, outLength, traditional, CodeColumn::Big5);
}

// Gathers 6 bits per character and emits a byte once 8 are there. "QUI=" gives 16, 20 and 8, hence
// 'A' and 'B', and the 2 bits left over are dropped. Returns the byte count, or -1 when out is too
// small, in which case the bytes written so far remain.
int Base64Decode(const char* text, char* out, int textLength, int outSize) {
    if (!out || outSize < 0) return -1;
    int used = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    bool padded = false;
    for (int i = 0; text && i < textLength; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '=') {
            padded = true;
            break;
        }
        const int value = kBase64Values[ch];
        // Characters outside the alphabet, such as line breaks, are skipped rather than refused.
        if (value < 0) continue;
        bits = ((bits << 6) | static_cast<uint32_t>(value)) & 0xFFFFFF;
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            if (used >= outSize) return -1;
            out[used++] = static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    // The NUL is added only when no '=' was met and a byte is free, so callers must go by the
    // returned count.
    if (!padded && used < outSize) out[used] = '\0';
    return used;
}

int Base64Encode(const unsigned char* data, char* out, int length, int outSize) {
    if (length < 0 || (!data && length > 0) || !out) return -1;
    // Needs 4 characters per started group of 3 bytes, plus the NUL: 4 bytes need 9. The sum is
    // made in 64 bits because it can exceed an int; passing the test also keeps used within range.
    if (static_cast<long long>(outSize) < 4LL * ((length + 2LL) / 3) + 1) return -1;
    int used = 0;
    for (int i = 0; i < length; i += 3) {
        const int left = length - i;
        const uint32_t group = (uint32_t(data[i]) << 16) | (left > 1 ? uint32_t(data[i + 1]) << 8 : 0) |
                               (left > 2 ? uint32_t(data[i + 2]) : 0);
        out[used++] = kBase64Alphabet[(group >> 18) & 0x3F];
        out[used++] = kBase64Alphabet[(group >> 12) & 0x3F];
        out[used++] = left > 1 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
        out[used++] = left > 2 ? kBase64Alphabet[group & 0x3F] : '=';
    }
    out[used] = '\0';
    return used;
}

// Counts each character as data: remainders of 2 and 3 add 1 and 2 bytes. With padding included it
// is an upper bound: "QUI=" gives 3 but decodes to 2.
int Base64DecodedLength(int characters) {
    if (characters <= 0) return 0;
    return 3 * (characters / 4) + (6 * (characters % 4)) / 8;
}

// The encoded length leaves out the NUL, so Base64Encode needs one byte more. Decoding counts
// whole groups of 4 only: 7 characters give 3 bytes, where Base64DecodedLength gives 5.
int Base64Length(int length, int encode) {
    if (length <= 0) return 0;
    if (encode) {
        const long long encoded = 4LL * (length / 3) + (length % 3 ? 4 : 0);
        return encoded > INT_MAX ? INT_MAX : static_cast<int>(encoded);
    }
    return 3 * (length / 4);
}

int BytesToHex(const unsigned char* data, unsigned count, char* out, unsigned outSize) {
    if (outSize == 0 || !out) return -1;
    static const char kDigits[] = "0123456789abcdef";
    unsigned n = data ? count : 0;
    // Cuts to whole bytes that fit and still returns 0: an outSize of 6 holds two bytes as four
    // digits and the NUL.
    if (n > (outSize - 1) / 2) n = (outSize - 1) / 2;
    for (unsigned i = 0; i < n; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    out[2 * n] = '\0';
    return 0;
}

int HexToBytes(const char* hex, unsigned characters, unsigned char* out, unsigned outSize) {
    if (characters == 0) return 0;
    // Rounds up without forming characters + 1, which could wrap. An odd last digit becomes a high
    // half: "abc" gives AB C0.
    const unsigned bytes = characters / 2 + characters % 2;
    if (!hex || !out || outSize < bytes) return -1;
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned high = HexDigitValue(static_cast<unsigned char>(hex[2 * i]));
        const unsigned low = 2 * i + 1 < characters ? HexDigitValue(static_cast<unsigned char>(hex[2 * i + 1])) : 0;
        out[i] = static_cast<unsigned char>((high << 4) | low);
    }
    return 0;
}

// Other characters count as 0, so HexToBytes does not report them.
unsigned HexDigitValue(unsigned character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return 0;
}

unsigned RoundUpToMultiple(unsigned value, unsigned step) {
    if (step == 0) return value;
    // Avoids value + step - 1, which could wrap: 10 with step 4 gives (2 + 1) * 4 = 12, and 8
    // stays 8.
    return (value / step + (value % step != 0)) * step;
}

// Start with crc 0 and pass each result into the next call to cover data in pieces; the inversion
// here undoes the one made on return. A length of 0 or less returns crc unchanged, while null data
// returns 0 whatever crc was.
unsigned Crc32Update(unsigned crc, const unsigned char* data, int length) {
    if (!data) return 0;
    uint32_t c = ~static_cast<uint32_t>(crc);
    for (int i = 0; i < length; ++i) c = kCrc32Table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

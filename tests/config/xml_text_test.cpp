/*
 * Checks the text helpers beneath the config readers and writers: escaping, bounded copies,
 * number, hex and time conversion, the growing XmlBuf, trace output and name lookups. Most tests
 * run a table of inputs and expected results, then try the edges separately: null, size 0 and a
 * buffer one byte too short. Buffers are often prefilled with a marker so that a stray or missing
 * write shows. Texts from XmlBuf::Release belong to the test and go back through XmlFree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "config_test_util.h"

namespace {

// Shared by the XML and backslash tables: the raw text and its full escaped form, with room to
// spare in the output.
struct EscapeCase {
    const char* in;
    const char* out;
};

TEST(XmlEscape, ReplacesTheFiveCharactersAndPassesOtherBytes) {
    // Escaping does not look for existing entities: "&amp;" becomes "&amp;amp;". Callers must
    // therefore escape a text exactly once.
    const EscapeCase cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\"b", "a&quot;b"},
        {"&", "&amp;"},
        {"'<>", "&apos;&lt;&gt;"},
        {"&amp;", "&amp;amp;"},
        {"\xD6\xD0\x95\x5C\x81\x7C", "\xD6\xD0\x95\x5C\x81\x7C"},  // GBK, trail bytes '\\' and '|'
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},                          // UTF-8
    };
    for (const EscapeCase& c : cases) {
        char out[64];
        EXPECT_STREQ(XmlEscape(out, sizeof out, c.in), c.out) << c.in;
    }
    // The old content shows that a null source still writes an empty string and does not leave the
    // buffer as it was.
    char out[4] = "xyz";
    EXPECT_STREQ(XmlEscape(out, sizeof out, nullptr), "");
}

TEST(XmlEscape, SizedOutputNeverSplitsAnEntity) {
    char out[16];
    memset(out, 'Q', sizeof out);
    XmlEscape(out, 8, "ab&cd");  // "ab&amp;" is 7 characters and the NUL: fits
    EXPECT_STREQ(out, "ab&amp;");
    memset(out, 'Q', sizeof out);
    XmlEscape(out, 7, "ab&cd");  // the entity no longer fits: cut before it
    EXPECT_STREQ(out, "ab");
    // Index 7 is the first byte beyond the given size of 7, so the marker must survive there.
    EXPECT_EQ(out[7], 'Q');
    memset(out, 'Q', sizeof out);
    // With size 0 there is no room even for the NUL, so nothing may be written.
    XmlEscape(out, 0, "abc");
    EXPECT_EQ(out[0], 'Q');
    // The lengths are 6 + 5 + 6 + 4 + 4 = 25, without a NUL; a buffer for the result needs one
    // byte more.
    EXPECT_EQ(XmlEscapedLength("\"&'<>", 5), 25u);
}

TEST(BackslashEscape, PutsABackslashBeforeTheFiveCharacters) {
    // The five are & < | > and the backslash itself. Quotes pass unchanged here, unlike in
    // XmlEscape.
    const EscapeCase cases[] = {
        {"", ""}, {"user", "user"}, {"a&b", "a\\&b"}, {"<|>", "\\<\\|\\>"}, {"c:\\x", "c:\\\\x"}, {"\"'", "\"'"}};
    for (const EscapeCase& c : cases) {
        char out[64];
        EXPECT_STREQ(BackslashEscape(out, sizeof out, c.in), c.out) << c.in;
    }
    char out[8];
    EXPECT_STREQ(BackslashEscape(out, sizeof out, nullptr), "");
    // Size 4 leaves three characters. Cutting after the backslash would leave a lone escape at the
    // end, so the whole pair is dropped.
    EXPECT_STREQ(BackslashEscape(out, 4, "ab&"), "ab");  // the pair does not fit whole
}

TEST(CopyAttrString, ZeroesTheFieldAndCutsToItsSizeLessOne) {
    char field[8];
    memset(field, 'x', sizeof field);
    CopyAttrString(field, sizeof field, "abc");
    // Comparing with an explicit length covers all 8 bytes, so old content behind the NUL would be
    // noticed.
    EXPECT_EQ(std::string(field, sizeof field), std::string("abc\0\0\0\0\0", 8));

    CopyAttrString(field, sizeof field, "abcdefghij");
    EXPECT_STREQ(field, "abcdefg");

    CopyAttrString(field, sizeof field, nullptr);
    EXPECT_EQ(std::string(field, sizeof field), std::string(8, '\0'));
}

TEST(CopyAttrString, CutNeverSplitsAGbkCharacter) {
    // Seven bytes are usable. Since a trail byte can look like ASCII, the cut can't be judged from
    // the last byte alone; pairs have to be followed from the start of the value.
    char field[8];
    // 6 ASCII then a GBK pair: the pair would straddle the 7-byte limit, so it goes whole.
    CopyAttrString(field, sizeof field, "abcdef\xD6\xD0");
    EXPECT_STREQ(field, "abcdef");
    // Pairs that end exactly at the limit stay, whatever their second byte.
    CopyAttrString(field, sizeof field, "a\x95\x5C\x81\x7C\xD6\xD0zz");
    EXPECT_STREQ(field, "a\x95\x5C\x81\x7C\xD6\xD0");
    // A lone lead byte that ends a short value is kept as the value carried it.
    CopyAttrString(field, sizeof field, "ab\xD6");
    EXPECT_STREQ(field, "ab\xD6");
}

struct NumberCase {
    const char* text;
    // Expected SafeAtoi result, clamped to the int32_t range; the wider type holds both limits
    // without a conversion.
    int64_t atoi;
    uint32_t strtoul;
};

TEST(NumberConversion, AtoiSaturatesAndStrtoulIsThirtyTwoBit) {
    // For a negative text SafeStrtoul negates modulo 2^32: -17 gives 4294967296 - 17 = 4294967279.
    // A magnitude above 4294967295 gives the maximum whatever the sign, hence the jump from 1 to
    // 4294967295 between the two longest negative rows. In "- 5" the sign is not followed by a
    // digit, so both results are 0.
    const NumberCase cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"42", 42, 42},
        {"  \t\n42x", 42, 42},
        {"-17", -17, 4294967279u},
        {"+5", 5, 5},
        {"- 5", 0, 0},
        {"2147483647", 2147483647, 2147483647u},
        {"2147483648", 2147483647, 2147483648u},
        {"-2147483648", -2147483648LL, 2147483648u},
        {"-2147483649", -2147483648LL, 2147483647u},
        {"3232235777", 2147483647, 3232235777u},
        {"4294967295", 2147483647, 4294967295u},
        {"4294967296", 2147483647, 4294967295u},
        {"-1", -1, 4294967295u},
        {"-4294967295", -2147483648LL, 1u},
        {"-4294967296", -2147483648LL, 4294967295u},
        {"99999999999999999999999", 2147483647, 4294967295u},
        {"00000000000000000000012", 12, 12},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(SafeAtoi(c.text), c.atoi) << c.text;
        EXPECT_EQ(SafeStrtoul(c.text), c.strtoul) << c.text;
    }
    EXPECT_EQ(SafeAtoi(nullptr), 0);
    EXPECT_EQ(SafeStrtoul(nullptr), 0u);
}

struct HexCase {
    const char* hex;
    size_t len;
    size_t outSize;
    std::string out;
};

TEST(HexDecodeText, DecodesWithoutValidatingDigits) {
    // In "zz", 74 is 'z' (122) less '0' (48), so a bad digit still yields a byte and no error. The
    // last literal is split because "\042" would be read as one octal escape; its length of 5
    // counts the embedded NUL.
    const HexCase cases[] = {
        {"4142", 4, 16, "AB"},
        {"4a4A", 4, 16, "JJ"},
        {"414", 3, 16, "A"},                // odd: the last digit is dropped
        {"zz", 2, 16, "\xEA"},              // (16 * 74 + 74) mod 256
        {"d6d0cec4", 8, 16, "\xD6\xD0\xCE\xC4"},
        {"414243", 6, 3, "AB"},             // at most outSize - 1 bytes
        {"41", 2, 1, ""},
        {"41\0" "42", 5, 16, "A"},          // stops at the NUL, whatever len says
    };
    for (const HexCase& c : cases) {
        qxtest::Guarded<char[16]> out;
        size_t n = HexDecodeText(c.hex, c.len, out.value, c.outSize);
        // The returned length leaves out the terminating NUL, which the check of out.value[n]
        // expects right behind the data, even when nothing was decoded.
        EXPECT_EQ(n, c.out.size()) << c.hex;
        EXPECT_EQ(std::string(out.value, n), c.out) << c.hex;
        EXPECT_EQ(out.value[n], '\0');
        EXPECT_TRUE(out.Intact());
    }
    qxtest::Guarded<char[4]> none;
    memset(none.value, 'Q', sizeof none.value);
    EXPECT_EQ(HexDecodeText("4142", 4, none.value, 0), 0u);
    EXPECT_EQ(none.value[0], 'Q');  // output size 0 writes nothing
    EXPECT_EQ(HexToByte('f', 'F'), 0xFF);
}

TEST(HexEncodeText, WritesLowerCasePairsWithinTheOutput) {
    char out[16];
    EXPECT_EQ(HexEncodeText("AB\xD6", 3, out, sizeof out), 0);
    EXPECT_STREQ(out, "4142d6");
    // Output that doesn't fit is cut to whole pairs and still returns 0, so callers cannot detect
    // a cut from the result. Size 2 leaves (2 - 1) / 2 = 0 bytes, an empty string; size 0 can't
    // hold the NUL and returns -1.
    EXPECT_EQ(HexEncodeText("AB", 2, out, 4), 0);  // (4 - 1) / 2 = 1 byte
    EXPECT_STREQ(out, "41");
    EXPECT_EQ(HexEncodeText("AB", 2, out, 2), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(HexEncodeText("AB", 2, out, 0), -1);
}

struct TimeCase {
    const char* text;
    int32_t h, m, s;
    // True where a trace line is expected: for null and for any length other than eight. Eight
    // characters with bad digits stay silent.
    bool trace;
};

TEST(GetTime, ReadsEightCharacterTimes) {
    // Reading stops at the first number that fails and the rest stay 0: "08:xx:00" keeps hour 8
    // but loses its seconds. Ranges are not checked, so -9 and 99 come through.
    const TimeCase cases[] = {
        {" 8: 5: 0", 8, 5, 0, false}, {"08:05:00", 8, 5, 0, false}, {"23:59:59", 23, 59, 59, false},
        {"-9:-1:99", -9, -1, 99, false}, {"ab:05:00", 0, 0, 0, false}, {"08:xx:00", 8, 0, 0, false},
        {"8:05:00", 0, 0, 0, true},      {"08:05:000", 0, 0, 0, true}, {"", 0, 0, 0, true},
        {nullptr, 0, 0, 0, true},
    };
    for (const TimeCase& c : cases) {
        qxtest::TraceCapture trace;
        // No row expects 77, so an output that GetTime failed to set would be noticed.
        int32_t h = 77, m = 77, s = 77;
        GetTime(c.text, &h, &m, &s);
        EXPECT_EQ(h, c.h) << (c.text ? c.text : "null");
        EXPECT_EQ(m, c.m) << (c.text ? c.text : "null");
        EXPECT_EQ(s, c.s) << (c.text ? c.text : "null");
        EXPECT_EQ(trace.Count("GetTime"), c.trace ? 1 : 0);
    }
}

// GetTime reads as sscanf's "%2d:%2d:%2d" does, on eight-character texts of the characters that
// matter to it: digits, signs, colons, blanks and tabs, and a letter.
TEST(GetTime, ReadsAsTheScanfPattern) {
    const char alphabet[] = "0123456789: +-\ta";
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (int n = 0; n < 200000; ++n) {
        char text[9];
        // sizeof counts the NUL of the alphabet; subtracting 1 keeps it out, so each text is
        // exactly eight characters long.
        for (int i = 0; i < 8; ++i) text[i] = alphabet[rng() % (sizeof alphabet - 1)];
        text[8] = '\0';
        // sscanf leaves the arguments it does not reach unchanged, so they must start at 0 to
        // match what GetTime stores.
        int expect[3] = {0, 0, 0};
        sscanf(text, "%2d:%2d:%2d", &expect[0], &expect[1], &expect[2]);
        int32_t h = 77, m = 77, s = 77;
        GetTime(text, &h, &m, &s);
        ASSERT_EQ(h, expect[0]) << "[" << text << "]";
        ASSERT_EQ(m, expect[1]) << "[" << text << "]";
        ASSERT_EQ(s, expect[2]) << "[" << text << "]";
    }
}

TEST(FormatTime, BlankPadsEachNumber) {
    char buf[12];
    TimeOfDay t = {8, 5, 0};
    FormatTime(buf, sizeof buf, &t);
    EXPECT_STREQ(buf, " 8: 5: 0");
    // "123456: 1: 2" needs 12 characters and a NUL. The buffer of 12 keeps 11, which drops the
    // final digit.
    TimeOfDay big = {123456, 1, 2};
    FormatTime(buf, sizeof buf, &big);  // cut to the buffer
    EXPECT_STREQ(buf, "123456: 1: ");
}

TEST(XmlBuf, GrowsWithoutCuttingAndHandsOutAHeapText) {
    qxcfg::XmlBuf b;
    std::string expect;
    for (int i = 0; i < 5000; ++i) {
        b.Appendf("%d,", i);
        expect += std::to_string(i) + ",";
    }
    b.AppendEscaped("<&>", 3);
    expect += "&lt;&amp;&gt;";
    // AppendAndFree takes over the child, so it has to come from XmlAlloc and must not be freed
    // here. The 4 bytes include the NUL.
    char* child = static_cast<char*>(XmlAlloc(4));
    memcpy(child, "end", 4);
    b.AppendAndFree(child);
    expect += "end";
    char* text = b.Release();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), expect);
    XmlFree(text);

    // A buffer that was never written to still releases an allocated empty string, so null need
    // not stand for "no content".
    qxcfg::XmlBuf empty;
    char* none = empty.Release();
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
    XmlFree(none);
}

// AppendNumber writes what the printf forms the writers used to write: "%d" of every int32_t,
// "%u" of every uint32_t, "%2d" and "%02d" of times, at the ends of each range and around the
// widths.
TEST(XmlBuf, AppendNumberWritesAsPrintf) {
    const int64_t values[] = {0, 1, 5, 9, 10, 59, 99, 100, -1, -9, -10, -99, 12345, -12345,
                              INT32_MAX, INT32_MIN, int64_t{INT32_MAX} + 1, UINT32_MAX};
    for (int64_t v : values) {
        for (int width : {0, 2, 3}) {
            for (char pad : {' ', '0'}) {
                char format[8];
                // Builds the reference format, for example "%02lld" for width 2 and pad '0'. With
                // width 0 the digit is read as a flag without a width, so nothing is padded. Zeros
                // go after the sign: -1 at width 3 is "-01", but " -1" with blanks.
                snprintf(format, sizeof format, "%%%s%dlld", pad == '0' ? "0" : "", width);
                char expect[32];
                snprintf(expect, sizeof expect, format, static_cast<long long>(v));
                qxcfg::XmlBuf b;
                // The brackets make the edges of the number visible, so a blank too many or too
                // few on either side fails.
                b.Append("<");
                b.AppendNumber(v, width, pad);
                b.Append(">");
                char* text = b.Release();
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(std::string(text), "<" + std::string(expect) + ">") << v << " " << format;
                XmlFree(text);
            }
        }
    }
}

TEST(ConfigTrace, PrintsTheTraceLineThroughTheSink) {
    qxtest::TraceCapture trace;
    ConfigTrace("getTimeSpanByXml", 12);
    ConfigPrint("%s\n", "NetworkConfig");
    // The "## __VA_ARGS__" is literal text of the trace line. ConfigTrace and ConfigPrint share
    // one sink, so their output appears in call order.
    EXPECT_EQ(trace.Text(), "[getTimeSpanByXml:12] ## __VA_ARGS__\nNetworkConfig\n");
    trace.Clear();
    std::string longName(3000, 'n');  // a long line is printed whole
    ConfigPrint("%s\n", longName.c_str());
    EXPECT_EQ(trace.Text(), longName + "\n");
}

TEST(XmlUtilHelpers, AddressesAndNameLookups) {
    qxtest::TraceCapture trace;
    EXPECT_EQ(IPStr2Num("192.168.1.2"), 0xC0A80102u);
    EXPECT_EQ(IPStr2Num(nullptr), 0u);
    // Null quietly gives 0, while a malformed address gives 0 and a trace line. The result alone
    // cannot tell the two apart.
    EXPECT_EQ(trace.Count("IPStr2Num"), 0);
    EXPECT_EQ(IPStr2Num("300.1.1.1"), 0u);
    EXPECT_EQ(trace.Count("IPStr2Num"), 1);
    EXPECT_STREQ(IPNum2Str(0x0201A8C0u), "192.168.1.2");  // network order on a little-endian host

    // The lookups match names exactly, including case, and return -1 for an unknown name. Callers
    // must test for that, since 0 is a valid code, as "open system" shows.
    EXPECT_EQ(WirelessModeFromString("A"), 4);
    EXPECT_EQ(WirelessModeFromString("MIXED"), 1);
    EXPECT_EQ(WirelessModeFromString("g"), -1);
    EXPECT_EQ(WirelessRegionFromString("ISRAEL"), 5);
    EXPECT_EQ(WirelessRegionFromString(nullptr), -1);
    EXPECT_EQ(WepAuthModeFromString("shared key"), 1);
    EXPECT_EQ(WepAuthModeFromString("open system"), 0);
    EXPECT_EQ(WepAuthModeFromString("Open System"), -1);
}

}  // namespace

// Overlay, UserOverlay, Mask, ROI and Audio elements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media_test_util.h"

namespace {

using qxtest::Take;
using namespace qxcfg::media;

// UTF-8 and GBK of the two characters used below.
#define ZHONG_UTF8 "\xE4\xB8\xAD"
// Hex escapes run on as long as hex digits follow, so these byte strings stay in literals of their
// own. In "A" ZHONG_UTF8 WEN_UTF8 each literal is converted before the neighbours are joined;
// typing a letter such as A or b straight after \x87 would change the last byte.
#define WEN_UTF8 "\xE6\x96\x87"
// The same character takes three bytes in UTF-8 and two in GBK. The cut lengths expected further
// down all rest on that ratio.
#define ZHONG_GBK "\xD6\xD0"

// Gives an empty string when n is zero or negative.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Lower-case hex, two digits per byte, as the writers are expected to produce it. The expected
// values below are built with it, so a change of digit case here breaks those comparisons.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes have to be unsigned. 0xE4 gives the indexes 14 and 4, hence "e4"; as a negative
    // char the shift would index before the start of digits.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The value of the first attribute of the name in a written text, or "(absent)".
std::string AttrValue(const std::string& text, const std::string& name) {
    // The leading newline ties the match to the start of a line, and the =" after the name keeps
    // Title from matching TitleUtf8. An attribute written on the same line as the element name is
    // therefore not found.
    size_t p = text.find("\n" + name + "=\"");
    if (p == std::string::npos) return "(absent)";
    // Skips the newline, the equals sign and the opening quote. The value comes back as written,
    // with entities such as &amp; still in it; a quote inside a value is no problem as long as it
    // is written as &quot;.
    p += name.size() + 3;
    return text.substr(p, text.find('"', p) - p);
}

// Everything but the title and its type is zero, so a test sets just the fields it is about.
VideoOverlayConfig OverlayWithTitle(const std::string& title, int32_t titleType = 0) {
    VideoOverlayConfig cfg = {};
    qxtest::SetTitle(cfg.TitleOverlay.Title, title);
    cfg.TitleOverlay.TitleType = titleType;
    return cfg;
}

// Runs one TitleOverlay element through the reader and hands back the title as a string. The
// attributes go into the XML as they are, so the caller has to escape them. The type is reported
// only when a pointer is given.
std::string ReadOverlayTitle(const std::string& titleAttrs, int32_t* titleType = nullptr) {
    VideoOverlayConfig cfg;
    // 0x5A is the letter Z, so a title the reader failed to reset would come back as a run of Z
    // instead of passing as empty.
    memset(&cfg, 0x5A, sizeof cfg);
    std::string xml = "<Overlay><TitleOverlay " + titleAttrs + "/></Overlay>";
    EXPECT_EQ(Media_getVideoOverlayByXml(&cfg, xml.c_str()), 0) << xml;
    if (titleType) *titleType = cfg.TitleOverlay.TitleType;
    // Bounded by the size of the field, so a title left without a NUL gives a wrong string and a
    // failed comparison, not a read past the array.
    return std::string(cfg.TitleOverlay.Title, strnlen(cfg.TitleOverlay.Title, sizeof cfg.TitleOverlay.Title));
}

// ---- the channel title

TEST(OverlayText, WholeElementWithAnAsciiTitle) {
    // Pins the exact bytes: attribute order, line ends, signed values and the escaping of <, & and
    // > in Format. The ASCII title gives the same hex, 4142, in both title attributes.
    VideoOverlayConfig cfg = OverlayWithTitle("AB");
    cfg.Enable = 1;
    cfg.Transparency = 50;
    cfg.RealTransparency = -2;
    cfg.time24or12 = 1;
    cfg.ovlayfps = 25;
    cfg.Week = 1;
    cfg.Fontsize = 32;
    cfg.Style = 2;
    cfg.TimeOverlay = {10, 20, "YYYY-MM-DD <&>", 3};
    cfg.TitleOverlay.PosX = 30;
    cfg.TitleOverlay.PosY = 40;
    cfg.TitleOverlay.PosType = 1;
    EXPECT_EQ(
        Take(XmlGetVideoOverlayConfig(&cfg)),
        "<Overlay\r\nEnable=\"1\"\r\nTransparency=\"50\"\r\nRealTransparency=\"-2\"\r\ntime24or12=\"1\"\r\n"
        "ovlayfps=\"25\"\r\nWeek=\"1\"\r\nFontsize=\"32\"\r\nStyle=\"2\"\r\n>\r\n"
        "<TimeOverlay\r\nPosX=\"10\"\r\nPosY=\"20\"\r\nFormat=\"YYYY-MM-DD &lt;&amp;&gt;\"\r\nPosType=\"3\"\r\n/>\r\n"
        "<TitleOverlay\r\nPosX=\"30\"\r\nPosY=\"40\"\r\nPosType=\"1\"\r\nTitleType=\"0\"\r\n"
        "TitleUtf8=\"4142\"\r\nTitle=\"4142\"\r\n/>\r\n"
        "</Overlay>\r\n");
}

TEST(OverlayText, ChineseTitleTravelsAsHexOfUtf8AndOfGbk) {
    VideoOverlayConfig cfg = OverlayWithTitle("A" ZHONG_UTF8 WEN_UTF8);
    std::string text = Take(MakeVideoOverlayXml(&cfg));
    EXPECT_EQ(AttrValue(text, "TitleUtf8"), "41e4b8ade69687");
    EXPECT_EQ(AttrValue(text, "Title"), "41d6d0cec4");
    // The record holds UTF-8 whichever attribute the title came from. With both present, with the
    // GBK form alone or with the UTF-8 form alone, the same seven bytes must result.
    EXPECT_EQ(ReadOverlayTitle("TitleUtf8=\"41e4b8ade69687\" Title=\"41d6d0cec4\""), "A" ZHONG_UTF8 WEN_UTF8);
    EXPECT_EQ(ReadOverlayTitle("Title=\"41d6d0cec4\""), "A" ZHONG_UTF8 WEN_UTF8);
    EXPECT_EQ(ReadOverlayTitle("TitleUtf8=\"41e4b8ade69687\""), "A" ZHONG_UTF8 WEN_UTF8);
}

TEST(OverlayReader, TitleForms) {
    struct Case {
        const char* attrs;
        std::string title;
    };
    // The rules behind the rows: a non-empty TitleUtf8 wins over Title, TitleType decides whether
    // TitleUtf8 is decoded or kept as text, and Title is always decoded from hex and converted. An
    // incomplete GBK pair at the end is dropped, while the characters before it stay.
    const Case cases[] = {
        {"Title=\"D6D0CEC4\"", ZHONG_UTF8 WEN_UTF8},                    // GBK only, upper-case digits
        {"TitleUtf8=\"4A4b\" Title=\"d6d0\"", "JK"},                    // both: the UTF-8 form
        {"TitleUtf8=\"4142\" TitleType=\"1\"", "4142"},                 // as carried
        {"TitleUtf8=\"4142\" TitleType=\"1\" Title=\"d6d0\"", "4142"},  // as carried, GBK ignored
        {"TitleType=\"1\" Title=\"d6d0\"", ZHONG_UTF8},                 // GBK whatever the type
        {"Title=\"d6\"", ""},                                           // a lone lead byte
        {"Title=\"41d6\"", "A"},                                        // the same after a letter
        {"Title=\"41d6\" TitleUtf8=\"\"", "A"},                         // an empty UTF-8 form
        {"TitleUtf8=\"4\"", "4"},                                       // odd digit: nothing decodes
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadOverlayTitle(c.attrs), c.title) << c.attrs;
}

// With type 1 the title is plain text on both ways. The writer only escapes it and leaves out the
// GBK attribute, and the reader undoes the escaping without hex decoding, although 4142 at the
// front would decode.
TEST(OverlayTitle, TitleTypeOneIsWrittenBackUnchanged) {
    VideoOverlayConfig cfg = OverlayWithTitle("4142&x", 1);
    std::string text = Take(MakeVideoOverlayXml(&cfg));
    EXPECT_EQ(AttrValue(text, "TitleUtf8"), "4142&amp;x");
    EXPECT_EQ(AttrValue(text, "Title"), "(absent)");
    int32_t type = 0;
    EXPECT_EQ(ReadOverlayTitle("TitleUtf8=\"4142&amp;x\" TitleType=\"1\"", &type), "4142&x");
    EXPECT_EQ(type, 1);
}

// Titles are cut to whole characters: 99 bytes at most on the wire, 199 in the record. The two
// forms are cut each in its own code, so a long Chinese title goes out with 33 characters in
// TitleUtf8 and 49 in Title, and a 60-character title read from a device and written back
// reaches it shorter.
TEST(OverlayTitle, CutsFallOnCharacterBoundaries) {
    const std::string zhong60 = Repeat(ZHONG_UTF8, 60);  // 180 bytes of UTF-8, 120 of GBK
    // 33 characters fill the 99 bytes of UTF-8 exactly. In GBK 49 characters take 98 bytes and a
    // fiftieth would need 100, so one byte stays unused.
    VideoOverlayConfig cfg = OverlayWithTitle(zhong60);
    std::string text = Take(MakeVideoOverlayXml(&cfg));
    EXPECT_EQ(AttrValue(text, "TitleUtf8"), Hex(Repeat(ZHONG_UTF8, 33)));  // 99 bytes
    EXPECT_EQ(AttrValue(text, "Title"), Hex(Repeat(ZHONG_GBK, 49)));       // 98 bytes

    // The leading letter shifts the boundaries. UTF-8 now ends at 1 + 32 * 3 = 97, since one more
    // character would reach 100, while GBK uses its limit fully with 1 + 49 * 2 = 99.
    cfg = OverlayWithTitle("A" + zhong60);
    text = Take(MakeVideoOverlayXml(&cfg));
    EXPECT_EQ(AttrValue(text, "TitleUtf8"), Hex("A" + Repeat(ZHONG_UTF8, 32)));  // 97 bytes
    EXPECT_EQ(AttrValue(text, "Title"), Hex("A" + Repeat(ZHONG_GBK, 49)));       // 99 bytes

    // With one-byte characters there is no boundary to respect, so this shows the bare limit of
    // 99.
    cfg = OverlayWithTitle(std::string(150, 'x'));
    EXPECT_EQ(AttrValue(Take(MakeVideoOverlayXml(&cfg)), "TitleUtf8"), Hex(std::string(99, 'x')));

    // Read: 2 + 83 * 3 bytes in hex; 199 would split a character, 197 do not.
    const std::string longUtf8 = "AB" + Repeat(ZHONG_UTF8, 83);
    EXPECT_EQ(ReadOverlayTitle("TitleUtf8=\"" + Hex(longUtf8) + "\""), "AB" + Repeat(ZHONG_UTF8, 65));
    // GBK: 150 pairs; the work text keeps 99 whole pairs, of which 66 fit as UTF-8.
    EXPECT_EQ(ReadOverlayTitle("Title=\"" + Hex(Repeat(ZHONG_GBK, 150)) + "\""), Repeat(ZHONG_UTF8, 66));
    // As carried: cut to 199 characters, not splitting a GBK pair.
    EXPECT_EQ(ReadOverlayTitle("TitleType=\"2\" TitleUtf8=\"x" + Repeat(ZHONG_GBK, 120) + "\""),
              "x" + Repeat(ZHONG_GBK, 99));
}

TEST(OverlayReader, ResetsAndClamps) {
    struct Case {
        const char* attrs;
        int style, realTransparency;
    };
    // Style outside 0 to 2, or missing, becomes 3. The default of RealTransparency follows from
    // the resulting style, 25 for 0 and 1 and 0 for the others, and a carried value replaces that
    // default. 65537 is 0x10001, so its low 16 bits give style 1 and with it 25.
    const Case cases[] = {
        {"Style=\"7\"", 3, 0},
        {"Style=\"-1\"", 3, 0},
        {"Style=\"0\"", 0, 25},
        {"Style=\"1\"", 1, 25},
        {"Style=\"2\"", 2, 0},
        {"", 3, 0},
        {"Style=\"0\" RealTransparency=\"10\"", 0, 10},
        {"Style=\"65537\"", 1, 25},  // the low 16 bits
    };
    for (const Case& c : cases) {
        VideoOverlayConfig cfg;
        // The fill makes every expected 0 a value the reader must have stored itself.
        memset(&cfg, 0x5A, sizeof cfg);
        std::string xml = std::string("<Overlay ") + c.attrs + "/>";
        ASSERT_EQ(Media_getVideoOverlayByXml(&cfg, xml.c_str()), 0);
        EXPECT_EQ(cfg.Style, c.style) << c.attrs;
        EXPECT_EQ(cfg.RealTransparency, c.realTransparency) << c.attrs;
    }

    VideoOverlayConfig cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    // Separates the fields that get a default when their attribute is missing from those that keep
    // what the record held. A caller who reuses a record sees old values in the second group. Week
    // is the one checked here whose default is 1.
    ASSERT_EQ(Media_getVideoOverlayByXml(&cfg, "<Overlay><TimeOverlay PosX=\"4\"/><TitleOverlay/></Overlay>"), 0);
    EXPECT_EQ(cfg.Week, 1);
    EXPECT_EQ(cfg.Fontsize, 0);
    EXPECT_EQ(cfg.time24or12, 0);
    EXPECT_STREQ(cfg.TitleOverlay.Title, "");
    EXPECT_EQ(cfg.TimeOverlay.PosX, 4);
    EXPECT_EQ(cfg.TimeOverlay.PosType, 0);  // reset by its child
    EXPECT_EQ(cfg.TitleOverlay.PosType, 0);
    EXPECT_EQ(cfg.TitleOverlay.TitleType, 0);
    EXPECT_EQ(cfg.Enable, 0x5A5A5A5A);  // not carried: kept
    // A 16-bit field, hence two fill bytes where Enable shows four.
    EXPECT_EQ(cfg.ovlayfps, 0x5A5A);
    EXPECT_EQ(cfg.TitleOverlay.PosX, 0x5A5A5A5A);
}

// ---- user overlays

TEST(UserOverlayReader, SlotsGoByPositionAmongElementChildren) {
    // Text and comments take up no slot, but an element of another name does. Other uses slot 0,
    // the first four UserOSD elements land in slots 1 to 4, and the fifth finds no slot left and
    // is dropped.
    std::string xml = "<UserOverlay>text<!-- c --><Other enable=\"9\" Fontsize=\"9\"/>";
    for (int i = 1; i <= 5; ++i)
        xml += "<UserOSD enable=\"" + std::to_string(i) + "\" Fontsize=\"" + std::to_string(10 + i) +
               "\" TitleUtf8=\"" + Hex("t" + std::to_string(i)) + "\"/>text";
    xml += "</UserOverlay>";
    VideoUserOverlayConfig cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    ASSERT_EQ(Media_getVideoUserOverlayByXml(&cfg, xml.c_str()), 0);
    EXPECT_EQ(cfg.UserOSD[0].enable, 0x5A5A5A5A);  // not a UserOSD: its attributes are not read
    // The slot has its defaults although its element is not a UserOSD, and the 9 in Other's
    // Fontsize has not reached it.
    EXPECT_EQ(cfg.UserOSD[0].Fontsize, 0);
    EXPECT_EQ(cfg.UserOSD[0].PosType, 1);
    EXPECT_STREQ(cfg.UserOSD[0].Title, "");
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(cfg.UserOSD[i].enable, i);
        EXPECT_EQ(cfg.UserOSD[i].Fontsize, 10 + i);
        EXPECT_EQ(cfg.UserOSD[i].PosType, 1);
        EXPECT_EQ(cfg.UserOSD[i].Title, "t" + std::to_string(i));
    }
}

TEST(UserOverlayTitle, TitleTypesAndCuts) {
    struct Case {
        std::string attrs;
        std::string title;
    };
    // Type 2 is decoded here, whereas the channel title keeps its text for type 2, so the two
    // readers cannot share one test of the type. The row with 120 letters has 240 hex digits; of
    // the 199 that survive, the last has no partner and 99 bytes come out.
    const Case cases[] = {
        {"TitleUtf8=\"" + Hex(ZHONG_UTF8) + "\"", ZHONG_UTF8},
        {"TitleUtf8=\"E4B8AD\" titleType=\"0\"", ZHONG_UTF8},
        {"TitleUtf8=\"e4b8ad\" titleType=\"1\"", "e4b8ad"},
        {"titleType=\"2\" TitleUtf8=\"4142\"", "AB"},  // only 1 keeps the text
        // 199 digits of the hex survive: 99 bytes would split the 33rd character, 97 do not.
        {"TitleUtf8=\"" + Hex("A" + Repeat(ZHONG_UTF8, 40)) + "\"", "A" + Repeat(ZHONG_UTF8, 32)},
        {"TitleUtf8=\"" + Hex(std::string(120, 'q')) + "\"", std::string(99, 'q')},
    };
    for (const Case& c : cases) {
        VideoUserOverlayConfig cfg = {};
        std::string xml = "<UserOverlay><UserOSD " + c.attrs + "/></UserOverlay>";
        ASSERT_EQ(Media_getVideoUserOverlayByXml(&cfg, xml.c_str()), 0);
        EXPECT_EQ(cfg.UserOSD[0].Title, c.title) << c.attrs;
    }
}

TEST(UserOverlayWriter, FiveSlotsWithTheirTitles) {
    VideoUserOverlayConfig cfg = {};
    qxtest::SetTitle(cfg.UserOSD[0].Title, "AB");
    // The writer turns the title into hex for type 0 only; types 1 and 2 go out as text. Slots 0
    // and 2 therefore show the same 4142 from different records, "AB" and "4142".
    cfg.UserOSD[1].titleType = 1;
    qxtest::SetTitle(cfg.UserOSD[1].Title, "ab\"");
    cfg.UserOSD[2].titleType = 2;
    qxtest::SetTitle(cfg.UserOSD[2].Title, "4142");
    cfg.UserOSD[3].transparency = -1;
    std::string text = Take(XmlGetVideoUserOverlayConfig(&cfg));
    const std::string empty =
        "<UserOSD\r\nenable=\"0\"\r\nPosType=\"0\"\r\npos_xscale=\"0\"\r\npos_yscale=\"0\"\r\ncolor_front=\"0\"\r\n"
        "color_back=\"0\"\r\ntransparency=\"0\"\r\nFontsize=\"0\"\r\ntitleType=\"0\"\r\nTitleUtf8=\"\"\r\n/>\r\n";
    EXPECT_EQ(text.substr(0, 15), "<UserOverlay>\r\n");
    EXPECT_NE(text.find("titleType=\"0\"\r\nTitleUtf8=\"4142\"\r\n/>"), std::string::npos);
    EXPECT_NE(text.find("titleType=\"1\"\r\nTitleUtf8=\"ab&quot;\"\r\n/>"), std::string::npos);
    EXPECT_NE(text.find("titleType=\"2\"\r\nTitleUtf8=\"4142\"\r\n/>"), std::string::npos);
    EXPECT_NE(text.find("transparency=\"-1\""), std::string::npos);
    // Joining the zero slot to the closing tag ties the match to the last position; the fourth
    // slot differs by its transparency.
    EXPECT_NE(text.find(empty + "</UserOverlay>\r\n"), std::string::npos);  // the fifth, all zero
    size_t slots = 0;
    // The search cannot count the container, because <UserOverlay parts from <UserOSD after the r.
    for (size_t p = text.find("<UserOSD"); p != std::string::npos; p = text.find("<UserOSD", p + 1)) ++slots;
    EXPECT_EQ(slots, 5u);

    // A written titleType 2 reads back through the decoder: "4142" becomes "AB".
    VideoUserOverlayConfig back = {};
    ASSERT_EQ(Media_getVideoUserOverlayByXml(&back, text.c_str()), 0);
    EXPECT_STREQ(back.UserOSD[0].Title, "AB");
    EXPECT_STREQ(back.UserOSD[1].Title, "ab\"");
    EXPECT_STREQ(back.UserOSD[2].Title, "AB");
}

// ---- masks, regions, audio: golden bytes

VideoArea Area(int base) { return VideoArea{base, base + 1, base + 2, base + 3}; }

// Expected attribute lines for four areas numbered on from base. Area n starts at base + 4 * (n -
// 1), which matches records filled with Area(base + 4 * i): for base 1 the second area holds 5, 6,
// 7 and 8. The space before each line end belongs to the format.
std::string AreaLines(int base) {
    std::string s;
    for (int n = 1; n <= 4; ++n) {
        int v = base + 4 * (n - 1);
        s += "Area" + std::to_string(n) + "PosX=\"" + std::to_string(v) + "\" Area" + std::to_string(n) + "PosY=\"" +
             std::to_string(v + 1) + "\" Area" + std::to_string(n) + "Width=\"" + std::to_string(v + 2) + "\" Area" +
             std::to_string(n) + "Height=\"" + std::to_string(v + 3) + "\" \r\n";
    }
    return s;
}

TEST(MaskText, BothHalvesWithFourAreaLines) {
    VideoMaskConfig cfg = {};
    for (int i = 0; i < 4; ++i) {
        cfg.MainStream[i] = Area(1 + 4 * i);
        cfg.SubStream[i] = Area(101 + 4 * i);
    }
    cfg.SubStream[3].Height = -7;
    std::string sub = AreaLines(101);
    // 116 is 101 + 4 * 3 + 3, the height of the fourth area. The five characters replaced include
    // the quotes.
    sub.replace(sub.find("\"116\""), 5, "\"-7\"");
    EXPECT_EQ(Take(XmlGetVideoMaskConfig(&cfg)),
              "<Mask>\r\n<MainStream \r\n" + AreaLines(1) + "/>\r\n<SubStream \r\n" + sub + "/>\r\n</Mask>\r\n");
    // Checks the helper against a literal, since the comparison above is only as good as
    // AreaLines.
    EXPECT_EQ(AreaLines(1).substr(0, AreaLines(1).find("\r\n") + 2),
              "Area1PosX=\"1\" Area1PosY=\"2\" Area1Width=\"3\" Area1Height=\"4\" \r\n");

    VideoMaskConfig back;
    memset(&back, 0x5A, sizeof back);
    ASSERT_EQ(Media_getVideoMaskByXml(&back, Take(XmlGetVideoMaskConfig(&cfg)).c_str()), 0);
    // Compares the whole record, so a field that the writer or the reader leaves out shows up as
    // 0x5A bytes. This relies on the record having no padding, which the reader would not fill.
    EXPECT_EQ(memcmp(&back, &cfg, sizeof cfg), 0);
}

// The mask reader resets nothing: a half without an element, and an area without attributes, keep
// what the record held. Area attributes count only on the two stream elements, not on Mask itself
// or on Other, and the number in the name is one above the array index.
TEST(MaskReader, HalvesAndSkippedContent) {
    VideoMaskConfig cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    ASSERT_EQ(Media_getVideoMaskByXml(&cfg,
                                      "<Mask Area1PosX=\"9\"><SubStream Area4Height=\"8\" Enable=\"1\"/>"
                                      "<Other Area1PosX=\"7\"/></Mask>"),
              0);
    EXPECT_EQ(cfg.SubStream[3].Height, 8);
    EXPECT_EQ(cfg.MainStream[0].PosX, 0x5A5A5A5A);
    EXPECT_EQ(cfg.SubStream[0].PosX, 0x5A5A5A5A);
}

// Unlike the mask, the areas are attributes of the root element itself, following Enable on the
// first line. The reader takes Enable as 2 without reducing it to 0 or 1.
TEST(RoiText, EnableLineThenFourAreaLines) {
    VideoROIConfig cfg = {};
    cfg.Enable = 1;
    for (int i = 0; i < 4; ++i) cfg.Area[i] = Area(1 + 4 * i);
    EXPECT_EQ(Take(XmlGetVideoROIConfig(&cfg)), "<ROI Enable=\"1\"\r\n" + AreaLines(1) + "/>\r\n");
    VideoROIConfig back = {};
    ASSERT_EQ(Media_getVideoROIByXml(&back, "<ROI Enable=\"2\" Area3Width=\"11\" Area4Height=\"-1\"/>"), 0);
    EXPECT_EQ(back.Enable, 2);
    EXPECT_EQ(back.Area[2].Width, 11);
    EXPECT_EQ(back.Area[3].Height, -1);
}

TEST(AudioText, ContainerAndItsTwoElements) {
    AudioConfig cfg = {};
    // The first three values, 2, 16 and 8000, have no counterpart in the expected Capture element.
    cfg.AudioCaptureConfig = {2, 16, 8000, -3, 80, 1, 0};
    cfg.AudioEncodeConfig.Enable = 1;
    cfg.AudioEncodeConfig.SampleRate = 8000;
    strcpy(cfg.AudioEncodeConfig.EncodeType, "G711A");
    cfg.AudioEncodeConfig.BitRate = 64000;
    EXPECT_EQ(Take(XmlGetAudioConfig(&cfg)),
              "<Audio>\r\n"
              "<Capture\r\nVolume=\"-3\"\r\nVolumePlay=\"80\"\r\namplify=\"1\"\r\nra_answer=\"0\"\r\n/>\r\n"
              "<Encode\r\nEnable=\"1\"\r\nSampleRate=\"8000\"\r\nEncodeType=\"G711A\"\r\nBitRate=\"64000\"\r\n/>\r\n"
              "</Audio>\r\n");
}

TEST(AudioReader, CaptureDefaultsAndReadOnlyFields) {
    AudioCaptureConfig cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    ASSERT_EQ(Media_getAudioCaptureByXml(&cfg, "<Capture/>"), 0);
    EXPECT_EQ(cfg.VolumePlay, 100);
    EXPECT_EQ(cfg.amplify, 1);
    EXPECT_EQ(cfg.ra_answer, 0);
    EXPECT_EQ(cfg.Volume, 0x5A5A);
    EXPECT_EQ(cfg.Channels, 0x5A5A5A5A);
    // Reads into the same record again, now with the attributes present, so carried values must
    // replace the defaults of the first pass.
    ASSERT_EQ(
        Media_getAudioCaptureByXml(
            &cfg, "<Capture Channels=\"1\" BitsPerSample=\"16\" SampleRate=\"8000\" Volume=\"70000\" amplify=\"3\"/>"),
        0);
    EXPECT_EQ(cfg.Channels, 1);
    EXPECT_EQ(cfg.BitsPerSample, 16);
    EXPECT_EQ(cfg.SampleRate, 8000);
    // The volume keeps the low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(cfg.Volume, 4464);
    EXPECT_EQ(cfg.amplify, 3);
    std::string text = Take(XmlGetAudioCaptureConfig(&cfg));
    // These three are taken from XML but never written, so they do not survive a write and a read
    // into a fresh record.
    for (const char* name : {"Channels", "BitsPerSample", "SampleRate"}) EXPECT_EQ(text.find(name), std::string::npos);

    AudioConfig audio;
    memset(&audio, 0x5A, sizeof audio);
    // Children are matched by name here, not by position as in the user overlay: Encode comes
    // first and is still read as Encode, and Skip is passed over.
    ASSERT_EQ(Media_getAudioByXml(&audio, "<Audio><Encode EncodeType=\"AAC\" BitRate=\"32000\"/><Skip/></Audio>"), 0);
    EXPECT_STREQ(audio.AudioEncodeConfig.EncodeType, "AAC");
    EXPECT_EQ(audio.AudioEncodeConfig.BitRate, 32000);
    EXPECT_EQ(audio.AudioEncodeConfig.Enable, 0x5A5A5A5A);
    EXPECT_EQ(audio.AudioCaptureConfig.VolumePlay, 0x5A5A);  // no Capture child: not reset
}

// ---- fixpoints over generated records

template <class T>
void Fixpoint(const qxcfg::ElementSpec& spec, char* (*write)(const T*), int (*read)(T*, const char*),
              const qxtest::FixpointOptions& opt = {}) {
    // Needs its name to live until the check below has finished; an unnamed temporary would be
    // destroyed at once.
    qxtest::TraceCapture quiet;
    qxtest::ExpectTextFixpoint<T>(spec, write, read, opt);
}

TEST(OverlayFixpoint, GeneratedRecordsReadBackToTheSameText) {
    qxtest::FixpointOptions overlay;
    overlay.rounds = 400;
    // The hook receives an untyped pointer, so the compiler cannot check the cast. It has to name
    // the same record type as the Fixpoint call that gets these options.
    overlay.customize = [](void* p, qxtest::SpecFiller& f) {
        qxtest::FillOverlayTitle(static_cast<VideoOverlayConfig*>(p), f);
    };
    overlay.normalize = [](void* p) { qxtest::NormalizeOverlay(static_cast<VideoOverlayConfig*>(p)); };
    Fixpoint<VideoOverlayConfig>(kOverlaySpec, &XmlGetVideoOverlayConfig, &Media_getVideoOverlayByXml, overlay);

    qxtest::FixpointOptions user;
    user.customize = [](void* p, qxtest::SpecFiller& f) {
        qxtest::FillUserOverlay(static_cast<VideoUserOverlayConfig*>(p), f);
    };
    Fixpoint<VideoUserOverlayConfig>(kUserOverlaySpec, &XmlGetVideoUserOverlayConfig, &Media_getVideoUserOverlayByXml,
                                     user);
    Fixpoint<VideoMaskConfig>(kMaskSpec, &XmlGetVideoMaskConfig, &Media_getVideoMaskByXml);
    Fixpoint<VideoROIConfig>(kRoiSpec, &XmlGetVideoROIConfig, &Media_getVideoROIByXml);
    // The container and then its two elements are checked, as each has its own specification,
    // writer and reader.
    Fixpoint<AudioConfig>(kAudioSpec, &XmlGetAudioConfig, &Media_getAudioByXml);
    Fixpoint<AudioCaptureConfig>(kAudioCaptureSpec, &XmlGetAudioCaptureConfig, &Media_getAudioCaptureByXml);
    Fixpoint<AudioEncodeConfig>(kAudioEncodeSpec, &XmlGetAudioEncodeConfig, &Media_getAudioEncodeByXml);
}

// ---- hostile records and texts

TEST(OverlayHostile, TitlesWithoutNulStayInsideTheirField) {
    qxtest::Guarded<VideoOverlayConfig> overlay;
    memset(&overlay.value, 'A', sizeof overlay.value);
    // The fill has made the type non-zero as well, and it must be 0 for the title to go through
    // the hex path and its limit of 99 bytes.
    overlay.value.TitleOverlay.TitleType = 0;
    std::string text = Take(MakeVideoOverlayXml(&overlay.value));
    EXPECT_EQ(AttrValue(text, "TitleUtf8"), Hex(std::string(99, 'A')));
    EXPECT_EQ(AttrValue(text, "Title"), Hex(std::string(99, 'A')));
    overlay.value.TitleOverlay.TitleType = 1;
    text = Take(MakeVideoOverlayXml(&overlay.value));
    // Text written as carried is bounded by the field alone: all QX_TITLE_SIZE bytes appear and
    // nothing of what follows them in the record.
    EXPECT_EQ(AttrValue(text, "TitleUtf8"), std::string(QX_TITLE_SIZE, 'A'));
    EXPECT_TRUE(qxtest::WellFormedGbk(text));

    qxtest::Guarded<VideoUserOverlayConfig> user;
    memset(&user.value, 0xD6, sizeof user.value);  // lead bytes everywhere
    // Type 1 sends the raw bytes out without hex. In a run of lead bytes a cut can leave one
    // without its partner, and the text as a whole must still be valid GBK.
    for (UserOSD& osd : user.value.UserOSD) osd.titleType = 1;
    text = Take(MakeVideoUserOverlayXml(&user.value));
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
    EXPECT_TRUE(overlay.Intact());
    EXPECT_TRUE(user.Intact());
}

TEST(OverlayHostile, HugeAndBrokenTitlesStayInsideTheRecord) {
    const std::string hugeHex = Repeat("e4b8ad", 20000);
    // The texts combine lengths far beyond the field with odd counts of lead bytes, digits that
    // are not hex, a repeated TitleOverlay and a title that decodes to a NUL followed by 0xFF.
    const std::string texts[] = {
        "<Overlay><TitleOverlay TitleUtf8=\"" + hugeHex + "\" Title=\"" + Repeat("d6", 30001) + "\"/></Overlay>",
        "<Overlay><TitleOverlay TitleType=\"1\" TitleUtf8=\"" + Repeat("\xD6", 999) + "\"/></Overlay>",
        "<Overlay><TitleOverlay Title=\"zz!!\xD6\xD0\"/><TitleOverlay TitleUtf8=\"00ff\"/></Overlay>",
        "<UserOverlay><UserOSD TitleUtf8=\"" + hugeHex + "\"/><UserOSD titleType=\"1\" TitleUtf8=\"" + hugeHex +
            "\"/></UserOverlay>",
    };
    // Each text goes to both readers, so each also meets the root element of the other. The return
    // values are ignored in this loop; what counts is the record afterwards, including that the
    // writers can still turn it into valid GBK.
    for (const std::string& xml : texts) {
        qxtest::Guarded<VideoOverlayConfig> overlay;
        qxtest::Guarded<VideoUserOverlayConfig> user;
        Media_getVideoOverlayByXml(&overlay.value, xml.c_str());
        Media_getVideoUserOverlayByXml(&user.value, xml.c_str());
        EXPECT_TRUE(overlay.Intact());
        EXPECT_TRUE(user.Intact());
        // Strictly less than the size means that a NUL was found inside the field.
        EXPECT_LT(strnlen(overlay.value.TitleOverlay.Title, QX_TITLE_SIZE), size_t(QX_TITLE_SIZE));
        for (const UserOSD& osd : user.value.UserOSD)
            EXPECT_LT(strnlen(osd.Title, QX_TITLE_SIZE), size_t(QX_TITLE_SIZE));
        EXPECT_TRUE(qxtest::WellFormedGbk(Take(MakeVideoOverlayXml(&overlay.value))));
        EXPECT_TRUE(qxtest::WellFormedGbk(Take(MakeVideoUserOverlayXml(&user.value))));
    }
    qxtest::Guarded<VideoOverlayConfig> overlay;
    ASSERT_EQ(Media_getVideoOverlayByXml(&overlay.value, texts[0].c_str()), 0);
    // The UTF-8 form wins over the equally oversized GBK one. 66 characters take 198 bytes, and
    // another would end at 201, past the 199 that a title may hold.
    EXPECT_EQ(std::string(overlay.value.TitleOverlay.Title), Repeat(ZHONG_UTF8, 66));
}

}  // namespace

/*
 * Checks the functions that pull values out of received XML messages, mostly with tables of
 * message texts and expected results. The helpers wrap a body in a complete message, the reader
 * under test parses it and fills the caller's outputs, and the test compares the return code and
 * every output. Outputs are filled with odd values beforehand, which shows whether a reader wrote,
 * cleared or left them alone. That matters because the readers differ: some clear their outputs on
 * failure, others leave them as they were. The last tests cover the hex conversion and the node
 * helpers on their own.
 */
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <arpa/inet.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "session/MessageBodyReaders.h"

namespace {

// A received message around a body text, as a device writes it.
std::string Msg(const std::string& body, const std::string& headerExtra = "") {
    // The extra header text is placed directly behind the last attribute, so it must begin with a
    // space, as in " Ipcs_stat=...".
    return "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER Msg_type=\"T\" Msg_code=\"1\" "
           "Msg_flag=\"0\"" +
           headerExtra + " />\n<MESSAGE_BODY>\n" + body + "\n</MESSAGE_BODY>\n</XML_VELMOR>\n";
}

std::string Alarm(const std::string& time, const std::string& info) {
    // Either part may be empty, and info may hold several elements one after the other; the tables
    // use both to build incomplete and repeated items.
    return "<ALARM_ITEM>" + time + info + "</ALARM_ITEM>";
}
std::string Time(int year, int second) {
    // The fixed values run from 2 to 6, so two neighbouring fields that were swapped would show
    // up.
    return "<ALARM_TIME Year=\"" + std::to_string(year) + "\" Month=\"2\" Day=\"3\" WDay=\"4\" Hour=\"5\" Minute=\"6\" "
           "Second=\"" + std::to_string(second) + "\" />";
}
std::string Info(int code, const std::string& data) {
    // The data goes into the attribute unescaped, so a case that wants a quote or an ampersand
    // must write the entity itself.
    return "<ALARM_INFO Alarm_code=\"" + std::to_string(code) + "\" Alarm_flag=\"1\" Alarm_level=\"2\" Alarm_data=\"" +
           data + "\" />";
}

// Owns the array that GetAlarmReportParam allocates with new[]. The destructor frees it even when
// an ASSERT leaves the test early, and deleting the null pointer of a failed read does nothing.
struct AlarmArray {
    AlarmItem* items = nullptr;
    ~AlarmArray() { delete[] items; }
};

// ---------------------------------------------------------------------------------------------

TEST(AlarmItemRecord, LayoutIsTheInterfaces) {
    // Alarm_data starts at 40 and the record ends at 168, which leaves 128 bytes: 127 characters
    // and the terminator. An added, removed or reordered field shifts these numbers and breaks
    // code built against the old layout.
    EXPECT_EQ(168u, sizeof(AlarmItem));
    EXPECT_EQ(0u, offsetof(AlarmItem, Year));
    EXPECT_EQ(4u, offsetof(AlarmItem, Month));
    EXPECT_EQ(8u, offsetof(AlarmItem, Day));
    EXPECT_EQ(16u, offsetof(AlarmItem, Hour));
    EXPECT_EQ(20u, offsetof(AlarmItem, Minute));
    EXPECT_EQ(40u, offsetof(AlarmItem, Alarm_data));
    EXPECT_EQ(24, ALARM_CODE_SERIAL_DATA);
}

TEST(GetAlarmReportParam, ItemsInDocumentOrder) {
    const std::string data200(200, 'x');
    // A result of zero or more is the number of records, and the three lists then need that many
    // entries. Failing cases leave them empty. Fields whose element or attribute is missing are
    // expected as 0 or as an empty text.
    struct Case {
        const char* name;
        std::string body;
        int result;
        std::vector<int> codes;      // Alarm_code of each record
        std::vector<int> years;      // Year of each record
        std::vector<std::string> data;
    } cases[] = {
        {"three items",
         "<ALARM_REPORT_PARAM>" + Alarm(Time(2021, 1), Info(1, "a")) + Alarm(Time(2022, 2), Info(2, "b")) +
             Alarm(Time(2023, 3), Info(3, "c")) + "</ALARM_REPORT_PARAM>",
         3, {1, 2, 3}, {2021, 2022, 2023}, {"a", "b", "c"}},
        {"a comment between two items",
         "<ALARM_REPORT_PARAM>" + Alarm(Time(2021, 1), Info(1, "a")) + "<!-- ALARM_ITEM -->" +
             Alarm(Time(2022, 2), Info(2, "b")) + "</ALARM_REPORT_PARAM>",
         2, {1, 2}, {2021, 2022}, {"a", "b"}},
        {"other siblings use no record",
         "<ALARM_REPORT_PARAM>" + Alarm("", Info(1, "a")) + "<OTHER Alarm_code=\"9\"/>" + Alarm("", Info(2, "b")) +
             "</ALARM_REPORT_PARAM>",
         2, {1, 2}, {0, 0}, {"a", "b"}},
        {"an item without time", "<ALARM_REPORT_PARAM>" + Alarm("", Info(5, "z")) + "</ALARM_REPORT_PARAM>", 1, {5},
         {0}, {"z"}},
        {"an empty item", "<ALARM_REPORT_PARAM><ALARM_ITEM/></ALARM_REPORT_PARAM>", 1, {0}, {0}, {""}},
        {"a later ALARM_INFO overwrites",
         "<ALARM_REPORT_PARAM>" + Alarm(Time(2020, 0), Info(1, "first") + Info(2, "second")) + "</ALARM_REPORT_PARAM>",
         1, {2}, {2020}, {"second"}},
        {"Alarm_data of 200 characters is cut to 127",
         "<ALARM_REPORT_PARAM>" + Alarm("", Info(1, data200)) + "</ALARM_REPORT_PARAM>", 1, {1}, {0},
         {std::string(127, 'x')}},
        {"GBK bytes and entities", "<ALARM_REPORT_PARAM>" + Alarm("", Info(1, "\xB1\xA8\xBE\xAF &amp;&lt;&quot;&#65;&#x42;")) +
                                       "</ALARM_REPORT_PARAM>",
         1, {1}, {0}, {"\xB1\xA8\xBE\xAF &<\"AB"}},
        {"no item", "<ALARM_REPORT_PARAM><OTHER/></ALARM_REPORT_PARAM>", -3, {}, {}, {}},
        {"no report", "<SOMETHING_ELSE/>", -2, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new holder for each case starts with a null pointer and releases the records of the
        // case before.
        AlarmArray a;
        const std::string text = Msg(c.body);
        ASSERT_EQ(c.result, GetAlarmReportParam(text.c_str(), &a.items));
        // On failure the caller gets no array, so there is nothing to free or to index.
        if (c.result < 0) {
            EXPECT_EQ(nullptr, a.items);
            continue;
        }
        // The result bounds the loop, because the array itself carries no length.
        for (int i = 0; i < c.result; ++i) {
            EXPECT_EQ(c.codes[i], a.items[i].Alarm_code) << i;
            EXPECT_EQ(c.years[i], a.items[i].Year) << i;
            EXPECT_EQ(c.data[i], a.items[i].Alarm_data) << i;
        }
    }
}

TEST(GetAlarmReportParam, EveryFieldOfOneRecord) {
    AlarmArray a;
    // One item with all its attributes; neighbouring fields hold different values, so the list
    // below catches a mix-up between them.
    const std::string text = Msg("<ALARM_REPORT_PARAM>" + Alarm(Time(2024, 59), Info(24, "d")) + "</ALARM_REPORT_PARAM>");
    ASSERT_EQ(1, GetAlarmReportParam(text.c_str(), &a.items));
    const AlarmItem& r = a.items[0];
    EXPECT_EQ((std::vector<int>{2024, 2, 3, 4, 5, 6, 59, 24, 1, 2}),
              (std::vector<int>{r.Year, r.Month, r.Day, r.WDay, r.Hour, r.Minute, r.Second, r.Alarm_code, r.Alarm_flag,
                                r.Alarm_level}));
}

TEST(GetAlarmReportParam, UnreadableTexts) {
    // Empty, cut off, not XML at all, and wrongly nested: all four give the same code -1, unlike a
    // readable message without a report, which gives -2.
    for (const char* text : {"", "<XML_VELMOR><MESSAGE_BODY>", "not xml at all", "<a><b></a>"}) {
        AlarmArray a;
        EXPECT_EQ(-1, GetAlarmReportParam(text, &a.items)) << text;
        EXPECT_EQ(nullptr, a.items);
    }
    AlarmArray a;
    EXPECT_EQ(-1, GetAlarmReportParam(nullptr, &a.items));
    // Deeper than the parser is allowed to go.
    std::string deep;
    // TinyXML descends by recursion, so nesting of this depth would cost thousands of stack
    // frames; the reader has to answer with -1 instead.
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    EXPECT_EQ(-1, GetAlarmReportParam(Msg(deep).c_str(), &a.items));
}

// Numbers from device text read like atoi, saturating at the limits of the 32-bit field (this
// table runs under UBSan in the sanitizer build).
TEST(DeviceNumbers, AttributeValuesToInt32) {
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // no digit: "12abc" gives 12, "0x10" gives 0, and "- 3" gives 0 because of the blank after the
    // sign. 2147483648 is one past the maximum and stays at INT32_MAX instead of wrapping to a
    // negative number.
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  42", 42},
        {"-7", -7},
        {"+9", 9},
        {"12abc", 12},
        {"- 3", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999", INT32_MIN},
        {"0x10", 0},
    };
    for (const Case& c : cases) {
        AlarmArray a;
        // The conversion is tested through Alarm_code, so the table also covers the path from the
        // attribute to the record.
        const std::string text = Msg(std::string("<ALARM_REPORT_PARAM><ALARM_ITEM><ALARM_INFO Alarm_code=\"") + c.text +
                                     "\" /></ALARM_ITEM></ALARM_REPORT_PARAM>");
        ASSERT_EQ(1, GetAlarmReportParam(text.c_str(), &a.items)) << c.text;
        EXPECT_EQ(c.value, a.items[0].Alarm_code) << "\"" << c.text << "\"";
    }
}

TEST(GetFilePosParam, PositionsAre64BitAndOverflowGivesMinusOne) {
    // The position is StartPos plus FileStartPos: 4294967296 + 10 = 4294967306. A missing
    // FileStartPos takes the default, so 100 + 7 = 107, and a missing StartPos counts as -1, so -1
    // + 1000 = 999. A sum outside 64 bits gives position -1 while the result stays 0, so the
    // result alone does not tell a caller that the position is usable. A single number that is too
    // large saturates first, and DataLen saturates at 32 bits.
    struct Case {
        std::string body;
        int64_t defaultStart;
        int result;
        int64_t position;
        int32_t dataLength;
    } cases[] = {
        {"<POS StartPos=\"4294967296\" FileStartPos=\"10\" DataLen=\"5\" />", 7, 0, 4294967306LL, 5},
        {"<POS StartPos=\"100\" DataLen=\"5\" />", 7, 0, 107, 5},
        {"<POS DataLen=\"5\" />", 1000, 0, 999, 5},
        {"<POS />", 0, 0, -1, 0},
        {"<POS StartPos=\"9223372036854775807\" FileStartPos=\"1\" />", 0, 0, -1, 0},
        {"<POS StartPos=\"-9223372036854775808\" />", -1, 0, -1, 0},
        {"<POS StartPos=\"99999999999999999999\" />", 0, 0, INT64_MAX, 0},
        {"<POS StartPos=\"0\" DataLen=\"-1\" />", 0, 0, 0, -1},
        {"<POS StartPos=\"0\" DataLen=\"4294967296\" />", 0, 0, 0, INT32_MAX},
        {"<OTHER StartPos=\"5\" />", 0, -2, -1, 0},
        {"<POS", 0, -1, -1, 0},
    };
    for (const Case& c : cases) {
        // No case expects 12345, so an output the reader forgot to write is noticed; failures must
        // set -1 and 0.
        int64_t position = 12345;
        int32_t dataLength = 12345;
        EXPECT_EQ(c.result, GetFilePosParam(Msg(c.body).c_str(), &position, &dataLength, c.defaultStart)) << c.body;
        EXPECT_EQ(c.position, position) << c.body;
        EXPECT_EQ(c.dataLength, dataLength) << c.body;
    }
}

TEST(GetUserAuth, SessionIdAndChannelCount) {
    // The two readers treat a missing attribute differently: without a session id the result is
    // still 0 with an empty text, while a missing channel count is -3. They also use different
    // codes, -3 and -4, when the name turns up as plain text instead of an element.
    struct Case {
        const char* name;
        std::string body;
        int idResult;
        std::string id;
        int channelsResult;
        std::string channels;
    } cases[] = {
        {"both", "<USER_AUTH_RESPONSE Sessionid=\"abc-1\" MAXChannels=\"16\" Group=\"Operator\" />", 0, "abc-1", 0, "16"},
        {"no channel count", "<USER_AUTH_RESPONSE Sessionid=\"x\" />", 0, "x", -3, ""},
        {"no session id", "<USER_AUTH_RESPONSE MAXChannels=\"4\" />", 0, "", 0, "4"},
        {"channel count cut to 19", "<USER_AUTH_RESPONSE MAXChannels=\"123456789012345678901234\" />", 0, "", 0,
         "1234567890123456789"},
        {"the node is a text", "USER_AUTH_RESPONSE", -3, "", -4, ""},
        {"no response", "<OTHER Sessionid=\"x\" />", -2, "", -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Msg(c.body);
        // Old content must not survive: each case without a session id expects an empty string
        // here.
        std::string id = "previous";
        char channels[20];
        // Filled without a terminator, so the reader has to write one itself. The buffer holds 19
        // characters plus the terminator, which is why the 24-digit count comes back as its first
        // 19 digits.
        memset(channels, 'z', sizeof channels);
        EXPECT_EQ(c.idResult, GetUserAuthSessionId(text.c_str(), id));
        EXPECT_EQ(c.id, id);
        EXPECT_EQ(c.channelsResult, GetUserAuthMaxChannels(text.c_str(), channels));
        EXPECT_EQ(c.channels, channels);
    }
    // Unreadable text clears the outputs as well, so a caller that ignores the result sees an
    // empty value and not the previous one.
    std::string id = "previous";
    char channels[20] = "old";
    EXPECT_EQ(-1, GetUserAuthSessionId("<broken", id));
    EXPECT_EQ("", id);
    EXPECT_EQ(-1, GetUserAuthMaxChannels("<broken", channels));
    EXPECT_STREQ("", channels);
}

TEST(GetNVRIPCStatus, HeaderAttribute) {
    // The codes tell apart a header without the attribute (-3), a root without a header (-2) and a
    // text that is not accepted (-1). The last includes a header without the XML_VELMOR root, a
    // root that is never closed, and an alarm report, even though that one carries the attribute.
    struct Case {
        std::string text;
        int result;
        std::string status;
    } cases[] = {
        {Msg("", " Ipcs_stat=\"1010\""), 0, "1010"},
        {Msg(""), -3, ""},
        {Msg("", " Ipcs_stat=\"" + std::string(300, '1') + "\""), 0, std::string(255, '1')},
        {"<MESSAGE_HEADER Ipcs_stat=\"1\" />", -1, ""},
        {"<XML_VELMOR><MESSAGE_HEADER Ipcs_stat=\"1\" />", -1, ""},
        {"<XML_VELMOR></XML_VELMOR>", -2, ""},
        // A body that breaks the parse: the header before it still counts.
        {"<XML_VELMOR><MESSAGE_HEADER Ipcs_stat=\"11\" /><MESSAGE_BODY><a></b></MESSAGE_BODY></XML_VELMOR>", 0, "11"},
        {"<XML_VELMOR><MESSAGE_HEADER Msg_type=\"ALARM_REPORT_MESSAGE\" Ipcs_stat=\"1\" />"
         "<MESSAGE_BODY></MESSAGE_BODY></XML_VELMOR>",
         -1, ""},
    };
    for (const Case& c : cases) {
        char out[256];
        // The status of 300 characters is cut to 255, which with the terminator fills this buffer
        // exactly.
        memset(out, 'z', sizeof out);
        EXPECT_EQ(c.result, GetNVRIPCStatus(c.text.c_str(), out)) << c.text;
        EXPECT_EQ(c.status, out) << c.text;
    }
}

TEST(GetMessageBody, ExtractionForms) {
    // The body is cut out as text and not parsed. It runs from the first start tag to the first
    // end tag behind it, so line feeds and blanks are kept and a second start tag becomes part of
    // the body. An end tag that comes before the start tag does not count, and the short form with
    // a slash is not a start tag, so both give -1.
    struct Case {
        const char* text;
        int result;
        const char* body;
    } cases[] = {
        {"<MESSAGE_BODY></MESSAGE_BODY>", 0, ""},
        {"<MESSAGE_BODY/>", -1, nullptr},
        {"<MESSAGE_BODY>\n a \r\n</MESSAGE_BODY>", 0, "\n a \r\n"},
        {"<MESSAGE_BODY>a</MESSAGE_BODY>b</MESSAGE_BODY>", 0, "a"},
        {"<MESSAGE_BODY><MESSAGE_BODY>a</MESSAGE_BODY>", 0, "<MESSAGE_BODY>a"},
        {"</MESSAGE_BODY><MESSAGE_BODY>x", -1, nullptr},
        {"<MESSAGE_BODY>no end", -1, nullptr},
        {"", -1, nullptr},
    };
    for (const Case& c : cases) {
        char* body = nullptr;
        EXPECT_EQ(c.result, GetMessageBody(c.text, &body)) << c.text;
        // A null body in the table means the reader must leave the caller's pointer null. An empty
        // body is a success and still returns an allocated, empty string.
        if (c.body) {
            ASSERT_NE(nullptr, body);
            EXPECT_STREQ(c.body, body);
        } else {
            EXPECT_EQ(nullptr, body);
        }
        // The text is allocated with new[] and belongs to the caller; for the failing cases the
        // pointer is null and this does nothing.
        delete[] body;
    }
}

TEST(GetRaStartResponse, DefaultsAndCodecRule) {
    // Without attributes the codec is 0, the rate 8000, with 16 bits, 1 channel and connection 0,
    // but the port keeps the caller's value, here -5. The codec text is case-sensitive: AAC_LC and
    // PCM_AAC both give 1, PCM16 gives 3, and the lower-case "aac" falls back to 0.
    struct Case {
        std::string attrs;
        int32_t port, codec, rate, bits, channels, connection;
    } cases[] = {
        {"", -5, 0, 8000, 16, 1, 0},
        {"AudioCodec=\"G711\"", -5, 0, 8000, 16, 1, 0},
        {"AudioCodec=\"AAC_LC\"", -5, 1, 8000, 16, 1, 0},
        {"AudioCodec=\"PCM16\"", -5, 3, 8000, 16, 1, 0},
        {"AudioCodec=\"PCM_AAC\"", -5, 1, 8000, 16, 1, 0},
        {"RTPRecvPort=\"5004\" AudioCodec=\"aac\" Samplerate=\"16000\" BitsPerSample=\"8\" Channels=\"2\" "
         "ConnectionType=\"1\"",
         5004, 0, 16000, 8, 2, 1},
    };
    for (const Case& c : cases) {
        // No default equals -5, so a value that is still -5 was not written.
        int32_t port = -5, codec = -5, rate = -5, bits = -5, channels = -5, connection = -5;
        ASSERT_EQ(0, GetRaStartResponse(Msg("<RA_START_RESPONSE " + c.attrs + " />").c_str(), &port, &codec, &rate,
                                        &bits, &channels, &connection))
            << c.attrs;
        EXPECT_EQ((std::vector<int32_t>{c.port, c.codec, c.rate, c.bits, c.channels, c.connection}),
                  (std::vector<int32_t>{port, codec, rate, bits, channels, connection}))
            << c.attrs;
    }
    // The same array goes through both failing calls, so the check at the end covers a missing
    // element and a broken text together.
    int32_t v[6] = {-5, -5, -5, -5, -5, -5};
    EXPECT_EQ(-2, GetRaStartResponse(Msg("<OTHER />").c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    EXPECT_EQ(-1, GetRaStartResponse("<a><b></a>", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    for (int32_t x : v) EXPECT_EQ(-5, x) << "nothing written without the element";
}

TEST(GetFileTransportParam, FirstElementOfTheBody) {
    // This reader takes the body alone, without the message around it, and uses the first element
    // whatever its name. Comments before it are skipped and later elements are ignored, so the
    // Port of the second element in the third case is not used. The port is kept in 16 bits: 70000
    // becomes 4464.
    struct Case {
        const char* body;
        int result;
        uint16_t port;
        int32_t type, length;
    } cases[] = {
        {"\n<RESPONSE_PARAM Port=\"6000\" Type=\"1\" FileLength=\"123\" />\n", 0, 6000, 1, 123},
        {"<ANY_NAME Port=\"70000\" />", 0, 70000 - 65536, 0, 0},
        {"<!-- first --><R Type=\"-2\"/><S Port=\"1\"/>", 0, 0, -2, 0},
        {"<!-- nothing but a comment -->", -2, 9, 9, 9},
        {"", -1, 9, 9, 9},
        {"<R Port=\"1\"", -1, 9, 9, 9},
    };
    for (const Case& c : cases) {
        // The value 9 shows the difference between the two outcomes: a missing attribute is
        // written as 0, while a failed read leaves all three outputs at 9.
        uint16_t port = 9;
        int32_t type = 9, length = 9;
        EXPECT_EQ(c.result, GetFileTransportParam(c.body, &port, &type, &length)) << c.body;
        EXPECT_EQ(c.port, port) << c.body;
        EXPECT_EQ(c.type, type) << c.body;
        EXPECT_EQ(c.length, length) << c.body;
    }
}

TEST(GetSystemTimeParam, MissingAttributesLeaveTheOutputs) {
    // Unlike the file transport reader, this one leaves the output of a missing attribute alone,
    // so a caller has to set its defaults before the call.
    int32_t v[7] = {-1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(0, GetSystemTimeParam("<RESPONSE_PARAM TimeZone=\"720\" Year=\"2024\" Second=\"9\" />", &v[0], &v[1],
                                    &v[2], &v[3], &v[4], &v[5], &v[6]));
    // Only the time zone, the year and the second were given; the four outputs between them still
    // hold -1.
    EXPECT_EQ((std::vector<int32_t>{720, 2024, -1, -1, -1, -1, 9}), std::vector<int32_t>(v, v + 7));
    EXPECT_EQ(-2, GetSystemTimeParam("<!-- -->", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]));
    EXPECT_EQ(-1, GetSystemTimeParam("<x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]));
}

TEST(GetLiveStreamParam, StreamDescription) {
    // The Config text has seven digits and a bad one on purpose: 0a and FF convert normally, z1
    // becomes 01 because the bad digit counts as zero, and the single e at the end has no partner.
    const std::string video = "<VIDEO_PARAM Encoder=\"H264\" Width=\"1920\" Height=\"1080\" Framerate=\"25\" "
                              "Bitrate=\"4096\" Config=\"0aFFz1e\" />";
    const std::string audio = "<AUDIO_PARAM Encoder=\"G711\" SampleRate=\"8000\" SampleWidth=\"16\" Channels=\"1\" "
                              "Bitrate=\"64\" />";
    LiveStreamParam p;
    ASSERT_EQ(0, GetLiveStreamParam(Msg("<TRANS_PARAM StreamID=\"3\" VideoStream=\"1\" AudioEnable=\"1\" "
                                        "Multicast=\"1\" MulticastAddress=\"239.1.2.3\" VideoPort=\"5000\" "
                                        "AudioPort=\"5002\" />" + video + audio)
                                        .c_str(),
                                    &p));
    EXPECT_EQ(3, p.StreamID);
    EXPECT_EQ(1, p.Multicast);
    EXPECT_EQ(htonl(0xEF010203u), p.MulticastAddress);
    EXPECT_EQ(5002, p.AudioPort);
    EXPECT_STREQ("H264", p.VideoEncoder);
    EXPECT_EQ(1080, p.Height);
    EXPECT_EQ(3, p.ConfigLength) << "pairs of digits; the odd last one is dropped";
    EXPECT_EQ((std::vector<uint8_t>{0x0a, 0xff, 0x01}), std::vector<uint8_t>(p.Config, p.Config + 3));
    EXPECT_STREQ("G711", p.AudioEncoder);
    EXPECT_EQ(64, p.AudioBitrate);

    // Multicast without its address and ports is refused with -1, and so is enabled audio without
    // its port; UseTcp lifts both demands. A missing VIDEO_PARAM, or a missing AUDIO_PARAM while
    // audio is enabled, gives -2. A video description without any TRANS_PARAM is accepted.
    struct Case {
        std::string body;
        int result;
    } cases[] = {
        {"<TRANS_PARAM Multicast=\"1\" />" + video, -1},
        {"<TRANS_PARAM AudioEnable=\"1\" />" + video + audio, -1},
        {"<TRANS_PARAM AudioEnable=\"1\" Multicast=\"1\" UseTcp=\"1\" />" + video + audio, 0},
        {"<TRANS_PARAM />", -2},
        {"<TRANS_PARAM AudioEnable=\"1\" AudioPort=\"1\" />" + video, -2},
        {video, 0},
        {"<TRANS_PARAM", -1},
    };
    // The record still holds the address and ports of the first stream, and the refusals show that
    // these old values do not stand in for missing attributes.
    for (const Case& c : cases) EXPECT_EQ(c.result, GetLiveStreamParam(Msg(c.body).c_str(), &p)) << c.body;
}

// The first digit is the high half and the second the low half, and an invalid or missing digit
// counts as zero in its own half: "g1" gives 0x01 and "1" gives 0x10. A result of 0 therefore does
// not tell a bad pair from a real "00".
TEST(HexPairToByte, EitherCaseAndZeroForOthers) {
    EXPECT_EQ(0xab, HexPairToByte("aB"));
    EXPECT_EQ(0xf0, HexPairToByte("F0"));
    EXPECT_EQ(0x01, HexPairToByte("g1"));
    EXPECT_EQ(0x10, HexPairToByte("1"));
    EXPECT_EQ(0, HexPairToByte(""));
    EXPECT_EQ(0, HexPairToByte(nullptr));
}

TEST(NodeHelpers, SetGetAddAndPrint) {
    TiXmlDocument doc;
    // The children cover the different kinds of node: an empty element, one with text, a bare
    // text, a comment and a nested chain.
    ASSERT_TRUE(ParseString(doc, "<a><b/><c>old</c>d<!--e--><f><g><h>deep</h></g></f></a>"));
    TiXmlElement* a = doc.RootElement();
    ASSERT_NE(nullptr, a);
    // The three calls take different paths: b has no text yet and gets one, the text of c is
    // replaced, and d is itself a text node whose value is changed.
    EXPECT_EQ(0, SetChildText(a, "b", "new b"));
    EXPECT_EQ(0, SetChildText(a, "c", "new c"));
    EXPECT_EQ(0, SetChildText(a, "d", "new d"));
    EXPECT_EQ(-1, SetChildText(a, "e", "x")) << "a comment is of another kind";
    // The code -2 means that no child has this name, as opposed to -1 for a child that cannot take
    // a text.
    EXPECT_EQ(-2, SetChildText(a, "missing", "x"));
    EXPECT_STREQ("new b", GetChildText(a, "b"));
    EXPECT_STREQ("new c", GetChildText(a, "c"));
    EXPECT_STREQ("deep", GetChildText(a, "f")) << "along the first children";
    // A slash in the name steps down one level at a time, so this reaches the same text by an
    // explicit path.
    EXPECT_STREQ("deep", GetChildText(a, "f/g/h"));
    EXPECT_EQ(nullptr, GetChildText(a, "missing"));
    // With a null name the text of the node itself is read.
    EXPECT_STREQ("new b", GetChildText(a->FirstChildElement("b"), nullptr));

    EXPECT_EQ(0, AddChildText(a, "i", "text"));
    // New children are appended at the end, so j is the last child that the print checks below
    // pick up.
    EXPECT_EQ(0, AddChildInt(a, "j", -42));
    EXPECT_STREQ("-42", GetChildText(a, "j"));
    char out[256];
    const int n = PrintToBuffer(a->LastChild(), out, sizeof out);
    // The returned length leaves out the terminator.
    EXPECT_EQ(static_cast<int>(strlen(out)), n);
    EXPECT_NE(nullptr, strstr(out, "<j>-42</j>")) << out;
    char small[5];
    // Five bytes hold four characters and the terminator, so "<j>-42</j>" is cut to "<j>-" and the
    // result is the number of characters written, not the full length.
    EXPECT_EQ(4, PrintToBuffer(a->LastChild(), small, sizeof small));
    EXPECT_STREQ("<j>-", small);
    // A size of zero leaves no room even for a terminator, and the result is 0.
    EXPECT_EQ(0, PrintToBuffer(a, small, 0));

    TiXmlDocument other;
    EXPECT_FALSE(ParseString(other, "<a>"));
    EXPECT_FALSE(ParseString(other, "<a/>", TIXML_ENCODING_UTF8)) << "outside texts are read byte for byte";
}

}  // namespace

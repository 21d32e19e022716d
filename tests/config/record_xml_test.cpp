// The record section through its reader and writer entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/RecordXml.h"
#include "config_test_util.h"
#include "section_generators.h"

namespace {

using qxtest::SetText;
using qxtest::Repeat;
using qxtest::TakeText;

// The lines "name=\"value\"" CR LF of an element, in the order given.
std::string Lines(std::initializer_list<std::pair<const char*, std::string>> attrs) {
    std::string s;
    // Values go in exactly as given, so an expectation must spell its own entities: the MountParam
    // set to "//nas/rec&x" is passed here as "//nas/rec&amp;x".
    for (const auto& a : attrs) s += std::string(a.first) + "=\"" + a.second + "\"\r\n";
    return s;
}

// Expected text of a motion, input or link-down record element in which only Stream differs from
// the zeroed state. A test that sets another attribute of such an element has to spell the lines
// out itself. Stream comes first here and last in EventCaptureText, and since the golden test
// compares whole strings, that order is part of what the writer must keep.
std::string EventRecordText(const char* name, const std::string& stream) {
    return "<" + std::string(name) + "\r\n" +
           Lines({{"Stream", stream}, {"FileFormat", ""}, {"MediaType", ""}, {"PreRecordTime", "0"},
                  {"RecordTime", "0"}, {"LocalStore", "0"}, {"RemoteStore", "0"}, {"FtpUpload", "0"},
                  {"EmailUpload", "0"}}) +
           "/>\r\n";
}

std::string EventCaptureText(const char* name, const std::string& stream) {
    return "<" + std::string(name) + "\r\n" +
           Lines({{"PreTakeTime", "0"}, {"sendoutInterval", "0"}, {"TotalTakeTime", "0"}, {"LocalStore", "0"},
                  {"RemoteStore", "0"}, {"FtpUpload", "0"}, {"EmailUpload", "0"}, {"Stream", stream}}) +
           "/>\r\n";
}

// ---- golden bytes

TEST(RecordText, SectionWithItsScheduleInTheRecordOrder) {
    // Starting from zero lets the elements this test never touches, such as InputAlarmRecord, be
    // predicted: they are still written, with zeros and empty strings.
    RecordConfig cfg = {};
    Common& c = cfg.Common;
    c.LocalEnable = 1;
    SetText(c.StorageSequence, "SD,NAS");
    c.RemoteEnable = -1;
    SetText(c.MountParam, "//nas/rec&x");
    SetText(c.StoragePolicy, "cover");
    c.RecordFileSize = -2;
    c.timelapseEnable = 1;
    c.recordFileKeeyDays = 30;
    ScheduleRecord& s = cfg.ScheduleRecord;
    s.Stream = 2;
    SetText(s.FileFormat, "mp4");
    SetText(s.MediaType, "video");
    s.LocalStore = 1;
    s.JpegInterval = 5;
    s.EmailUpload = 1;
    s.TimeSpanList.count = 1;
    s.TimeSpanList.workday[0].Day = 7;
    s.TimeSpanList.workday[0].count = 1;
    // Six numbers make one span, start before end. The text pads each part to two places with a
    // blank and not a zero, so 8, 5, 0 becomes " 8: 5: 0" while 18, 30, 59 becomes "18:30:59".
    s.TimeSpanList.workday[0].timeSpan[0] = TimeSpan{8, 5, 0, 18, 30, 59};
    cfg.MotionDetectRecord.Stream = 1;
    cfg.MotionDetectRecord.StopNoAlarm = 1;  // never written
    cfg.LinkdownCapture.Stream = 3;
    cfg.LinkdownCapture.sendoutInterval = -5;
    cfg.LinkdownCapture.StopNoAlarm = 1;

    // Built by hand because sendoutInterval is -5 here and EventCaptureText can only write it as
    // 0. The StopNoAlarm set above has no line in it.
    const std::string linkdown = "<LinkdownCapture\r\n" +
                                 Lines({{"PreTakeTime", "0"}, {"sendoutInterval", "-5"}, {"TotalTakeTime", "0"},
                                        {"LocalStore", "0"}, {"RemoteStore", "0"}, {"FtpUpload", "0"},
                                        {"EmailUpload", "0"}, {"Stream", "3"}}) +
                                 "/>\r\n";
    // The whole section is compared as one string, so attribute order, element order and line ends
    // are all fixed. An element with children closes its start tag with ">" on a line of its own,
    // as ScheduleRecord and Workday do; one without children ends in "/>".
    const std::string expected =
        "<RecordConfig>\r\n"
        "<Common\r\n" +
        Lines({{"LocalEnable", "1"}, {"StorageSequence", "SD,NAS"}, {"RemoteEnable", "-1"},
               {"MountParam", "//nas/rec&amp;x"}, {"StoragePolicy", "cover"}, {"RecordFileSize", "-2"},
               {"timelapseEnable", "1"}, {"recordFileKeeyDays", "30"}}) +
        "/>\r\n"
        "<ScheduleRecord\r\n" +
        Lines({{"Stream", "2"}, {"FileFormat", "mp4"}, {"MediaType", "video"}, {"LocalStore", "1"},
               {"RemoteStore", "0"}, {"JpegInterval", "5"}, {"FtpUpload", "0"}, {"EmailUpload", "1"}}) +
        ">\r\n"
        "<EnableTimeList>\r\n<Workday\r\nDay=\"7\"\r\n>\r\n"
        "<TimeSpan\r\nStartTime=\" 8: 5: 0\"\r\nEndTime=\"18:30:59\"\r\n/>\r\n"
        "</Workday>\r\n</EnableTimeList>\r\n"
        "</ScheduleRecord>\r\n" +
        EventRecordText("MotionDetectRecord", "1") + EventCaptureText("MotionDetectCapture", "0") +
        EventRecordText("InputAlarmRecord", "0") + EventCaptureText("InputAlarmCapture", "0") +
        EventRecordText("LinkdownRecord", "0") + linkdown + "</RecordConfig>\r\n";
    const std::string text = TakeText(XmlGetRecordConfig(&cfg));
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
}

// ---- the readers

TEST(RecordReader, KeepDaysKeepTheirLow16BitsWithTheSign) {
    // Each case pairs an attribute text with the value expected in the 32-bit field after it has
    // passed through 16 bits.
    struct Case {
        const char* text;
        int32_t days;
    };
    // Worked through: 40000 - 65536 = -25536, and -40000 + 65536 = 25536. The eleven-digit number
    // first stops at INT32_MAX, whose low 16 bits are all ones, hence -1. Leading blanks are
    // skipped and reading stops at the first character that is no digit, so " 12days" gives 12; an
    // empty text gives 0.
    const Case cases[] = {{"40000", -25536}, {"365", 365},          {"-40000", 25536}, {"65536", 0},
                          {"-32768", -32768}, {"32767", 32767},     {"99999999999", -1} /* saturated first */,
                          {"", 0},           {" 12days", 12}};
    for (const Case& c : cases) {
        RecordConfig cfg = {};
        const std::string xml =
            "<RecordConfig><Common recordFileKeeyDays=\"" + std::string(c.text) + "\" RecordFileSize=\"70000\"/></RecordConfig>";
        ASSERT_EQ(GetRecordCfgByXml(&cfg, xml.c_str()), 0);
        EXPECT_EQ(cfg.Common.recordFileKeeyDays, c.days) << c.text;
        // The same narrowing holds for the neighbouring attribute: 70000 - 65536 = 4464.
        EXPECT_EQ(cfg.Common.RecordFileSize, 4464);  // 70000 in 16 bits
    }
}

TEST(RecordReader, EventStreamsDefaultToOneWhereTheirReaderRan) {
    RecordConfig cfg;
    // The fill pattern makes leftovers visible: if the reader did not clear the record before
    // reading, 0x5A bytes would remain in the elements the text lacks and the memcmp below would
    // fail.
    memset(&cfg, 0x5A, sizeof cfg);
    ASSERT_EQ(GetRecordCfgByXml(&cfg,
                                "<RecordConfig><MotionDetectRecord StopNoAlarm=\"1\" RecordTime=\"30\"/>"
                                "<LinkdownCapture PreTakeTime=\"-2\"/><ScheduleRecord/><Unknown Stream=\"9\"/>"
                                "</RecordConfig>"),
              0);
    // Built from zero with only the fields the reader should set. Stream is 1 in the two event
    // elements that are present without a Stream attribute, and stays 0 in those that are absent.
    // The Unknown element with Stream 9 must leave no trace.
    RecordConfig expected = {};
    expected.MotionDetectRecord.Stream = 1;
    expected.MotionDetectRecord.StopNoAlarm = 1;
    expected.MotionDetectRecord.RecordTime = 30;
    expected.LinkdownCapture.Stream = 1;
    expected.LinkdownCapture.PreTakeTime = -2;
    // ScheduleRecord without Stream reads 0; elements that are not there leave zero, Stream included.
    EXPECT_EQ(memcmp(&cfg, &expected, sizeof cfg), 0);

    // StopNoAlarm is read but not written.
    const std::string text = TakeText(XmlGetRecordConfig(&cfg));
    // The flag was read as 1 just above, so its absence here comes from the writer and not from an
    // empty field.
    EXPECT_EQ(text.find("StopNoAlarm"), std::string::npos);
}

TEST(RecordReader, ChildrenInAnyOrderReadTheSameRecord) {
    // One text for each of the eight children of the section, each with at least one attribute
    // that is not zero, so a child lost in either order would show up in the byte comparison.
    const std::string children[] = {
        "<Common LocalEnable=\"1\" StoragePolicy=\"cover\"/>",
        "<ScheduleRecord Stream=\"2\"><EnableTimeList><Workday Day=\"1\"><TimeSpan StartTime=\"08:00:00\" "
        "EndTime=\"12:00:00\"/></Workday></EnableTimeList></ScheduleRecord>",
        "<MotionDetectRecord Stream=\"0\" PreRecordTime=\"5\"/>",
        "<MotionDetectCapture TotalTakeTime=\"3\"/>",
        "<InputAlarmRecord FileFormat=\"avi\"/>",
        "<InputAlarmCapture sendoutInterval=\"2\"/>",
        "<LinkdownRecord EmailUpload=\"1\"/>",
        "<LinkdownCapture FtpUpload=\"1\"/>",
    };
    std::string forward, backward;
    for (const std::string& c : children) forward += c;
    // The 7 is the last index of children and has to follow the array when an element is added.
    for (int i = 7; i >= 0; --i) backward += children[i];
    RecordConfig a = {}, b = {};
    ASSERT_EQ(GetRecordCfgByXml(&a, ("<RecordConfig>" + forward + "</RecordConfig>").c_str()), 0);
    ASSERT_EQ(GetRecordCfgByXml(&b, ("<RecordConfig>" + backward + "</RecordConfig>").c_str()), 0);
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(a.ScheduleRecord.TimeSpanList.workday[0].timeSpan[0].EndHour, 12);
    // An explicit "0" beats the default of one, while InputAlarmRecord, present without Stream,
    // gets the 1.
    EXPECT_EQ(a.MotionDetectRecord.Stream, 0);
    EXPECT_EQ(a.InputAlarmRecord.Stream, 1);
    EXPECT_STREQ(a.InputAlarmRecord.FileFormat, "avi");
    // Written in the record's order whatever the text's order was.
    EXPECT_EQ(TakeText(XmlGetRecordConfig(&b)), TakeText(XmlGetRecordConfig(&a)));
}

TEST(RecordReader, ScheduleIsClampedToItsArrays) {
    std::string spans, days;
    // Thirty spans against room for 24. The hour is i % 10, so the last span kept, number 23, must
    // show hour 3.
    for (int i = 0; i < 30; ++i) spans += "<TimeSpan StartTime=\" " + std::to_string(i % 10) + ": 5: 0\"/>";
    days += "<Workday Day=\"3\">" + spans + "</Workday>";
    // Nine more Workdays follow the full one, ten in all against room for eight. Slot 0 holds Day
    // 3 and slots 1 to 7 hold Day 0 to 6, so the first one dropped is Day 7, which the search in
    // the written text relies on.
    for (int i = 0; i < 9; ++i) days += "<Workday Day=\"" + std::to_string(i) + "\"/>";
    const std::string xml =
        "<RecordConfig><ScheduleRecord><EnableTimeList>" + days + "</EnableTimeList></ScheduleRecord></RecordConfig>";
    // The guard matters because the text offers more children than either array can hold; Intact()
    // is asked after the read.
    qxtest::Guarded<RecordConfig> g;
    memset(&g.value, 0x5A, sizeof g.value);
    ASSERT_EQ(GetRecordCfgByXml(&g.value, xml.c_str()), 0);
    EXPECT_TRUE(g.Intact());
    const TimeSpanList& list = g.value.ScheduleRecord.TimeSpanList;
    EXPECT_EQ(list.count, 8);
    EXPECT_EQ(list.workday[0].Day, 3);
    EXPECT_EQ(list.workday[0].count, 24);
    EXPECT_EQ(list.workday[0].timeSpan[23].StartHour, 3);
    EXPECT_EQ(list.workday[0].timeSpan[23].StartMinute, 5);
    EXPECT_EQ(list.workday[0].timeSpan[23].EndHour, 0);  // no EndTime: the zeroed value
    EXPECT_EQ(list.workday[7].Day, 6);
    EXPECT_EQ(g.value.ScheduleRecord.JpegInterval, 0);  // zeroed with the record
    const std::string text = TakeText(XmlGetRecordConfig(&g.value));
    EXPECT_EQ(text.find("Day=\"7\""), std::string::npos);  // the ninth Workday was not taken
}

// Tells two kinds of refusal apart. Text that does not parse, or a null text, returns -1 and
// leaves a trace line; a well-formed document without a RecordConfig returns -1 silently, so the
// line count stays at 2. In all three cases the record keeps its old bytes, which means that
// clearing it must come after the element was found.
TEST(RecordReader, EntryRefusals) {
    RecordConfig cfg;
    memset(&cfg, 0x5A, sizeof cfg);
    const RecordConfig before = cfg;
    qxtest::TraceCapture trace;
    EXPECT_EQ(GetRecordCfgByXml(&cfg, "<RecordConfig>"), -1);
    EXPECT_EQ(GetRecordCfgByXml(&cfg, nullptr), -1);
    EXPECT_EQ(trace.Count("GetRecordCfgByXml"), 2);
    EXPECT_EQ(GetRecordCfgByXml(&cfg, "<ServerConfig/>"), -1);
    EXPECT_EQ(trace.Lines(), 2);
    EXPECT_EQ(memcmp(&cfg, &before, sizeof cfg), 0);
    // The null record comes after the trace counts were checked, so only its return value is fixed
    // here.
    EXPECT_EQ(GetRecordCfgByXml(nullptr, "<RecordConfig/>"), -1);
    EXPECT_EQ(XmlGetRecordConfig(nullptr), nullptr);
}

// ---- the text fixpoint over generated records

TEST(RecordFixpoint, SectionReadsBackToTheSameText) {
    qxtest::FixpointOptions opt;
    // A generated recordFileKeeyDays may need more than 16 bits, which no write and read would
    // bring back. The hook applies the reader's own narrowing to the generated record: 40000
    // becomes -25536.
    opt.normalize = [](void* p) { qxtest::NormalizeRecord(static_cast<RecordConfig*>(p)); };
    qxtest::TraceCapture quiet;
    qxtest::ExpectTextFixpoint<RecordConfig>(qxcfg::kRecordConfigSpec, &XmlGetRecordConfig, &GetRecordCfgByXml, opt);
}

// ---- hostile texts

TEST(RecordHostile, OverlongValuesAndTooManyChildren) {
    // One extra child per rule: the schedule nests four lists deep, so the text grows fast.
    const std::string values[] = {std::string(4000, '9'), "-" + std::string(3000, '9'), std::string(1001, '\xD6'),
                                  Repeat("&amp;&lt;", 300) + "\xD6\xD0\xD6", " 8: 5: 0"};
    // The values cover numbers far beyond 32 bits in both signs, an odd run of GBK lead bytes,
    // entities followed by a lone lead byte, and one valid time. Each is offered to the whole
    // section through its element description.
    for (const std::string& value : values) {
        const std::string xml =
            "<VELMORConfig>" + qxtest::HostileElementText(qxcfg::kRecordConfigSpec, value, 1) + "</VELMORConfig>";
        qxtest::TraceCapture quiet;
        qxtest::Guarded<RecordConfig> cfg;
        ASSERT_EQ(GetRecordCfgByXml(&cfg.value, xml.c_str()), 0);
        EXPECT_TRUE(cfg.Intact());
        EXPECT_EQ(cfg.value.ScheduleRecord.TimeSpanList.count, 8);
        EXPECT_EQ(cfg.value.ScheduleRecord.TimeSpanList.workday[7].count, 24);
        // A zero in the last byte shows that the overlong string was cut to leave room for its
        // terminator.
        EXPECT_EQ(cfg.value.Common.StorageSequence[255], '\0');
        EXPECT_EQ(cfg.value.LinkdownRecord.MediaType[31], '\0');
        EXPECT_GE(cfg.value.Common.recordFileKeeyDays, -32768);
        EXPECT_LE(cfg.value.Common.recordFileKeeyDays, 32767);
        const std::string text = TakeText(XmlGetRecordConfig(&cfg.value));
        EXPECT_TRUE(qxtest::WellFormedGbk(text));
        // After one read everything is cut and clamped, so the text written from it has to survive
        // a second read and write unchanged.
        qxtest::Guarded<RecordConfig> again;
        ASSERT_EQ(GetRecordCfgByXml(&again.value, text.c_str()), 0);
        EXPECT_TRUE(again.Intact());
        EXPECT_EQ(TakeText(XmlGetRecordConfig(&again.value)), text);
    }
}

}  // namespace

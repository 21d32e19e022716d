/*
 * Checks time schedules as they pass between structs and XML text. The Make...Xml writers return
 * heap texts that go through Take, which copies and frees them, so exact bytes can be compared.
 * The reading tests build XML by hand or with Days and Spans, run getTimeSpanByXml, and look at
 * both the fields it set and those it must leave alone. The fixpoint tests join a writer to its
 * reader, and the last test feeds oversized and deeply nested input. Trace lines count as results
 * too, so a TraceCapture has to exist before the call it observes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config_test_util.h"

namespace {

// Takes ownership of a writer's result: the text is copied before XmlFree, so the pointer must not
// be used afterwards. A null result turns into "(null)", which fails the comparison readably,
// where building a std::string from null would be undefined.
std::string Take(char* text) {
    std::string s = text ? text : "(null)";
    XmlFree(text);
    return s;
}

// Fills TimeSpan by position, so it depends on the struct declaring the start hour, minute and
// second first, then those of the end.
TimeSpan Span(int sh, int sm, int ss, int eh, int em, int es) { return TimeSpan{sh, sm, ss, eh, em, es}; }

// ---- golden bytes, one per layout rule

TEST(ScheduleText, LeafElementOneAttributePerLine) {
    // Single digits show the blank padding: 8, 5, 0 must come out as " 8: 5: 0", eight characters
    // long, which is the length GetTime accepts when the text is read back.
    TimeSpan span = Span(8, 5, 0, 18, 30, 0);
    EXPECT_EQ(Take(qxcfg::WriteElement(qxcfg::kTimeSpanSpec, &span)),
              "<TimeSpan\r\nStartTime=\" 8: 5: 0\"\r\nEndTime=\"18:30: 0\"\r\n/>\r\n");
}

// An element that can have children puts ">" on a line of its own and gets a closing tag, even
// with a count of 0; it never shortens to the "/>" of a leaf.
TEST(ScheduleText, ElementWithChildren) {
    Workday day = {};
    day.Day = 3;
    day.count = 2;
    day.timeSpan[0] = Span(0, 0, 0, 12, 0, 0);
    day.timeSpan[1] = Span(13, 0, 0, 23, 59, 59);
    EXPECT_EQ(Take(MakeWorkdayXml(&day)),
              "<Workday\r\nDay=\"3\"\r\n>\r\n"
              "<TimeSpan\r\nStartTime=\" 0: 0: 0\"\r\nEndTime=\"12: 0: 0\"\r\n/>\r\n"
              "<TimeSpan\r\nStartTime=\"13: 0: 0\"\r\nEndTime=\"23:59:59\"\r\n/>\r\n"
              "</Workday>\r\n");
    Workday none = {};
    none.Day = 7;
    EXPECT_EQ(Take(MakeWorkdayXml(&none)), "<Workday\r\nDay=\"7\"\r\n>\r\n</Workday>\r\n");
}

TEST(ScheduleText, ContainerWithTheDaysInUse) {
    TimeSpanList list = {};
    list.count = 2;
    list.workday[0].Day = 1;
    list.workday[0].count = 1;
    list.workday[0].timeSpan[0] = Span(8, 0, 0, 9, 0, 0);
    // This day has a number but no spans. It is still written, because the list's count picks the
    // days and their content does not.
    list.workday[1].Day = 7;
    list.workday[2].Day = 5;  // beyond count: not written
    EXPECT_EQ(Take(MakeEnableTimeListXml(&list)),
              "<EnableTimeList>\r\n"
              "<Workday\r\nDay=\"1\"\r\n>\r\n"
              "<TimeSpan\r\nStartTime=\" 8: 0: 0\"\r\nEndTime=\" 9: 0: 0\"\r\n/>\r\n"
              "</Workday>\r\n"
              "<Workday\r\nDay=\"7\"\r\n>\r\n</Workday>\r\n"
              "</EnableTimeList>\r\n");
    TimeSpanList empty = {};
    EXPECT_EQ(Take(MakeEnableTimeListXml(&empty)), "<EnableTimeList>\r\n</EnableTimeList>\r\n");
}

TEST(ScheduleText, ManualTimeBodyEscapesTheTime) {
    TimeManualConfig cfg = {};
    strcpy(cfg.Time, "2024-05-01 08:00:00 <\"&'>");
    cfg.TimeZone = -480;
    // The blank after REQUEST_PARAM is part of the expected bytes, unlike the other elements,
    // whose names are followed directly by CR LF or ">".
    EXPECT_EQ(Take(MakeTimeManualXml(&cfg)),
              "<REQUEST_PARAM \r\nTime=\"2024-05-01 08:00:00 &lt;&quot;&amp;&apos;&gt;\"\r\nTimeZone=\"-480\"\r\n/>\r\n");
}

TEST(ScheduleText, CountsAreClampedBeforeTheyDriveTheWriter) {
    TimeSpanList list = {};
    // Both counts exceed their arrays. If they reached the loops unclamped, the writer would read
    // past workday and timeSpan; the limits are 8 days and 24 spans a day.
    list.count = 1000;
    list.workday[0].count = 1000;
    std::string text = Take(MakeEnableTimeListXml(&list));
    size_t days = 0, spans = 0;
    // Searching on from p + 1 keeps a match from being found twice, and closing tags do not count
    // because of their slash. Days 1 to 7 have a count of 0, so all 24 spans come from day 0.
    for (size_t p = text.find("<Workday"); p != std::string::npos; p = text.find("<Workday", p + 1)) ++days;
    for (size_t p = text.find("<TimeSpan"); p != std::string::npos; p = text.find("<TimeSpan", p + 1)) ++spans;
    EXPECT_EQ(days, 8u);
    EXPECT_EQ(spans, 24u);
    // A negative count is treated as 0 and gives an empty container. A null struct, below, gives
    // null and no text at all.
    list.count = -5;
    EXPECT_EQ(Take(MakeEnableTimeListXml(&list)), "<EnableTimeList>\r\n</EnableTimeList>\r\n");
    EXPECT_EQ(MakeEnableTimeListXml(nullptr), nullptr);
    EXPECT_EQ(MakeWorkdayXml(nullptr), nullptr);
    EXPECT_EQ(MakeTimeManualXml(nullptr), nullptr);
}

// ---- reading

std::string Days(int n, const std::string& body = "") {
    // Numbers the days i % 8, so Days(10) carries 0 to 7 and then 0 and 1 again. Among the first
    // eight, Day therefore equals the array index.
    std::string s;
    for (int i = 0; i < n; ++i) s += "<Workday Day=\"" + std::to_string(i % 8) + "\">" + body + "</Workday>";
    return s;
}

// The literal 0 before one digit keeps each start time at eight characters. The hour repeats every
// ten spans, so span 23 starts at 03:00:00.
std::string Spans(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<TimeSpan StartTime=\"0" + std::to_string(i % 10) + ":00:00\" EndTime=\"23:00:00\"/>";
    return s;
}

TEST(ScheduleReader, KeepsTheFirstEightDaysAndTwentyFourSpans) {
    TimeSpanList list = {};
    // Offers more than fits, 10 days of 30 spans, and mixes in unknown elements, which must be
    // skipped without using up a slot.
    std::string xml = "<EnableTimeList><Other/>" + Days(10, "<Skip/>" + Spans(30)) + "</EnableTimeList>";
    ASSERT_EQ(getTimeSpanByXml(&list, xml.c_str()), 0);
    EXPECT_EQ(list.count, 8);
    for (int d = 0; d < 8; ++d) {
        EXPECT_EQ(list.workday[d].Day, d);
        EXPECT_EQ(list.workday[d].count, 24);
        // Span 23 has hour 23 % 10 = 3. Had spans 24 to 29 overwritten the last slot, the hour
        // would be between 4 and 9.
        EXPECT_EQ(list.workday[d].timeSpan[23].StartHour, 3);
    }
}

TEST(ScheduleReader, LeavesWhatTheTextDoesNotCarry) {
    TimeSpanList list;
    memset(&list, 0, sizeof list);
    // Every preset differs from what the text carries, so a kept value can be told from one that
    // was read. Counts are the exception to keeping: they are replaced by the number of elements
    // taken, here 5 to 2 for the list and 9 to 0 for the second day.
    list.count = 5;
    list.workday[0].Day = 6;
    list.workday[0].timeSpan[0] = Span(1, 2, 3, 4, 5, 6);
    list.workday[1].Day = 4;
    list.workday[1].count = 9;
    const char* xml =
        "<EnableTimeList><Workday><TimeSpan EndTime=\"20:00:00\" Other=\"x\"/></Workday>"
        "<Workday Day=\"2\"/></EnableTimeList>";
    ASSERT_EQ(getTimeSpanByXml(&list, xml), 0);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.workday[0].Day, 6);  // no Day attribute
    EXPECT_EQ(list.workday[0].count, 1);
    const TimeSpan& s = list.workday[0].timeSpan[0];
    EXPECT_EQ(std::vector<int>({s.StartHour, s.StartMinute, s.StartSecond}), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(std::vector<int>({s.EndHour, s.EndMinute, s.EndSecond}), std::vector<int>({20, 0, 0}));
    EXPECT_EQ(list.workday[1].Day, 2);
    EXPECT_EQ(list.workday[1].count, 0);  // no spans taken
}

TEST(ScheduleReader, BlankAndZeroPaddedTimesReadAlike) {
    TimeSpanList list = {};
    const char* xml =
        "<EnableTimeList><Workday Day=\"1\">"
        "<TimeSpan StartTime=\" 8: 5: 0\" EndTime=\"08:05:00\"/>"
        "<TimeSpan StartTime=\"8:05:00\" EndTime=\"18:00:00\"/>"
        "</Workday></EnableTimeList>";
    qxtest::TraceCapture trace;
    ASSERT_EQ(getTimeSpanByXml(&list, xml), 0);
    const TimeSpan* s = list.workday[0].timeSpan;
    EXPECT_EQ(std::vector<int>({s[0].StartHour, s[0].StartMinute, s[0].EndHour, s[0].EndMinute}),
              std::vector<int>({8, 5, 8, 5}));
    // The start "8:05:00" has seven characters, so all three of its numbers become 0. The four
    // times in the text leave one trace line, so blank padding by itself is not reported.
    EXPECT_EQ(std::vector<int>({s[1].StartHour, s[1].StartMinute, s[1].StartSecond}), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(trace.Count("GetTime"), 1);  // the seven-character time
}

TEST(ScheduleEntry, ReadsTheFirstListInDocumentOrderAtAnyDepth) {
    TimeSpanList list = {};
    const char* xml =
        "<VELMORConfig><AlarmConfig><MotionDetectAlarm><EnableTimeList>" "<Workday Day=\"1\"/>"
        "</EnableTimeList></MotionDetectAlarm></AlarmConfig>"
        "<EnableTimeList><Workday Day=\"2\"/><Workday Day=\"3\"/></EnableTimeList></VELMORConfig>";
    ASSERT_EQ(getTimeSpanByXml(&list, xml), 0);
    // The nested list opens first and wins although it lies deeper. Taking the outer one would
    // give 2, and merging both would give 3.
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.workday[0].Day, 1);
}

TEST(ScheduleEntry, FailuresLeaveTheListUntouched) {
    struct Case {
        const char* xml;
        // Trace lines expected from getTimeSpanByXml. Every case returns -1, so this is what
        // separates a missing element, which is silent, from text that cannot be parsed.
        int traces;
    };
    const Case cases[] = {
        {"<Other><Workday Day=\"1\"/></Other>", 0},  // no such element: no trace line
        {"not xml", 1},
        {"", 1},
        {"<EnableTimeList><Workday Day=\"1\" Day=\"2\"/></EnableTimeList>", 1},  // repeated attribute
        {nullptr, 1},
    };
    for (const Case& c : cases) {
        qxtest::Guarded<TimeSpanList> list;
        // A nonzero fill exposes any write, including a reader that clears the list before it
        // knows that the parse succeeded.
        memset(&list.value, 0x5A, sizeof list.value);
        TimeSpanList before = list.value;
        qxtest::TraceCapture trace;
        EXPECT_EQ(getTimeSpanByXml(&list.value, c.xml), -1) << (c.xml ? c.xml : "null");
        EXPECT_EQ(memcmp(&before, &list.value, sizeof before), 0);
        EXPECT_EQ(trace.Count("getTimeSpanByXml"), c.traces) << (c.xml ? c.xml : "null");
    }
    EXPECT_EQ(getTimeSpanByXml(nullptr, "<EnableTimeList/>"), -1);
}

// ---- the text fixpoint and a strict reader of what is written

TEST(ScheduleFixpoint, WrittenTextReadsBackToTheSameText) {
    qxtest::ExpectTextFixpoint<TimeSpanList>(qxcfg::kEnableTimeListSpec, &MakeEnableTimeListXml, &getTimeSpanByXml);
}

// Gives the manual time spec a reader with the same parameters as getTimeSpanByXml, so that its
// address can be passed to ExpectTextFixpoint.
int ReadTimeManual(TimeManualConfig* cfg, const char* xml) { return QX_CFG_READ_ENTRY(qxcfg::kTimeManualSpec, cfg, xml); }

TEST(ScheduleFixpoint, ManualTimeBodyWithEscapedAndGbkTexts) {
    qxtest::ExpectTextFixpoint<TimeManualConfig>(qxcfg::kTimeManualSpec, &MakeTimeManualXml, &ReadTimeManual);
}

// ---- hostile texts

TEST(ScheduleHostile, HugeValuesManyChildrenAndDeepNesting) {
    const std::string huge(64 * 1024, '9');
    const std::string hugeTime(64 * 1024, ':');
    std::string deep, deepEnd;
    // 90 levels plus the list and its days must still parse, while 300 levels must be refused. The
    // depth limit has to stay between the two.
    for (int i = 0; i < 90; ++i) {
        deep += "<x>";
        deepEnd += "</x>";
    }
    std::string tooDeep, tooDeepEnd;
    for (int i = 0; i < 300; ++i) {
        tooDeep += "<x>";
        tooDeepEnd += "</x>";
    }
    struct Case {
        std::string xml;
        int result;
        int count;
    };
    // count is the number of days, so the text with 5000 spans in a single day expects 1, while
    // 5000 days are cut to 8. The last text holds lone GBK lead bytes, which must not make the
    // parse fail.
    const Case cases[] = {
        {"<EnableTimeList><Workday Day=\"" + huge + "\"><TimeSpan StartTime=\"" + hugeTime + "\" EndTime=\"-" + huge +
             "\"/></Workday></EnableTimeList>",
         0, 1},
        {"<EnableTimeList>" + Days(5000) + "</EnableTimeList>", 0, 8},
        {"<EnableTimeList><Workday>" + Spans(5000) + "</Workday></EnableTimeList>", 0, 1},
        {deep + "<EnableTimeList>" + Days(3) + "</EnableTimeList>" + deepEnd, 0, 3},
        {tooDeep + "<EnableTimeList/>" + tooDeepEnd, -1, 0},
        {"<EnableTimeList><Workday Day=\"1\xD6\"/>\xD6</EnableTimeList>", 0, 1},
    };
    for (const Case& c : cases) {
        qxtest::TraceCapture trace;
        qxtest::Guarded<TimeSpanList> list;
        EXPECT_EQ(getTimeSpanByXml(&list.value, c.xml.c_str()), c.result);
        EXPECT_EQ(list.value.count, c.count);
        EXPECT_TRUE(list.Intact());
    }
    qxtest::TraceCapture trace;
    qxtest::Guarded<TimeSpanList> list;
    ASSERT_EQ(getTimeSpanByXml(&list.value, cases[0].xml.c_str()), 0);
    // A number beyond the int range saturates and does not wrap, so 65536 nines give INT32_MAX.
    EXPECT_EQ(list.value.workday[0].Day, INT32_MAX);
    EXPECT_EQ(list.value.workday[0].timeSpan[0].EndHour, 0);  // not eight characters
}

}  // namespace

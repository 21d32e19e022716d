// The whole configuration document, the lookups by identifier, the schedule tests and the
// printouts.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config/ConfigDocument.h"
#include "document_test_util.h"

namespace {

using doctest::AllZero;
using doctest::ElementRange;
using qxtest::SetText;
using qxtest::TakeText;

// ---- the whole document

TEST(WholeDocument, GeneratedRecordsReadBackToTheSameText) {
    qxtest::TraceCapture quiet;  // section names, trace lines of the version and GB28181 readers
    // Compares texts, so a difference that the writer doesn't print goes unnoticed here. The next
    // test compares the records themselves.
    qxtest::ExpectTextFixpoint<GlobalConfig>(doctest::GlobalSpec(), &MakeGlobalConfigXml, &doctest::ReadDocument,
                                             doctest::GlobalFixpoint());
}

TEST(WholeDocument, RecordsReadBackWhole) {
    qxtest::TraceCapture quiet;
    for (uint32_t seed : {1u, 2u, 3u}) {
        auto g = doctest::Generated(seed);
        // The records are large, so they live on the heap. They are not cleared, which means the
        // reader has to set each byte that the compare below looks at.
        std::unique_ptr<GlobalConfig> a(new GlobalConfig), b(new GlobalConfig);
        // The generated record isn't compared itself, as it may hold values the text doesn't
        // carry. Its first reading is written and read once more, and these two readings have to
        // agree.
        ASSERT_EQ(doctest::ReadDocument(a.get(), TakeText(MakeGlobalConfigXml(g.get())).c_str()), 0);
        ASSERT_EQ(doctest::ReadDocument(b.get(), TakeText(MakeGlobalConfigXml(a.get())).c_str()), 0);
        EXPECT_EQ(memcmp(a.get(), b.get(), sizeof *a), 0) << "seed " << seed;
    }
}

TEST(WholeDocument, WriterFramesTheSectionsInTheFixedOrder) {
    // The parentheses clear the record, so the version is the one text set by hand and its
    // ampersand shows the escaping.
    std::unique_ptr<GlobalConfig> g(new GlobalConfig());
    SetText(g->ConfigVersion, "1.2&3");
    const std::string text = TakeText(MakeGlobalConfigXml(g.get()));
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<VELMORConfig>\r\n<ConfigVersion Version=\"1.2&amp;3\">"
        "</ConfigVersion>\r\n<SystemConfig>";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 200);
    const std::string tail = "</AlarmConfig>\r\n</VELMORConfig>\r\n";
    // Guards the subtraction below, which would wrap around if the text were shorter than the
    // tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Zero works as the start because the XML declaration precedes the first section, so its
    // offset is greater than 0.
    size_t last = 0;
    for (const char* name : {"ConfigVersion", "SystemConfig", "NetworkConfig", "ServerConfig", "MediaConfig",
                             "MediaStreamConfig", "PlatformConfig", "GB28181Config", "RecordConfig", "AlarmConfig"}) {
        auto r = ElementRange(text, name);
        ASSERT_NE(r.first, std::string::npos) << name;
        // Each section has to begin after the one before it; the strict compare also catches a
        // name found twice at one place.
        EXPECT_GT(r.first, last) << name;
        last = r.first;
    }
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
}

TEST(WholeDocument, ReaderPrintsEveryChildAndReadsOnlySections) {
    qxtest::TraceCapture trace;
    std::unique_ptr<GlobalConfig> g(new GlobalConfig);
    // The pattern shows that sections absent from the text are cleared by the reader and were not
    // zero by chance.
    memset(g.get(), 0x5C, sizeof *g);
    // Extra is no section. It is to be passed over without an error, and the section after it
    // still has to be read.
    const char* xml =
        "<VELMORConfig><ConfigVersion Version=\"7.1\"/><Extra a=\"1\"/>"
        "<NetworkConfig><LANConfig IPAddress=\"10.1.2.3\"/></NetworkConfig></VELMORConfig>";
    ASSERT_EQ(doctest::ReadDocument(g.get(), xml), 0);
    EXPECT_STREQ(g->ConfigVersion, "7.1");
    EXPECT_STREQ(g->NetworkConfigNew.LANConfig.IPAddress, "10.1.2.3");
    for (const qxcfg::DocumentSection* s = qxcfg::kDocumentSections;
         s != qxcfg::kDocumentSections + qxcfg::kDocumentSectionCount; ++s) {
        // The two sections in the text are checked by value above; the others must be zero over
        // the full size given in the table.
        if (strcmp(s->name, "ConfigVersion") == 0 || strcmp(s->name, "NetworkConfig") == 0) continue;
        EXPECT_TRUE(AllZero(reinterpret_cast<const char*>(g.get()) + s->offset, s->size)) << s->name;
    }
    const std::string text = trace.Text();
    // Each child's name is traced, the unknown one included, and the order of the lines follows
    // the document.
    EXPECT_NE(text.find("ConfigVersion\n"), std::string::npos);
    EXPECT_NE(text.find("Extra\n"), std::string::npos);
    EXPECT_NE(text.find("NetworkConfig\n"), std::string::npos);
    EXPECT_LT(text.find("Extra\n"), text.find("NetworkConfig\n"));
    EXPECT_EQ(trace.Count("InternalGetConfigVersion"), 1);  // the version reader's own line
}

TEST(WholeDocument, EachSectionMissingInTurnLeavesItZeroAndTheOthersRead) {
    qxtest::TraceCapture quiet;
    auto g = doctest::Generated(11);
    const std::string full = TakeText(MakeGlobalConfigXml(g.get()));
    std::unique_ptr<GlobalConfig> all(new GlobalConfig), part(new GlobalConfig);
    // The reference is a reading of the full text, not the generated record, so both sides of the
    // compare have gone through the same reader.
    ASSERT_EQ(doctest::ReadDocument(all.get(), full.c_str()), 0);
    for (size_t i = 0; i < qxcfg::kDocumentSectionCount; ++i) {
        const qxcfg::DocumentSection& missing = qxcfg::kDocumentSections[i];
        SCOPED_TRACE(missing.name);
        auto r = ElementRange(full, missing.name);
        ASSERT_NE(r.first, std::string::npos);
        // The range runs from the start of the element to just behind its end, so joining the two
        // parts removes exactly this section.
        const std::string text = full.substr(0, r.first) + full.substr(r.second);
        // Filled anew in each round; otherwise the missing section could keep zeros or good values
        // from the round before.
        memset(part.get(), 0x77, sizeof *part);
        ASSERT_EQ(doctest::ReadDocument(part.get(), text.c_str()), 0);
        for (size_t k = 0; k < qxcfg::kDocumentSectionCount; ++k) {
            const qxcfg::DocumentSection& s = qxcfg::kDocumentSections[k];
            const char* got = reinterpret_cast<const char*>(part.get()) + s.offset;
            // A section may depend on no other one: the removed one is zero, and the rest equal
            // the reference byte for byte.
            if (k == i)
                EXPECT_TRUE(AllZero(got, s.size));
            else
                EXPECT_EQ(memcmp(got, reinterpret_cast<const char*>(all.get()) + s.offset, s.size), 0) << s.name;
        }
    }
}

TEST(WholeDocument, RepeatedSectionIsReadAgainOverTheSameMember) {
    qxtest::TraceCapture quiet;
    std::unique_ptr<GlobalConfig> g(new GlobalConfig);
    // The first section sets Port 1 and Enable 1, the second just Port 2. Merging them would leave
    // Enable at 1.
    ASSERT_EQ(doctest::ReadDocument(g.get(),
                                    "<VELMORConfig><PlatformConfig><VelmorConfig Port=\"1\" Enable=\"1\"/>"
                                    "</PlatformConfig><PlatformConfig><VelmorConfig Port=\"2\"/></PlatformConfig>"
                                    "</VELMORConfig>"),
              0);
    EXPECT_EQ(g->PlatformConfig.Port, 2);
    EXPECT_EQ(g->PlatformConfig.Enable, 0);  // the second reading zeroed the section first
    // An empty element handle is refused with -1, and the writer answers a missing record with
    // null.
    EXPECT_EQ(InternalGetGlobalConfig(qxcfg::XmlElem(), g.get()), -1);
    EXPECT_EQ(MakeGlobalConfigXml(nullptr), nullptr);
}

TEST(WholeDocument, SectionTableMatchesTheRecord) {
    // The sizes in the table have to add up to the record. A member added to GlobalConfig without
    // a row in the table makes the sum too small.
    size_t total = 0;
    for (size_t i = 0; i < qxcfg::kDocumentSectionCount; ++i) total += qxcfg::kDocumentSections[i].size;
    EXPECT_EQ(total, sizeof(GlobalConfig));
    // The name in the document and the name of the member differ for this section, so the table is
    // what connects them.
    EXPECT_EQ(qxcfg::FindDocumentSection("NetworkConfig")->offset, offsetof(GlobalConfig, NetworkConfigNew));
    // Names are compared with case, and the root element isn't a section of itself.
    EXPECT_EQ(qxcfg::FindDocumentSection("networkconfig"), nullptr);
    EXPECT_EQ(qxcfg::FindDocumentSection("VELMORConfig"), nullptr);
    EXPECT_EQ(qxcfg::FindDocumentSection(nullptr), nullptr);
}

// ---- lookups by identifier

TEST(Lookups, FirstEntryOfTheIdentifierOrNullWithATraceLine) {
    std::unique_ptr<ServerConfig> server(new ServerConfig());
    // The identifiers start at 10 and 20, so an index mistaken for an identifier finds nothing.
    for (int i = 0; i < QX_FTP_SERVERS; ++i) server->FTPConfig[i].Index = 10 + i;
    server->FTPConfig[3].Index = 11;  // a second 11: the first one is found
    for (int i = 0; i < QX_SMTP_ENTRIES; ++i) server->SMTPList.SMTPConfig[i].Index = 20 + i;
    std::unique_ptr<MediaConfig> media(new MediaConfig());
    // Streams are numbered from 1, which leaves 0 as an identifier that no entry has.
    for (int i = 0; i < QX_VIDEO_STREAMS; ++i) media->VideoConfig.VideoEncodeConfig.EncodeConfig[i].Stream = i + 1;

    qxtest::TraceCapture trace;
    // The lookups return the address inside the caller's record, not a copy. The pointer is valid
    // as long as the record is, and writing through it changes the configuration.
    EXPECT_EQ(GetFtpServerByID(server.get(), 11), &server->FTPConfig[1]);
    EXPECT_EQ(GetSmtpServerByID(server.get(), 22), &server->SMTPList.SMTPConfig[2]);
    EXPECT_EQ(GetVideoEncodeCfgByID(media.get(), 3), &media->VideoConfig.VideoEncodeConfig.EncodeConfig[2]);
    EXPECT_EQ(trace.Lines(), 0);

    // One miss for each lookup. The null record below is answered in the same way, so the FTP
    // lookup leaves two lines and the others one.
    EXPECT_EQ(GetFtpServerByID(server.get(), 14), nullptr);
    EXPECT_EQ(GetSmtpServerByID(server.get(), 23), nullptr);
    EXPECT_EQ(GetVideoEncodeCfgByID(media.get(), 0), nullptr);
    EXPECT_EQ(GetFtpServerByID(nullptr, 1), nullptr);
    EXPECT_EQ(trace.Count("GetFtpServerByID"), 2);
    EXPECT_EQ(trace.Count("GetSmtpServerByID"), 1);
    EXPECT_EQ(trace.Count("GetVideoEncodeCfgByID"), 1);
}

TEST(Lookups, ChannelsAreSoughtAmongThoseInUseWithTheirTraceLines) {
    std::unique_ptr<InputAlarm> in(new InputAlarm());
    std::unique_ptr<OutputAlarm> out(new OutputAlarm());
    // The four entries get their ports regardless of count. An entry not in use could therefore
    // match, and must not.
    for (int k = 0; k < 4; ++k) in->channel[k].PortIndex = out->channel[k].PortIndex = k + 1;

    struct Case {
        int32_t count;
        int id;
        int expected;  // entry index, or -1
    };
    // With count 2, port 3 exists in entry 2 but isn't found. Counts of 0 and -5 leave nothing to
    // search, and INT32_MAX is limited to the four entries, so port 4 gives entry 3.
    const Case cases[] = {{4, 3, 2}, {2, 3, -1}, {2, 2, 1}, {0, 1, -1}, {-5, 1, -1}, {INT32_MAX, 4, 3}, {4, 9, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " id " + std::to_string(c.id));
        in->count = out->count = c.count;
        qxtest::TraceCapture trace;
        AlarmChannel* a = GetAlarmChannelByID(in.get(), c.id);
        OutputChannel* o = GetOutputChannelByID(out.get(), c.id);
        EXPECT_EQ(a, c.expected < 0 ? nullptr : &in->channel[c.expected]);
        EXPECT_EQ(o, c.expected < 0 ? nullptr : &out->channel[c.expected]);
        // Unlike the lookups above, these trace one line even when they succeed, and a miss adds a
        // second.
        EXPECT_EQ(trace.Count("GetAlarmChannelByID"), c.expected < 0 ? 2 : 1);
        EXPECT_EQ(trace.Count("GetOutputChannelByID"), c.expected < 0 ? 2 : 1);
    }
}

// ---- schedule tests

// A local time on Wednesday 15 May 2024.
struct tm Wednesday(int hour, int minute, int second) {
    struct tm t = {};
    // The year counts from 1900 and the month from 0, so 124 and 4 are May 2024.
    t.tm_year = 124;
    t.tm_mon = 4;
    t.tm_mday = 15;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative flag leaves it to mktime to decide about daylight saving time; a fixed value
    // could shift the hour in some time zones.
    t.tm_isdst = -1;
    mktime(&t);  // fills the weekday and the daylight saving flag
    return t;
}

// Copies the spans without a limit, so the caller may pass no more than the 24 that a day holds.
Workday Day(int day, std::vector<TimeSpan> spans) {
    Workday w = {};
    w.Day = day;
    w.count = static_cast<int32_t>(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) w.timeSpan[i] = spans[i];
    return w;
}

TEST(Schedule, TimeStrictlyInsideASpanOfItsWeekday) {
    const TimeSpan office = {9, 0, 0, 17, 30, 0};
    struct Case {
        int day;
        int h, m, s;
        int expected;
    };
    // Both ends are excluded: 9:00:00 and 17:30:00 give 0, while one second further in gives 1.
    // Day 3 is Wednesday itself, day 7 matches on any weekday, and the neighbours 2 and 4 don't
    // match at noon.
    const Case cases[] = {
        {3, 9, 0, 0, 0},   {3, 9, 0, 1, 1},  {3, 17, 29, 59, 1}, {3, 17, 30, 0, 0},
        {3, 8, 59, 59, 0}, {7, 12, 0, 0, 1}, {2, 12, 0, 0, 0},   {4, 12, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("day " + std::to_string(c.day) + " at " + std::to_string(c.h) + ":" + std::to_string(c.m) + ":" +
                     std::to_string(c.s));
        const struct tm t = Wednesday(c.h, c.m, c.s);
        // Without the right weekday the rows below would say nothing, so the test stops here if
        // mktime came to another day.
        ASSERT_EQ(t.tm_wday, 3);
        const Workday w = Day(c.day, {office});
        EXPECT_EQ(IsTimeInSchedule2(&w, &t), c.expected);
        std::unique_ptr<TimeSpanList> list(new TimeSpanList());
        // The day under test is second in the list, so the search has to go on after a day that
        // doesn't match.
        list->count = 2;
        list->workday[0] = Day(0, {office});  // Sunday: never today
        list->workday[1] = w;
        EXPECT_EQ(IsTimeInSchedule(list.get(), &t), c.expected);
    }
}

TEST(Schedule, CountsDecideWhatIsInUse) {
    const struct tm noon = Wednesday(12, 0, 0);
    std::unique_ptr<TimeSpanList> list(new TimeSpanList());  // on the heap: a read past it is reported
    // Valid on each weekday and around noon, so from here on the counts alone decide the result.
    list->workday[0] = Day(7, {{11, 0, 0, 13, 0, 0}});
    list->count = 0;
    EXPECT_EQ(IsTimeInSchedule(list.get(), &noon), 0);
    list->count = -1;
    EXPECT_EQ(IsTimeInSchedule(list.get(), &noon), 0);
    // The count is limited to the size of the list. The first day matches, and an unlimited search
    // would leave the allocation if it did not stop there.
    list->count = INT32_MAX;
    EXPECT_EQ(IsTimeInSchedule(list.get(), &noon), 1);
    // A matching day without spans in use gives 0, although its first span still holds the noon
    // hours.
    list->workday[0].count = 0;
    EXPECT_EQ(IsTimeInSchedule(list.get(), &noon), 0);
    list->workday[0].count = INT32_MAX;  // all 24 spans, the first of them matching
    EXPECT_EQ(IsTimeInSchedule2(&list->workday[0], &noon), 1);
    EXPECT_EQ(IsTimeInSchedule(nullptr, &noon), 0);
    EXPECT_EQ(IsTimeInSchedule2(&list->workday[0], nullptr), 0);
}

// ---- printouts

TEST(Printouts, SizesOfEveryRecordOneLineEach) {
    qxtest::TraceCapture trace;
    ShowSize();
    const std::string text = trace.Text();
    // One call prints both groups, the general sizes and those of the alarm records.
    EXPECT_EQ(trace.Lines(), 19);
    // The exact sizes make a changed record layout fail here. For PdAlarm below, the label alone
    // is checked.
    EXPECT_NE(text.find("[ShowSize] |          sizeof(GlobalConfig):|     75948|\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[ShowSize] |           sizeof(AlarmConfig):|     50288|\n"), std::string::npos);
    EXPECT_NE(text.find("[ShowAlarmSize] |          sizeof(TimeSpanList):|      4676|\n"), std::string::npos);
    EXPECT_NE(text.find("[ShowAlarmSize] |               sizeof(PdAlarm):|"), std::string::npos);
}

TEST(Printouts, MediaTableAndOverlayPositions) {
    std::unique_ptr<MediaConfig> m(new MediaConfig());
    // Stream isn't set and stays 0, yet the row starts with 1: the first column is the index of
    // the entry.
    EncodeConfig& e = m->VideoConfig.VideoEncodeConfig.EncodeConfig[1];
    e.Enable = 1;
    e.BitRate = 2048;
    // The column is ten wide but the 32 characters are printed in full, so the width pads and
    // doesn't cut. The print has to stop at the end of the field, as no terminator does it.
    memset(e.Resolution, 'R', sizeof e.Resolution);  // no NUL: printed within the field
    // The first two values are the position and the last is the type, as the trace line for the
    // time shows: type 1, value 5 6.
    m->VideoConfig.VideoOverlayConfig.TimeOverlay = {5, 6, {}, 1};
    m->VideoConfig.VideoOverlayConfig.TitleOverlay.PosType = 2;
    m->VideoConfig.VideoOverlayConfig.TitleOverlay.PosX = 7;
    m->VideoConfig.VideoOverlayConfig.TitleOverlay.PosY = 8;
    qxtest::TraceCapture trace;
    ShowMediaConfig(m.get());
    const std::string text = trace.Text();
    EXPECT_EQ(trace.Lines(), 10);
    EXPECT_NE(text.find("[ShowMediaConfig] |    stream|    enable|    format|resolution|"), std::string::npos);
    EXPECT_NE(text.find("[ShowMediaConfig] |         1|         1|          |" + std::string(32, 'R') + "|      2048|"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[ShowMediaConfig] system time type 1, value[5 6]\n"), std::string::npos);
    EXPECT_NE(text.find("[ShowMediaConfig] system title type 2, value[7 8]\n"), std::string::npos);

    int32_t pair[2] = {3, 4};
    // The pair is cleared in place and its own address is returned, so the call can be used inside
    // an expression.
    EXPECT_EQ(ClearPair(pair), pair);
    // The bitwise or is 0 just when both numbers are.
    EXPECT_EQ(pair[0] | pair[1], 0);
}

}  // namespace

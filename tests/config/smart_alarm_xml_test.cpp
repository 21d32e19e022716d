// Detection alarms, the whole AlarmConfig section and the fix-up of the older output-action form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alarm_test_util.h"

namespace {

using alarmtest::CountOf;
using alarmtest::Take;

// Finding this number in a written text would mean that a block of the older form was written word
// by word as if it were a current one: the marker lies where the current form keeps the Enable of
// its first entry.
const char kMarkerText[] = "-1430532899";  // the marker word written as an Enable

// Expected text of an output block, with four lines whatever its count says. Both vectors need
// four values, as they are indexed unchecked. The blank between "/>" and the line end is part of
// the format.
std::string Lines(std::vector<int> enables, std::vector<int> ports) {
    std::string s = "<IOOutputAction>\r\n";
    for (int k = 0; k < 4; ++k)
        s += "<OutputChannelAction Enable=\"" + std::to_string(enables[k]) + "\" PortIndex=\"" +
             std::to_string(ports[k]) + "\" /> \r\n";
    return s + "</IOOutputAction>\r\n";
}

// A block is in current form when it lacks the marker and its four entries carry the ports 1 to 4.
// The vector must hold four Enable values.
void ExpectCurrentForm(const IOOutputAction& a, int count, std::vector<int> enables, const std::string& where) {
    EXPECT_FALSE(IsLegacyOutputAction(&a)) << where;
    EXPECT_EQ(a.count, count) << where;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.channel[k].Enable, enables[k]) << where << " entry " << k;
        EXPECT_EQ(a.channel[k].PortIndex, k + 1) << where << " entry " << k;
    }
}

// Reads a whole section around the given body into a record filled with a pattern, so values the
// reader fails to set would not pass for zeros. EXPECT is used because the fatal assertions of the
// test library need a function that returns void.
AlarmConfig ReadConfig(const std::string& body) {
    AlarmConfig cfg;
    memset(&cfg, 0x6B, sizeof cfg);
    std::string xml = "<VELMORConfig><AlarmConfig>" + body + "</AlarmConfig></VELMORConfig>";
    EXPECT_EQ(GetAlarmConfigByXml(&cfg, xml.c_str()), 0) << body;
    return cfg;
}

// ---- golden texts

TEST(DetectionAlarmText, LineCrossing) {
    VideoGateAlarm g = {};
    g.Enable = 1;
    g.Sensitivity = 80;
    g.Line1 = {1, 2, 3, 4};
    g.Line2 = {5, -6, 7, 8};
    // The count of 1 does not shorten the text: all four lines are written, with the ports from
    // the record.
    g.IOOutputAction = {1, {{1, 1}, {0, 2}, {0, 3}, {0, 4}}};
    g.AudioPlayAction = {0, 1, 0, "bell"};
    EXPECT_EQ(Take(XmlGetVideoGateAlarmConfig(&g)),
              "<VideoGate Enable=\"1\" Sensitivity=\"80\">\r\n"
              "<Line1 fromx=\"1\" fromy=\"2\" tox=\"3\" toy=\"4\"/>\r\n"
              "<Line2 fromx=\"5\" fromy=\"-6\" tox=\"7\" toy=\"8\"/>\r\n"
              "<EnableTimeList>\r\n</EnableTimeList>\r\n"
              "<AlarmAction>\r\n" +
                  Lines({1, 0, 0, 0}, {1, 2, 3, 4}) +
                  "<AudioPlayAction Enable=\"0\" Times=\"1\" Intervel=\"0\" FileName=\"bell\" />\r\n"
                  "</AlarmAction>\r\n"
                  "</VideoGate>\r\n");
}

TEST(DetectionAlarmText, PersonAndFaceDetection) {
    // Goes through the reader first, so the text also shows the defaults: EnableDay 1, Threshold
    // 75, Sensitivity 6 and width 100 are absent from the input. PointCnt says 9 but two points
    // are given, and 2 is what comes out.
    PdAlarm pd = {};
    ASSERT_EQ(Alarm_getPdByXml(&pd,
                               "<VideoPD EnableNight=\"0\" xPos=\"10\" yPos=\"20\" height=\"50\">"
                               "<Polygon__ PointCnt=\"9\"><Point x=\"1\" y=\"2\"/><Point x=\"3\" y=\"4\"/></Polygon__>"
                               "</VideoPD>"),
              0);
    // Shared by both detectors. Without an AlarmAction in the input the block has only its first
    // port numbered, hence ports 1, 0, 0, 0: the single reader does not number the rest, which the
    // section reader does.
    const std::string tail =
        "<EnableTimeList>\r\n</EnableTimeList>\r\n"
        "<AlarmAction drawrect=\"1\" >\r\n" +
        Lines({0, 0, 0, 0}, {1, 0, 0, 0}) +
        "<AudioPlayAction Enable=\"0\" Times=\"0\" Intervel=\"0\" FileName=\"\" />\r\n"
        "</AlarmAction>\r\n";
    EXPECT_EQ(
        Take(XmlGetPdAlarmConfig(&pd)),
        "<VideoPD EnableDay=\"1\" EnableNight=\"0\" Threshold=\"75\" Sensitivity=\"6\" xPos=\"10\" yPos=\"20\" "
        "width=\"100\" height=\"50\">\r\n"
        "<Polygon__ PointCnt=\"2\">\r\n<Point x=\"1\"  y=\"2\"/>\r\n<Point x=\"3\"  y=\"4\"/>\r\n</Polygon__>\r\n" +
            tail + "</VideoPD>\r\n");
    FdAlarm fd = {};
    // The polygon is part of the input to show that face detection ignores it; its text goes from
    // the start tag straight to the time list.
    ASSERT_EQ(Alarm_getFdByXml(&fd,
                               "<FaceDetect EnableNight=\"0\" xPos=\"10\" yPos=\"20\" height=\"50\"><Polygon__>"
                               "<Point x=\"1\"/></Polygon__></FaceDetect>"),
              0);
    EXPECT_EQ(
        Take(XmlGetFdAlarmConfig(&fd)),
        "<FaceDetect EnableDay=\"1\" EnableNight=\"0\" Threshold=\"75\" Sensitivity=\"6\" xPos=\"10\" yPos=\"20\" "
        "width=\"100\" height=\"50\">\r\n" +
            tail + "</FaceDetect>\r\n");
}

TEST(DetectionAlarmText, TemperatureDefaults) {
    TempHumidityAlarm th;
    // The fill pattern would appear as a large number in any attribute that got no default. Only
    // temp_upper_limit is given; the other nine numbers come from the reader.
    memset(&th, 0x7A, sizeof th);
    ASSERT_EQ(Alarm_getTempHumidityByXml(&th, "<Temp_humidity temp_upper_limit=\"80\"/>"), 0);
    EXPECT_EQ(Take(XmlGetTempHumidityAlarmConfig(&th)),
              "<Temp_humidity\r\ntemp_enable=\"1\"\r\ntemp_upper_limit=\"80\"\r\ntemp_lower_limit=\"15\"\r\n"
              "temp_range_lower=\"-50\"\r\ntemp_range_upper=\"100\"\r\nhumidity_enable=\"1\"\r\n"
              "humidity_upper_limit=\"95\"\r\nhumidity_lower_limit=\"10\"\r\nhumidity_range_lower=\"0\"\r\n"
              "humidity_range_upper=\"100\"\r\n>\r\n"
              "<AlarmAction>\r\n" +
                  Lines({0, 0, 0, 0}, {1, 0, 0, 0}) +
                  "</AlarmAction>\r\n"
                  "</Temp_humidity>\r\n");
}

// ---- readers

TEST(DetectionAlarmReader, Defaults) {
    VideoGateAlarm g;
    memset(&g, 0x7A, sizeof g);
    // Line1 appears twice and the two merge: fromx comes from the first and toy from the second,
    // so a repeated element does not clear what was read before. Sensitivity defaults to 90 here,
    // not to the 6 of the person detector.
    ASSERT_EQ(Alarm_getVideoGateByXml(
                  &g, "<VideoGate Enable=\"1\"><Line2 tox=\"9\"/><Line1 fromx=\"1\"/><Line1 toy=\"2\"/></VideoGate>"),
              0);
    EXPECT_EQ(g.Sensitivity, 90);
    EXPECT_EQ(std::vector<int>({g.Line1.fromx, g.Line1.toy, g.Line2.tox, g.Line2.fromx}),
              std::vector<int>({1, 2, 9, 0}));
    EXPECT_EQ(g.IOOutputAction.count, 0);

    // Without VideoPD the section presets what must hold; the element reader adds Threshold,
    // Sensitivity and the output action.
    AlarmConfig absent = ReadConfig("");
    const PdAlarm& pd = absent.PdAlarm;
    EXPECT_EQ(std::vector<int>(
                  {pd.EnableDay, pd.EnableNight, pd.width, pd.height, pd.drawrect, pd.Threshold, pd.Sensitivity}),
              std::vector<int>({1, 1, 100, 100, 1, 0, 0}));
    // The count stays 0, yet the ports are 1 to 4: the section's fix-up numbers the entries even
    // of an alarm the document does not mention.
    ExpectCurrentForm(pd.IOOutputAction, 0, {0, 0, 0, 0}, "no VideoPD");
    EXPECT_EQ(absent.FdAlarm.drawrect, 1);
    EXPECT_EQ(absent.TempHumidityAlarm.temp_range_lower, -50);
    EXPECT_EQ(absent.TempHumidityAlarm.humidity_upper_limit, 95);
    EXPECT_EQ(absent.TempHumidityAlarm.IOOutputAction.count, 0);

    // An empty element is enough to run the element reader, which raises Threshold from 0 to 75,
    // Sensitivity from 0 to 6 and the output count from 0 to 1.
    AlarmConfig empty = ReadConfig("<VideoPD/>");
    EXPECT_EQ(empty.PdAlarm.Threshold, 75);
    EXPECT_EQ(empty.PdAlarm.Sensitivity, 6);
    ExpectCurrentForm(empty.PdAlarm.IOOutputAction, 1, {0, 0, 0, 0}, "empty VideoPD");
}

TEST(DetectionAlarmReader, PolygonCountsThePointsTaken) {
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "<Point x=\"" + std::to_string(i) + "\" y=\"1\"/>";
    qxtest::Guarded<PdAlarm> pd;
    // The attribute is not believed: 5 is claimed, and three Point children are found. A Point
    // without coordinates counts, an element of another name does not, so y = 3 ends up at index
    // 2.
    ASSERT_EQ(Alarm_getPdByXml(&pd.value,
                               "<VideoPD><Polygon__ PointCnt=\"5\"><Point x=\"1\"/><Other/><Point/>"
                               "<Point y=\"3\"/></Polygon__></VideoPD>"),
              0);
    EXPECT_EQ(pd.value.PointCnt, 3);
    EXPECT_EQ(pd.value.points[2].y, 3);
    // Twelve points are offered for ten places. The last one kept has x = 9, and the negative
    // PointCnt has no effect.
    ASSERT_EQ(Alarm_getPdByXml(&pd.value,
                               ("<VideoPD><Polygon__ PointCnt=\"-4\">" + twelve + "</Polygon__></VideoPD>").c_str()),
              0);
    EXPECT_EQ(pd.value.PointCnt, 10);
    EXPECT_EQ(pd.value.points[9].x, 9);
    EXPECT_TRUE(pd.Intact());

    pd.value.PointCnt = 1000;  // the writer writes the points in use, at most ten, and says so
    std::string text = Take(MakePolygonXml(&pd.value));
    EXPECT_EQ(CountOf(text, "<Point "), 10u);
    EXPECT_EQ(text.rfind("<Polygon__ PointCnt=\"10\">\r\n", 0), 0u);
    // A negative count in the record is written as zero points, not as a negative number.
    pd.value.PointCnt = -3;
    EXPECT_EQ(Take(MakePolygonXml(&pd.value)), "<Polygon__ PointCnt=\"0\">\r\n</Polygon__>\r\n");
}

TEST(DetectionAlarmReader, FaceDetectionStaysInsideItsRecord) {
    // The alarm is placed after an OutputAlarm and holds a polygon it has no field for. Its own
    // reader must find it in the larger document and write only inside its record.
    const std::string doc =
        "<AlarmConfig><OutputAlarm><OutputChannel Duration=\"33\" TriggerType=\"LOW\"/></OutputAlarm>"
        "<FaceDetect Threshold=\"50\"><Polygon__><Point x=\"5\"/></Polygon__><AlarmAction drawrect=\"0\">"
        "<IOOutputAction><OutputChannelAction Enable=\"1\"/></IOOutputAction><AudioPlayAction Enable=\"1\"/>"
        "</AlarmAction></FaceDetect></AlarmConfig>";
    qxtest::Guarded<FdAlarm> fd;
    ASSERT_EQ(Alarm_getFdByXml(&fd.value, doc.c_str()), 0);
    EXPECT_TRUE(fd.Intact());
    EXPECT_EQ(fd.value.Threshold, 50);
    EXPECT_EQ(fd.value.drawrect, 0);
    ExpectCurrentForm(fd.value.IOOutputAction, 1, {1, 0, 0, 0}, "FaceDetect");

    AlarmConfig cfg;
    // No block of the older form is in this document, so the output channel keeps the LOW and the
    // 33 it was given.
    ASSERT_EQ(GetAlarmConfigByXml(&cfg, doc.c_str()), 0);
    EXPECT_EQ(cfg.OutputAlarm.count, 1);
    EXPECT_EQ(cfg.OutputAlarm.channel[0].Duration, 33);
    EXPECT_STREQ(cfg.OutputAlarm.channel[0].TriggerType, "LOW");
    EXPECT_EQ(cfg.FdAlarm.AudioPlayAction.Enable, 1);
}

TEST(DetectionAlarmReader, TemperatureReadsTheOlderElementAsAnOutputAction) {
    TempHumidityAlarm th = {};
    // This reader handles the older element like an IOOutputAction without any OutputChannelAction
    // children: Enable is not looked at and the count becomes 0. With no AlarmAction at all, as in
    // the next call, the default count of 1 applies instead.
    ASSERT_EQ(Alarm_getTempHumidityByXml(&th,
                                         "<Temp_humidity><AlarmAction><AlarmOutputAction Enable=\"1\"/>"
                                         "</AlarmAction></Temp_humidity>"),
              0);
    ExpectCurrentForm(th.IOOutputAction, 0, {0, 0, 0, 0}, "Temp_humidity");
    ASSERT_EQ(Alarm_getTempHumidityByXml(&th, "<Temp_humidity temp_enable=\"0\"/>"), 0);
    EXPECT_EQ(th.temp_enable, 0);
    EXPECT_EQ(th.IOOutputAction.count, 1);
    EXPECT_EQ(th.IOOutputAction.channel[0].PortIndex, 1);

    // The fix-up leaves its block alone, whatever it holds.
    AlarmConfig cfg = {};
    // An older block is copied over the current one by hand, since the reader would not produce it
    // here. The fix-up then reports 0 conversions and the block still carries its marker, yet the
    // writer does not let the marker into the text.
    AlarmOutputAction legacy = {1, QX_LEGACY_OUTPUT_MARKER, 1, 1, 1, 10, {0, 0, 0}};
    memcpy(&cfg.TempHumidityAlarm.IOOutputAction, &legacy, sizeof legacy);
    EXPECT_EQ(AlarmConfigFixup(&cfg), 0);
    EXPECT_TRUE(IsLegacyOutputAction(&cfg.TempHumidityAlarm.IOOutputAction));
    EXPECT_EQ(Take(XmlGetTempHumidityAlarmConfig(&cfg.TempHumidityAlarm)).find(kMarkerText), std::string::npos);
}

// ---- the fix-up of the older output-action form

struct Position {
    const char* name;
    const qxcfg::ElementSpec* spec;  // of the section element that holds the block
    size_t sectionOffset;            // of that section in AlarmConfig
    // Builds the document that carries the action at this position; block then finds the same
    // place in the record. Both are plain function pointers so that the table can hold them.
    std::string (*doc)(const std::string& action);
    IOOutputAction& (*block)(AlarmConfig& cfg);
};

template <int K>
std::string InputDoc(const std::string& action) {
    std::string s = "<InputAlarm>";
    // K channels without an action come first, which moves the tested block to channel K: for K =
    // 2 it is the third AlarmChannel.
    for (int i = 0; i < K; ++i) s += "<AlarmChannel Enable=\"1\"/>";
    return s + "<AlarmChannel><AlarmAction>" + action + "</AlarmAction></AlarmChannel></InputAlarm>";
}
template <int K>
IOOutputAction& InputBlock(AlarmConfig& c) {
    return c.InputAlarm.channel[K].IOOutputAction;
}
// The description is a template argument so that each alarm gets a function of its own without
// captures. The element name comes from it, so the document cannot drift from the element being
// tested.
template <const qxcfg::ElementSpec& Spec>
std::string SourceDoc(const std::string& action) {
    return std::string("<") + Spec.name + "><AlarmAction>" + action + "</AlarmAction></" + Spec.name + ">";
}

// Derives the label, the document and the block from one k, so they cannot disagree. The
// description and the offset are those of the whole InputAlarm, because that is the section
// element the channel is read and written through.
#define QX_INPUT_POSITION(k)                                                                                  \
    {                                                                                                         \
        "input channel " #k, &qxcfg::alarm::kInputAlarmSpec, offsetof(AlarmConfig, InputAlarm), &InputDoc<k>, \
            &InputBlock<k>                                                                                    \
    }
// The same for an alarm that holds its block directly. Label, offset and accessor all come from
// the member name.
#define QX_SOURCE_POSITION(spec, member)                                                               \
    {                                                                                                  \
#member, &qxcfg::alarm::spec, offsetof(AlarmConfig, member), &SourceDoc < qxcfg::alarm::spec>, \
            [](AlarmConfig & c) -> IOOutputAction& { return c.member.IOOutputAction; }                 \
    }

// The places where the fix-up converts: four input channels and seven alarms. The temperature
// alarm is not listed because its block is left alone, which has a test of its own. A new alarm
// with such a block needs a line here.
const Position kPositions[] = {
    QX_INPUT_POSITION(0),
    QX_INPUT_POSITION(1),
    QX_INPUT_POSITION(2),
    QX_INPUT_POSITION(3),
    QX_SOURCE_POSITION(kMotionDetectAlarmSpec, MotionDetectAlarm),
    QX_SOURCE_POSITION(kVideoLostAlarmSpec, VideoLostAlarm),
    QX_SOURCE_POSITION(kVideoCoverAlarmSpec, VideoCoverAlarm),
    QX_SOURCE_POSITION(kStorageFullAlarmSpec, StorageFullAlarm),
    QX_SOURCE_POSITION(kVideoGateSpec, VideoGateAlarm),
    QX_SOURCE_POSITION(kVideoPDSpec, PdAlarm),
    QX_SOURCE_POSITION(kFaceDetectSpec, FdAlarm),
};

struct Legacy {
    const char* attrs;
    int enable;  // entry 0 of the converted block
    int duration;
    const char* trigger;
};

// The last case shows how values are narrowed: Enable 7 counts as off, the lower-case "high" ends
// up as LOW, and the negative duration is kept. The case without attributes shows the defaults:
// off, 10 and HIGH.
const Legacy kLegacies[] = {
    {"Enable=\"1\" TriggerType=\"LOW\" Duration=\"20\" PortIndex=\"3\"", 1, 20, "LOW"},
    {"Enable=\"0\" TriggerType=\"HIGH\" Duration=\"5\"", 0, 5, "HIGH"},
    {"", 0, 10, "HIGH"},  // PortIndex 1 by default: read word by word, that would switch on output 2
    {"Enable=\"7\" TriggerType=\"high\" Duration=\"-2\"", 0, -2, "LOW"},
};

// Port, day and night flags must be 1 after a conversion whatever the older element said, so only
// duration, trigger and type are parameters.
void ExpectFirstOutputChannel(const OutputChannel& ch, int duration, const char* trigger, const char* type,
                              const std::string& where) {
    EXPECT_EQ(std::vector<int>({ch.PortIndex, ch.DayEnable, ch.NightEnable, ch.Duration}),
              std::vector<int>({1, 1, 1, duration}))
        << where;
    EXPECT_STREQ(ch.TriggerType, trigger) << where;
    EXPECT_STREQ(ch.ChannelType, type) << where;
}

TEST(LegacyOutputFixup, EveryPositionEveryForm) {
    qxtest::TraceCapture quiet;  // the alarms' empty PTZ actions
    for (const Position& pos : kPositions) {
        for (const Legacy& old : kLegacies) {
            const std::string where = std::string(pos.name) + " [" + old.attrs + "]";
            SCOPED_TRACE(where);
            const std::string doc = pos.doc(std::string("<AlarmOutputAction ") + old.attrs + "/>");

            // The single alarm's reader hands the block over as read; its writer writes it converted.
            AlarmConfig single;
            memset(&single, 0, sizeof single);
            // Addressing the section by its offset lets one loop read and write eleven different
            // places through the element descriptions, without naming their types.
            char* section = reinterpret_cast<char*>(&single) + pos.sectionOffset;
            ASSERT_EQ(qxtest::ReadFirst(*pos.spec, doc, section), 0);
            // Stops here if the block does not carry the marker, since the checks on the writer
            // below would then prove nothing.
            ASSERT_TRUE(IsLegacyOutputAction(&pos.block(single)));
            std::string text = Take(qxcfg::WriteElement(*pos.spec, section));
            EXPECT_EQ(text.find(kMarkerText), std::string::npos) << text;
            EXPECT_NE(text.find(Lines({old.enable, 0, 0, 0}, {1, 2, 3, 4})), std::string::npos) << text;

            // The section's reader converts it wherever it stands.
            AlarmConfig cfg = ReadConfig(doc);
            ExpectCurrentForm(pos.block(cfg), 1, {old.enable, 0, 0, 0}, where);
            EXPECT_EQ(cfg.OutputAlarm.count, 1);
            ExpectFirstOutputChannel(cfg.OutputAlarm.channel[0], old.duration, old.trigger, "output", where);
            // The conversion touches channel 0 only; the others show the defaults of channels the
            // document does not contain.
            for (int k = 1; k < 4; ++k) {
                EXPECT_EQ(cfg.OutputAlarm.channel[k].PortIndex, k + 1);
                EXPECT_EQ(cfg.OutputAlarm.channel[k].Duration, 10);
                EXPECT_STREQ(cfg.OutputAlarm.channel[k].TriggerType, "HIGH");
            }
            // At the other positions the count and the first Enable are taken from the block
            // itself, so what is really checked is that it has no marker, that entries 1 to 3 are
            // off and that the ports run from 1 to 4.
            for (const Position& other : kPositions) {
                if (&other == &pos) continue;
                IOOutputAction& b = other.block(cfg);
                ExpectCurrentForm(b, b.count, {b.channel[0].Enable, 0, 0, 0}, where + " / " + other.name);
            }
            EXPECT_EQ(AlarmConfigFixup(&cfg), 0);  // nothing left to convert

            // What the section writer then produces is stable from the first read of its text on
            // (the absent temperature alarm's zero block is numbered only by its reader).
            text = Take(XmlGetAlarmConfig(&cfg));
            EXPECT_EQ(text.find(kMarkerText), std::string::npos);
            EXPECT_NE(text.find("<OutputChannel\r\nPortIndex=\"1\"\r\nChannelType=\"output\"\r\nTriggerType=\"" +
                                std::string(old.trigger) + "\"\r\nDuration=\"" + std::to_string(old.duration) +
                                "\"\r\nDayEnable=\"1\"\r\nNightEnable=\"1\"\r\n/>\r\n"),
                      std::string::npos);
            EXPECT_TRUE(qxtest::WellFormedGbk(text));
            // Two rounds are needed: the first read may still change the record, so the comparison
            // is between the record after one round and the record after two, and then between
            // their texts.
            AlarmConfig back, again;
            ASSERT_EQ(GetAlarmConfigByXml(&back, text.c_str()), 0);
            const std::string text2 = Take(XmlGetAlarmConfig(&back));
            ASSERT_EQ(GetAlarmConfigByXml(&again, text2.c_str()), 0);
            EXPECT_EQ(memcmp(&back, &again, sizeof back), 0);
            EXPECT_EQ(Take(XmlGetAlarmConfig(&again)), text2);
        }
    }
}

TEST(LegacyOutputFixup, TheLastConvertedBlockDecidesTheFirstOutputChannel) {
    struct Case {
        std::string body;
        int duration;
        const char* trigger;
    };
    // Makes one input channel for each string; an empty string gives a channel with an empty
    // AlarmAction, used to push a block to a later channel.
    auto input = [](std::vector<std::string> actions) {
        std::string s = "<InputAlarm>";
        for (const std::string& a : actions) s += "<AlarmChannel><AlarmAction>" + a + "</AlarmAction></AlarmChannel>";
        return s + "</InputAlarm>";
    };
    const std::string d11 = "<AlarmOutputAction Enable=\"1\" Duration=\"11\"/>";
    const std::string d22 = "<AlarmOutputAction Enable=\"1\" Duration=\"22\" TriggerType=\"LOW\"/>";
    const std::string d33 = "<AlarmOutputAction Duration=\"33\"/>";
    // All converted blocks write to the same output channel, so the last one wins. The order is
    // input channels first, then motion, with video lost and face detection later still. In the
    // first case the video lost alarm stands first in the text and yet its 22 replaces the 11 of
    // channel 0; in the second, channel 1 replaces channel 0 with 11 and the default HIGH.
    const Case cases[] = {
        // Document order does not matter: the fix-up's order does.
        {"<VideoLostAlarm><AlarmAction>" + d22 + "</AlarmAction></VideoLostAlarm>" + input({d11}), 22, "LOW"},
        {input({d22, d11}), 11, "HIGH"},
        {input({"", "", "", d22}) + "<MotionDetectAlarm><AlarmAction>" + d33 + "</AlarmAction></MotionDetectAlarm>", 33,
         "HIGH"},
        {"<FaceDetect><AlarmAction>" + d22 + "</AlarmAction></FaceDetect><MotionDetectAlarm><AlarmAction>" + d11 +
             "</AlarmAction></MotionDetectAlarm>",
         22, "LOW"},
    };
    for (const Case& c : cases) {
        AlarmConfig cfg = ReadConfig(c.body);
        ExpectFirstOutputChannel(cfg.OutputAlarm.channel[0], c.duration, c.trigger, "output", c.body);
    }
    // Sharing the output channel does not mix the blocks themselves: each keeps its own Enable, 1
    // for the first and the default 0 for the second.
    AlarmConfig cfg = ReadConfig(input({d11, d33}));
    ExpectCurrentForm(cfg.InputAlarm.channel[0].IOOutputAction, 1, {1, 0, 0, 0}, "channel 0");
    ExpectCurrentForm(cfg.InputAlarm.channel[1].IOOutputAction, 1, {0, 0, 0, 0}, "channel 1");
}

TEST(LegacyOutputFixup, OutputChannelsTheDocumentCarries) {
    const std::string legacy =
        "<MotionDetectAlarm><AlarmAction><AlarmOutputAction Enable=\"1\" Duration=\"20\" "
        "TriggerType=\"LOW\"/></AlarmAction></MotionDetectAlarm>";
    // Read before or after the alarm, the document's channels give way only in channel 0's
    // trigger and duration; count becomes 1; an empty type becomes "output".
    const std::string outputs =
        "<OutputAlarm><OutputChannel ChannelType=\"siren\" Duration=\"5\" DayEnable=\"0\"/>"
        "<OutputChannel ChannelType=\"lamp\" Duration=\"6\"/><OutputChannel/></OutputAlarm>";
    // Both orders must give the same result, which holds only if the conversion runs after the
    // whole section was read. Otherwise a later OutputAlarm would overwrite the converted trigger
    // and duration.
    for (const std::string& body : {legacy + outputs, outputs + legacy}) {
        AlarmConfig cfg = ReadConfig(body);
        EXPECT_EQ(cfg.OutputAlarm.count, 1);
        // The type "siren" survives, while 5 becomes 20. The helper also asks for a day flag of 1,
        // although the document gives 0.
        ExpectFirstOutputChannel(cfg.OutputAlarm.channel[0], 20, "LOW", "siren", body);
        EXPECT_STREQ(cfg.OutputAlarm.channel[1].ChannelType, "lamp");
        EXPECT_EQ(cfg.OutputAlarm.channel[1].Duration, 6);
    }
    AlarmConfig typeless =
        ReadConfig(legacy + "<OutputAlarm><OutputChannel ChannelType=\"\" TriggerType=\"HIGH\"/></OutputAlarm>");
    ExpectFirstOutputChannel(typeless.OutputAlarm.channel[0], 20, "LOW", "output", "empty type");
    // Without a conversion the document's empty type stays, and the writer writes it.
    AlarmConfig plain = ReadConfig("<OutputAlarm><OutputChannel ChannelType=\"\" TriggerType=\"HIGH\"/></OutputAlarm>");
    EXPECT_STREQ(plain.OutputAlarm.channel[0].ChannelType, "");
    EXPECT_NE(Take(XmlGetAlarmConfig(&plain)).find("PortIndex=\"1\"\r\nChannelType=\"\"\r\n"), std::string::npos);
}

TEST(LegacyOutputFixup, DirectCalls) {
    OutputAlarm out = {};
    IOOutputAction current = {2, {{1, 1}, {5, 7}, {0, 3}, {1, 4}}};
    // A block without the marker is refused with 0, and neither it nor the output section changes.
    EXPECT_EQ(ConvertLegacyOutputAction(&current, &out), 0);
    EXPECT_EQ(current.channel[1].Enable, 5);  // unchanged
    EXPECT_EQ(out.count, 0);
    // Normalising is a separate step: an Enable other than 1 becomes 0, so 5 turns into 0, and
    // port 7 becomes 2 after its position. The count of 2 stays.
    EXPECT_EQ(NormalizeIOOutputAction(&current), 0);
    ExpectCurrentForm(current, 2, {1, 0, 0, 1}, "normalised");

    // Both forms are overlaid by memcpy. The three nines at the end lie over the last entries of
    // the current form, so they would show up there if the conversion did not clear the old words.
    AlarmOutputAction legacy = {1, QX_LEGACY_OUTPUT_MARKER, 1, 4, 0, 30, {9, 9, 9}};
    IOOutputAction block;
    memcpy(&block, &legacy, sizeof block);
    EXPECT_EQ(ConvertLegacyOutputAction(&block, &out), 1);
    EXPECT_EQ(block.count, 1);
    EXPECT_EQ(block.channel[0].Enable, 1);
    EXPECT_EQ(block.channel[0].PortIndex, 1);  // the old PortIndex is dropped
    EXPECT_EQ(block.channel[3].Enable, 0);     // the old words are zeroed
    // The conversion numbers the first entry only. Ports 2 to 4 appear after a section read
    // because the fix-up normalises the block as well.
    EXPECT_EQ(block.channel[3].PortIndex, 0);
    EXPECT_EQ(out.count, 1);
    // The type stays empty here; it is the fix-up of the section that fills in "output", not the
    // conversion of a single block.
    ExpectFirstOutputChannel(out.channel[0], 30, "LOW", "", "direct");

    AlarmConfig cfg = {};
    memcpy(&cfg.VideoCoverAlarm.IOOutputAction, &legacy, sizeof legacy);
    // The second call finds no marker left and returns 0, so running the fix-up again does no harm
    // to a converted record.
    EXPECT_EQ(AlarmConfigFixup(&cfg), 1);
    EXPECT_EQ(AlarmConfigFixup(&cfg), 0);
}

// ---- the section

const char kRichDocument[] =
    "<AlarmConfig>"
    "<OutputAlarm><OutputChannel ChannelType=\"siren\" TriggerType=\"LOW\" Duration=\"7\" "
    "NightEnable=\"0\"/></OutputAlarm>"
    "<Temp_humidity temp_enable=\"0\" humidity_lower_limit=\"-3\"><AlarmAction><IOOutputAction>"
    "<OutputChannelAction Enable=\"1\"/><OutputChannelAction "
    "Enable=\"1\"/></IOOutputAction></AlarmAction></Temp_humidity>"
    "<FaceDetect EnableDay=\"0\" width=\"320\"><EnableTimeList><Workday Day=\"7\"><TimeSpan StartTime=\"08:00:00\" "
    "EndTime=\"20:30:00\"/></Workday></EnableTimeList><AlarmAction drawrect=\"0\"><AudioPlayAction Enable=\"1\" "
    "FileName=\"\xD6\xD0\xCE\xC4.wav\"/></AlarmAction></FaceDetect>"
    "<VideoPD Threshold=\"60\"><Polygon__><Point x=\"1\" y=\"1\"/><Point x=\"100\" y=\"1\"/><Point x=\"50\" y=\"90\"/>"
    "</Polygon__><AlarmAction><IOOutputAction><OutputChannelAction Enable=\"0\"/><OutputChannelAction Enable=\"1\"/>"
    "</IOOutputAction></AlarmAction></VideoPD>"
    "<VideoGate Enable=\"1\"><Line1 fromx=\"1\" fromy=\"2\" tox=\"3\" toy=\"4\"/><Line2 fromx=\"-1\"/></VideoGate>"
    "<AudioAlarm enable_babycry=\"1\" sensity_babycry=\"3\"/>"
    "<StorageFullAlarm Enable=\"1\" Threshold=\"95\"/>"
    "<VideoCoverAlarm Enable=\"1\"><EnableTimeList><Workday Day=\"1\"/><Workday Day=\"2\"><TimeSpan "
    "StartTime=\"00:00:00\" "
    "EndTime=\"23:59:59\"/></Workday></EnableTimeList></VideoCoverAlarm>"
    "<VideoLostAlarm><AlarmAction><IOOutputAction><OutputChannelAction Enable=\"1\"/></IOOutputAction></AlarmAction>"
    "</VideoLostAlarm>"
    "<MotionDetectAlarm Enable=\"1\" BlockCount=\"396\" BlockConfig=\"ffff&amp;0000\" Sensitivity=\"4\" "
    "NightStartTime=\"18:00:00\" "
    "NightEndTime=\"06:00:00\"><AlarmAction><PTZAction Enable=\"1\" ActionType=\"PositionWalk\"><PositionWalk "
    "Interval=\"3\" "
    "WalkCount=\"2\"><PTZPosition PositionIndex=\"1\"/><PTZPosition PositionIndex=\"2\"/></PositionWalk></PTZAction>"
    "</AlarmAction></MotionDetectAlarm>"
    "<InputAlarm><AlarmChannel PortIndex=\"1\" Enable=\"1\" ChannelType=\"NO\" TriggerType=\"HIGH\"><AlarmAction>"
    "<PTZAction Enable=\"1\" ActionType=\"PresetPosition\"><PresetPosition><PTZPosition "
    "PositionIndex=\"5\"/></PresetPosition>"
    "</PTZAction></AlarmAction></AlarmChannel>"
    "<AlarmChannel PortIndex=\"2\"><AlarmAction><PTZAction ActionType=\"PositionLoop\"><PositionLoop Interval=\"10\" "
    "Duration=\"60\"><PTZPosition PositionIndex=\"3\"/></PositionLoop></PTZAction><AudioPlayAction Times=\"3\" "
    "FileName=\"a&lt;b\"/></AlarmAction></AlarmChannel>"
    "<AlarmChannel PortIndex=\"3\"><AlarmAction><AlarmOutputAction Enable=\"1\" Duration=\"15\" TriggerType=\"LOW\"/>"
    "</AlarmAction></AlarmChannel></InputAlarm>"
    "</AlarmConfig>";

TEST(AlarmConfigSection, WholeRoundTripInTheWritersOrder) {
    qxtest::TraceCapture quiet;  // the channels' empty PTZ actions
    AlarmConfig a;
    memset(&a, 0x3C, sizeof a);
    // The document lists its sections in exactly the reverse of the writer's order, so the order
    // checked further down can only come from the writer.
    ASSERT_EQ(GetAlarmConfigByXml(&a, kRichDocument), 0);
    EXPECT_EQ(a.InputAlarm.count, 3);
    EXPECT_EQ(a.InputAlarm.channel[0].PTZAction.param.PresetPosition.PositionIndex, 5);
    ExpectCurrentForm(a.InputAlarm.channel[2].IOOutputAction, 1, {1, 0, 0, 0}, "channel 2");
    // Channel 2 holds an older block, whose LOW and 15 replace the duration of 7 given in the
    // document; the type "siren" is kept and the night flag goes from 0 to 1.
    ExpectFirstOutputChannel(a.OutputAlarm.channel[0], 15, "LOW", "siren", "rich");
    EXPECT_EQ(a.PdAlarm.PointCnt, 3);
    EXPECT_STREQ(a.FdAlarm.AudioPlayAction.FileName, "\xD6\xD0\xCE\xC4.wav");
    EXPECT_EQ(a.TempHumidityAlarm.humidity_lower_limit, -3);

    const std::string text = Take(XmlGetAlarmConfig(&a));
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
    EXPECT_EQ(text.rfind("<AlarmConfig>\r\n<InputAlarm>\r\n", 0), 0u);
    const std::string end = "</OutputAlarm>\r\n</AlarmConfig>\r\n";
    // Guards the subtraction below: with a text shorter than the expected ending, the unsigned
    // start position would wrap around.
    ASSERT_GT(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    size_t last = 0;
    // Each head must appear once and further on than the one before. The blank or bracket at the
    // end of some keeps them from matching a longer element name.
    for (const char* head :
         {"<InputAlarm>", "<MotionDetectAlarm", "<VideoLostAlarm", "<VideoCoverAlarm", "<StorageFullAlarm",
          "<AudioAlarm", "<VideoGate ", "<VideoPD ", "<FaceDetect ", "<Temp_humidity", "<OutputAlarm>"}) {
        size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        EXPECT_GT(at, last) << head;
        EXPECT_EQ(CountOf(text, head), 1u) << head;
        last = at;
    }

    // Read back, the record differs only in the counts of what the writer writes whole (four
    // output lines, four output channels); from there on it is a fixpoint.
    AlarmConfig b, c;
    memset(&b, 0x5D, sizeof b);
    ASSERT_EQ(GetAlarmConfigByXml(&b, text.c_str()), 0);
    // Checks two things at once: that the text survives a read, and that MakeAlarmConfigXml gives
    // the same text as the public writer.
    EXPECT_EQ(Take(MakeAlarmConfigXml(&b)), text);
    EXPECT_EQ(b.OutputAlarm.count, 4);
    EXPECT_EQ(b.PdAlarm.IOOutputAction.count, 4);
    // Starts from the first record and raises only the counts that differ, so the memcmp shows
    // that no other byte changed on the way through the text. A new alarm with an output block has
    // to be added to this list.
    AlarmConfig expected = a;
    expected.OutputAlarm.count = 4;
    for (IOOutputAction* x : {&expected.MotionDetectAlarm.IOOutputAction, &expected.VideoLostAlarm.IOOutputAction,
                              &expected.VideoCoverAlarm.IOOutputAction, &expected.StorageFullAlarm.IOOutputAction,
                              &expected.VideoGateAlarm.IOOutputAction, &expected.PdAlarm.IOOutputAction,
                              &expected.FdAlarm.IOOutputAction, &expected.TempHumidityAlarm.IOOutputAction})
        x->count = 4;
    // Only the channels in use are written and therefore come back with four lines; raising the
    // count of unused ones would make the comparison fail.
    for (int i = 0; i < expected.InputAlarm.count; ++i) expected.InputAlarm.channel[i].IOOutputAction.count = 4;
    EXPECT_EQ(memcmp(&expected, &b, sizeof b), 0);
    ASSERT_EQ(GetAlarmConfigByXml(&c, text.c_str()), 0);
    EXPECT_EQ(memcmp(&b, &c, sizeof b), 0);

    // The element reader the whole-document reader calls does the same.
    qxcfg::XmlDoc doc;
    ASSERT_TRUE(doc.Parse(kRichDocument));
    AlarmConfig viaElement;
    // Gives the same bytes as the text entry, including the converted block in channel 2, so the
    // fix-up belongs to this function and callers need not run it again.
    ASSERT_EQ(InternalGetAlarmCfg(doc.ElementsByName("AlarmConfig").front(), &viaElement), 0);
    EXPECT_EQ(memcmp(&a, &viaElement, sizeof a), 0);
}

TEST(AlarmConfigSection, GeneratedRecordsAreAFixpoint) {
    qxtest::TraceCapture quiet;  // generated PTZ actions without a form
    qxtest::FixpointOptions opt;
    opt.rounds = 60;
    // The generic filler knows only the element descriptions; this hook sets what they cannot
    // express, and the one below brings the generated record to what the reader would make of it.
    opt.customize = &alarmtest::FillAlarmConfig;
    opt.normalize = [](void* p) { alarmtest::NormalizeAlarmConfig(*static_cast<AlarmConfig*>(p)); };
    using namespace qxcfg::alarm;
    qxtest::ExpectTextFixpoint<AlarmConfig>(kAlarmConfigSpec, &XmlGetAlarmConfig, &GetAlarmConfigByXml, opt);
    // The options are built by a lambda called on the spot. A single alarm is read without the
    // section's fix-up, so its output block is filled and normalised here by itself.
    qxtest::ExpectTextFixpoint<VideoGateAlarm>(
        kVideoGateSpec, &XmlGetVideoGateAlarmConfig, &Alarm_getVideoGateByXml, [] {
            qxtest::FixpointOptions o;
            o.customize = [](void* p, qxtest::SpecFiller& f) {
                alarmtest::FillOutputAction(static_cast<VideoGateAlarm*>(p)->IOOutputAction, f);
            };
            o.normalize = [](void* p) { NormalizeIOOutputAction(&static_cast<VideoGateAlarm*>(p)->IOOutputAction); };
            return o;
        }());
    qxtest::ExpectTextFixpoint<TempHumidityAlarm>(
        kTempHumiditySpec, &XmlGetTempHumidityAlarmConfig, &Alarm_getTempHumidityByXml, [] {
            qxtest::FixpointOptions o;
            o.normalize = [](void* p) { NormalizeIOOutputAction(&static_cast<TempHumidityAlarm*>(p)->IOOutputAction); };
            return o;
        }());

    // The records themselves: what one write and read leaves, a second leaves byte for byte.
    qxtest::SpecFiller filler(7);
    for (int round = 0; round < 20; ++round) {
        AlarmConfig gen;
        memset(&gen, 0, sizeof gen);
        filler.Fill(kAlarmConfigSpec, &gen);
        // Has to follow Fill, because it adjusts values that the generic step has already written.
        alarmtest::FillAlarmConfig(&gen, filler);
        AlarmConfig a, b;
        // The generated record itself is not compared, since the first pass may change counts and
        // ports. The temporary text lives until the end of the full expression, so passing its
        // c_str() to the reader is valid.
        ASSERT_EQ(GetAlarmConfigByXml(&a, Take(XmlGetAlarmConfig(&gen)).c_str()), 0);
        ASSERT_EQ(GetAlarmConfigByXml(&b, Take(XmlGetAlarmConfig(&a)).c_str()), 0);
        EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << "round " << round;
    }
}

TEST(AlarmConfigSection, EntryFailuresLeaveTheRecordUntouched) {
    qxtest::TraceCapture trace;
    qxtest::Guarded<AlarmConfig> cfg;
    memset(&cfg.value, 0x2E, sizeof cfg.value);
    const AlarmConfig before = cfg.value;
    // Three refusals but two trace lines: a well-formed document of another section is turned down
    // silently, while the mismatched tags and the empty text are reported. The record is compared
    // after all three, so none of them may clear it first.
    EXPECT_EQ(GetAlarmConfigByXml(&cfg.value, "<SystemConfig/>"), -1);
    EXPECT_EQ(GetAlarmConfigByXml(&cfg.value, "<AlarmConfig><InputAlarm></AlarmConfig>"), -1);
    EXPECT_EQ(GetAlarmConfigByXml(&cfg.value, ""), -1);
    EXPECT_EQ(memcmp(&before, &cfg.value, sizeof before), 0);
    EXPECT_EQ(trace.Count("GetAlarmConfigByXml"), 2);
    EXPECT_TRUE(cfg.Intact());
    EXPECT_EQ(XmlGetAlarmConfig(nullptr), nullptr);
}

}  // namespace

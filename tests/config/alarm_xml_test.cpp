// Alarm actions and the classic alarm sources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alarm_test_util.h"

namespace {

using alarmtest::CountOf;
using alarmtest::Take;

// Expected text for an all-zero output block. PortIndex is 0 in the four lines because the writer
// prints the stored port and doesn't number the lines itself. The blank before each line end
// belongs to the format, so the comparisons fail without it.
const std::string kFourLinesOff =
    "<OutputChannelAction Enable=\"0\" PortIndex=\"0\" /> \r\n"
    "<OutputChannelAction Enable=\"0\" PortIndex=\"0\" /> \r\n"
    "<OutputChannelAction Enable=\"0\" PortIndex=\"0\" /> \r\n"
    "<OutputChannelAction Enable=\"0\" PortIndex=\"0\" /> \r\n";

// Builds an output block whose four entries carry ports 1 to 4 whatever the count. The count is
// stored as given and not checked against the enables: Outputs(2, 1, 1) gives count 2, enables 1,
// 1, 0, 0 and ports 1, 2, 3, 4.
IOOutputAction Outputs(int count, int e0, int e1 = 0, int e2 = 0, int e3 = 0) {
    IOOutputAction a;
    a.count = count;
    const int enables[4] = {e0, e1, e2, e3};
    for (int k = 0; k < 4; ++k) a.channel[k] = {enables[k], k + 1};
    return a;
}

// Checks the four entries even when count is smaller, because the readers number and clear the
// unused ones too. The enables are indexed 0 to 3 without a size check, so a caller has to pass
// four values. The ports must be 1 to 4, which a block numbered by position fulfils.
void ExpectOutputs(const IOOutputAction& a, int count, std::vector<int> enables, const std::string& where = "") {
    EXPECT_EQ(a.count, count) << where;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.channel[k].Enable, enables[k]) << where << " entry " << k;
        EXPECT_EQ(a.channel[k].PortIndex, k + 1) << where << " entry " << k;
    }
}

// ---- golden texts

TEST(AlarmActionText, OutputActionWritesFourLinesWhateverTheCount) {
    // Count 0 and ports 0: the writer still emits four lines, so count has no influence on the
    // text.
    IOOutputAction none = {};
    EXPECT_EQ(Take(MakeIOOutputActionXml(&none)), "<IOOutputAction>\r\n" + kFourLinesOff + "</IOOutputAction>\r\n");
    // With count 1, entries 2 to 4 are written all the same, each with the port that Outputs
    // stored in it.
    IOOutputAction one = Outputs(1, 1);
    EXPECT_EQ(Take(MakeIOOutputActionXml(&one)),
              "<IOOutputAction>\r\n"
              "<OutputChannelAction Enable=\"1\" PortIndex=\"1\" /> \r\n"
              "<OutputChannelAction Enable=\"0\" PortIndex=\"2\" /> \r\n"
              "<OutputChannelAction Enable=\"0\" PortIndex=\"3\" /> \r\n"
              "<OutputChannelAction Enable=\"0\" PortIndex=\"4\" /> \r\n"
              "</IOOutputAction>\r\n");
    // A null record gives a null pointer, not an empty string, so callers can tell the two apart.
    EXPECT_EQ(MakeIOOutputActionXml(nullptr), nullptr);
}

// The position forms live in one parameter area. The test fills it once as a loop and then has it
// written as a walk, which ties down the shared layout as well as the texts.
TEST(AlarmActionText, PtzForms) {
    PTZAction a = {};
    a.Enable = 1;
    strcpy(a.ActionType, "PositionLoop");
    a.param.PositionLoop.Interval = 5;
    a.param.PositionLoop.Duration = 30;
    // The writer takes its number of PTZPosition lines from this count, so it has to agree with
    // the entries filled below.
    a.param.PositionLoop.count = 2;
    a.param.PositionLoop.position[0].PositionIndex = 3;
    a.param.PositionLoop.position[1].PositionIndex = 9;
    EXPECT_EQ(Take(MakePtzActionXml(&a)),
              "<PTZAction\r\nEnable=\"1\"\r\nActionType=\"PositionLoop\"\r\n>\r\n"
              "<PositionLoop\r\nInterval=\"5\"\r\nDuration=\"30\"\r\n>\r\n"
              "<PTZPosition\r\nPositionIndex=\"3\"\r\n/>\r\n"
              "<PTZPosition\r\nPositionIndex=\"9\"\r\n/>\r\n"
              "</PositionLoop>\r\n"
              "</PTZAction>\r\n");
    strcpy(a.ActionType, "PositionWalk");  // WalkCount shares the word of Duration
    // This writer is handed the parameters alone, so ActionType plays no part in the call. The 30
    // stored as Duration comes out as WalkCount, and the interval, the count and both positions
    // are found again in the same places.
    EXPECT_EQ(Take(MakePositionWalkXml(&a.param.PositionWalk)),
              "<PositionWalk\r\nInterval=\"5\"\r\nWalkCount=\"30\"\r\n>\r\n"
              "<PTZPosition\r\nPositionIndex=\"3\"\r\n/>\r\n"
              "<PTZPosition\r\nPositionIndex=\"9\"\r\n/>\r\n"
              "</PositionWalk>\r\n");
    // The preset form has no attributes of its own. Its single position is wrapped in an element
    // that carries nothing else.
    PresetPosition preset = {12};
    EXPECT_EQ(Take(MakePresetPositionXml(&preset)),
              "<PresetPosition>\r\n<PTZPosition\r\nPositionIndex=\"12\"\r\n/>\r\n</PresetPosition>\r\n");

    a.param.PositionLoop.count = 1000;  // clamped to the array
    strcpy(a.ActionType, "PositionLoop");
    // A count of 1000 gives 20 elements, the capacity of the position array. Without the limit the
    // writer would read past the record. ActionType had to go back to PositionLoop first, as
    // MakePtzActionXml picks the form by it.
    EXPECT_EQ(CountOf(Take(MakePtzActionXml(&a)), "<PTZPosition"), 20u);
}

TEST(AlarmActionText, PtzActionWithoutAFormIsLeftOutWithOneTraceLine) {
    qxtest::TraceCapture trace;
    MotionDetectAlarm md = {};
    // Count 1 with its output switched off is enough here; the output block is needed as the
    // neighbour that the text is searched for below.
    md.IOOutputAction = Outputs(1, 0);
    std::string text = Take(MakeMotionDetectAlarmXml(&md));  // ActionType empty
    EXPECT_EQ(text.find("PTZAction"), std::string::npos);
    // The audio element follows the output block directly, so the PTZ part that was left out
    // leaves no empty line or stray tag behind.
    EXPECT_NE(text.find("</IOOutputAction>\r\n<AudioPlayAction "), std::string::npos);
    EXPECT_EQ(trace.Count("MakePtzActionXml"), 1);

    PTZAction odd = {};
    // The field is filled to its last byte, so the writer has to compare within the field size; a
    // plain string compare would run on into the parameters.
    memset(odd.ActionType, 'P', sizeof odd.ActionType);  // no NUL in the field
    EXPECT_EQ(MakePtzActionXml(&odd), nullptr);
    // The copy brings its own terminator, so this is a proper string that differs from the known
    // form in case alone.
    strcpy(odd.ActionType, "presetposition");  // compared exactly
    EXPECT_EQ(MakePtzActionXml(&odd), nullptr);
    // The capture counts from its construction: one line from the motion writer's inner call and
    // one from each of the two direct calls.
    EXPECT_EQ(trace.Count("MakePtzActionXml"), 3);
}

// Fixes the order inside a channel: schedule, then the output, PTZ and audio actions. The schedule
// list is written even when it is empty, as here, where the channel is otherwise zero.
TEST(AlarmSourceText, InputAlarmWithEveryAction) {
    InputAlarm in = {};
    in.count = 1;
    AlarmChannel& ch = in.channel[0];
    ch.Enable = 1;
    ch.PortIndex = 2;
    strcpy(ch.ChannelType, "io");
    strcpy(ch.TriggerType, "LOW");
    ch.IOOutputAction = Outputs(1, 1);
    ch.PTZAction.Enable = 1;
    strcpy(ch.PTZAction.ActionType, "PresetPosition");
    ch.PTZAction.param.PresetPosition.PositionIndex = 7;
    // The name holds an ampersand and a quote so that escaping shows: a&b".wav has to come out as
    // a&amp;b&quot;.wav, or the attribute would end early. The attribute is spelled Intervel in
    // the text, and readers look for that spelling.
    ch.AudioPlayAction = {1, 2, 3, "a&b\".wav"};
    in.channel[1].Enable = 1;  // beyond count: not written
    EXPECT_EQ(Take(MakeInputAlarmXml(&in)),
              "<InputAlarm>\r\n"
              "<AlarmChannel\r\nPortIndex=\"2\"\r\nChannelType=\"io\"\r\nTriggerType=\"LOW\"\r\nEnable=\"1\"\r\n>\r\n"
              "<EnableTimeList>\r\n</EnableTimeList>\r\n"
              "<AlarmAction>\r\n"
              "<IOOutputAction>\r\n"
              "<OutputChannelAction Enable=\"1\" PortIndex=\"1\" /> \r\n"
              "<OutputChannelAction Enable=\"0\" PortIndex=\"2\" /> \r\n"
              "<OutputChannelAction Enable=\"0\" PortIndex=\"3\" /> \r\n"
              "<OutputChannelAction Enable=\"0\" PortIndex=\"4\" /> \r\n"
              "</IOOutputAction>\r\n"
              "<PTZAction\r\nEnable=\"1\"\r\nActionType=\"PresetPosition\"\r\n>\r\n"
              "<PresetPosition>\r\n<PTZPosition\r\nPositionIndex=\"7\"\r\n/>\r\n</PresetPosition>\r\n"
              "</PTZAction>\r\n"
              "<AudioPlayAction Enable=\"1\" Times=\"2\" Intervel=\"3\" FileName=\"a&amp;b&quot;.wav\" />\r\n"
              "</AlarmAction>\r\n"
              "</AlarmChannel>\r\n"
              "</InputAlarm>\r\n");
}

// These sources carry fewer parts than an input channel. A full-storage alarm has no schedule
// list, an audio alarm has attributes alone, and a covered camera has a schedule but just the
// output action.
TEST(AlarmSourceText, SourcesWithoutScheduleOrActions) {
    StorageFullAlarm sf = {};
    sf.Enable = 1;
    sf.Threshold = 90;
    EXPECT_EQ(Take(MakeStorageFullAlarmXml(&sf)),
              "<StorageFullAlarm\r\nEnable=\"1\"\r\nThreshold=\"90\"\r\n>\r\n"
              "<AlarmAction>\r\n<IOOutputAction>\r\n" +
                  kFourLinesOff +
                  "</IOOutputAction>\r\n</AlarmAction>\r\n"
                  "</StorageFullAlarm>\r\n");
    // The last value is negative to show that numbers are written signed: -3 stays -3 and doesn't
    // turn into a large unsigned number.
    AudioAlarm au = {1, 2, 0, -3};
    EXPECT_EQ(Take(MakeAudioAlarmXml(&au)),
              "<AudioAlarm\r\nenable_babycry=\"1\"\r\nsensity_babycry=\"2\"\r\nenable_lsd=\"0\"\r\nsensity_lsd=\"-"
              "3\"\r\n/>\r\n");
    VideoCoverAlarm vc = {};
    vc.Enable = 1;
    EXPECT_EQ(Take(MakeVideoCoverAlarmXml(&vc)),
              "<VideoCoverAlarm\r\nEnable=\"1\"\r\n>\r\n<EnableTimeList>\r\n</EnableTimeList>\r\n"
              "<AlarmAction>\r\n<IOOutputAction>\r\n" +
                  kFourLinesOff +
                  "</IOOutputAction>\r\n</AlarmAction>\r\n"
                  "</VideoCoverAlarm>\r\n");
}

TEST(AlarmSourceText, OutputAlarmWritesFourChannelsAndReadsItsDefaults) {
    OutputAlarm out;
    // The pattern makes each field visibly wrong beforehand, so a default found later must have
    // been stored by the reader.
    memset(&out, 0x33, sizeof out);
    // The X element is skipped without using up an entry. The first channel says PortIndex 9 but
    // is stored as 1, because the list reader numbers by position. The second has an empty
    // TriggerType, which throws the whole entry back to the defaults: its Duration 30 and
    // NightEnable 0 are lost and become 10 and 1.
    ASSERT_EQ(
        Alarm_getOutputByXml(&out,
                             "<OutputAlarm><X/><OutputChannel PortIndex=\"9\" TriggerType=\"LOW\" Duration=\"20\" "
                             "DayEnable=\"0\" ChannelType=\"siren\"/>"
                             "<OutputChannel TriggerType=\"\" Duration=\"30\" NightEnable=\"0\"/></OutputAlarm>"),
        0);
    // The count tells how many elements were read, although four entries are filled in.
    EXPECT_EQ(out.count, 2);
    const OutputChannel& c0 = out.channel[0];
    // Collecting the fields in a vector makes a failure print the four values together.
    // NightEnable is absent from the text and gets its default 1.
    EXPECT_EQ(std::vector<int>({c0.PortIndex, c0.DayEnable, c0.NightEnable, c0.Duration}),
              std::vector<int>({1, 0, 1, 20}));
    EXPECT_STREQ(c0.ChannelType, "siren");
    EXPECT_STREQ(c0.TriggerType, "LOW");
    for (int k = 1; k < 4; ++k) {  // an empty TriggerType and the entries not read get the defaults
        const OutputChannel& c = out.channel[k];
        EXPECT_EQ(std::vector<int>({c.PortIndex, c.DayEnable, c.NightEnable, c.Duration}),
                  std::vector<int>({k + 1, 1, 1, 10}))
            << k;
        EXPECT_STREQ(c.ChannelType, "output");
        EXPECT_STREQ(c.TriggerType, "HIGH");
    }
    std::string text = Take(MakeOutputAlarmXml(&out));
    // Searching backwards from position 0 can match at the very start and nowhere else, so the
    // result 0 means that the text begins with this string.
    EXPECT_EQ(
        text.rfind(
            "<OutputAlarm>\r\n<OutputChannel\r\nPortIndex=\"1\"\r\nChannelType=\"siren\"\r\nTriggerType=\"LOW\"\r\n"
            "Duration=\"20\"\r\nDayEnable=\"0\"\r\nNightEnable=\"1\"\r\n/>\r\n<OutputChannel\r\nPortIndex=\"2\"",
            0),
        0u)
        << text;
    // Four channels are written although count is 2; the entries that were not read go out with
    // their defaults.
    EXPECT_EQ(CountOf(text, "<OutputChannel\r\n"), 4u);

    OutputChannel one;
    memset(&one, 0x33, sizeof one);
    // Read singly, a channel keeps the PortIndex from its text, here 3. The numbering by position
    // belongs to the list reader, while the defaults are the same on both ways.
    ASSERT_EQ(OutputAlarm_getOutputChannelCfgByXml(&one, "<OutputChannel PortIndex=\"3\"/>"), 0);
    EXPECT_EQ(std::vector<int>({one.PortIndex, one.DayEnable, one.NightEnable, one.Duration}),
              std::vector<int>({3, 1, 1, 10}));
    EXPECT_STREQ(one.ChannelType, "output");
    EXPECT_STREQ(one.TriggerType, "HIGH");
}

TEST(AlarmSourceText, MotionNightTimesAreWrittenBlankPadded) {
    MotionDetectAlarm md = {};
    // Going in, the times have leading zeros and the block text has an escaped ampersand. The
    // reader turns the times into numbers and resolves the entity.
    ASSERT_EQ(Alarm_getMotionDetectByXml(&md,
                                         "<MotionDetectAlarm NightStartTime=\"18:00:00\" NightEndTime=\"06:30:00\" "
                                         "BlockConfig=\"ff&amp;00\"/>"),
              0);
    EXPECT_EQ(std::vector<int>({md.NightStartTime.hour, md.NightStartTime.minute, md.NightStartTime.second}),
              std::vector<int>({18, 0, 0}));
    std::string text = Take(MakeMotionDetectAlarmXml(&md));
    // Had the reader kept the entity unresolved, the writer would have escaped it a second time
    // and the text would hold ff&amp;amp;00.
    EXPECT_NE(text.find("BlockConfig=\"ff&amp;00\"\r\n"), std::string::npos);
    // Each part is padded to two places with a blank, so 06:30:00 comes back as " 6:30: 0".
    // Anything comparing these texts has to expect the blanks.
    EXPECT_NE(text.find("NightStartTime=\"18: 0: 0\"\r\nNightEndTime=\" 6:30: 0\"\r\n>\r\n<EnableTimeList>"),
              std::string::npos);
}

// ---- reading the actions

TEST(AlarmActionReader, OutputActionReadsFourLinesNumberedByPosition) {
    IOOutputAction a;
    // A pattern other than zero shows which fields the reader stores itself.
    memset(&a, 0x7F, sizeof a);
    // Position decides both the entry and its port: the first line asks for port 4 and becomes
    // port 1. The foreign element between the lines doesn't count, and the line without attributes
    // still takes an entry, switched off.
    const char* xml =
        "<IOOutputAction><OutputChannelAction Enable=\"1\" PortIndex=\"4\"/><Other Enable=\"1\"/>"
        "<OutputChannelAction Enable=\"5\" PortIndex=\"1\"/><OutputChannelAction/>"
        "<OutputChannelAction Enable=\"1\"/><OutputChannelAction Enable=\"1\"/><OutputChannelAction Enable=\"1\"/>"
        "</IOOutputAction>";
    qxcfg::XmlDoc doc;
    ASSERT_TRUE(doc.Parse(xml));
    ASSERT_EQ(Alarm_getIOOutputAction(doc.ElementsByName("IOOutputAction").front(), &a), 0);
    ExpectOutputs(a, 4, {1, 0, 0, 1});  // Enable 5 reads as 0; the fifth and sixth lines are not read

    // The block still holds the result of the first reading, with entry 4 enabled and count 4.
    // That makes it visible if old values survive the second one.
    ASSERT_TRUE(doc.Parse("<IOOutputAction><OutputChannelAction Enable=\"1\" PortIndex=\"3\"/></IOOutputAction>"));
    ASSERT_EQ(Alarm_getIOOutputAction(doc.ElementsByName("IOOutputAction").front(), &a), 0);
    ExpectOutputs(a, 1, {1, 0, 0, 0});  // zeroed first, numbered 1 to 4 after

    // The reader of a single line keeps the port it finds, 3 here, so the numbering is done by the
    // reader of the whole block. Like 5 above, -1 reads as 0.
    OutputChannelAction e = {9, 9};
    ASSERT_TRUE(doc.Parse("<OutputChannelAction Enable=\"-1\" PortIndex=\"3\"/>"));
    ASSERT_EQ(Alarm_getOutputChannelAction(doc.ElementsByName("OutputChannelAction").front(), &e), 0);
    EXPECT_EQ(e.Enable, 0);
    EXPECT_EQ(e.PortIndex, 3);
}

// One row for the older output element: the attributes as text and the four numbers expected in
// the record.
struct LegacyCase {
    const char* attrs;
    int32_t enable, port, high, duration;
};

TEST(AlarmActionReader, OlderFormIsStoredWithItsMarker) {
    // A missing TriggerType counts as high, while one that is present has to be exactly HIGH: both
    // "high" and the empty text give 0. Unlike in the newer lines, Enable 7 is kept as 7, and a
    // Duration of -1 is stored unchanged.
    const LegacyCase cases[] = {
        {"", 0, 1, 1, 10},
        {"Enable=\"1\" PortIndex=\"2\" TriggerType=\"HIGH\" Duration=\"20\"", 1, 2, 1, 20},
        {"TriggerType=\"LOW\"", 0, 1, 0, 10},
        {"TriggerType=\"high\"", 0, 1, 0, 10},
        {"TriggerType=\"\" Enable=\"7\" Duration=\"-1\"", 7, 1, 0, -1},
    };
    for (const LegacyCase& c : cases) {
        AlarmChannel ch;
        memset(&ch, 0x11, sizeof ch);
        std::string xml =
            std::string("<AlarmChannel><AlarmAction><AlarmOutputAction ") + c.attrs + "/></AlarmAction></AlarmChannel>";
        ASSERT_EQ(InputAlarm_getAlarmChannelCfgByXml(&ch, xml.c_str()), 0);
        AlarmOutputAction legacy;
        // The older record lies in the bytes of the newer block. Copying them out gives a view of
        // them without reading one type through a pointer to the other.
        memcpy(&legacy, &ch.IOOutputAction, sizeof legacy);
        EXPECT_TRUE(IsLegacyOutputAction(&ch.IOOutputAction)) << c.attrs;
        EXPECT_EQ(legacy.count, 1);
        // The marker is what lets IsLegacyOutputAction tell the older layout from four ordinary
        // outputs, as the count of 1 occurs in both.
        EXPECT_EQ(legacy.marker, 0xAABBCCDDu);
        EXPECT_EQ(std::vector<int>({legacy.Enable, legacy.PortIndex, legacy.TriggerHigh, legacy.Duration}),
                  std::vector<int>({c.enable, c.port, c.high, c.duration}))
            << c.attrs;
        EXPECT_EQ(legacy.reserved[0], 0);  // the channel was zeroed first; the reader itself zeroes nothing
    }

    IOOutputAction block;
    // Here the element reader is called directly, with no channel reader before it to clear the
    // memory. The pattern therefore stays in the words it doesn't store.
    memset(&block, 0x11, sizeof block);
    qxcfg::XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<AlarmOutputAction Enable=\"1\"/>"));
    Alarm_getAlarmOutputAction(doc.ElementsByName("AlarmOutputAction").front(), &block);
    AlarmOutputAction legacy;
    memcpy(&legacy, &block, sizeof legacy);
    // Four bytes of 0x11 make 0x11111111, so the reserved words were left alone. A caller that
    // wants them zero has to clear the block beforehand.
    EXPECT_EQ(legacy.reserved[0], 0x11111111);
    EXPECT_EQ(legacy.reserved[2], 0x11111111);
}

// Both forms store into the same block of the channel, so the order in the document decides which
// one remains. Neither is preferred for being newer.
TEST(AlarmActionReader, TheLaterOutputActionDecidesTheBlock) {
    const std::string io = "<IOOutputAction><OutputChannelAction Enable=\"1\"/></IOOutputAction>";
    const std::string old = "<AlarmOutputAction Enable=\"1\"/>";
    AlarmChannel ch = {};
    ASSERT_EQ(InputAlarm_getAlarmChannelCfgByXml(
                  &ch, ("<AlarmChannel><AlarmAction>" + io + old + "</AlarmAction></AlarmChannel>").c_str()),
              0);
    EXPECT_TRUE(IsLegacyOutputAction(&ch.IOOutputAction));
    ASSERT_EQ(InputAlarm_getAlarmChannelCfgByXml(
                  &ch, ("<AlarmChannel><AlarmAction>" + old + io + "</AlarmAction></AlarmChannel>").c_str()),
              0);
    // The newer form clears the block before it reads, which also removes the marker the older one
    // had just put there. If it didn't, the block could still be taken for the older form.
    ExpectOutputs(ch.IOOutputAction, 1, {1, 0, 0, 0});
}

TEST(AlarmActionReader, PtzParametersFollowTheActionType) {
    // The document is gone when the lambda returns, so the checks look at the record and the
    // result alone. EXPECT is used inside because a fatal ASSERT needs a function without a return
    // value.
    auto read = [](PTZAction* a, const std::string& xml) {
        qxcfg::XmlDoc doc;
        EXPECT_TRUE(doc.Parse(xml.c_str()));
        return Alarm_getPTZAction(doc.ElementsByName("PTZAction").front(), a);
    };
    PTZAction a;
    memset(&a, 0x22, sizeof a);
    std::string positions;
    // There are 25 positions for an array of 20, numbered from 1 so that entry 19 must hold 20.
    for (int i = 0; i < 25; ++i) positions += "<PTZPosition PositionIndex=\"" + std::to_string(i + 1) + "\"/>";
    // The empty PresetPosition comes first but doesn't match the ActionType, so the reader goes on
    // to the loop. The x element inside the loop takes no position.
    EXPECT_EQ(read(&a,
                   "<PTZAction Enable=\"1\" ActionType=\"PositionLoop\"><PresetPosition/><PositionLoop Interval=\"4\" "
                   "Duration=\"8\"><x/>" +
                       positions + "</PositionLoop></PTZAction>"),
              0);
    EXPECT_EQ(a.Enable, 1);
    EXPECT_EQ(a.param.PositionLoop.Interval, 4);
    EXPECT_EQ(a.param.PositionLoop.Duration, 8);
    EXPECT_EQ(a.param.PositionLoop.count, 20);
    EXPECT_EQ(a.param.PositionLoop.position[19].PositionIndex, 20);

    // Only a PresetPosition child under ActionType PositionLoop: -1, the parameters as they were.
    PTZAction before = a;
    EXPECT_EQ(read(&a,
                   "<PTZAction ActionType=\"PositionLoop\"><PresetPosition><PTZPosition PositionIndex=\"9\"/>"
                   "</PresetPosition></PTZAction>"),
              -1);
    // The compare spans the whole record. Enable stays 1 although the text has none, and
    // ActionType was PositionLoop already, so the failed reading leaves no trace in it.
    EXPECT_EQ(memcmp(&before, &a, sizeof a), 0);
    // With no child at all the result is the same -1: an action type without its parameters is
    // refused.
    EXPECT_EQ(read(&a, "<PTZAction ActionType=\"PositionLoop\"/>"), -1);

    // A preset takes the last PTZPosition; a walk position without PositionIndex keeps its value.
    EXPECT_EQ(read(&a,
                   "<PTZAction ActionType=\"PresetPosition\"><PresetPosition><PTZPosition PositionIndex=\"3\"/>"
                   "<PTZPosition PositionIndex=\"6\"/><PTZPosition/></PresetPosition></PTZAction>"),
              0);
    // The positions are read one after another into the same field: 3, then 6, and the last one
    // has no index and leaves the 6.
    EXPECT_EQ(a.param.PresetPosition.PositionIndex, 6);
    // The walk is read over what the loop left behind. Count drops from 20 to 2 and WalkCount
    // replaces the 8 stored as Duration, but the first position keeps its old 1 because its
    // element carries no index.
    EXPECT_EQ(read(&a,
                   "<PTZAction ActionType=\"PositionWalk\"><PositionWalk WalkCount=\"2\"><PTZPosition/>"
                   "<PTZPosition PositionIndex=\"5\"/></PositionWalk></PTZAction>"),
              0);
    EXPECT_EQ(a.param.PositionWalk.WalkCount, 2);
    EXPECT_EQ(a.param.PositionWalk.count, 2);
    EXPECT_EQ(a.param.PositionWalk.position[0].PositionIndex, 1);  // as the loop left it
    EXPECT_EQ(a.param.PositionWalk.position[1].PositionIndex, 5);
    // A child named as an unknown ActionType is taken without reading.
    EXPECT_EQ(read(&a, "<PTZAction ActionType=\"Custom\"><Custom Interval=\"1\"/></PTZAction>"), 0);
    // The unknown name is stored all the same. The writer has no form for such a type and would
    // leave the action out.
    EXPECT_STREQ(a.ActionType, "Custom");
}

TEST(AlarmActionReader, SoundActionDefaults) {
    AlarmChannel ch = {};
    ASSERT_EQ(InputAlarm_getAlarmChannelCfgByXml(
                  &ch,
                  "<AlarmChannel><AlarmAction><AudioPlayAction Times=\"4\" Intervel=\"2\" FileName=\"x\"/>"
                  "<AudioPlayAction Enable=\"1\" FileName=\"&lt;y&gt;\"/></AlarmAction></AlarmChannel>"),
              0);
    // The second element wins as a whole. Times 4 and Intervel 2 from the first don't shine
    // through where the second is silent.
    EXPECT_EQ(ch.AudioPlayAction.Enable, 1);
    EXPECT_EQ(ch.AudioPlayAction.Times, 1);  // zeroed and defaulted again for the second element
    EXPECT_EQ(ch.AudioPlayAction.Intervel, 0);
    // The record holds the plain characters; the entities exist in the text alone and are put back
    // by the writer below.
    EXPECT_STREQ(ch.AudioPlayAction.FileName, "<y>");
    EXPECT_NE(Take(MakeAudioPlayActionXml(&ch.AudioPlayAction)).find("FileName=\"&lt;y&gt;\" />\r\n"),
              std::string::npos);
}

// ---- reading the sources

TEST(AlarmSourceReader, InputAlarmTakesFourChannelsAndKeepsTheRest) {
    InputAlarm in;
    memset(&in, 0x44, sizeof in);
    std::string xml = "<InputAlarm>";
    // Five channels are offered for four entries, each followed by a foreign element. If those
    // were counted too, the fourth entry would not hold port 4.
    for (int i = 0; i < 5; ++i) xml += "<AlarmChannel PortIndex=\"" + std::to_string(i + 1) + "\"/><Junk/>";
    xml += "</InputAlarm>";
    ASSERT_EQ(Alarm_getInputByXml(&in, xml.c_str()), 0);
    EXPECT_EQ(in.count, 4);
    EXPECT_EQ(in.channel[3].PortIndex, 4);
    EXPECT_EQ(in.channel[3].Enable, 0);  // each channel zeroed

    // The pattern is laid down again so that entries beyond the new count of 1 can be told from
    // entries cleared by the reader.
    memset(&in, 0x44, sizeof in);
    ASSERT_EQ(Alarm_getInputByXml(&in, "<InputAlarm><AlarmChannel Enable=\"1\" ChannelType=\"a\"/></InputAlarm>"), 0);
    EXPECT_EQ(in.count, 1);
    EXPECT_STREQ(in.channel[0].ChannelType, "a");
    EXPECT_EQ(in.channel[1].Enable, 0x44444444);  // beyond count: as it was
}

TEST(AlarmSourceReader, ReadersThatDoNotZeroKeepWhatTheElementDoesNotCarry) {
    MotionDetectAlarm md;
    memset(&md, 0, sizeof md);
    // Two values the text below doesn't mention, one a plain attribute and one deep inside an
    // action.
    md.Sensitivity = 42;
    strcpy(md.AudioPlayAction.FileName, "keep");
    // AlarmAction is present but empty. The audio action gets its defaults when its own element is
    // met, so the file name survives here.
    ASSERT_EQ(Alarm_getMotionDetectByXml(&md, "<MotionDetectAlarm Enable=\"1\"><AlarmAction/></MotionDetectAlarm>"), 0);
    EXPECT_EQ(md.Enable, 1);
    EXPECT_EQ(md.Sensitivity, 42);
    EXPECT_STREQ(md.AudioPlayAction.FileName, "keep");

    VideoLostAlarm vl = {};
    vl.TimeSpanList.count = 3;
    vl.IOOutputAction = Outputs(2, 1, 1);
    // The audio and PTZ elements are not part of a lost-video alarm. They are passed over without
    // an error, and the output block isn't cleared, as its own element is absent.
    ASSERT_EQ(Alarm_getVideoLostByXml(&vl,
                                      "<VideoLostAlarm><AlarmAction><AudioPlayAction Enable=\"1\"/><PTZAction/>"
                                      "</AlarmAction></VideoLostAlarm>"),
              0);
    EXPECT_EQ(vl.TimeSpanList.count, 3);
    ExpectOutputs(vl.IOOutputAction, 2, {1, 1, 0, 0});

    // The old Enable 7 must survive while Threshold goes from 8 to 95, so both fields start with
    // values the text doesn't contain.
    StorageFullAlarm sf = {7, 8, Outputs(1, 1)};
    ASSERT_EQ(Alarm_getStorageFullByXml(&sf, "<StorageFullAlarm Threshold=\"95\"/>"), 0);
    EXPECT_EQ(sf.Enable, 7);
    EXPECT_EQ(sf.Threshold, 95);

    // The audio alarm behaves differently from the three above: the record is cleared first, so
    // the fives vanish and absent attributes read as 0.
    AudioAlarm au = {5, 5, 5, 5};
    ASSERT_EQ(Alarm_getAudioByXml(&au, "<AudioAlarm enable_lsd=\"1\"/>"), 0);  // zeroed
    EXPECT_EQ(std::vector<int>({au.enable_babycry, au.sensity_babycry, au.enable_lsd, au.sensity_lsd}),
              std::vector<int>({0, 0, 1, 0}));
}

TEST(AlarmSourceReader, EntriesRefuseTextsWithoutTheirElement) {
    qxtest::TraceCapture trace;
    VideoCoverAlarm vc;
    memset(&vc, 0x5A, sizeof vc);
    const VideoCoverAlarm before = vc;
    // Three ways to fail: a well-formed text with another alarm, a text that doesn't parse and no
    // text at all.
    EXPECT_EQ(Alarm_getVideoCoverByXml(&vc, "<VideoLostAlarm Enable=\"1\"/>"), -1);
    EXPECT_EQ(Alarm_getVideoCoverByXml(&vc, "<VideoCoverAlarm"), -1);
    EXPECT_EQ(Alarm_getVideoCoverByXml(&vc, nullptr), -1);
    // The record must be untouched byte for byte, so clearing or storing may start no earlier than
    // the element has been found.
    EXPECT_EQ(memcmp(&before, &vc, sizeof vc), 0);
    // Three calls failed but two lines carry this name, so the result is the thing to check, not
    // the trace.
    EXPECT_EQ(trace.Count("Alarm_getVideoCoverByXml"), 2);
}

// A block the per-alarm readers left in the older form is written as the fix-up converts it.
TEST(AlarmSourceReader, SingleReadersHandOverTheOlderFormAndTheWriterConvertsIt) {
    InputAlarm in = {};
    // The older form is kept as it was read; this reader doesn't convert it. Code that looks at
    // the outputs after such a call has to ask IsLegacyOutputAction first.
    ASSERT_EQ(Alarm_getInputByXml(&in,
                                  "<InputAlarm><AlarmChannel><AlarmAction><AlarmOutputAction Enable=\"1\" "
                                  "PortIndex=\"1\" Duration=\"15\"/></AlarmAction></AlarmChannel></InputAlarm>"),
              0);
    ASSERT_TRUE(IsLegacyOutputAction(&in.channel[0].IOOutputAction));
    std::string text = Take(XmlGetInputAlarmConfig(&in));
    // This number is the marker 0xAABBCCDD printed as a signed 32-bit integer. It would appear if
    // the older block were written as though it were four outputs.
    EXPECT_EQ(text.find("-1430532899"), std::string::npos);
    // Port 1 with Enable 1 becomes the first of four lines and the others are off. The lines have
    // no place for the Duration of 15.
    EXPECT_NE(text.find("<IOOutputAction>\r\n"
                        "<OutputChannelAction Enable=\"1\" PortIndex=\"1\" /> \r\n"
                        "<OutputChannelAction Enable=\"0\" PortIndex=\"2\" /> \r\n"
                        "<OutputChannelAction Enable=\"0\" PortIndex=\"3\" /> \r\n"
                        "<OutputChannelAction Enable=\"0\" PortIndex=\"4\" /> \r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(IsLegacyOutputAction(&in.channel[0].IOOutputAction));  // the host's record is not changed
}

// ---- fixpoints over generated records

template <class T>
qxtest::FixpointOptions ActionFixpoint(void (*fill)(T&, qxtest::SpecFiller&), void (*normalize)(T&)) {
    // Wraps typed helpers in the untyped callbacks of the fixpoint test. The function pointers are
    // captured by value because the callbacks outlive this call. The cast isn't checked, so T has
    // to be the record type that the fixpoint test is run with.
    qxtest::FixpointOptions opt;
    opt.customize = [fill](void* p, qxtest::SpecFiller& f) { fill(*static_cast<T*>(p), f); };
    opt.normalize = [normalize](void* p) { normalize(*static_cast<T*>(p)); };
    return opt;
}

// For records that have an output block but no PTZ action.
template <class T>
void FillOutputOf(T& r, qxtest::SpecFiller& f) {
    alarmtest::FillOutputAction(r.IOOutputAction, f);
}
// Needs both members in T, so it suits the motion alarm and a single input channel. The generic
// filler knows the fields by their spec; these helpers then fill the two actions on top.
template <class T>
void FillAllOf(T& r, qxtest::SpecFiller& f) {
    alarmtest::FillOutputAction(r.IOOutputAction, f);
    alarmtest::FillPtzAction(r.PTZAction, f);
}
// The block goes through NormalizeIOOutputAction, since the writer turns the older form into the
// newer one and a record in the older form would not read back as it was.
template <class T>
void NormalizeOutputOf(T& r) {
    NormalizeIOOutputAction(&r.IOOutputAction);
}

TEST(AlarmFixpoint, ClassicSources) {
    using namespace qxcfg::alarm;
    qxtest::TraceCapture quiet;  // generated PTZ actions without a form
    // The motion alarm is the one source here that also fills a PTZ action.
    qxtest::ExpectTextFixpoint<MotionDetectAlarm>(kMotionDetectAlarmSpec, &XmlGetMDAlarmConfig,
                                                  &Alarm_getMotionDetectByXml,
                                                  ActionFixpoint<MotionDetectAlarm>(&FillAllOf, &NormalizeOutputOf));
    qxtest::ExpectTextFixpoint<VideoLostAlarm>(kVideoLostAlarmSpec, &XmlGetVlAlarmConfig, &Alarm_getVideoLostByXml,
                                               ActionFixpoint<VideoLostAlarm>(&FillOutputOf, &NormalizeOutputOf));
    qxtest::ExpectTextFixpoint<VideoCoverAlarm>(kVideoCoverAlarmSpec, &XmlGetVCAlarmConfig, &Alarm_getVideoCoverByXml,
                                                ActionFixpoint<VideoCoverAlarm>(&FillOutputOf, &NormalizeOutputOf));
    qxtest::ExpectTextFixpoint<StorageFullAlarm>(kStorageFullAlarmSpec, &XmlGetSFAlarmConfig,
                                                 &Alarm_getStorageFullByXml,
                                                 ActionFixpoint<StorageFullAlarm>(&FillOutputOf, &NormalizeOutputOf));
    // No options are passed, as this record has no action block to fill or normalize.
    qxtest::ExpectTextFixpoint<AudioAlarm>(kAudioAlarmSpec, &XmlGetAudioAlarmConfig, &Alarm_getAudioByXml);
}

TEST(AlarmFixpoint, InputsAndOutputs) {
    using namespace qxcfg::alarm;
    qxtest::TraceCapture quiet;
    qxtest::FixpointOptions in;
    in.customize = [](void* p, qxtest::SpecFiller& f) {
        // The four channels are filled whatever count was generated, so a count of any size finds
        // usable actions behind it.
        for (AlarmChannel& ch : static_cast<InputAlarm*>(p)->channel) FillAllOf(ch, f);
    };
    in.normalize = [](void* p) {
        for (AlarmChannel& ch : static_cast<InputAlarm*>(p)->channel) NormalizeOutputOf(ch);
    };
    qxtest::ExpectTextFixpoint<InputAlarm>(kInputAlarmSpec, &XmlGetInputAlarmConfig, &Alarm_getInputByXml, in);

    qxtest::FixpointOptions out;
    // Reading numbers the ports by position and puts in defaults, so a generated record would
    // differ from its own reading. FinishOutputChannels brings it into the form the reader
    // produces.
    out.normalize = [](void* p) { FinishOutputChannels(static_cast<OutputAlarm*>(p)); };
    qxtest::ExpectTextFixpoint<OutputAlarm>(kOutputAlarmSpec, &XmlGetOutputAlarmConfig, &Alarm_getOutputByXml, out);
}

// ---- hostile texts

TEST(AlarmHostile, ListsAndTextsStayInsideTheirRecords) {
    std::string lines, positions, channels;
    // Each line is enabled, so the result must show four ones; a wrong limit would show in the
    // guarded memory below.
    for (int i = 0; i < 2000; ++i)
        lines += "<OutputChannelAction Enable=\"1\" PortIndex=\"" + std::to_string(i) + "\"/>";
    for (int i = 0; i < 2000; ++i) positions += "<PTZPosition PositionIndex=\"" + std::to_string(i) + "\"/>";
    const std::string longType(5000, 'P');
    // The first PTZ action has a child named by the first 31 letters of its type, the length that
    // ActionType can hold. The second holds 2000 walk positions. The file name ends in 0xD6, a GBK
    // lead byte that the quote leaves without its second byte.
    const std::string action = "<AlarmAction><IOOutputAction>" + lines + "</IOOutputAction><PTZAction ActionType=\"" +
                               longType + "\"><" + longType.substr(0, 31) +
                               "/></PTZAction><PTZAction ActionType=\"PositionWalk\">"
                               "<PositionWalk>" +
                               positions + "</PositionWalk></PTZAction><AudioPlayAction FileName=\"" +
                               std::string(3000, 'f') + "\xD6\"/></AlarmAction>";
    for (int i = 0; i < 6; ++i)
        channels += "<AlarmChannel ChannelType=\"" + longType + "\">" + action + "</AlarmChannel>";
    // Both alarms sit below a common root, so one text serves both readers and each has to find
    // its element deeper in the tree.
    const std::string xml = "<x><InputAlarm>" + channels + "</InputAlarm><MotionDetectAlarm BlockConfig=\"" +
                            std::string(9000, 'b') + "\">" + action + "</MotionDetectAlarm></x>";

    qxtest::Guarded<InputAlarm> in;
    ASSERT_EQ(Alarm_getInputByXml(&in.value, xml.c_str()), 0);
    // The guard surrounds the record, so a write past either end is noticed even when it does no
    // visible harm.
    EXPECT_TRUE(in.Intact());
    EXPECT_EQ(in.value.count, 4);
    const AlarmChannel& ch = in.value.channel[3];
    // The last channel is checked because an overrun from the three before it would end up there.
    ExpectOutputs(ch.IOOutputAction, 4, {1, 1, 1, 1});
    EXPECT_EQ(ch.PTZAction.param.PositionWalk.count, 20);
    // 127 of 128 bytes means the text was cut and still ends in a terminator. Without one, strnlen
    // would return 128.
    EXPECT_EQ(strnlen(ch.AudioPlayAction.FileName, 128), 127u);
    EXPECT_EQ(strnlen(ch.ChannelType, 32), 31u);
    // The cut texts are written out again. A two-byte character split by the cut would make the
    // result malformed.
    EXPECT_TRUE(qxtest::WellFormedGbk(Take(XmlGetInputAlarmConfig(&in.value))));

    qxtest::Guarded<MotionDetectAlarm> md;
    ASSERT_EQ(Alarm_getMotionDetectByXml(&md.value, xml.c_str()), 0);
    EXPECT_TRUE(md.Intact());
    // The same rule for the longest field: 9000 characters become 399 and a terminator.
    EXPECT_EQ(strnlen(md.value.BlockConfig, 400), 399u);
    EXPECT_TRUE(qxtest::WellFormedGbk(Take(XmlGetMDAlarmConfig(&md.value))));
}

}  // namespace

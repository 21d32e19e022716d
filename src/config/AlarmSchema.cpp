// The tables of the alarm section and the hooks they name. The hooks are defined here, ahead of
// the tables, so that the tables' compile-time checks can see them.
#include <cstdio>
#include <cstring>

#include "config/AlarmXml.h"

namespace qxcfg {
namespace alarm {

// Describes, as constant tables, how the XML elements of the alarm section map onto the fields of
// its records. Each element has an ElementSpec naming its attributes, children and record size,
// and AlarmXml.cpp uses the same specs for reading and for writing. Specs are built from the
// leaves up, ending in kAlarmConfigSpec for the whole section. Hooks do what a table row cannot:
// presets, clean-up after a read, and output and PTZ actions, which go through functions in
// AlarmXml.cpp. Control thus runs from an entry function into a spec and, for those actions, back
// into that file.
void FinishOutputChannels(OutputAlarm* out) {
    for (int k = 0; k < QX_ALARM_OUTPUTS; ++k) {
        // The loop covers all QX_ALARM_OUTPUTS entries and not just the first count of them, so
        // entries the text never mentioned are numbered and filled too. The count itself is left
        // alone.
        OutputChannel& ch = out->channel[k];
        // The position decides the number, whatever PortIndex the text gave: channel[0] is output
        // 1, channel[1] is output 2.
        ch.PortIndex = k + 1;
        // An empty TriggerType marks an entry that nobody filled. An entry with any trigger text
        // keeps its own values, even a Duration of 0.
        if (ch.TriggerType[0] != '\0') continue;
        // These five values repeat the defaults in kOutputChannelAttrs, so that an output missing
        // from the text looks like one written without attributes. Change both places together.
        ch.Duration = 10;
        ch.DayEnable = 1;
        ch.NightEnable = 1;
        CopyAttrString(ch.TriggerType, sizeof ch.TriggerType, "HIGH");
        CopyAttrString(ch.ChannelType, sizeof ch.ChannelType, "output");
    }
}

namespace {

// Child hooks share one signature with an untyped block, so these adapters restore the type. The
// cast holds because the rules below always pair this hook with an IOOutputAction member.
int ReadIOOutputAction(XmlElem e, void* block, int) {
    return Alarm_getIOOutputAction(e, static_cast<IOOutputAction*>(block));
}
// The older form is read into the same IOOutputAction block as the current one. Only the marker in
// it tells later code which of the two it holds.
int ReadAlarmOutputAction(XmlElem e, void* block, int) {
    return Alarm_getAlarmOutputAction(e, static_cast<IOOutputAction*>(block));
}
// Blocks still holding the older form are accepted too: MakeIOOutputActionXml converts a copy
// before it writes.
char* WriteIOOutputAction(const void* block) {
    return MakeIOOutputActionXml(static_cast<const IOOutputAction*>(block));
}
// Gives -1 when no child element carries the name stored in ActionType, even though the head of
// the action has been read by then.
int ReadPTZAction(XmlElem e, void* action, int) { return Alarm_getPTZAction(e, static_cast<PTZAction*>(action)); }
// Gives nullptr when ActionType is not one of the three known forms, so such an action has no
// text.
char* WritePTZAction(const void* action) { return MakePtzActionXml(static_cast<const PTZAction*>(action)); }

// An Enable other than 0 or 1 is taken as off: 2 and -1 both become 0. PortIndex is not touched
// here, because an entry does not know its place in the list; FinishIOOutputAction sets it.
void FinishOutputChannelAction(void* entry, ReadState&) {
    auto* e = static_cast<OutputChannelAction*>(entry);
    if (e->Enable != 0 && e->Enable != 1) e->Enable = 0;
}

// The k-th OutputChannelAction line always drives output k + 1, whatever the text said.
void FinishIOOutputAction(void* action, ReadState&) { NormalizeIOOutputAction(static_cast<IOOutputAction*>(action)); }

// The marker must lie on the same word as channel[0].Enable of an IOOutputAction, because that is
// the word IsLegacyOutputAction tests. TriggerHigh starts at 1, so an element without TriggerType
// counts as "HIGH".
void PrepareAlarmOutputAction(void* action, ReadState&) {
    auto* a = static_cast<AlarmOutputAction*>(action);
    a->count = 1;
    a->marker = QX_LEGACY_OUTPUT_MARKER;
    a->TriggerHigh = 1;
}

// The comparison is exact: "HIGH" gives 1, while "LOW", "high" and an empty text give 0, which
// ConvertLegacyOutputAction later turns into "LOW".
void ReadLegacyTrigger(const Attr&, void* action, const char* value, ReadState&) {
    static_cast<AlarmOutputAction*>(action)->TriggerHigh = strcmp(value, "HIGH") == 0 ? 1 : 0;
}

// Runs at the OutputAlarm level, since numbering the outputs needs the whole array and not a
// single entry.
void FinishOutputAlarm(void* out, ReadState&) { FinishOutputChannels(static_cast<OutputAlarm*>(out)); }

// The count the list of points is written with (0 to 10), so the text never announces points
// it does not hold.
void WritePointCount(const Attr& attr, const void* cfg, XmlBuf& out, const char* suffix) {
    // The Polygon__ element has no record of its own, so the hook is handed the surrounding
    // PdAlarm.
    const int32_t count = static_cast<const PdAlarm*>(cfg)->PointCnt;
    // Limits the count at both ends: -1 is written as 0, 4 as 4 and 12 as 10. The record keeps its
    // own value.
    const int32_t written = count < 0 ? 0 : (count > QX_DETECT_POINTS ? QX_DETECT_POINTS : count);
    // Twelve bytes hold the longest 32-bit number, the eleven characters of -2147483648, and the
    // terminator.
    char value[12];
    snprintf(value, sizeof value, "%d", written);
    out.AppendAttr(attr.name, value, suffix);
}

// Hooked to the root of the section, so the fix-up gets the complete AlarmConfig and not just one
// alarm.
void FinishAlarmConfig(void* cfg, ReadState&) { AlarmConfigFixup(static_cast<AlarmConfig*>(cfg)); }

// The output action as the detection readers preset it: count 1, entry 0 Enable 0, PortIndex 1.
void PresetOutputAction(IOOutputAction* a) {
    // Only entry 0 is preset; the other entries are left as they are.
    a->count = 1;
    a->channel[0].Enable = 0;
    a->channel[0].PortIndex = 1;
}
// Works for any record with an IOOutputAction member. Temperature and humidity use it directly,
// person and face detection through PrepareDetection.
template <class S>
void PrepareOutputAction(void* record, ReadState&) {
    PresetOutputAction(&static_cast<S*>(record)->IOOutputAction);
}
// Person and face detection: drawrect (an attribute of the AlarmAction child) and the output action.
template <class S>
void PrepareDetection(void* record, ReadState& st) {
    // The drawrect field sits in the detection record although its attribute is on a child
    // element, so its default has to be set here, at the level of the parent.
    static_cast<S*>(record)->drawrect = 1;
    PrepareOutputAction<S>(record, st);
}

}  // namespace

// ---- actions

constexpr Attr kOutputChannelActionAttrs[] = {
    QX_NUM("Enable", OutputChannelAction, Enable),
    QX_NUM("PortIndex", OutputChannelAction, PortIndex),
};
// The closing text has a blank before the line end, which becomes part of every entry written. The
// finish hook limits Enable entry by entry, before the list as a whole is numbered.
constexpr ElementSpec kOutputChannelActionSpec =
    Element("OutputChannelAction", Layout::Blanks, kOutputChannelActionAttrs)
        .LeafClose("/> \r\n")
        .Record(sizeof(OutputChannelAction))
        .Zeroes(Zero::Always)
        .Finish(&FinishOutputChannelAction);

constexpr Child kIOOutputActionChildren[] = {
    QX_LIST(IOOutputAction, channel, count, kOutputChannelActionSpec).WriteAll()};
// The finish hook needs the whole block, because it derives each PortIndex from the entry's
// position. If the first line says PortIndex 4, the entry still ends up as 1.
constexpr ElementSpec kIOOutputActionSpec = Container("IOOutputAction")
                                                .Children(kIOOutputActionChildren)
                                                .Record(sizeof(IOOutputAction))
                                                .Zeroes(Zero::Always)
                                                .Finish(&FinishIOOutputAction);

// The older form is only read.
constexpr Attr kAlarmOutputActionAttrs[] = {
    QX_NUM("Enable", AlarmOutputAction, Enable).Def(0),
    QX_NUM("PortIndex", AlarmOutputAction, PortIndex).Def(1),
    QX_NUM("Duration", AlarmOutputAction, Duration).Def(10),
    QX_HOOK("TriggerType", &ReadLegacyTrigger, nullptr),
};
// Describes an AlarmOutputAction, a different layout over the bytes of an IOOutputAction.
// Alarm_getAlarmOutputAction therefore reads into a local copy and moves the bytes across, which
// needs this record to be no larger than the block.
constexpr ElementSpec kAlarmOutputActionSpec = Element("AlarmOutputAction", Layout::Lines, kAlarmOutputActionAttrs)
                                                   .Record(sizeof(AlarmOutputAction))
                                                   .Prepare(&PrepareAlarmOutputAction);

// Shared by the preset, loop and walk forms, so a change here alters all three.
constexpr Attr kPTZPositionAttrs[] = {QX_NUM("PositionIndex", PTZPosition, PositionIndex)};
constexpr ElementSpec kPTZPositionSpec =
    Element("PTZPosition", Layout::Lines, kPTZPositionAttrs).Record(sizeof(PTZPosition));

// Every PTZPosition child over the one preset: the last one wins.
static_assert(offsetof(PresetPosition, PositionIndex) == offsetof(PTZPosition, PositionIndex), "preset layout");
// The child gets the parent's record instead of a member of it, so PositionIndex is stored at the
// child's offset within PresetPosition. The assertion above keeps the two offsets equal.
constexpr Child kPresetPositionChildren[] = {QX_CHILD_HERE(kPTZPositionSpec)};
constexpr ElementSpec kPresetPositionSpec =
    Container("PresetPosition").Children(kPresetPositionChildren).Record(sizeof(PresetPosition));

// Differs from the walk form in its second attribute: a loop has Duration where a walk has
// WalkCount.
constexpr Attr kPositionLoopAttrs[] = {
    QX_NUM("Interval", PositionLoop, Interval),
    QX_NUM("Duration", PositionLoop, Duration),
};
// The number of positions comes from the PTZPosition children themselves; there is no count
// attribute in the table above.
constexpr Child kPositionLoopChildren[] = {QX_LIST(PositionLoop, position, count, kPTZPositionSpec)};
constexpr ElementSpec kPositionLoopSpec = Element("PositionLoop", Layout::Lines, kPositionLoopAttrs)
                                              .Children(kPositionLoopChildren)
                                              .Record(sizeof(PositionLoop));

constexpr Attr kPositionWalkAttrs[] = {
    QX_NUM("Interval", PositionWalk, Interval),
    QX_NUM("WalkCount", PositionWalk, WalkCount),
};
// Uses the same position element as the loop, but the offsets are those of PositionWalk, so the
// two lists cannot share one table.
constexpr Child kPositionWalkChildren[] = {QX_LIST(PositionWalk, position, count, kPTZPositionSpec)};
constexpr ElementSpec kPositionWalkSpec = Element("PositionWalk", Layout::Lines, kPositionWalkAttrs)
                                              .Children(kPositionWalkChildren)
                                              .Record(sizeof(PositionWalk));

// The head of PTZAction; the parameter child follows ActionType (code, AlarmXml.cpp).
constexpr Attr kPTZActionAttrs[] = {
    QX_NUM("Enable", PTZAction, Enable),
    QX_TEXT("ActionType", PTZAction, ActionType),
};
// The head ends with ">" and not "/>", which leaves the element open. MakePtzActionXml relies on
// this: it appends the parameter child and then the closing tag itself.
constexpr ElementSpec kPTZActionHeadSpec =
    Element("PTZAction", Layout::Lines, kPTZActionAttrs).LeafClose(">\r\n").Record(sizeof(PTZAction));

// The quoted names are the spelling used in the XML, Intervel included, and are independent of the
// field names beside them. Changing a quoted name changes the text format.
constexpr Attr kAudioPlayActionAttrs[] = {
    QX_NUM("Enable", AudioPlayAction, Enable),
    QX_NUM("Times", AudioPlayAction, Times).Def(1),
    QX_NUM("Intervel", AudioPlayAction, Intervel).Def(0),
    QX_TEXT("FileName", AudioPlayAction, FileName),
};
constexpr ElementSpec kAudioPlayActionSpec = Element("AudioPlayAction", Layout::Blanks, kAudioPlayActionAttrs)
                                                 .Record(sizeof(AudioPlayAction))
                                                 .Zeroes(Zero::Always);

// ---- the AlarmAction child, whose actions land in the alarm's own record

template <class S>
constexpr Child OutputActionRule() {
    // The current form has both a reader and a writer, so this is the rule that puts output
    // actions into the text.
    return QX_CHILD_HOOK("IOOutputAction", S, IOOutputAction, &ReadIOOutputAction, &WriteIOOutputAction);
}
template <class S>
constexpr Child LegacyActionRule() {
    // The null writer makes the older element read-only. Its target is the same IOOutputAction
    // member as in OutputActionRule, so both elements fill one block.
    return QX_CHILD_HOOK("AlarmOutputAction", S, IOOutputAction, &ReadAlarmOutputAction, nullptr);
}
template <class S>
constexpr Child PtzActionRule() {
    // Needs code instead of a table because the child to read or write depends on the value of
    // ActionType.
    return QX_CHILD_HOOK("PTZAction", S, PTZAction, &ReadPTZAction, &WritePTZAction);
}
template <class S>
constexpr Child AudioActionRule() {
    // A sound action has a fixed set of attributes, so a plain table row is enough and no hook is
    // needed.
    return QX_CHILD(S, AudioPlayAction, kAudioPlayActionSpec);
}

// Output, PTZ and sound actions.
template <class S>
constexpr Child kAllActions[] = {OutputActionRule<S>(), LegacyActionRule<S>(), PtzActionRule<S>(),
                                 AudioActionRule<S>()};
// No record size is given, because the AlarmAction element fills members of S itself. The alarms
// include it with QX_CHILD_HERE, which passes their own record on.
template <class S>
constexpr ElementSpec kAllActionsSpec = Container("AlarmAction").Children(kAllActions<S>);

// The output action only.
template <class S>
constexpr Child kOutputActions[] = {OutputActionRule<S>(), LegacyActionRule<S>()};
// Serves video loss, video cover and storage full; the record needs no PTZAction or
// AudioPlayAction member.
template <class S>
constexpr ElementSpec kOutputActionsSpec = Container("AlarmAction").Children(kOutputActions<S>);

// Output and sound actions.
template <class S>
constexpr Child kOutputAudioActions[] = {OutputActionRule<S>(), LegacyActionRule<S>(), AudioActionRule<S>()};
// Used by the video gate. Person and face detection take the child list alone, because their
// AlarmAction element also carries an attribute.
template <class S>
constexpr ElementSpec kOutputAudioActionsSpec = Container("AlarmAction").Children(kOutputAudioActions<S>);

// ---- classic alarm sources

constexpr Attr kAlarmChannelAttrs[] = {
    QX_NUM("PortIndex", AlarmChannel, PortIndex),
    QX_TEXT("ChannelType", AlarmChannel, ChannelType),
    QX_TEXT("TriggerType", AlarmChannel, TriggerType),
    QX_NUM("Enable", AlarmChannel, Enable),
};
// An input has its own schedule and its own set of actions per channel, so both hang on the
// channel and not on InputAlarm.
constexpr Child kAlarmChannelChildren[] = {
    QX_CHILD(AlarmChannel, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kAllActionsSpec<AlarmChannel>),
};
constexpr ElementSpec kAlarmChannelSpec = Element("AlarmChannel", Layout::Lines, kAlarmChannelAttrs)
                                              .Children(kAlarmChannelChildren)
                                              .Record(sizeof(AlarmChannel))
                                              .Zeroes(Zero::Always);

// Channels are stored in sequence and counted in count. PortIndex is kept as the text gives it,
// unlike for outputs, where position decides.
constexpr Child kInputAlarmChildren[] = {QX_LIST(InputAlarm, channel, count, kAlarmChannelSpec)};
constexpr ElementSpec kInputAlarmSpec =
    Container("InputAlarm").Children(kInputAlarmChildren).Record(sizeof(InputAlarm));

// The defaults here serve an OutputChannel element that lacks attributes; FinishOutputChannels
// supplies the same values for entries without any element.
constexpr Attr kOutputChannelAttrs[] = {
    QX_NUM("PortIndex", OutputChannel, PortIndex),
    QX_TEXT("ChannelType", OutputChannel, ChannelType).Def("output"),
    QX_TEXT("TriggerType", OutputChannel, TriggerType).Def("HIGH"),
    QX_NUM("Duration", OutputChannel, Duration).Def(10),
    QX_NUM("DayEnable", OutputChannel, DayEnable).Def(1),
    QX_NUM("NightEnable", OutputChannel, NightEnable).Def(1),
};
constexpr ElementSpec kOutputChannelSpec =
    Element("OutputChannel", Layout::Lines, kOutputChannelAttrs).Record(sizeof(OutputChannel)).Zeroes(Zero::Always);

constexpr Child kOutputAlarmChildren[] = {QX_LIST(OutputAlarm, channel, count, kOutputChannelSpec).WriteAll()};
// The finish hook runs on the complete array, so the outputs beyond those in the text get a number
// and usable values as well.
constexpr ElementSpec kOutputAlarmSpec = Container("OutputAlarm")
                                             .Children(kOutputAlarmChildren)
                                             .Record(sizeof(OutputAlarm))
                                             .Zeroes(Zero::Always)
                                             .Finish(&FinishOutputAlarm);

// BlockCount is a value of its own and is not derived from the BlockConfig text, so code that
// changes one has to keep the other in step.
constexpr Attr kMotionDetectAttrs[] = {
    QX_NUM("Enable", MotionDetectAlarm, Enable),
    QX_NUM("BlockCount", MotionDetectAlarm, BlockCount),
    QX_TEXT("BlockConfig", MotionDetectAlarm, BlockConfig),
    QX_NUM("Sensitivity", MotionDetectAlarm, Sensitivity),
    QX_NUM("AlarmThreshold", MotionDetectAlarm, AlarmThreshold),
    QX_NUM("DayNightSwitch", MotionDetectAlarm, DayNightSwitch),
    QX_NUM("NightSensitivity", MotionDetectAlarm, NightSensitivity),
    QX_NUM("NightAlarmThreshold", MotionDetectAlarm, NightAlarmThreshold),
    QX_TIME("NightStartTime", MotionDetectAlarm, NightStartTime),
    QX_TIME("NightEndTime", MotionDetectAlarm, NightEndTime),
};
// Children are listed in the order they are written: the schedule first, then the actions.
constexpr Child kMotionDetectChildren[] = {
    QX_CHILD(MotionDetectAlarm, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kAllActionsSpec<MotionDetectAlarm>),
};
constexpr ElementSpec kMotionDetectAlarmSpec = Element("MotionDetectAlarm", Layout::Lines, kMotionDetectAttrs)
                                                   .Children(kMotionDetectChildren)
                                                   .Record(sizeof(MotionDetectAlarm));

// Video loss and video cover share their layout.
template <class S>
constexpr Attr kVideoAlarmAttrs[] = {QX_NUM("Enable", S, Enable)};
template <class S>
constexpr Child kVideoAlarmChildren[] = {
    QX_CHILD(S, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kOutputActionsSpec<S>),
};
// Video loss and video cover need separate specs only because the element name and the record type
// differ. Attributes and children come from the shared templates.
constexpr ElementSpec kVideoLostAlarmSpec = Element("VideoLostAlarm", Layout::Lines, kVideoAlarmAttrs<VideoLostAlarm>)
                                                .Children(kVideoAlarmChildren<VideoLostAlarm>)
                                                .Record(sizeof(VideoLostAlarm));
constexpr ElementSpec kVideoCoverAlarmSpec =
    Element("VideoCoverAlarm", Layout::Lines, kVideoAlarmAttrs<VideoCoverAlarm>)
        .Children(kVideoAlarmChildren<VideoCoverAlarm>)
        .Record(sizeof(VideoCoverAlarm));

constexpr Attr kStorageFullAttrs[] = {
    QX_NUM("Enable", StorageFullAlarm, Enable),
    QX_NUM("Threshold", StorageFullAlarm, Threshold),
};
// Storage full has no schedule child, unlike the motion and video alarms above, so AlarmAction is
// its only one.
constexpr Child kStorageFullChildren[] = {QX_CHILD_HERE(kOutputActionsSpec<StorageFullAlarm>)};
constexpr ElementSpec kStorageFullAlarmSpec = Element("StorageFullAlarm", Layout::Lines, kStorageFullAttrs)
                                                  .Children(kStorageFullChildren)
                                                  .Record(sizeof(StorageFullAlarm));

constexpr Attr kAudioAlarmAttrs[] = {
    QX_NUM("enable_babycry", AudioAlarm, enable_babycry),
    QX_NUM("sensity_babycry", AudioAlarm, sensity_babycry),
    QX_NUM("enable_lsd", AudioAlarm, enable_lsd),
    QX_NUM("sensity_lsd", AudioAlarm, sensity_lsd),
};
// Sound detection has neither a schedule nor actions here, only its four attributes.
constexpr ElementSpec kAudioAlarmSpec =
    Element("AudioAlarm", Layout::Lines, kAudioAlarmAttrs).Record(sizeof(AudioAlarm)).Zeroes(Zero::Always);

// ---- detection alarms

constexpr Attr kGateLineAttrs[] = {
    QX_NUM("fromx", VideoGateLine, fromx),
    QX_NUM("fromy", VideoGateLine, fromy),
    QX_NUM("tox", VideoGateLine, tox),
    QX_NUM("toy", VideoGateLine, toy).Suffix(""),
};
// Both lines share one attribute table. The element name alone decides whether the values land in
// Line1 or Line2.
constexpr ElementSpec kLine1Spec = Element("Line1", Layout::Blanks, kGateLineAttrs).Record(sizeof(VideoGateLine));
constexpr ElementSpec kLine2Spec = Element("Line2", Layout::Blanks, kGateLineAttrs).Record(sizeof(VideoGateLine));

// The suffix is the text put after an attribute's value. The last attribute of a tag has an empty
// one, so nothing stands between it and the tag's closing text.
constexpr Attr kVideoGateAttrs[] = {
    QX_NUM("Enable", VideoGateAlarm, Enable),
    QX_NUM("Sensitivity", VideoGateAlarm, Sensitivity).Def(90).Suffix(""),
};
constexpr Child kVideoGateChildren[] = {
    QX_CHILD(VideoGateAlarm, Line1, kLine1Spec),
    QX_CHILD(VideoGateAlarm, Line2, kLine2Spec),
    QX_CHILD(VideoGateAlarm, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kOutputAudioActionsSpec<VideoGateAlarm>),
};
// The element is called VideoGate while the record and member are VideoGateAlarm; the name in
// quotes is the one in the XML.
constexpr ElementSpec kVideoGateSpec = Element("VideoGate", Layout::Blanks, kVideoGateAttrs)
                                           .Children(kVideoGateChildren)
                                           .Record(sizeof(VideoGateAlarm))
                                           .Zeroes(Zero::Always);

// The suffixes fix the spacing inside the tag: two blanks between x and y and nothing after y.
constexpr Attr kPointAttrs[] = {QX_NUM("x", DetectPoint, x).Suffix("  "), QX_NUM("y", DetectPoint, y).Suffix("")};
constexpr ElementSpec kPointSpec = Element("Point", Layout::Blanks, kPointAttrs).Record(sizeof(DetectPoint));

// Over the person-detection record: PointCnt becomes the number of points taken, and is written
// as the number of points written.
constexpr Attr kPolygonAttrs[] = {QX_NUM("PointCnt", PdAlarm, PointCnt).Suffix("").WriteWith(&WritePointCount)};
// The list counts into the same PointCnt that the attribute is read into. A text that announces 8
// points but holds 4 therefore ends with 4.
constexpr Child kPolygonChildren[] = {QX_LIST(PdAlarm, points, PointCnt, kPointSpec)};
// The offsets in this spec are those of PdAlarm, so it belongs only under an element that passes
// that record on, as kVideoPDSpec does.
constexpr ElementSpec kPolygonSpec = Element("Polygon__", Layout::Blanks, kPolygonAttrs).Children(kPolygonChildren);

// Person and face detection share their head and their AlarmAction with drawrect.
template <class S>
constexpr Attr kDetectionAttrs[] = {
    QX_NUM("EnableDay", S, EnableDay).Def(1),
    QX_NUM("EnableNight", S, EnableNight).Def(1),
    QX_NUM("Threshold", S, Threshold).Def(75),
    QX_NUM("Sensitivity", S, Sensitivity).Def(6),
    QX_NUM("xPos", S, xPos).Def(0),
    QX_NUM("yPos", S, yPos).Def(0),
    QX_NUM("width", S, width).Def(100),
    QX_NUM("height", S, height).Def(100).Suffix(""),
};
template <class S>
constexpr Attr kDrawRectAttrs[] = {QX_NUM("drawrect", S, drawrect)};
// Cannot reuse kOutputAudioActionsSpec, whose AlarmAction has no attributes; this one needs
// drawrect, while the child rules stay the same.
template <class S>
constexpr ElementSpec kDetectionActionsSpec =
    Element("AlarmAction", Layout::Blanks, kDrawRectAttrs<S>).Children(kOutputAudioActions<S>);

// The polygon is what sets person detection apart from face detection; the other two children
// match.
constexpr Child kVideoPDChildren[] = {
    QX_CHILD_HERE(kPolygonSpec),
    QX_CHILD(PdAlarm, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kDetectionActionsSpec<PdAlarm>),
};
// Prepare supplies what the attribute table cannot: drawrect and the output action both belong to
// the AlarmAction child.
constexpr ElementSpec kVideoPDSpec = Element("VideoPD", Layout::Blanks, kDetectionAttrs<PdAlarm>)
                                         .Children(kVideoPDChildren)
                                         .Record(sizeof(PdAlarm))
                                         .Zeroes(Zero::Always)
                                         .Prepare(&PrepareDetection<PdAlarm>);

constexpr Child kFaceDetectChildren[] = {
    QX_CHILD(FdAlarm, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kDetectionActionsSpec<FdAlarm>),
};
constexpr ElementSpec kFaceDetectSpec = Element("FaceDetect", Layout::Blanks, kDetectionAttrs<FdAlarm>)
                                            .Children(kFaceDetectChildren)
                                            .Record(sizeof(FdAlarm))
                                            .Zeroes(Zero::Always)
                                            .Prepare(&PrepareDetection<FdAlarm>);

// PrepareAlarmConfig copies the default of every row into the record as a 32-bit number. Each row
// here must therefore be such a number field with a numeric default; a text row would break that
// loop.
constexpr Attr kTempHumidityAttrs[] = {
    QX_NUM("temp_enable", TempHumidityAlarm, temp_enable).Def(1),
    QX_NUM("temp_upper_limit", TempHumidityAlarm, temp_upper_limit).Def(90),
    QX_NUM("temp_lower_limit", TempHumidityAlarm, temp_lower_limit).Def(15),
    QX_NUM("temp_range_lower", TempHumidityAlarm, temp_range_lower).Def(-50),
    QX_NUM("temp_range_upper", TempHumidityAlarm, temp_range_upper).Def(100),
    QX_NUM("humidity_enable", TempHumidityAlarm, humidity_enable).Def(1),
    QX_NUM("humidity_upper_limit", TempHumidityAlarm, humidity_upper_limit).Def(95),
    QX_NUM("humidity_lower_limit", TempHumidityAlarm, humidity_lower_limit).Def(10),
    QX_NUM("humidity_range_lower", TempHumidityAlarm, humidity_range_lower).Def(0),
    QX_NUM("humidity_range_upper", TempHumidityAlarm, humidity_range_upper).Def(100),
};
// Here an AlarmOutputAction child is read as an IOOutputAction: the older form never arises.
constexpr Child kTempHumidityActions[] = {
    OutputActionRule<TempHumidityAlarm>(),
    QX_CHILD_HOOK("AlarmOutputAction", TempHumidityAlarm, IOOutputAction, &ReadIOOutputAction, nullptr),
};
constexpr ElementSpec kTempHumidityActionsSpec = Container("AlarmAction").Children(kTempHumidityActions);
constexpr Child kTempHumidityChildren[] = {QX_CHILD_HERE(kTempHumidityActionsSpec)};
// Uses PrepareOutputAction and not PrepareDetection, since this record is not given a drawrect
// value.
constexpr ElementSpec kTempHumiditySpec = Element("Temp_humidity", Layout::Lines, kTempHumidityAttrs)
                                              .Children(kTempHumidityChildren)
                                              .Record(sizeof(TempHumidityAlarm))
                                              .Zeroes(Zero::Always)
                                              .Prepare(&PrepareOutputAction<TempHumidityAlarm>);

namespace {

// Defaults that must hold when an element is absent; Threshold, Sensitivity and the output
// action defaults are set by the element readers, when the element is present.
void PrepareAlarmConfig(void* cfg, ReadState&) {
    auto* c = static_cast<AlarmConfig*>(cfg);
    PdAlarm& pd = c->PdAlarm;
    // Repeats the defaults of kDetectionAttrs for a text without a VideoPD element. The xPos and
    // yPos defaults are 0, as in a zeroed record, so they need no line. Threshold is not 75 in
    // this case but stays 0.
    pd.EnableDay = pd.EnableNight = pd.drawrect = 1;
    pd.width = pd.height = 100;
    FdAlarm& fd = c->FdAlarm;
    // The same presets for a text without a FaceDetect element; keep them equal to the
    // person-detection ones, as both share one attribute table.
    fd.EnableDay = fd.EnableNight = fd.drawrect = 1;
    fd.width = fd.height = 100;
    TempHumidityAlarm& th = c->TempHumidityAlarm;
    // Takes the values from the table instead of repeating them: the row for temp_upper_limit, for
    // example, puts 90 at that field's offset. A new row is covered without a change here.
    for (const Attr& a : kTempHumidityAttrs)
        memcpy(reinterpret_cast<char*>(&th) + a.offset, &a.defNumber, sizeof(int32_t));
}

}  // namespace

// ---- the section, children in the writer's order

constexpr Child kAlarmConfigChildren[] = {
    QX_CHILD(AlarmConfig, InputAlarm, kInputAlarmSpec),
    QX_CHILD(AlarmConfig, MotionDetectAlarm, kMotionDetectAlarmSpec),
    QX_CHILD(AlarmConfig, VideoLostAlarm, kVideoLostAlarmSpec),
    QX_CHILD(AlarmConfig, VideoCoverAlarm, kVideoCoverAlarmSpec),
    QX_CHILD(AlarmConfig, StorageFullAlarm, kStorageFullAlarmSpec),
    QX_CHILD(AlarmConfig, AudioAlarm, kAudioAlarmSpec),
    QX_CHILD(AlarmConfig, VideoGateAlarm, kVideoGateSpec),
    QX_CHILD(AlarmConfig, PdAlarm, kVideoPDSpec),
    QX_CHILD(AlarmConfig, FdAlarm, kFaceDetectSpec),
    QX_CHILD(AlarmConfig, TempHumidityAlarm, kTempHumiditySpec),
    QX_CHILD(AlarmConfig, OutputAlarm, kOutputAlarmSpec),
};
// The root of all the tables. Its prepare hook fills in defaults for absent elements, and its
// finish hook then works on the section as a whole, with the outputs and the actions both in
// place.
constexpr ElementSpec kAlarmConfigSpec = Container("AlarmConfig")
                                             .Children(kAlarmConfigChildren)
                                             .Record(sizeof(AlarmConfig))
                                             .Zeroes(Zero::Always)
                                             .Prepare(&PrepareAlarmConfig)
                                             .Finish(&FinishAlarmConfig);

}  // namespace alarm
}  // namespace qxcfg

// Converters of the alarm section: the actions an alarm triggers, the classic alarm sources
// (AlarmXml.cpp), the detection alarms, the whole AlarmConfig and the fix-up of the older
// single-output action form (SmartAlarmXml.cpp).
//
// The output action of an alarm is in one of two forms: the IOOutputAction form, and the older
// form AlarmOutputAction that its reader leaves in the same 36 bytes, marked by the word
// QX_LEGACY_OUTPUT_MARKER where the current form holds entry 0's Enable. The readers of single
// alarms hand that form to their caller as read; the AlarmConfig reader converts it wherever it
// stands (AlarmConfigFixup). The output-action writer never writes the marker's raw words: it
// writes the converted form.
#pragma once

#include "config/AlarmConfig.h"
#include "config/ConfigSchema.h"
#include "config/TimeSchedule.h"

// ---- reader entries: the first element of the name anywhere in xml into the record; 0, or -1
// when the text does not parse (with a trace line) or holds no such element.
int Alarm_getInputByXml(InputAlarm* cfg, const char* xml);
int InputAlarm_getAlarmChannelCfgByXml(AlarmChannel* cfg, const char* xml);
int Alarm_getOutputByXml(OutputAlarm* cfg, const char* xml);
int OutputAlarm_getOutputChannelCfgByXml(OutputChannel* cfg, const char* xml);
int Alarm_getMotionDetectByXml(MotionDetectAlarm* cfg, const char* xml);
int Alarm_getVideoLostByXml(VideoLostAlarm* cfg, const char* xml);
int Alarm_getVideoCoverByXml(VideoCoverAlarm* cfg, const char* xml);
int Alarm_getStorageFullByXml(StorageFullAlarm* cfg, const char* xml);
int Alarm_getAudioByXml(AudioAlarm* cfg, const char* xml);
int Alarm_getVideoGateByXml(VideoGateAlarm* cfg, const char* xml);  // element VideoGate
int Alarm_getPdByXml(PdAlarm* cfg, const char* xml);                // element VideoPD
int Alarm_getFdByXml(FdAlarm* cfg, const char* xml);                // element FaceDetect
int Alarm_getTempHumidityByXml(TempHumidityAlarm* cfg, const char* xml);  // element Temp_humidity
// The whole section, followed by the fix-up.
int GetAlarmConfigByXml(AlarmConfig* cfg, const char* xml);

// ---- writer entries: the element's text on the C heap (XmlFree), nullptr for a nullptr record.
char* XmlGetAlarmConfig(const AlarmConfig* cfg);
char* XmlGetInputAlarmConfig(const InputAlarm* cfg);
char* XmlGetOutputAlarmConfig(const OutputAlarm* cfg);
char* XmlGetMDAlarmConfig(const MotionDetectAlarm* cfg);
char* XmlGetVlAlarmConfig(const VideoLostAlarm* cfg);
char* XmlGetVCAlarmConfig(const VideoCoverAlarm* cfg);
char* XmlGetSFAlarmConfig(const StorageFullAlarm* cfg);
char* XmlGetAudioAlarmConfig(const AudioAlarm* cfg);
char* XmlGetVideoGateAlarmConfig(const VideoGateAlarm* cfg);
char* XmlGetPdAlarmConfig(const PdAlarm* cfg);
char* XmlGetFdAlarmConfig(const FdAlarm* cfg);
char* XmlGetTempHumidityAlarmConfig(const TempHumidityAlarm* cfg);

// ---- element readers (element, record) -> 0.
int Alarm_getInput(qxcfg::XmlElem element, InputAlarm* cfg);  // does not zero; entries beyond count kept
int InputAlarm_getAlarmChannelCfg(qxcfg::XmlElem element, AlarmChannel* cfg);
int Alarm_getOutput(qxcfg::XmlElem element, OutputAlarm* cfg);
int OutputAlarm_getOutputChannelCfg(qxcfg::XmlElem element, OutputChannel* cfg);
int Alarm_getMotionDetect(qxcfg::XmlElem element, MotionDetectAlarm* cfg);
int Alarm_getVideoLost(qxcfg::XmlElem element, VideoLostAlarm* cfg);
int Alarm_getVideoCover(qxcfg::XmlElem element, VideoCoverAlarm* cfg);
int Alarm_getStorageFull(qxcfg::XmlElem element, StorageFullAlarm* cfg);
int Alarm_getAudio(qxcfg::XmlElem element, AudioAlarm* cfg);
int Alarm_getIOOutputAction(qxcfg::XmlElem element, IOOutputAction* action);
// The older form into the block (count 1, the marker, Enable, PortIndex, trigger, Duration).
int Alarm_getAlarmOutputAction(qxcfg::XmlElem element, IOOutputAction* action);
int Alarm_getOutputChannelAction(qxcfg::XmlElem element, OutputChannelAction* entry);
// 0 when a child named as ActionType was taken, -1 otherwise.
int Alarm_getPTZAction(qxcfg::XmlElem element, PTZAction* action);
int Alarm_getPresetPosition(qxcfg::XmlElem element, PresetPosition* param);
int Alarm_getPositionLoop(qxcfg::XmlElem element, PositionLoop* param);
int Alarm_getPositionWalk(qxcfg::XmlElem element, PositionWalk* param);
int Alarm_getPTZPosition(qxcfg::XmlElem element, PTZPosition* position);
int Alarm_getAudioPlayAction(qxcfg::XmlElem element, AudioPlayAction* action);
int InternalGetAlarmCfg(qxcfg::XmlElem element, AlarmConfig* cfg);  // runs the fix-up
int Alarm_getVideoGate(qxcfg::XmlElem element, VideoGateAlarm* cfg);
int Alarm_getPd(qxcfg::XmlElem element, PdAlarm* cfg);
int Alarm_getFd(qxcfg::XmlElem element, FdAlarm* cfg);
int Alarm_getTempHumidity(qxcfg::XmlElem element, TempHumidityAlarm* cfg);
int Alarm_getPolygon(qxcfg::XmlElem element, PdAlarm* cfg);  // points and PointCnt
int Alarm_getPoint(qxcfg::XmlElem element, DetectPoint* point);

// ---- element writers: a new text on the C heap (XmlFree), nullptr for a nullptr record.
char* MakeAlarmConfigXml(const AlarmConfig* cfg);
char* MakeInputAlarmXml(const InputAlarm* cfg);
char* MakeOutputAlarmXml(const OutputAlarm* cfg);
char* MakeMotionDetectAlarmXml(const MotionDetectAlarm* cfg);
char* MakeVideoLostAlarmXml(const VideoLostAlarm* cfg);
char* MakeVideoCoverAlarmXml(const VideoCoverAlarm* cfg);
char* MakeStorageFullAlarmXml(const StorageFullAlarm* cfg);
char* MakeAudioAlarmXml(const AudioAlarm* cfg);
char* MakeVideoGateAlarmXml(const VideoGateAlarm* cfg);
char* MakeVideoPDAlarmXml(const PdAlarm* cfg);
char* MakeFaceDetectAlarmXml(const FdAlarm* cfg);
char* MakeTempHumidityAlarmXml(const TempHumidityAlarm* cfg);
char* MakePolygonXml(const PdAlarm* cfg);
// Four OutputChannelAction lines whatever count says; a block in the older form is written as
// the fix-up converts it.
char* MakeIOOutputActionXml(const IOOutputAction* action);
// nullptr (and a trace line) for an ActionType that names none of the three forms.
char* MakePtzActionXml(const PTZAction* action);
char* MakePresetPositionXml(const PresetPosition* param);
char* MakePositionLoopXml(const PositionLoop* param);
char* MakePositionWalkXml(const PositionWalk* param);
char* MakeAudioPlayActionXml(const AudioPlayAction* action);

// ---- the older output-action form.
// True when the block's second word is the marker.
bool IsLegacyOutputAction(const IOOutputAction* action);
// A block in the older form becomes count 1 with entry 0 Enable the old Enable and PortIndex 1
// (the old PortIndex is dropped), and the first OutputChannel of out takes PortIndex 1, DayEnable
// and NightEnable 1, the old Duration and TriggerType "HIGH" or "LOW"; out's count becomes 1.
// 1 when converted; 0 (nothing changed) for a block in the current form.
int ConvertLegacyOutputAction(IOOutputAction* action, OutputAlarm* out);
// Entries k = 0..3: an Enable other than 0 or 1 becomes 0, PortIndex becomes k + 1. -> 0.
int NormalizeIOOutputAction(IOOutputAction* action);
// Converts every block in the older form (input channels 0 to 3, motion, video loss, video
// cover, storage full, line crossing, person and face detection, in this order, so the last one
// decides the first OutputChannel), normalises every block but the temperature alarm's and
// finishes OutputAlarm as its reader does. 1 when a block was converted, else 0.
int AlarmConfigFixup(AlarmConfig* cfg);

// ---------------------------------------------------------------------------------------------
// The section tables.
namespace qxcfg {
namespace alarm {

void FinishOutputChannelAction(void* entry, ReadState& st);
void FinishIOOutputAction(void* action, ReadState& st);
void PrepareAlarmOutputAction(void* action, ReadState& st);
void ReadLegacyTrigger(const Attr& attr, void* action, const char* value, ReadState& st);
void FinishOutputAlarm(void* cfg, ReadState& st);
void PrepareAlarmConfig(void* cfg, ReadState& st);
void FinishAlarmConfig(void* cfg, ReadState& st);
void WritePointCount(const Attr& attr, const void* cfg, XmlBuf& out, const char* suffix);

// The output action as the detection readers preset it: count 1, entry 0 Enable 0, PortIndex 1.
inline void PresetOutputAction(IOOutputAction* a) {
    a->count = 1;
    a->channel[0].Enable = 0;
    a->channel[0].PortIndex = 1;
}
template <class S>
void PrepareOutputAction(void* record, ReadState&) {
    PresetOutputAction(&static_cast<S*>(record)->IOOutputAction);
}
// Person and face detection: drawrect (an attribute of the AlarmAction child) and the output action.
template <class S>
void PrepareDetection(void* record, ReadState& st) {
    static_cast<S*>(record)->drawrect = 1;
    PrepareOutputAction<S>(record, st);
}

// Runs an element reader by its table; -> 0 (what every alarm reader returns).
template <class T>
int ReadBy(const ElementSpec& spec, XmlElem element, T* record) {
    ReadElement(spec, element, record);
    return 0;
}

inline constexpr ChildReadFn kReadIOOutputAction = &ReaderOf<IOOutputAction, &Alarm_getIOOutputAction>;
inline constexpr ChildReadFn kReadAlarmOutputAction = &ReaderOf<IOOutputAction, &Alarm_getAlarmOutputAction>;
inline constexpr ChildWriteFn kWriteIOOutputAction = &WriterOf<IOOutputAction, &MakeIOOutputActionXml>;
inline constexpr ChildReadFn kReadPTZAction = &ReaderOf<PTZAction, &Alarm_getPTZAction>;
inline constexpr ChildWriteFn kWritePTZAction = &WriterOf<PTZAction, &MakePtzActionXml>;

// ---- actions

inline constexpr Attr kOutputChannelActionAttrs[] = {
    QX_NUM("Enable", OutputChannelAction, Enable),
    QX_NUM("PortIndex", OutputChannelAction, PortIndex),
};
inline constexpr ElementSpec kOutputChannelActionSpec =
    Element("OutputChannelAction", Layout::Blanks, kOutputChannelActionAttrs)
        .LeafClose("/> \r\n")
        .Record(sizeof(OutputChannelAction))
        .Zeroes(Zero::Always)
        .Finish(&FinishOutputChannelAction);

inline constexpr Child kIOOutputActionChildren[] = {
    QX_LIST(IOOutputAction, channel, count, kOutputChannelActionSpec).WriteAll()};
inline constexpr ElementSpec kIOOutputActionSpec = Container("IOOutputAction")
                                                       .Children(kIOOutputActionChildren)
                                                       .Record(sizeof(IOOutputAction))
                                                       .Zeroes(Zero::Always)
                                                       .Finish(&FinishIOOutputAction);

// The older form is only read.
inline constexpr Attr kAlarmOutputActionAttrs[] = {
    QX_NUM("Enable", AlarmOutputAction, Enable).Def(0),
    QX_NUM("PortIndex", AlarmOutputAction, PortIndex).Def(1),
    QX_NUM("Duration", AlarmOutputAction, Duration).Def(10),
    QX_HOOK("TriggerType", &ReadLegacyTrigger, nullptr),
};
inline constexpr ElementSpec kAlarmOutputActionSpec = Element("AlarmOutputAction", Layout::Lines, kAlarmOutputActionAttrs)
                                                          .Record(sizeof(AlarmOutputAction))
                                                          .Prepare(&PrepareAlarmOutputAction);

inline constexpr Attr kPTZPositionAttrs[] = {QX_NUM("PositionIndex", PTZPosition, PositionIndex)};
inline constexpr ElementSpec kPTZPositionSpec =
    Element("PTZPosition", Layout::Lines, kPTZPositionAttrs).Record(sizeof(PTZPosition));

// Every PTZPosition child over the one preset: the last one wins.
static_assert(offsetof(PresetPosition, PositionIndex) == offsetof(PTZPosition, PositionIndex), "preset layout");
inline constexpr Child kPresetPositionChildren[] = {QX_CHILD_HERE(kPTZPositionSpec)};
inline constexpr ElementSpec kPresetPositionSpec =
    Container("PresetPosition").Children(kPresetPositionChildren).Record(sizeof(PresetPosition));

inline constexpr Attr kPositionLoopAttrs[] = {
    QX_NUM("Interval", PositionLoop, Interval),
    QX_NUM("Duration", PositionLoop, Duration),
};
inline constexpr Child kPositionLoopChildren[] = {QX_LIST(PositionLoop, position, count, kPTZPositionSpec)};
inline constexpr ElementSpec kPositionLoopSpec = Element("PositionLoop", Layout::Lines, kPositionLoopAttrs)
                                                     .Children(kPositionLoopChildren)
                                                     .Record(sizeof(PositionLoop));

inline constexpr Attr kPositionWalkAttrs[] = {
    QX_NUM("Interval", PositionWalk, Interval),
    QX_NUM("WalkCount", PositionWalk, WalkCount),
};
inline constexpr Child kPositionWalkChildren[] = {QX_LIST(PositionWalk, position, count, kPTZPositionSpec)};
inline constexpr ElementSpec kPositionWalkSpec = Element("PositionWalk", Layout::Lines, kPositionWalkAttrs)
                                                     .Children(kPositionWalkChildren)
                                                     .Record(sizeof(PositionWalk));

// The head of PTZAction; the parameter child follows ActionType (code, AlarmXml.cpp).
inline constexpr Attr kPTZActionAttrs[] = {
    QX_NUM("Enable", PTZAction, Enable),
    QX_TEXT("ActionType", PTZAction, ActionType),
};
inline constexpr ElementSpec kPTZActionHeadSpec =
    Element("PTZAction", Layout::Lines, kPTZActionAttrs).LeafClose(">\r\n").Record(sizeof(PTZAction));

inline constexpr Attr kAudioPlayActionAttrs[] = {
    QX_NUM("Enable", AudioPlayAction, Enable),
    QX_NUM("Times", AudioPlayAction, Times).Def(1),
    QX_NUM("Intervel", AudioPlayAction, Intervel).Def(0),
    QX_TEXT("FileName", AudioPlayAction, FileName),
};
inline constexpr ElementSpec kAudioPlayActionSpec = Element("AudioPlayAction", Layout::Blanks, kAudioPlayActionAttrs)
                                                        .Record(sizeof(AudioPlayAction))
                                                        .Zeroes(Zero::Always);

// ---- the AlarmAction child, whose actions land in the alarm's own record

template <class S>
constexpr Child OutputActionRule() {
    return QX_CHILD_HOOK("IOOutputAction", S, IOOutputAction, kReadIOOutputAction, kWriteIOOutputAction);
}
template <class S>
constexpr Child LegacyActionRule() {
    return QX_CHILD_HOOK("AlarmOutputAction", S, IOOutputAction, kReadAlarmOutputAction, nullptr);
}
template <class S>
constexpr Child PtzActionRule() {
    return QX_CHILD_HOOK("PTZAction", S, PTZAction, kReadPTZAction, kWritePTZAction);
}
template <class S>
constexpr Child AudioActionRule() {
    return QX_CHILD(S, AudioPlayAction, kAudioPlayActionSpec);
}

// Output, PTZ and sound actions.
template <class S>
inline constexpr Child kAllActions[] = {OutputActionRule<S>(), LegacyActionRule<S>(), PtzActionRule<S>(),
                                        AudioActionRule<S>()};
template <class S>
inline constexpr ElementSpec kAllActionsSpec = Container("AlarmAction").Children(kAllActions<S>);

// The output action only.
template <class S>
inline constexpr Child kOutputActions[] = {OutputActionRule<S>(), LegacyActionRule<S>()};
template <class S>
inline constexpr ElementSpec kOutputActionsSpec = Container("AlarmAction").Children(kOutputActions<S>);

// Output and sound actions.
template <class S>
inline constexpr Child kOutputAudioActions[] = {OutputActionRule<S>(), LegacyActionRule<S>(), AudioActionRule<S>()};
template <class S>
inline constexpr ElementSpec kOutputAudioActionsSpec = Container("AlarmAction").Children(kOutputAudioActions<S>);

// ---- classic alarm sources

inline constexpr Attr kAlarmChannelAttrs[] = {
    QX_NUM("PortIndex", AlarmChannel, PortIndex),
    QX_TEXT("ChannelType", AlarmChannel, ChannelType),
    QX_TEXT("TriggerType", AlarmChannel, TriggerType),
    QX_NUM("Enable", AlarmChannel, Enable),
};
inline constexpr Child kAlarmChannelChildren[] = {
    QX_CHILD(AlarmChannel, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kAllActionsSpec<AlarmChannel>),
};
inline constexpr ElementSpec kAlarmChannelSpec = Element("AlarmChannel", Layout::Lines, kAlarmChannelAttrs)
                                                     .Children(kAlarmChannelChildren)
                                                     .Record(sizeof(AlarmChannel))
                                                     .Zeroes(Zero::Always);

inline constexpr Child kInputAlarmChildren[] = {QX_LIST(InputAlarm, channel, count, kAlarmChannelSpec)};
inline constexpr ElementSpec kInputAlarmSpec =
    Container("InputAlarm").Children(kInputAlarmChildren).Record(sizeof(InputAlarm));

inline constexpr Attr kOutputChannelAttrs[] = {
    QX_NUM("PortIndex", OutputChannel, PortIndex),
    QX_TEXT("ChannelType", OutputChannel, ChannelType).Def("output"),
    QX_TEXT("TriggerType", OutputChannel, TriggerType).Def("HIGH"),
    QX_NUM("Duration", OutputChannel, Duration).Def(10),
    QX_NUM("DayEnable", OutputChannel, DayEnable).Def(1),
    QX_NUM("NightEnable", OutputChannel, NightEnable).Def(1),
};
inline constexpr ElementSpec kOutputChannelSpec = Element("OutputChannel", Layout::Lines, kOutputChannelAttrs)
                                                      .Record(sizeof(OutputChannel))
                                                      .Zeroes(Zero::Always);

inline constexpr Child kOutputAlarmChildren[] = {QX_LIST(OutputAlarm, channel, count, kOutputChannelSpec).WriteAll()};
inline constexpr ElementSpec kOutputAlarmSpec = Container("OutputAlarm")
                                                    .Children(kOutputAlarmChildren)
                                                    .Record(sizeof(OutputAlarm))
                                                    .Zeroes(Zero::Always)
                                                    .Finish(&FinishOutputAlarm);

inline constexpr Attr kMotionDetectAttrs[] = {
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
inline constexpr Child kMotionDetectChildren[] = {
    QX_CHILD(MotionDetectAlarm, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kAllActionsSpec<MotionDetectAlarm>),
};
inline constexpr ElementSpec kMotionDetectAlarmSpec = Element("MotionDetectAlarm", Layout::Lines, kMotionDetectAttrs)
                                                          .Children(kMotionDetectChildren)
                                                          .Record(sizeof(MotionDetectAlarm));

// Video loss and video cover share their layout.
template <class S>
inline constexpr Attr kVideoAlarmAttrs[] = {QX_NUM("Enable", S, Enable)};
template <class S>
inline constexpr Child kVideoAlarmChildren[] = {
    QX_CHILD(S, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kOutputActionsSpec<S>),
};
inline constexpr ElementSpec kVideoLostAlarmSpec = Element("VideoLostAlarm", Layout::Lines, kVideoAlarmAttrs<VideoLostAlarm>)
                                                       .Children(kVideoAlarmChildren<VideoLostAlarm>)
                                                       .Record(sizeof(VideoLostAlarm));
inline constexpr ElementSpec kVideoCoverAlarmSpec =
    Element("VideoCoverAlarm", Layout::Lines, kVideoAlarmAttrs<VideoCoverAlarm>)
        .Children(kVideoAlarmChildren<VideoCoverAlarm>)
        .Record(sizeof(VideoCoverAlarm));

inline constexpr Attr kStorageFullAttrs[] = {
    QX_NUM("Enable", StorageFullAlarm, Enable),
    QX_NUM("Threshold", StorageFullAlarm, Threshold),
};
inline constexpr Child kStorageFullChildren[] = {QX_CHILD_HERE(kOutputActionsSpec<StorageFullAlarm>)};
inline constexpr ElementSpec kStorageFullAlarmSpec = Element("StorageFullAlarm", Layout::Lines, kStorageFullAttrs)
                                                         .Children(kStorageFullChildren)
                                                         .Record(sizeof(StorageFullAlarm));

inline constexpr Attr kAudioAlarmAttrs[] = {
    QX_NUM("enable_babycry", AudioAlarm, enable_babycry),
    QX_NUM("sensity_babycry", AudioAlarm, sensity_babycry),
    QX_NUM("enable_lsd", AudioAlarm, enable_lsd),
    QX_NUM("sensity_lsd", AudioAlarm, sensity_lsd),
};
inline constexpr ElementSpec kAudioAlarmSpec =
    Element("AudioAlarm", Layout::Lines, kAudioAlarmAttrs).Record(sizeof(AudioAlarm)).Zeroes(Zero::Always);

// ---- detection alarms

inline constexpr Attr kGateLineAttrs[] = {
    QX_NUM("fromx", VideoGateLine, fromx),
    QX_NUM("fromy", VideoGateLine, fromy),
    QX_NUM("tox", VideoGateLine, tox),
    QX_NUM("toy", VideoGateLine, toy).Suffix(""),
};
inline constexpr ElementSpec kLine1Spec = Element("Line1", Layout::Blanks, kGateLineAttrs).Record(sizeof(VideoGateLine));
inline constexpr ElementSpec kLine2Spec = Element("Line2", Layout::Blanks, kGateLineAttrs).Record(sizeof(VideoGateLine));

inline constexpr Attr kVideoGateAttrs[] = {
    QX_NUM("Enable", VideoGateAlarm, Enable),
    QX_NUM("Sensitivity", VideoGateAlarm, Sensitivity).Def(90).Suffix(""),
};
inline constexpr Child kVideoGateChildren[] = {
    QX_CHILD(VideoGateAlarm, Line1, kLine1Spec),
    QX_CHILD(VideoGateAlarm, Line2, kLine2Spec),
    QX_CHILD(VideoGateAlarm, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kOutputAudioActionsSpec<VideoGateAlarm>),
};
inline constexpr ElementSpec kVideoGateSpec = Element("VideoGate", Layout::Blanks, kVideoGateAttrs)
                                                  .Children(kVideoGateChildren)
                                                  .Record(sizeof(VideoGateAlarm))
                                                  .Zeroes(Zero::Always);

inline constexpr Attr kPointAttrs[] = {QX_NUM("x", DetectPoint, x).Suffix("  "), QX_NUM("y", DetectPoint, y).Suffix("")};
inline constexpr ElementSpec kPointSpec = Element("Point", Layout::Blanks, kPointAttrs).Record(sizeof(DetectPoint));

// Over the person-detection record: PointCnt becomes the number of points taken, and is written
// as the number of points written.
inline constexpr Attr kPolygonAttrs[] = {QX_NUM("PointCnt", PdAlarm, PointCnt).Suffix("").WriteWith(&WritePointCount)};
inline constexpr Child kPolygonChildren[] = {QX_LIST(PdAlarm, points, PointCnt, kPointSpec)};
inline constexpr ElementSpec kPolygonSpec =
    Element("Polygon__", Layout::Blanks, kPolygonAttrs).Children(kPolygonChildren);

// Person and face detection share their head and their AlarmAction with drawrect.
template <class S>
inline constexpr Attr kDetectionAttrs[] = {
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
inline constexpr Attr kDrawRectAttrs[] = {QX_NUM("drawrect", S, drawrect)};
template <class S>
inline constexpr ElementSpec kDetectionActionsSpec =
    Element("AlarmAction", Layout::Blanks, kDrawRectAttrs<S>).Children(kOutputAudioActions<S>);

inline constexpr Child kVideoPDChildren[] = {
    QX_CHILD_HERE(kPolygonSpec),
    QX_CHILD(PdAlarm, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kDetectionActionsSpec<PdAlarm>),
};
inline constexpr ElementSpec kVideoPDSpec = Element("VideoPD", Layout::Blanks, kDetectionAttrs<PdAlarm>)
                                                .Children(kVideoPDChildren)
                                                .Record(sizeof(PdAlarm))
                                                .Zeroes(Zero::Always)
                                                .Prepare(&PrepareDetection<PdAlarm>);

inline constexpr Child kFaceDetectChildren[] = {
    QX_CHILD(FdAlarm, TimeSpanList, kEnableTimeListSpec),
    QX_CHILD_HERE(kDetectionActionsSpec<FdAlarm>),
};
inline constexpr ElementSpec kFaceDetectSpec = Element("FaceDetect", Layout::Blanks, kDetectionAttrs<FdAlarm>)
                                                   .Children(kFaceDetectChildren)
                                                   .Record(sizeof(FdAlarm))
                                                   .Zeroes(Zero::Always)
                                                   .Prepare(&PrepareDetection<FdAlarm>);

inline constexpr Attr kTempHumidityAttrs[] = {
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
inline constexpr Child kTempHumidityActions[] = {
    OutputActionRule<TempHumidityAlarm>(),
    QX_CHILD_HOOK("AlarmOutputAction", TempHumidityAlarm, IOOutputAction, kReadIOOutputAction, nullptr),
};
inline constexpr ElementSpec kTempHumidityActionsSpec = Container("AlarmAction").Children(kTempHumidityActions);
inline constexpr Child kTempHumidityChildren[] = {QX_CHILD_HERE(kTempHumidityActionsSpec)};
inline constexpr ElementSpec kTempHumiditySpec = Element("Temp_humidity", Layout::Lines, kTempHumidityAttrs)
                                                     .Children(kTempHumidityChildren)
                                                     .Record(sizeof(TempHumidityAlarm))
                                                     .Zeroes(Zero::Always)
                                                     .Prepare(&PrepareOutputAction<TempHumidityAlarm>);

// ---- the section, children in the writer's order

inline constexpr Child kAlarmConfigChildren[] = {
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
inline constexpr ElementSpec kAlarmConfigSpec = Container("AlarmConfig")
                                                    .Children(kAlarmConfigChildren)
                                                    .Record(sizeof(AlarmConfig))
                                                    .Zeroes(Zero::Always)
                                                    .Prepare(&PrepareAlarmConfig)
                                                    .Finish(&FinishAlarmConfig);

}  // namespace alarm
}  // namespace qxcfg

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
int Alarm_getVideoGateByXml(VideoGateAlarm* cfg, const char* xml);        // element VideoGate
int Alarm_getPdByXml(PdAlarm* cfg, const char* xml);                      // element VideoPD
int Alarm_getFdByXml(FdAlarm* cfg, const char* xml);                      // element FaceDetect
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
// The section tables (AlarmSchema.cpp, where their hooks are defined), for the converters and the
// tests that walk them.
namespace qxcfg {
namespace alarm {

// Actions.
extern const ElementSpec kOutputChannelActionSpec;
extern const ElementSpec kIOOutputActionSpec;
extern const ElementSpec kAlarmOutputActionSpec;  // the older form, read only
extern const ElementSpec kPTZPositionSpec;
extern const ElementSpec kPresetPositionSpec;
extern const ElementSpec kPositionLoopSpec;
extern const ElementSpec kPositionWalkSpec;
extern const ElementSpec kPTZActionHeadSpec;  // Enable and ActionType; the parameters follow ActionType
extern const ElementSpec kAudioPlayActionSpec;
// Classic sources.
extern const ElementSpec kAlarmChannelSpec;
extern const ElementSpec kInputAlarmSpec;
extern const ElementSpec kOutputChannelSpec;
extern const ElementSpec kOutputAlarmSpec;
extern const ElementSpec kMotionDetectAlarmSpec;
extern const ElementSpec kVideoLostAlarmSpec;
extern const ElementSpec kVideoCoverAlarmSpec;
extern const ElementSpec kStorageFullAlarmSpec;
extern const ElementSpec kAudioAlarmSpec;
// Detection alarms and the section.
extern const ElementSpec kVideoGateSpec;
extern const ElementSpec kPointSpec;
extern const ElementSpec kPolygonSpec;  // over a PdAlarm
extern const ElementSpec kVideoPDSpec;
extern const ElementSpec kFaceDetectSpec;
extern const ElementSpec kTempHumiditySpec;
extern const ElementSpec kAlarmConfigSpec;  // runs AlarmConfigFixup after reading

// What the OutputAlarm reader does after its walk: entry k gets PortIndex k + 1, and an entry
// whose TriggerType is empty gets Duration 10, DayEnable and NightEnable 1, "HIGH", "output".
void FinishOutputChannels(OutputAlarm* out);

// Runs an element reader by its table; -> 0 (what every alarm reader returns).
template <class T>
int ReadBy(const ElementSpec& spec, XmlElem element, T* record) {
    ReadElement(spec, element, record);
    return 0;
}

}  // namespace alarm
}  // namespace qxcfg

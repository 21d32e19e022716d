// Detection alarms (line crossing, person and face detection, temperature and humidity), the
// whole AlarmConfig section and the fix-up of the older output-action form.
#include <cstring>

#include "config/AlarmXml.h"

using qxcfg::XmlElem;
namespace alarm = qxcfg::alarm;

// The caller must pass a valid record, since cfg is used without a check. The result is nonzero
// when at least one block was converted, which tells the caller that the record now differs from
// what was read.
int AlarmConfigFixup(AlarmConfig* cfg) {
    // Every convertible block, in the order that decides the first OutputChannel: the input
    // channels first, then the other sources.
    IOOutputAction* const blocks[] = {
        &cfg->InputAlarm.channel[0].IOOutputAction,
        &cfg->InputAlarm.channel[1].IOOutputAction,
        &cfg->InputAlarm.channel[2].IOOutputAction,
        &cfg->InputAlarm.channel[3].IOOutputAction,
        &cfg->MotionDetectAlarm.IOOutputAction,
        &cfg->VideoLostAlarm.IOOutputAction,
        &cfg->VideoCoverAlarm.IOOutputAction,
        &cfg->StorageFullAlarm.IOOutputAction,
        &cfg->VideoGateAlarm.IOOutputAction,
        &cfg->PdAlarm.IOOutputAction,
        &cfg->FdAlarm.IOOutputAction,
    };
    // All conversions share this one output section, so a block converted later works on what the
    // earlier ones left in it.
    OutputAlarm& out = cfg->OutputAlarm;
    // The results are combined with a bitwise OR because every block has to be visited; a
    // short-circuiting OR would stop converting after the first success.
    int converted = 0;
    for (IOOutputAction* block : blocks) converted |= ConvertLegacyOutputAction(block, &out);
    // The temperature alarm's block is neither converted nor normalised: its reader never
    // leaves the older form.
    for (IOOutputAction* block : blocks) NormalizeIOOutputAction(block);
    // The type is filled in only after a conversion and only when it is empty, so a type already
    // configured is kept and a record without older blocks gets none from here.
    if (converted && out.channel[0].ChannelType[0] == '\0')
        CopyAttrString(out.channel[0].ChannelType, sizeof out.channel[0].ChannelType, "output");
    // Runs on every call, converted or not, and comes last so that it works on the channels with
    // the type already in place.
    alarm::FinishOutputChannels(&out);
    return converted;
}

// ---- element readers

int InternalGetAlarmCfg(XmlElem element, AlarmConfig* cfg) {
    // The element readers differ only in the spec they pass; the spec and the record type must
    // belong together, because the spec addresses fields by offset.
    return alarm::ReadBy(alarm::kAlarmConfigSpec, element, cfg);
}

int Alarm_getVideoGate(XmlElem element, VideoGateAlarm* cfg) {
    return alarm::ReadBy(alarm::kVideoGateSpec, element, cfg);
}

// The names differ between the two sides: PdAlarm goes with kVideoPDSpec and FdAlarm with
// kFaceDetectSpec, here and in the text readers and writers.
int Alarm_getPd(XmlElem element, PdAlarm* cfg) { return alarm::ReadBy(alarm::kVideoPDSpec, element, cfg); }

int Alarm_getFd(XmlElem element, FdAlarm* cfg) { return alarm::ReadBy(alarm::kFaceDetectSpec, element, cfg); }

int Alarm_getTempHumidity(XmlElem element, TempHumidityAlarm* cfg) {
    return alarm::ReadBy(alarm::kTempHumiditySpec, element, cfg);
}

// The polygon has no record of its own: its spec works on the PdAlarm, so the caller passes the
// whole alarm and not a point array.
int Alarm_getPolygon(XmlElem element, PdAlarm* cfg) { return alarm::ReadBy(alarm::kPolygonSpec, element, cfg); }

// Fills just the one point handed in; choosing its place among the points is up to the caller.
int Alarm_getPoint(XmlElem element, DetectPoint* point) { return alarm::ReadBy(alarm::kPointSpec, element, point); }

// ---- reader entries

int GetAlarmConfigByXml(AlarmConfig* cfg, const char* xml) {
    // The text readers parse and search for themselves, then use the same specs as the element
    // readers above.
    return QX_CFG_READ_ENTRY(alarm::kAlarmConfigSpec, cfg, xml);
}

int Alarm_getVideoGateByXml(VideoGateAlarm* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kVideoGateSpec, cfg, xml);
}

int Alarm_getPdByXml(PdAlarm* cfg, const char* xml) { return QX_CFG_READ_ENTRY(alarm::kVideoPDSpec, cfg, xml); }

int Alarm_getFdByXml(FdAlarm* cfg, const char* xml) { return QX_CFG_READ_ENTRY(alarm::kFaceDetectSpec, cfg, xml); }

int Alarm_getTempHumidityByXml(TempHumidityAlarm* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kTempHumiditySpec, cfg, xml);
}

// ---- writers and writer entries

char* MakeAlarmConfigXml(const AlarmConfig* cfg) { return qxcfg::WriteElement(alarm::kAlarmConfigSpec, cfg); }

// Each writer uses the spec of its reader, so both directions follow one table.
char* MakeVideoGateAlarmXml(const VideoGateAlarm* cfg) { return qxcfg::WriteElement(alarm::kVideoGateSpec, cfg); }

char* MakeVideoPDAlarmXml(const PdAlarm* cfg) { return qxcfg::WriteElement(alarm::kVideoPDSpec, cfg); }

char* MakeFaceDetectAlarmXml(const FdAlarm* cfg) { return qxcfg::WriteElement(alarm::kFaceDetectSpec, cfg); }

char* MakeTempHumidityAlarmXml(const TempHumidityAlarm* cfg) {
    return qxcfg::WriteElement(alarm::kTempHumiditySpec, cfg);
}

// Takes the whole PdAlarm, as Alarm_getPolygon does, because the spec's offsets count from its
// start.
char* MakePolygonXml(const PdAlarm* cfg) { return qxcfg::WriteElement(alarm::kPolygonSpec, cfg); }

// The XmlGet functions only forward, and the caller takes over the text that the Make function
// returns.
char* XmlGetAlarmConfig(const AlarmConfig* cfg) { return MakeAlarmConfigXml(cfg); }

char* XmlGetVideoGateAlarmConfig(const VideoGateAlarm* cfg) { return MakeVideoGateAlarmXml(cfg); }

char* XmlGetPdAlarmConfig(const PdAlarm* cfg) { return MakeVideoPDAlarmXml(cfg); }

char* XmlGetFdAlarmConfig(const FdAlarm* cfg) { return MakeFaceDetectAlarmXml(cfg); }

char* XmlGetTempHumidityAlarmConfig(const TempHumidityAlarm* cfg) { return MakeTempHumidityAlarmXml(cfg); }

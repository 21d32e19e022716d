// Alarm actions and the classic alarm sources: inputs, outputs, motion, video loss, video cover,
// storage full and sound detection.
#include "config/AlarmXml.h"

#include <cstring>

using qxcfg::XmlElem;
namespace alarm = qxcfg::alarm;

namespace {

// The parameter block's element for an ActionType, compared exactly within its field; nullptr
// for any other text.
const char* ActionForm(const PTZAction& a) {
    // Each string is both a value of ActionType and the name of the parameter element, which is
    // why one list serves for both.
    static const char* const kForms[] = {"PresetPosition", "PositionLoop", "PositionWalk"};
    // The length is bounded by the field, so a text that fills ActionType without a terminator
    // does not run into the next member.
    const size_t n = strnlen(a.ActionType, sizeof a.ActionType);
    // Length and bytes must both agree, so neither "Preset" nor "presetposition" matches
    // "PresetPosition".
    for (const char* form : kForms)
        if (strlen(form) == n && memcmp(form, a.ActionType, n) == 0) return form;
    return nullptr;
}

}  // namespace

// ---- the older output-action form

bool IsLegacyOutputAction(const IOOutputAction* action) {
    // Copies the raw bits, so the signed field can be compared with the unsigned marker without
    // reading it through a pointer of another type.
    uint32_t word;
    memcpy(&word, &action->channel[0].Enable, sizeof word);
    return word == QX_LEGACY_OUTPUT_MARKER;
}

// Covers all entries regardless of count. For a block that may hold the older form, call
// ConvertLegacyOutputAction first: this function overwrites the Enable word that holds the marker,
// as well as each PortIndex.
int NormalizeIOOutputAction(IOOutputAction* action) {
    for (int k = 0; k < QX_ALARM_OUTPUTS; ++k) {
        OutputChannelAction& e = action->channel[k];
        if (e.Enable != 0 && e.Enable != 1) e.Enable = 0;
        e.PortIndex = k + 1;
    }
    return 0;
}

// Splits an older block in two: the on/off state stays in the action, while duration and trigger
// level move to the output's own settings. Returns 1 after a conversion, or 0 with both records
// untouched when the marker is absent.
int ConvertLegacyOutputAction(IOOutputAction* action, OutputAlarm* out) {
    if (!IsLegacyOutputAction(action)) return 0;
    AlarmOutputAction legacy;
    // The older values must be saved before the memset, because both forms occupy the same bytes.
    memcpy(&legacy, action, sizeof legacy);
    memset(action, 0, sizeof *action);
    action->count = 1;
    // Enable is copied as it stands; limiting it to 0 or 1 is left to NormalizeIOOutputAction.
    action->channel[0].Enable = legacy.Enable;
    action->channel[0].PortIndex = 1;

    // Every conversion writes to the same first output. When several older blocks are converted
    // against one OutputAlarm, the last one decides Duration and TriggerType.
    out->count = 1;
    OutputChannel& ch = out->channel[0];
    ch.PortIndex = 1;
    ch.DayEnable = 1;
    ch.NightEnable = 1;
    ch.Duration = legacy.Duration;
    CopyAttrString(ch.TriggerType, sizeof ch.TriggerType, legacy.TriggerHigh ? "HIGH" : "LOW");
    return 1;
}

// ---- action readers

int Alarm_getIOOutputAction(XmlElem element, IOOutputAction* action) {
    return alarm::ReadBy(alarm::kIOOutputActionSpec, element, action);
}

// Reads through a local record of the older type and copies the bytes back. The result is always
// 0, whatever was found in the element.
int Alarm_getAlarmOutputAction(XmlElem element, IOOutputAction* action) {
    AlarmOutputAction legacy;
    // Starting from the block's present bytes keeps the value of anything the reader does not set.
    memcpy(&legacy, action, sizeof legacy);
    qxcfg::ReadElement(alarm::kAlarmOutputActionSpec, element, &legacy);
    memcpy(action, &legacy, sizeof legacy);
    return 0;
}

int Alarm_getOutputChannelAction(XmlElem element, OutputChannelAction* entry) {
    return alarm::ReadBy(alarm::kOutputChannelActionSpec, element, entry);
}

// The head must be read first, because ActionType decides which child is taken. Returns 0 if a
// child of that name was found and -1 if not; the head stays stored in both cases.
int Alarm_getPTZAction(XmlElem element, PTZAction* action) {
    qxcfg::ReadElement(alarm::kPTZActionHeadSpec, element, action);
    const size_t n = strnlen(action->ActionType, sizeof action->ActionType);
    bool taken = false;
    for (XmlElem child = element.FirstChild(); child; child = child.NextSibling()) {
        const char* name = child.Name();
        // Children of another form are skipped: with ActionType "PositionLoop", a PositionWalk
        // child is ignored. An empty ActionType matches nothing. The loop does not stop at a
        // match, so repeated children are read in turn into the same parameter block.
        if (n == 0 || strlen(name) != n || memcmp(name, action->ActionType, n) != 0) continue;
        taken = true;
        if (strcmp(name, "PresetPosition") == 0)
            Alarm_getPresetPosition(child, &action->param.PresetPosition);
        else if (strcmp(name, "PositionLoop") == 0)
            Alarm_getPositionLoop(child, &action->param.PositionLoop);
        else if (strcmp(name, "PositionWalk") == 0)
            Alarm_getPositionWalk(child, &action->param.PositionWalk);
    }
    return taken ? 0 : -1;
}

int Alarm_getPresetPosition(XmlElem element, PresetPosition* param) {
    return alarm::ReadBy(alarm::kPresetPositionSpec, element, param);
}

int Alarm_getPositionLoop(XmlElem element, PositionLoop* param) {
    return alarm::ReadBy(alarm::kPositionLoopSpec, element, param);
}

int Alarm_getPositionWalk(XmlElem element, PositionWalk* param) {
    return alarm::ReadBy(alarm::kPositionWalkSpec, element, param);
}

// Reads a single position with the same spec that the preset, loop and walk forms use for their
// children.
int Alarm_getPTZPosition(XmlElem element, PTZPosition* position) {
    return alarm::ReadBy(alarm::kPTZPositionSpec, element, position);
}

int Alarm_getAudioPlayAction(XmlElem element, AudioPlayAction* action) {
    return alarm::ReadBy(alarm::kAudioPlayActionSpec, element, action);
}

// ---- alarm readers

int Alarm_getInput(XmlElem element, InputAlarm* cfg) { return alarm::ReadBy(alarm::kInputAlarmSpec, element, cfg); }

// Reads one channel by itself, with the spec that kInputAlarmSpec applies to each entry of its
// list, so both ways give the same rules.
int InputAlarm_getAlarmChannelCfg(XmlElem element, AlarmChannel* cfg) {
    return alarm::ReadBy(alarm::kAlarmChannelSpec, element, cfg);
}

int Alarm_getOutput(XmlElem element, OutputAlarm* cfg) { return alarm::ReadBy(alarm::kOutputAlarmSpec, element, cfg); }

int OutputAlarm_getOutputChannelCfg(XmlElem element, OutputChannel* cfg) {
    return alarm::ReadBy(alarm::kOutputChannelSpec, element, cfg);
}

int Alarm_getMotionDetect(XmlElem element, MotionDetectAlarm* cfg) {
    return alarm::ReadBy(alarm::kMotionDetectAlarmSpec, element, cfg);
}

int Alarm_getVideoLost(XmlElem element, VideoLostAlarm* cfg) {
    return alarm::ReadBy(alarm::kVideoLostAlarmSpec, element, cfg);
}

int Alarm_getVideoCover(XmlElem element, VideoCoverAlarm* cfg) {
    return alarm::ReadBy(alarm::kVideoCoverAlarmSpec, element, cfg);
}

int Alarm_getStorageFull(XmlElem element, StorageFullAlarm* cfg) {
    return alarm::ReadBy(alarm::kStorageFullAlarmSpec, element, cfg);
}

int Alarm_getAudio(XmlElem element, AudioAlarm* cfg) { return alarm::ReadBy(alarm::kAudioAlarmSpec, element, cfg); }

// ---- reader entries

int Alarm_getInputByXml(InputAlarm* cfg, const char* xml) {
    // The entries that take text have the record first and the XML second, the reverse of the
    // element readers above.
    return QX_CFG_READ_ENTRY(alarm::kInputAlarmSpec, cfg, xml);
}

int InputAlarm_getAlarmChannelCfgByXml(AlarmChannel* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kAlarmChannelSpec, cfg, xml);
}

int Alarm_getOutputByXml(OutputAlarm* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kOutputAlarmSpec, cfg, xml);
}

int OutputAlarm_getOutputChannelCfgByXml(OutputChannel* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kOutputChannelSpec, cfg, xml);
}

int Alarm_getMotionDetectByXml(MotionDetectAlarm* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kMotionDetectAlarmSpec, cfg, xml);
}

int Alarm_getVideoLostByXml(VideoLostAlarm* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kVideoLostAlarmSpec, cfg, xml);
}

int Alarm_getVideoCoverByXml(VideoCoverAlarm* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kVideoCoverAlarmSpec, cfg, xml);
}

int Alarm_getStorageFullByXml(StorageFullAlarm* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kStorageFullAlarmSpec, cfg, xml);
}

int Alarm_getAudioByXml(AudioAlarm* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(alarm::kAudioAlarmSpec, cfg, xml);
}

// ---- action writers

char* MakeIOOutputActionXml(const IOOutputAction* action) {
    if (!action) return nullptr;
    if (!IsLegacyOutputAction(action)) return qxcfg::WriteElement(alarm::kIOOutputActionSpec, action);
    // The older form's words are no output lines: write the block the fix-up makes of it.
    IOOutputAction converted = *action;
    // The conversion also needs an output record to write to. Duration and trigger level land here
    // and are dropped, since this element has no place for them.
    OutputAlarm unused;
    memset(&unused, 0, sizeof unused);
    // Works on the copy, so the caller's block keeps its older form. Conversion comes before
    // normalizing, which then gives the zeroed entries their numbers 1, 2, 3 and so on.
    ConvertLegacyOutputAction(&converted, &unused);
    NormalizeIOOutputAction(&converted);
    return qxcfg::WriteElement(alarm::kIOOutputActionSpec, &converted);
}

char* MakePtzActionXml(const PTZAction* action) {
    if (!action) return nullptr;
    // The form is checked before anything is written, so an unknown ActionType yields nullptr and
    // never a half-built element.
    const char* form = ActionForm(*action);
    if (!form) {
        QX_CFG_TRACE();
        return nullptr;
    }
    // The last branch stands for PositionWalk only because form is one of exactly three names
    // here. A name added to kForms needs its own branch, or it would be written as a walk.
    const qxcfg::ElementSpec& param = strcmp(form, "PresetPosition") == 0 ? alarm::kPresetPositionSpec
                                      : strcmp(form, "PositionLoop") == 0 ? alarm::kPositionLoopSpec
                                                                          : alarm::kPositionWalkSpec;
    qxcfg::XmlBuf out;
    // Writes the opening tag only, since the head's spec ends in ">"; the three appends must stay
    // in this order.
    qxcfg::AppendElement(out, alarm::kPTZActionHeadSpec, action);
    // The same address serves all three specs, so each form has to begin at the start of param.
    qxcfg::AppendElement(out, param, &action->param);
    out.Append("</PTZAction>\r\n");
    return out.Release();
}

char* MakePresetPositionXml(const PresetPosition* param) {
    return qxcfg::WriteElement(alarm::kPresetPositionSpec, param);
}

char* MakePositionLoopXml(const PositionLoop* param) { return qxcfg::WriteElement(alarm::kPositionLoopSpec, param); }

char* MakePositionWalkXml(const PositionWalk* param) { return qxcfg::WriteElement(alarm::kPositionWalkSpec, param); }

char* MakeAudioPlayActionXml(const AudioPlayAction* action) {
    return qxcfg::WriteElement(alarm::kAudioPlayActionSpec, action);
}

// ---- alarm writers and writer entries

char* MakeInputAlarmXml(const InputAlarm* cfg) { return qxcfg::WriteElement(alarm::kInputAlarmSpec, cfg); }

// Through the list's spec, every output is written with the fields the record holds now; the
// numbering and defaults of FinishOutputChannels are applied on reading, not here.
char* MakeOutputAlarmXml(const OutputAlarm* cfg) { return qxcfg::WriteElement(alarm::kOutputAlarmSpec, cfg); }

char* MakeMotionDetectAlarmXml(const MotionDetectAlarm* cfg) {
    return qxcfg::WriteElement(alarm::kMotionDetectAlarmSpec, cfg);
}

char* MakeVideoLostAlarmXml(const VideoLostAlarm* cfg) { return qxcfg::WriteElement(alarm::kVideoLostAlarmSpec, cfg); }

char* MakeVideoCoverAlarmXml(const VideoCoverAlarm* cfg) {
    return qxcfg::WriteElement(alarm::kVideoCoverAlarmSpec, cfg);
}

char* MakeStorageFullAlarmXml(const StorageFullAlarm* cfg) {
    return qxcfg::WriteElement(alarm::kStorageFullAlarmSpec, cfg);
}

char* MakeAudioAlarmXml(const AudioAlarm* cfg) { return qxcfg::WriteElement(alarm::kAudioAlarmSpec, cfg); }

// The XmlGet functions only forward to the matching Make function, so both names give the same
// text for the same record.
char* XmlGetInputAlarmConfig(const InputAlarm* cfg) { return MakeInputAlarmXml(cfg); }

char* XmlGetOutputAlarmConfig(const OutputAlarm* cfg) { return MakeOutputAlarmXml(cfg); }

char* XmlGetMDAlarmConfig(const MotionDetectAlarm* cfg) { return MakeMotionDetectAlarmXml(cfg); }

char* XmlGetVlAlarmConfig(const VideoLostAlarm* cfg) { return MakeVideoLostAlarmXml(cfg); }

char* XmlGetVCAlarmConfig(const VideoCoverAlarm* cfg) { return MakeVideoCoverAlarmXml(cfg); }

char* XmlGetSFAlarmConfig(const StorageFullAlarm* cfg) { return MakeStorageFullAlarmXml(cfg); }

char* XmlGetAudioAlarmConfig(const AudioAlarm* cfg) { return MakeAudioAlarmXml(cfg); }

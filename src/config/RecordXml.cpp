// The record section: common storage settings, scheduled recording and the event recordings
// and snapshots. The tables are here beside their hooks, so that their compile-time checks can
// see them.
#include "config/RecordXml.h"

#include <cstring>

using qxcfg::XmlElem;

namespace qxcfg {

namespace {

// recordFileKeeyDays: the converted number's low 16 bits, widened with their sign.
void WidenLow16(const Attr& a, void* record, ReadState&) {
    // The field is located through the rule's offset, so the hook works for whichever int32_t
    // attribute it is attached to. The value goes through memcpy in both directions because the
    // record is only known as raw bytes here.
    char* field = static_cast<char*>(record) + a.offset;
    int32_t v;
    memcpy(&v, field, sizeof v);
    // Masking is done unsigned so that negative input has a defined bit pattern; the subtraction
    // then restores the sign. 32767 stays 32767, 32768 becomes -32768, 65535 becomes -1 and 70000
    // becomes 4464.
    int32_t low = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFu);
    if (low >= 0x8000) low -= 0x10000;
    memcpy(field, &low, sizeof low);
}

// One table serves reading and writing, so a changed name or field takes effect in both
// directions. Only the last rule carries a hook; it corrects the number already stored in the
// record.
constexpr Attr kCommonAttrs[] = {
    QX_NUM("LocalEnable", Common, LocalEnable),
    QX_TEXT("StorageSequence", Common, StorageSequence),
    QX_NUM("RemoteEnable", Common, RemoteEnable),
    QX_TEXT("MountParam", Common, MountParam),
    QX_TEXT("StoragePolicy", Common, StoragePolicy),
    QX_NUM("RecordFileSize", Common, RecordFileSize),
    QX_NUM("timelapseEnable", Common, timelapseEnable),
    QX_NUM("recordFileKeeyDays", Common, recordFileKeeyDays).OnRead(&WidenLow16),
};

// No rule here has a default, so after the zeroing requested by the spec an absent number is 0 and
// an absent text is empty.
constexpr Attr kScheduleRecordAttrs[] = {
    QX_NUM("Stream", ScheduleRecord, Stream),
    QX_TEXT("FileFormat", ScheduleRecord, FileFormat),
    QX_TEXT("MediaType", ScheduleRecord, MediaType),
    QX_NUM("LocalStore", ScheduleRecord, LocalStore),
    QX_NUM("RemoteStore", ScheduleRecord, RemoteStore),
    QX_NUM("JpegInterval", ScheduleRecord, JpegInterval),
    QX_NUM("FtpUpload", ScheduleRecord, FtpUpload),
    QX_NUM("EmailUpload", ScheduleRecord, EmailUpload),
};
// The time spans have a spec of their own; their format is changed there, not in the schedule's
// table.
constexpr Child kScheduleRecordChildren[] = {QX_CHILD(ScheduleRecord, TimeSpanList, kEnableTimeListSpec)};

// Stream needs its explicit default because the zeroed record would otherwise leave 0 for an
// element without the attribute. Since StopNoAlarm is not written, a record that is written and
// read back comes out with StopNoAlarm 0.
constexpr Attr kEventRecordAttrs[] = {
    QX_NUM("Stream", EventRecordConfig, Stream).Def(1),
    QX_TEXT("FileFormat", EventRecordConfig, FileFormat),
    QX_TEXT("MediaType", EventRecordConfig, MediaType),
    QX_NUM("PreRecordTime", EventRecordConfig, PreRecordTime),
    QX_NUM("RecordTime", EventRecordConfig, RecordTime),
    QX_NUM("LocalStore", EventRecordConfig, LocalStore),
    QX_NUM("RemoteStore", EventRecordConfig, RemoteStore),
    QX_NUM("FtpUpload", EventRecordConfig, FtpUpload),
    QX_NUM("EmailUpload", EventRecordConfig, EmailUpload),
    QX_NUM("StopNoAlarm", EventRecordConfig, StopNoAlarm).NoWrite(),
};

// Kept separate from the recording table because the offsets refer to EventCaptureConfig. The
// Stream default and the write exclusion must be kept in step with that table by hand.
constexpr Attr kEventCaptureAttrs[] = {
    QX_NUM("PreTakeTime", EventCaptureConfig, PreTakeTime),
    QX_NUM("sendoutInterval", EventCaptureConfig, sendoutInterval),
    QX_NUM("TotalTakeTime", EventCaptureConfig, TotalTakeTime),
    QX_NUM("LocalStore", EventCaptureConfig, LocalStore),
    QX_NUM("RemoteStore", EventCaptureConfig, RemoteStore),
    QX_NUM("FtpUpload", EventCaptureConfig, FtpUpload),
    QX_NUM("EmailUpload", EventCaptureConfig, EmailUpload),
    QX_NUM("Stream", EventCaptureConfig, Stream).Def(1),
    QX_NUM("StopNoAlarm", EventCaptureConfig, StopNoAlarm).NoWrite(),
};

// The three recording elements differ only in their name, so a change to the table or to the
// zeroing reaches them all.
constexpr ElementSpec EventRecordSpec(const char* name) {
    return Element(name, Layout::Lines, kEventRecordAttrs).Record(sizeof(EventRecordConfig)).Zeroes(Zero::Always);
}
constexpr ElementSpec EventCaptureSpec(const char* name) {
    return Element(name, Layout::Lines, kEventCaptureAttrs).Record(sizeof(EventCaptureConfig)).Zeroes(Zero::Always);
}

}  // namespace

// A namespace-scope constexpr has internal linkage by default; the extern declaration in the
// header is what makes this spec and the following ones visible to other source files.
constexpr ElementSpec kRecordCommonSpec =
    Element("Common", Layout::Lines, kCommonAttrs).Record(sizeof(Common)).Zeroes(Zero::Always);
// The zeroing covers the whole ScheduleRecord, including the part filled by the time span child,
// so no spans of an earlier read survive.
constexpr ElementSpec kScheduleRecordSpec = Element("ScheduleRecord", Layout::Lines, kScheduleRecordAttrs)
                                                .Children(kScheduleRecordChildren)
                                                .Record(sizeof(ScheduleRecord))
                                                .Zeroes(Zero::Always);
// Each event has its own spec because the element name is part of it and the section's child table
// tells the events apart by that name.
constexpr ElementSpec kMotionDetectRecordSpec = EventRecordSpec("MotionDetectRecord");
constexpr ElementSpec kMotionDetectCaptureSpec = EventCaptureSpec("MotionDetectCapture");
constexpr ElementSpec kInputAlarmRecordSpec = EventRecordSpec("InputAlarmRecord");
constexpr ElementSpec kInputAlarmCaptureSpec = EventCaptureSpec("InputAlarmCapture");
constexpr ElementSpec kLinkdownRecordSpec = EventRecordSpec("LinkdownRecord");
constexpr ElementSpec kLinkdownCaptureSpec = EventCaptureSpec("LinkdownCapture");

namespace {
// Read by name in any order; written in this order.
constexpr Child kRecordConfigChildren[] = {
    QX_CHILD(RecordConfig, Common, kRecordCommonSpec),
    QX_CHILD(RecordConfig, ScheduleRecord, kScheduleRecordSpec),
    QX_CHILD(RecordConfig, MotionDetectRecord, kMotionDetectRecordSpec),
    QX_CHILD(RecordConfig, MotionDetectCapture, kMotionDetectCaptureSpec),
    QX_CHILD(RecordConfig, InputAlarmRecord, kInputAlarmRecordSpec),
    QX_CHILD(RecordConfig, InputAlarmCapture, kInputAlarmCaptureSpec),
    QX_CHILD(RecordConfig, LinkdownRecord, kLinkdownRecordSpec),
    QX_CHILD(RecordConfig, LinkdownCapture, kLinkdownCaptureSpec),
};
}  // namespace

// The section has no attributes of its own. Its zeroing clears the parts whose element is absent,
// which the child specs alone would not reach.
constexpr ElementSpec kRecordConfigSpec =
    Container("RecordConfig").Children(kRecordConfigChildren).Record(sizeof(RecordConfig)).Zeroes(Zero::Always);

}  // namespace qxcfg

// Starts from text and finds the element itself, while InternalGetRecordCfg starts from an element
// already found; both use the same spec and so fill the record alike.
int GetRecordCfgByXml(RecordConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kRecordConfigSpec, cfg, xml);
}

char* XmlGetRecordConfig(const RecordConfig* cfg) { return MakeRecordConfigXml(cfg); }

// The element's own name is not compared with the spec's, so the caller must pass the right
// element.
int InternalGetRecordCfg(XmlElem element, RecordConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kRecordConfigSpec, element, cfg);
}

int Record_getCommonCfg(XmlElem element, Common* common) {
    return qxcfg::ReadElement(qxcfg::kRecordCommonSpec, element, common);
}

int Record_getScheduleRecordCfg(XmlElem element, ScheduleRecord* schedule) {
    return qxcfg::ReadElement(qxcfg::kScheduleRecordSpec, element, schedule);
}

// The motion spec stands in for all three recording elements: their tables are identical and the
// name in the spec plays no part when an element is handed in directly.
int Record_getRecordCfg(XmlElem element, EventRecordConfig* record) {
    return qxcfg::ReadElement(qxcfg::kMotionDetectRecordSpec, element, record);
}

// Works for the three snapshot elements for the same reason; giving one of them its own table
// would require a separate reader.
int Record_getCaptureCfg(XmlElem element, EventCaptureConfig* capture) {
    return qxcfg::ReadElement(qxcfg::kMotionDetectCaptureSpec, element, capture);
}

char* MakeRecordConfigXml(const RecordConfig* cfg) { return qxcfg::WriteElement(qxcfg::kRecordConfigSpec, cfg); }

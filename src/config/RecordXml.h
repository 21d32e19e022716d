// Converters of the record section (element RecordConfig) between the configuration document
// and the records of RecordConfig.h.
//
// The reader entry takes the record and an XML text and reads the first RecordConfig anywhere
// in it: 0, or -1 when the text gives no document (with a trace line), holds no such element, or
// the record or text is nullptr. The writer entry returns a new text on the C heap that the
// caller releases with XmlFree. Element readers take the element and return 0.
//
// Every reader here zeroes its record first; the event readers then set Stream 1. The children
// of RecordConfig are read in any order and written in the record's order. StopNoAlarm is read
// into the event records but never written; recordFileKeeyDays keeps the low 16 bits of its
// number, widened with their sign.
#pragma once

#include "config/ConfigSchema.h"
#include "config/RecordConfig.h"
#include "config/TimeSchedule.h"

namespace qxcfg {
extern const ElementSpec kRecordConfigSpec;
extern const ElementSpec kRecordCommonSpec;
extern const ElementSpec kScheduleRecordSpec;
extern const ElementSpec kMotionDetectRecordSpec;
extern const ElementSpec kMotionDetectCaptureSpec;
extern const ElementSpec kInputAlarmRecordSpec;
extern const ElementSpec kInputAlarmCaptureSpec;
extern const ElementSpec kLinkdownRecordSpec;
extern const ElementSpec kLinkdownCaptureSpec;
}  // namespace qxcfg

// Reader and writer entries.
int GetRecordCfgByXml(RecordConfig* cfg, const char* xml);
char* XmlGetRecordConfig(const RecordConfig* cfg);

// Element readers.
int InternalGetRecordCfg(qxcfg::XmlElem element, RecordConfig* cfg);
int Record_getCommonCfg(qxcfg::XmlElem element, Common* common);
int Record_getScheduleRecordCfg(qxcfg::XmlElem element, ScheduleRecord* schedule);
int Record_getRecordCfg(qxcfg::XmlElem element, EventRecordConfig* record);    // any of the three elements
int Record_getCaptureCfg(qxcfg::XmlElem element, EventCaptureConfig* capture);  // any of the three elements

// The section's writer.
char* MakeRecordConfigXml(const RecordConfig* cfg);

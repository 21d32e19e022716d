// The weekly schedule (element EnableTimeList into a TimeSpanList), the time-of-day pieces and
// the manual-time request body. The schedule's specs are here so that the alarm and record
// sections embed the schedule as a child rule:
//
//     QX_CHILD(MotionDetectAlarm, TimeSpanList, qxcfg::kEnableTimeListSpec)
#pragma once

#include "config/ConfigSchema.h"
#include "config/ConfigTypes.h"

namespace qxcfg {

// <TimeSpan StartTime=" 8: 0: 0" EndTime="18: 0: 0"/>, one line per attribute; an absent
// attribute leaves its three fields as they were.
inline constexpr Attr kTimeSpanAttrs[] = {
    QX_TIME_HMS("StartTime", TimeSpan, StartHour, StartMinute, StartSecond),
    QX_TIME_HMS("EndTime", TimeSpan, EndHour, EndMinute, EndSecond),
};
inline constexpr ElementSpec kTimeSpanSpec =
    Element("TimeSpan", Layout::Lines, kTimeSpanAttrs).Record(sizeof(TimeSpan));

// <Workday Day="n"> and up to 24 TimeSpan children; count becomes the number taken.
inline constexpr Attr kWorkdayAttrs[] = {QX_NUM("Day", Workday, Day)};
inline constexpr Child kWorkdayChildren[] = {QX_LIST(Workday, timeSpan, count, kTimeSpanSpec)};
inline constexpr ElementSpec kWorkdaySpec =
    Element("Workday", Layout::Lines, kWorkdayAttrs).Children(kWorkdayChildren).Record(sizeof(Workday));

// <EnableTimeList> and up to 8 Workday children; nothing is zeroed first.
inline constexpr Child kEnableTimeListChildren[] = {QX_LIST(TimeSpanList, workday, count, kWorkdaySpec)};
inline constexpr ElementSpec kEnableTimeListSpec =
    Container("EnableTimeList").Children(kEnableTimeListChildren).Record(sizeof(TimeSpanList));

// The manual-time request body "<REQUEST_PARAM \r\n" Time, TimeZone "/>\r\n" (not an element of
// the configuration document).
inline constexpr Attr kTimeManualAttrs[] = {
    QX_TEXT("Time", TimeManualConfig, Time),
    QX_NUM("TimeZone", TimeManualConfig, TimeZone),
};
inline constexpr ElementSpec kTimeManualSpec = Element("REQUEST_PARAM", Layout::Lines, kTimeManualAttrs)
                                                   .Open("<REQUEST_PARAM \r\n")
                                                   .Record(sizeof(TimeManualConfig));

}  // namespace qxcfg

// Reader entry of the schedule: the first EnableTimeList anywhere in the text into the list;
// what the text does not carry keeps the caller's values. 0, or -1 (no document, no element,
// nullptr list or text).
int getTimeSpanByXml(TimeSpanList* list, const char* xml);

// Element readers (element, record) -> 0; they zero nothing.
int GetTimeSpanList(qxcfg::XmlElem element, TimeSpanList* list);
int GetWorkday(qxcfg::XmlElem element, Workday* day);
int GetTimeSpan(qxcfg::XmlElem element, TimeSpan* span);

// Writers: a new text on the C heap (XmlFree), or nullptr for a nullptr record.
char* MakeEnableTimeListXml(const TimeSpanList* list);
char* MakeWorkdayXml(const Workday* day);
char* MakeTimeManualXml(const TimeManualConfig* config);

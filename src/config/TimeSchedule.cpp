/*
 * Pairs the schedule records with their specs and hands both to the shared schema code, so element
 * names, limits and layout are changed in the specs, not here.
 */
#include "config/TimeSchedule.h"

using qxcfg::XmlElem;

int getTimeSpanByXml(TimeSpanList* list, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kEnableTimeListSpec, list, xml);
}

int GetTimeSpanList(XmlElem element, TimeSpanList* list) {
    qxcfg::ReadElement(qxcfg::kEnableTimeListSpec, element, list);
    // Returns 0 whatever the element held, so the result does not show that any field was set.
    return 0;
}

int GetWorkday(XmlElem element, Workday* day) {
    qxcfg::ReadElement(qxcfg::kWorkdaySpec, element, day);
    return 0;
}

int GetTimeSpan(XmlElem element, TimeSpan* span) {
    qxcfg::ReadElement(qxcfg::kTimeSpanSpec, element, span);
    return 0;
}

char* MakeEnableTimeListXml(const TimeSpanList* list) { return qxcfg::WriteElement(qxcfg::kEnableTimeListSpec, list); }

char* MakeWorkdayXml(const Workday* day) { return qxcfg::WriteElement(qxcfg::kWorkdaySpec, day); }

char* MakeTimeManualXml(const TimeManualConfig* config) { return qxcfg::WriteElement(qxcfg::kTimeManualSpec, config); }

/*
 * Records shared by several configuration sections: the weekly schedule of element EnableTimeList,
 * the time of day, and the body of the manual-time request. Plain C records with fixed-width
 * members: their sizes and offsets are part of the C interface.
 */
#ifndef QXNETSDK_CONFIG_CONFIGTYPES_H
#define QXNETSDK_CONFIG_CONFIGTYPES_H

#include <stddef.h>
#include <stdint.h>

/* The layout checks of the records, at compile time. Before C11 a failed check is an array of
 * negative size (every passed one declares the same char[1]). */
#if defined(__cplusplus)
#define QX_CFG_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QX_CFG_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define QX_CFG_ASSERT(cond, msg) extern char qx_cfg_layout_check[(cond) ? 1 : -1]
#endif

/* A time of day as the records hold it: three int32 (12 bytes). */
typedef struct TimeOfDay {
    int32_t hour;
    int32_t minute;
    int32_t second;
} TimeOfDay;
QX_CFG_ASSERT(sizeof(TimeOfDay) == 12, "TimeOfDay size");

/* One span of a schedule day (element TimeSpan): StartTime and EndTime. */
typedef struct TimeSpan {
    int32_t StartHour;
    int32_t StartMinute;
    int32_t StartSecond;
    int32_t EndHour;
    int32_t EndMinute;
    int32_t EndSecond;
} TimeSpan;
QX_CFG_ASSERT(sizeof(TimeSpan) == 24, "TimeSpan size");

#define QX_MAX_TIMESPANS 24
#define QX_MAX_WORKDAYS 8

/* One schedule day (element Workday): Day is 0 Sunday to 6 Saturday, or 7 for every day. */
typedef struct Workday {
    int32_t Day;
    int32_t count; /* TimeSpan entries in use, 0 to 24 */
    TimeSpan timeSpan[QX_MAX_TIMESPANS];
} Workday;
QX_CFG_ASSERT(sizeof(Workday) == 584, "Workday size");
QX_CFG_ASSERT(offsetof(Workday, count) == 4, "Workday count");
QX_CFG_ASSERT(offsetof(Workday, timeSpan) == 8, "Workday spans");

/* The weekly schedule (element EnableTimeList), embedded in the alarm and record sections. */
typedef struct TimeSpanList {
    int32_t count; /* Workday entries in use, 0 to 8 */
    Workday workday[QX_MAX_WORKDAYS];
} TimeSpanList;
QX_CFG_ASSERT(sizeof(TimeSpanList) == 4676, "TimeSpanList size");
QX_CFG_ASSERT(offsetof(TimeSpanList, workday) == 4, "TimeSpanList entries");

/* Input of the manual-time request: the date and time text as the device expects it. */
typedef struct TimeManualConfig {
    char Time[128];
    int32_t TimeZone;
} TimeManualConfig;
QX_CFG_ASSERT(sizeof(TimeManualConfig) == 132, "TimeManualConfig size");
QX_CFG_ASSERT(offsetof(TimeManualConfig, TimeZone) == 128, "TimeManualConfig TimeZone");

#endif /* QXNETSDK_CONFIG_CONFIGTYPES_H */

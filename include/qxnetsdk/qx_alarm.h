/* One alarm reported by a device. The status callback receives it with the code
 * LINK_EVENT_ALARM; an alarm with the code ALARM_CODE_SERIAL_DATA goes to the serial-data
 * callback instead, with the size sizeof(AlarmItem). */
#ifndef QXNETSDK_QX_ALARM_H
#define QXNETSDK_QX_ALARM_H

#include "qx_types.h"

/* Alarm_code of serial-port data the device passes through. */
#define ALARM_CODE_SERIAL_DATA 24

/* 168 bytes, little-endian, no padding. A field the device did not send is 0 (or empty). */
typedef struct AlarmItem {
    int32_t Year;         /* time of the alarm, the device's local time */
    int32_t Month;
    int32_t Day;
    int32_t WDay;         /* day of the week */
    int32_t Hour;
    int32_t Minute;
    int32_t Second;
    int32_t Alarm_code;   /* what raised the alarm */
    int32_t Alarm_flag;
    int32_t Alarm_level;
    char Alarm_data[128]; /* GB2312 text, NUL-terminated */
} AlarmItem;

#if defined(__cplusplus)
#define QX_ALARM_ASSERT(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QX_ALARM_ASSERT(cond, what) _Static_assert(cond, what)
#endif
#ifdef QX_ALARM_ASSERT
QX_ALARM_ASSERT(sizeof(AlarmItem) == 168, "AlarmItem is 168 bytes");
QX_ALARM_ASSERT(offsetof(AlarmItem, WDay) == 12, "AlarmItem.WDay at 12");
QX_ALARM_ASSERT(offsetof(AlarmItem, Second) == 24, "AlarmItem.Second at 24");
QX_ALARM_ASSERT(offsetof(AlarmItem, Alarm_code) == 28, "AlarmItem.Alarm_code at 28");
QX_ALARM_ASSERT(offsetof(AlarmItem, Alarm_flag) == 32, "AlarmItem.Alarm_flag at 32");
QX_ALARM_ASSERT(offsetof(AlarmItem, Alarm_level) == 36, "AlarmItem.Alarm_level at 36");
QX_ALARM_ASSERT(offsetof(AlarmItem, Alarm_data) == 40, "AlarmItem.Alarm_data at 40");
#undef QX_ALARM_ASSERT
#endif

#endif /* QXNETSDK_QX_ALARM_H */

/*
 * Records of the record section (element RecordConfig): common storage settings, scheduled
 * recording with its weekly schedule, and a recording and a snapshot element for each of three
 * events (motion detection, alarm input, network link down). Plain C records; sizes and offsets
 * are part of the C interface.
 */
#ifndef QXNETSDK_CONFIG_RECORDCONFIG_H
#define QXNETSDK_CONFIG_RECORDCONFIG_H

#include "ConfigTypes.h"

/* Common storage settings (element Common). Each field carries its attribute's name. */
typedef struct Common {
    int32_t LocalEnable;
    int32_t RemoteEnable;
    char StorageSequence[256];
    char MountParam[256];
    char StoragePolicy[32];
    int16_t timelapseEnable;
    int16_t RecordFileSize;
    int32_t recordFileKeeyDays; /* read as a 16-bit value widened with its sign: -32768 to 32767 */
} Common;
QX_CFG_ASSERT(sizeof(Common) == 560, "Common size");
QX_CFG_ASSERT(offsetof(Common, RemoteEnable) == 4, "Common RemoteEnable");
QX_CFG_ASSERT(offsetof(Common, StorageSequence) == 8, "Common StorageSequence");
QX_CFG_ASSERT(offsetof(Common, MountParam) == 264, "Common MountParam");
QX_CFG_ASSERT(offsetof(Common, StoragePolicy) == 520, "Common StoragePolicy");
QX_CFG_ASSERT(offsetof(Common, timelapseEnable) == 552, "Common timelapseEnable");
QX_CFG_ASSERT(offsetof(Common, RecordFileSize) == 554, "Common RecordFileSize");
QX_CFG_ASSERT(offsetof(Common, recordFileKeeyDays) == 556, "Common recordFileKeeyDays");

/* Scheduled recording (element ScheduleRecord) with its weekly schedule. */
typedef struct ScheduleRecord {
    int32_t Stream;
    char FileFormat[32];
    char MediaType[32];
    int32_t LocalStore;
    int32_t RemoteStore;
    struct TimeSpanList TimeSpanList; /* child EnableTimeList */
    int32_t JpegInterval;
    int32_t FtpUpload;
    int32_t EmailUpload;
} ScheduleRecord;
QX_CFG_ASSERT(sizeof(ScheduleRecord) == 4764, "ScheduleRecord size");
QX_CFG_ASSERT(offsetof(ScheduleRecord, FileFormat) == 4, "ScheduleRecord FileFormat");
QX_CFG_ASSERT(offsetof(ScheduleRecord, MediaType) == 36, "ScheduleRecord MediaType");
QX_CFG_ASSERT(offsetof(ScheduleRecord, LocalStore) == 68, "ScheduleRecord LocalStore");
QX_CFG_ASSERT(offsetof(ScheduleRecord, RemoteStore) == 72, "ScheduleRecord RemoteStore");
QX_CFG_ASSERT(offsetof(ScheduleRecord, TimeSpanList) == 76, "ScheduleRecord TimeSpanList");
QX_CFG_ASSERT(offsetof(ScheduleRecord, JpegInterval) == 4752, "ScheduleRecord JpegInterval");
QX_CFG_ASSERT(offsetof(ScheduleRecord, FtpUpload) == 4756, "ScheduleRecord FtpUpload");
QX_CFG_ASSERT(offsetof(ScheduleRecord, EmailUpload) == 4760, "ScheduleRecord EmailUpload");

/* Recording on an event (elements MotionDetectRecord, InputAlarmRecord, LinkdownRecord). */
typedef struct EventRecordConfig {
    int32_t Stream; /* 1 when the element does not carry it */
    char FileFormat[32];
    char MediaType[32];
    int32_t PreRecordTime;
    int32_t RecordTime;
    int32_t LocalStore;
    int32_t RemoteStore;
    int32_t FtpUpload;
    int32_t EmailUpload;
    int32_t StopNoAlarm; /* read, never written */
} EventRecordConfig;
QX_CFG_ASSERT(sizeof(EventRecordConfig) == 96, "EventRecordConfig size");
QX_CFG_ASSERT(offsetof(EventRecordConfig, FileFormat) == 4, "EventRecordConfig FileFormat");
QX_CFG_ASSERT(offsetof(EventRecordConfig, MediaType) == 36, "EventRecordConfig MediaType");
QX_CFG_ASSERT(offsetof(EventRecordConfig, PreRecordTime) == 68, "EventRecordConfig PreRecordTime");
QX_CFG_ASSERT(offsetof(EventRecordConfig, RecordTime) == 72, "EventRecordConfig RecordTime");
QX_CFG_ASSERT(offsetof(EventRecordConfig, LocalStore) == 76, "EventRecordConfig LocalStore");
QX_CFG_ASSERT(offsetof(EventRecordConfig, RemoteStore) == 80, "EventRecordConfig RemoteStore");
QX_CFG_ASSERT(offsetof(EventRecordConfig, FtpUpload) == 84, "EventRecordConfig FtpUpload");
QX_CFG_ASSERT(offsetof(EventRecordConfig, EmailUpload) == 88, "EventRecordConfig EmailUpload");
QX_CFG_ASSERT(offsetof(EventRecordConfig, StopNoAlarm) == 92, "EventRecordConfig StopNoAlarm");

/* Snapshots on an event (elements MotionDetectCapture, InputAlarmCapture, LinkdownCapture). */
typedef struct EventCaptureConfig {
    int16_t PreTakeTime;
    int16_t sendoutInterval;
    int32_t TotalTakeTime;
    int32_t LocalStore;
    int32_t RemoteStore;
    int32_t FtpUpload;
    int32_t EmailUpload;
    int32_t StopNoAlarm; /* read, never written */
    int32_t Stream;      /* 1 when the element does not carry it */
} EventCaptureConfig;
QX_CFG_ASSERT(sizeof(EventCaptureConfig) == 32, "EventCaptureConfig size");
QX_CFG_ASSERT(offsetof(EventCaptureConfig, sendoutInterval) == 2, "EventCaptureConfig sendoutInterval");
QX_CFG_ASSERT(offsetof(EventCaptureConfig, TotalTakeTime) == 4, "EventCaptureConfig TotalTakeTime");
QX_CFG_ASSERT(offsetof(EventCaptureConfig, LocalStore) == 8, "EventCaptureConfig LocalStore");
QX_CFG_ASSERT(offsetof(EventCaptureConfig, RemoteStore) == 12, "EventCaptureConfig RemoteStore");
QX_CFG_ASSERT(offsetof(EventCaptureConfig, FtpUpload) == 16, "EventCaptureConfig FtpUpload");
QX_CFG_ASSERT(offsetof(EventCaptureConfig, EmailUpload) == 20, "EventCaptureConfig EmailUpload");
QX_CFG_ASSERT(offsetof(EventCaptureConfig, StopNoAlarm) == 24, "EventCaptureConfig StopNoAlarm");
QX_CFG_ASSERT(offsetof(EventCaptureConfig, Stream) == 28, "EventCaptureConfig Stream");

/* The section; members carry their elements' names. */
typedef struct RecordConfig {
    struct Common Common;
    struct ScheduleRecord ScheduleRecord;
    struct EventRecordConfig MotionDetectRecord;
    struct EventCaptureConfig MotionDetectCapture;
    struct EventRecordConfig InputAlarmRecord;
    struct EventCaptureConfig InputAlarmCapture;
    struct EventRecordConfig LinkdownRecord;
    struct EventCaptureConfig LinkdownCapture;
} RecordConfig;
QX_CFG_ASSERT(sizeof(RecordConfig) == 5708, "RecordConfig size");
QX_CFG_ASSERT(offsetof(RecordConfig, ScheduleRecord) == 560, "RecordConfig ScheduleRecord");
QX_CFG_ASSERT(offsetof(RecordConfig, MotionDetectRecord) == 5324, "RecordConfig MotionDetectRecord");
QX_CFG_ASSERT(offsetof(RecordConfig, MotionDetectCapture) == 5420, "RecordConfig MotionDetectCapture");
QX_CFG_ASSERT(offsetof(RecordConfig, InputAlarmRecord) == 5452, "RecordConfig InputAlarmRecord");
QX_CFG_ASSERT(offsetof(RecordConfig, InputAlarmCapture) == 5548, "RecordConfig InputAlarmCapture");
QX_CFG_ASSERT(offsetof(RecordConfig, LinkdownRecord) == 5580, "RecordConfig LinkdownRecord");
QX_CFG_ASSERT(offsetof(RecordConfig, LinkdownCapture) == 5676, "RecordConfig LinkdownCapture");

#endif /* QXNETSDK_CONFIG_RECORDCONFIG_H */

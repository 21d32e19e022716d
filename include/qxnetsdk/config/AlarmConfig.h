/*
 * Records of the alarm section (element AlarmConfig): the actions an alarm triggers, the alarm
 * sources and the section itself. Plain C records of int32 members and fixed texts; their sizes
 * and offsets are part of the C interface.
 */
#ifndef QXNETSDK_CONFIG_ALARMCONFIG_H
#define QXNETSDK_CONFIG_ALARMCONFIG_H

#include "ConfigTypes.h"

#define QX_ALARM_OUTPUTS 4       /* OutputChannelAction lines of an output action, OutputChannel entries */
#define QX_ALARM_INPUTS 4        /* AlarmChannel entries */
#define QX_PTZ_POSITIONS 20      /* positions of a preset loop or walk */
#define QX_DETECT_POINTS 10      /* points of the person-detection polygon */

/* The word that marks an output action block in the older single-output form: it stands where
 * the current form holds entry 0's Enable. Compare it as an unsigned 32-bit word. */
#define QX_LEGACY_OUTPUT_MARKER 0xAABBCCDDu

/* ---- actions ------------------------------------------------------------------------------ */

/* One line of an output action (element OutputChannelAction): line k drives alarm output k + 1. */
typedef struct OutputChannelAction {
    int32_t Enable; /* 0 or 1 */
    int32_t PortIndex;
} OutputChannelAction;

/* The output action (element IOOutputAction). */
typedef struct IOOutputAction {
    int32_t count; /* OutputChannelAction entries read, 0 to 4 */
    OutputChannelAction channel[QX_ALARM_OUTPUTS];
} IOOutputAction;

/* The older single-output form of the same 36 bytes (element AlarmOutputAction), as its reader
 * leaves it in an alarm's IOOutputAction block. Only the AlarmConfig reader converts it. */
typedef struct AlarmOutputAction {
    int32_t count;       /* 1 */
    uint32_t marker;     /* QX_LEGACY_OUTPUT_MARKER */
    int32_t Enable;      /* attribute Enable, 0 when absent */
    int32_t PortIndex;   /* attribute PortIndex, 1 when absent */
    int32_t TriggerHigh; /* 1 when TriggerType is exactly "HIGH" or absent, else 0 */
    int32_t Duration;    /* attribute Duration, 10 when absent */
    int32_t reserved[3]; /* left as they were */
} AlarmOutputAction;

/* One preset of a PTZ action (element PTZPosition). */
typedef struct PTZPosition {
    int32_t PositionIndex;
} PTZPosition;

/* Parameters of ActionType "PresetPosition": the preset to go to. */
typedef struct PresetPosition {
    int32_t PositionIndex;
} PresetPosition;

/* Parameters of ActionType "PositionLoop". */
typedef struct PositionLoop {
    int32_t Interval;
    int32_t Duration;
    int32_t count; /* positions in use, 0 to 20 */
    PTZPosition position[QX_PTZ_POSITIONS];
} PositionLoop;

/* Parameters of ActionType "PositionWalk". */
typedef struct PositionWalk {
    int32_t Interval;
    int32_t WalkCount;
    int32_t count; /* positions in use, 0 to 20 */
    PTZPosition position[QX_PTZ_POSITIONS];
} PositionWalk;

/* The 92-byte parameter block of a PTZ action; ActionType tells which form is in use. */
typedef union PTZActionParam {
    struct PresetPosition PresetPosition;
    struct PositionLoop PositionLoop;
    struct PositionWalk PositionWalk;
} PTZActionParam;

/* The PTZ action (element PTZAction). */
typedef struct PTZAction {
    int32_t Enable;
    char ActionType[32]; /* "PresetPosition", "PositionLoop" or "PositionWalk" */
    PTZActionParam param;
} PTZAction;

/* The sound action (element AudioPlayAction). */
typedef struct AudioPlayAction {
    int32_t Enable;
    int32_t Times;
    int32_t Intervel;
    char FileName[128];
} AudioPlayAction;

/* ---- alarm sources ------------------------------------------------------------------------ */

/* One alarm input (element AlarmChannel). */
typedef struct AlarmChannel {
    int32_t Enable;
    int32_t PortIndex;
    char ChannelType[32];
    char TriggerType[32];
    struct TimeSpanList TimeSpanList;       /* child EnableTimeList */
    struct IOOutputAction IOOutputAction;   /* AlarmAction child IOOutputAction or AlarmOutputAction */
    struct PTZAction PTZAction;             /* AlarmAction child PTZAction */
    struct AudioPlayAction AudioPlayAction; /* AlarmAction child AudioPlayAction */
} AlarmChannel;

/* The alarm inputs (element InputAlarm). */
typedef struct InputAlarm {
    int32_t count; /* AlarmChannel entries in use, 0 to 4 */
    AlarmChannel channel[QX_ALARM_INPUTS];
} InputAlarm;

/* One alarm output (element OutputChannel). */
typedef struct OutputChannel {
    int32_t PortIndex;
    int32_t DayEnable;
    int32_t NightEnable;
    int32_t Duration;
    char ChannelType[32];
    char TriggerType[32];
} OutputChannel;

/* The alarm outputs (element OutputAlarm). */
typedef struct OutputAlarm {
    int32_t count; /* OutputChannel entries read, 0 to 4 */
    OutputChannel channel[QX_ALARM_OUTPUTS];
} OutputAlarm;

/* Motion detection (element MotionDetectAlarm). */
typedef struct MotionDetectAlarm {
    int32_t Enable;
    struct TimeSpanList TimeSpanList;
    int32_t BlockCount;
    char BlockConfig[400];
    int32_t Sensitivity;
    int32_t AlarmThreshold;
    int32_t DayNightSwitch;
    int32_t NightSensitivity;
    int32_t NightAlarmThreshold;
    TimeOfDay NightStartTime;
    TimeOfDay NightEndTime;
    struct IOOutputAction IOOutputAction;
    struct PTZAction PTZAction;
    struct AudioPlayAction AudioPlayAction;
} MotionDetectAlarm;

/* Video loss (element VideoLostAlarm). */
typedef struct VideoLostAlarm {
    int32_t Enable;
    struct TimeSpanList TimeSpanList;
    struct IOOutputAction IOOutputAction;
} VideoLostAlarm;

/* Video cover (element VideoCoverAlarm), laid out as VideoLostAlarm. */
typedef struct VideoCoverAlarm {
    int32_t Enable;
    struct TimeSpanList TimeSpanList;
    struct IOOutputAction IOOutputAction;
} VideoCoverAlarm;

/* Storage full (element StorageFullAlarm); no schedule. */
typedef struct StorageFullAlarm {
    int32_t Enable;
    int32_t Threshold;
    struct IOOutputAction IOOutputAction;
} StorageFullAlarm;

/* Sound detection (element AudioAlarm); no schedule and no actions. */
typedef struct AudioAlarm {
    int32_t enable_babycry;
    int32_t sensity_babycry;
    int32_t enable_lsd;
    int32_t sensity_lsd;
} AudioAlarm;

/* A line of the line-crossing detection (elements Line1, Line2). */
typedef struct VideoGateLine {
    int32_t fromx;
    int32_t fromy;
    int32_t tox;
    int32_t toy;
} VideoGateLine;

/* Line crossing (element VideoGate). */
typedef struct VideoGateAlarm {
    int32_t Enable;
    int32_t Sensitivity;
    VideoGateLine Line1;
    VideoGateLine Line2;
    struct IOOutputAction IOOutputAction;
    struct AudioPlayAction AudioPlayAction;
    struct TimeSpanList TimeSpanList;
} VideoGateAlarm;

/* A point of the detection polygon (element Point). */
typedef struct DetectPoint {
    int32_t x;
    int32_t y;
} DetectPoint;

/* Person detection (element VideoPD). */
typedef struct PdAlarm {
    int32_t EnableDay;
    int32_t EnableNight;
    int32_t xPos;
    int32_t yPos;
    int32_t width;
    int32_t height;
    int32_t drawrect; /* attribute of the AlarmAction child */
    struct IOOutputAction IOOutputAction;
    struct AudioPlayAction AudioPlayAction;
    struct TimeSpanList TimeSpanList;
    int32_t Threshold;
    int32_t Sensitivity;
    DetectPoint points[QX_DETECT_POINTS]; /* child Polygon__ */
    int32_t PointCnt;                      /* the number of points read */
} PdAlarm;

/* Face detection (element FaceDetect): the person-detection layout without the polygon. */
typedef struct FdAlarm {
    int32_t EnableDay;
    int32_t EnableNight;
    int32_t xPos;
    int32_t yPos;
    int32_t width;
    int32_t height;
    int32_t drawrect;
    struct IOOutputAction IOOutputAction;
    struct AudioPlayAction AudioPlayAction;
    struct TimeSpanList TimeSpanList;
    int32_t Threshold;
    int32_t Sensitivity;
} FdAlarm;

/* Temperature and humidity (element Temp_humidity); no schedule and no sound action. */
typedef struct TempHumidityAlarm {
    int32_t temp_enable;
    int32_t temp_upper_limit;
    int32_t temp_lower_limit;
    int32_t temp_range_lower;
    int32_t temp_range_upper;
    int32_t humidity_enable;
    int32_t humidity_upper_limit;
    int32_t humidity_lower_limit;
    int32_t humidity_range_lower;
    int32_t humidity_range_upper;
    struct IOOutputAction IOOutputAction;
} TempHumidityAlarm;

/* The alarm section (element AlarmConfig). */
typedef struct AlarmConfig {
    struct InputAlarm InputAlarm;
    struct MotionDetectAlarm MotionDetectAlarm;
    struct VideoLostAlarm VideoLostAlarm;
    struct VideoCoverAlarm VideoCoverAlarm;
    struct StorageFullAlarm StorageFullAlarm;
    struct AudioAlarm AudioAlarm;
    struct VideoGateAlarm VideoGateAlarm; /* element VideoGate */
    struct PdAlarm PdAlarm;               /* element VideoPD */
    struct FdAlarm FdAlarm;               /* element FaceDetect */
    struct OutputAlarm OutputAlarm;
    struct TempHumidityAlarm TempHumidityAlarm; /* element Temp_humidity */
} AlarmConfig;

/* ---- layout ------------------------------------------------------------------------------- */

QX_CFG_ASSERT(sizeof(OutputChannelAction) == 8, "OutputChannelAction size");
QX_CFG_ASSERT(sizeof(IOOutputAction) == 36, "IOOutputAction size");
QX_CFG_ASSERT(offsetof(IOOutputAction, channel) == 4, "IOOutputAction entries");
QX_CFG_ASSERT(sizeof(AlarmOutputAction) == 36, "AlarmOutputAction size");
QX_CFG_ASSERT(offsetof(AlarmOutputAction, marker) == 4, "AlarmOutputAction marker");
QX_CFG_ASSERT(offsetof(AlarmOutputAction, Enable) == 8, "AlarmOutputAction Enable");
QX_CFG_ASSERT(offsetof(AlarmOutputAction, PortIndex) == 12, "AlarmOutputAction PortIndex");
QX_CFG_ASSERT(offsetof(AlarmOutputAction, TriggerHigh) == 16, "AlarmOutputAction TriggerHigh");
QX_CFG_ASSERT(offsetof(AlarmOutputAction, Duration) == 20, "AlarmOutputAction Duration");

QX_CFG_ASSERT(sizeof(PositionLoop) == 92, "PositionLoop size");
QX_CFG_ASSERT(sizeof(PositionWalk) == 92, "PositionWalk size");
QX_CFG_ASSERT(offsetof(PositionLoop, position) == 12, "PositionLoop positions");
QX_CFG_ASSERT(offsetof(PositionWalk, position) == 12, "PositionWalk positions");
QX_CFG_ASSERT(sizeof(PTZActionParam) == 92, "PTZActionParam size");
QX_CFG_ASSERT(sizeof(PTZAction) == 128, "PTZAction size");
QX_CFG_ASSERT(offsetof(PTZAction, ActionType) == 4, "PTZAction ActionType");
/* The preset to go to is the first word of the parameter block. */
QX_CFG_ASSERT(offsetof(PTZAction, param) == 36, "PTZAction parameters");
QX_CFG_ASSERT(offsetof(PTZAction, param.PresetPosition.PositionIndex) == 36, "PTZAction preset index");
QX_CFG_ASSERT(sizeof(AudioPlayAction) == 140, "AudioPlayAction size");
QX_CFG_ASSERT(offsetof(AudioPlayAction, FileName) == 12, "AudioPlayAction FileName");

QX_CFG_ASSERT(sizeof(AlarmChannel) == 5052, "AlarmChannel size");
QX_CFG_ASSERT(offsetof(AlarmChannel, ChannelType) == 8, "AlarmChannel ChannelType");
QX_CFG_ASSERT(offsetof(AlarmChannel, TriggerType) == 40, "AlarmChannel TriggerType");
QX_CFG_ASSERT(offsetof(AlarmChannel, TimeSpanList) == 72, "AlarmChannel TimeSpanList");
QX_CFG_ASSERT(offsetof(AlarmChannel, IOOutputAction) == 4748, "AlarmChannel IOOutputAction");
QX_CFG_ASSERT(offsetof(AlarmChannel, PTZAction) == 4784, "AlarmChannel PTZAction");
QX_CFG_ASSERT(offsetof(AlarmChannel, AudioPlayAction) == 4912, "AlarmChannel AudioPlayAction");
QX_CFG_ASSERT(sizeof(InputAlarm) == 20212, "InputAlarm size");

QX_CFG_ASSERT(sizeof(OutputChannel) == 80, "OutputChannel size");
QX_CFG_ASSERT(offsetof(OutputChannel, Duration) == 12, "OutputChannel Duration");
QX_CFG_ASSERT(offsetof(OutputChannel, ChannelType) == 16, "OutputChannel ChannelType");
QX_CFG_ASSERT(offsetof(OutputChannel, TriggerType) == 48, "OutputChannel TriggerType");
QX_CFG_ASSERT(sizeof(OutputAlarm) == 324, "OutputAlarm size");

QX_CFG_ASSERT(sizeof(MotionDetectAlarm) == 5432, "MotionDetectAlarm size");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, TimeSpanList) == 4, "MotionDetectAlarm TimeSpanList");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, BlockCount) == 4680, "MotionDetectAlarm BlockCount");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, BlockConfig) == 4684, "MotionDetectAlarm BlockConfig");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, Sensitivity) == 5084, "MotionDetectAlarm Sensitivity");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, NightAlarmThreshold) == 5100, "MotionDetectAlarm NightAlarmThreshold");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, NightStartTime) == 5104, "MotionDetectAlarm NightStartTime");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, NightEndTime) == 5116, "MotionDetectAlarm NightEndTime");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, IOOutputAction) == 5128, "MotionDetectAlarm IOOutputAction");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, PTZAction) == 5164, "MotionDetectAlarm PTZAction");
QX_CFG_ASSERT(offsetof(MotionDetectAlarm, AudioPlayAction) == 5292, "MotionDetectAlarm AudioPlayAction");

QX_CFG_ASSERT(sizeof(VideoLostAlarm) == 4716, "VideoLostAlarm size");
QX_CFG_ASSERT(offsetof(VideoLostAlarm, IOOutputAction) == 4680, "VideoLostAlarm IOOutputAction");
QX_CFG_ASSERT(sizeof(VideoCoverAlarm) == 4716, "VideoCoverAlarm size");
QX_CFG_ASSERT(offsetof(VideoCoverAlarm, IOOutputAction) == 4680, "VideoCoverAlarm IOOutputAction");
QX_CFG_ASSERT(sizeof(StorageFullAlarm) == 44, "StorageFullAlarm size");
QX_CFG_ASSERT(offsetof(StorageFullAlarm, IOOutputAction) == 8, "StorageFullAlarm IOOutputAction");
QX_CFG_ASSERT(sizeof(AudioAlarm) == 16, "AudioAlarm size");

QX_CFG_ASSERT(sizeof(VideoGateAlarm) == 4892, "VideoGateAlarm size");
QX_CFG_ASSERT(offsetof(VideoGateAlarm, Line1) == 8, "VideoGateAlarm Line1");
QX_CFG_ASSERT(offsetof(VideoGateAlarm, Line2) == 24, "VideoGateAlarm Line2");
QX_CFG_ASSERT(offsetof(VideoGateAlarm, IOOutputAction) == 40, "VideoGateAlarm IOOutputAction");
QX_CFG_ASSERT(offsetof(VideoGateAlarm, AudioPlayAction) == 76, "VideoGateAlarm AudioPlayAction");
QX_CFG_ASSERT(offsetof(VideoGateAlarm, TimeSpanList) == 216, "VideoGateAlarm TimeSpanList");

QX_CFG_ASSERT(sizeof(PdAlarm) == 4972, "PdAlarm size");
QX_CFG_ASSERT(offsetof(PdAlarm, drawrect) == 24, "PdAlarm drawrect");
QX_CFG_ASSERT(offsetof(PdAlarm, IOOutputAction) == 28, "PdAlarm IOOutputAction");
QX_CFG_ASSERT(offsetof(PdAlarm, AudioPlayAction) == 64, "PdAlarm AudioPlayAction");
QX_CFG_ASSERT(offsetof(PdAlarm, TimeSpanList) == 204, "PdAlarm TimeSpanList");
QX_CFG_ASSERT(offsetof(PdAlarm, Threshold) == 4880, "PdAlarm Threshold");
QX_CFG_ASSERT(offsetof(PdAlarm, Sensitivity) == 4884, "PdAlarm Sensitivity");
QX_CFG_ASSERT(offsetof(PdAlarm, points) == 4888, "PdAlarm points");
QX_CFG_ASSERT(offsetof(PdAlarm, PointCnt) == 4968, "PdAlarm PointCnt");
QX_CFG_ASSERT(sizeof(FdAlarm) == 4888, "FdAlarm size");
QX_CFG_ASSERT(offsetof(FdAlarm, Sensitivity) == 4884, "FdAlarm Sensitivity");

QX_CFG_ASSERT(sizeof(TempHumidityAlarm) == 76, "TempHumidityAlarm size");
QX_CFG_ASSERT(offsetof(TempHumidityAlarm, IOOutputAction) == 40, "TempHumidityAlarm IOOutputAction");

QX_CFG_ASSERT(offsetof(AlarmConfig, MotionDetectAlarm) == 20212, "AlarmConfig MotionDetectAlarm");
QX_CFG_ASSERT(offsetof(AlarmConfig, VideoLostAlarm) == 25644, "AlarmConfig VideoLostAlarm");
QX_CFG_ASSERT(offsetof(AlarmConfig, VideoCoverAlarm) == 30360, "AlarmConfig VideoCoverAlarm");
QX_CFG_ASSERT(offsetof(AlarmConfig, StorageFullAlarm) == 35076, "AlarmConfig StorageFullAlarm");
QX_CFG_ASSERT(offsetof(AlarmConfig, AudioAlarm) == 35120, "AlarmConfig AudioAlarm");
QX_CFG_ASSERT(offsetof(AlarmConfig, VideoGateAlarm) == 35136, "AlarmConfig VideoGateAlarm");
QX_CFG_ASSERT(offsetof(AlarmConfig, PdAlarm) == 40028, "AlarmConfig PdAlarm");
QX_CFG_ASSERT(offsetof(AlarmConfig, FdAlarm) == 45000, "AlarmConfig FdAlarm");
QX_CFG_ASSERT(offsetof(AlarmConfig, OutputAlarm) == 49888, "AlarmConfig OutputAlarm");
QX_CFG_ASSERT(offsetof(AlarmConfig, TempHumidityAlarm) == 50212, "AlarmConfig TempHumidityAlarm");
QX_CFG_ASSERT(sizeof(AlarmConfig) == 50288, "AlarmConfig size");

#endif /* QXNETSDK_CONFIG_ALARMCONFIG_H */

/*
 * Records of the system section (element SystemConfig): the pan-tilt-zoom serial line with its
 * function table and autofocus switches, the clock with NTP and summer time, the user accounts,
 * the system log, the language, the maintenance time, the allowed client addresses and the alarm
 * clock. Plain C records; sizes and offsets are part of the C interface (the discovery
 * record IpcInfo embeds UserConfig).
 */
#ifndef QXNETSDK_CONFIG_SYSTEMCONFIG_H
#define QXNETSDK_CONFIG_SYSTEMCONFIG_H

#include "ConfigTypes.h"

#define QX_MAX_PTZ_FUNCTIONS 64
#define QX_MAX_ACCOUNTS 10
#define QX_MAX_ALARM_CLOCKS 5

/* One preset function (element FunctionConfig). "ScanOn" and "Orbit" carry a parameter in
 * ReserveValue; it is -1 when the element has none. */
typedef struct FunctionConfig {
    char FunctionName[32];
    int32_t PresetNumber;
    char Function[28];
    int32_t ReserveValue;
} FunctionConfig;
QX_CFG_ASSERT(sizeof(FunctionConfig) == 68, "FunctionConfig size");
QX_CFG_ASSERT(offsetof(FunctionConfig, PresetNumber) == 32, "FunctionConfig PresetNumber");
QX_CFG_ASSERT(offsetof(FunctionConfig, Function) == 36, "FunctionConfig Function");
QX_CFG_ASSERT(offsetof(FunctionConfig, ReserveValue) == 64, "FunctionConfig ReserveValue");

/* The function table (element AdvanceConfig). */
typedef struct AdvanceConfig {
    int32_t count; /* FunctionConfig entries in use, 0 to 64 */
    struct FunctionConfig FunctionConfig[QX_MAX_PTZ_FUNCTIONS];
} AdvanceConfig;
QX_CFG_ASSERT(sizeof(AdvanceConfig) == 4356, "AdvanceConfig size");
QX_CFG_ASSERT(offsetof(AdvanceConfig, FunctionConfig) == 4, "AdvanceConfig entries");

/* Autofocus switches (element AfConfig). */
typedef struct AfConfig {
    int32_t enable;
    int32_t type;
    int32_t bSendOnStart;
} AfConfig;
QX_CFG_ASSERT(sizeof(AfConfig) == 12, "AfConfig size");

/* The serial line to the pan-tilt-zoom unit and its functions (element PTZConfig). */
typedef struct PTZConfig {
    char Protocol[32];
    int32_t ComPort;
    int32_t BaudRate;
    int32_t DataBits;
    int32_t StopBits;
    char Verify[32];
    char FlowControl[32];
    int32_t BootAction;
    struct AdvanceConfig AdvanceConfig;
    struct AfConfig AfConfig;
} PTZConfig;
QX_CFG_ASSERT(sizeof(PTZConfig) == 4484, "PTZConfig size");
QX_CFG_ASSERT(offsetof(PTZConfig, ComPort) == 32, "PTZConfig ComPort");
QX_CFG_ASSERT(offsetof(PTZConfig, BaudRate) == 36, "PTZConfig BaudRate");
QX_CFG_ASSERT(offsetof(PTZConfig, DataBits) == 40, "PTZConfig DataBits");
QX_CFG_ASSERT(offsetof(PTZConfig, StopBits) == 44, "PTZConfig StopBits");
QX_CFG_ASSERT(offsetof(PTZConfig, Verify) == 48, "PTZConfig Verify");
QX_CFG_ASSERT(offsetof(PTZConfig, FlowControl) == 80, "PTZConfig FlowControl");
QX_CFG_ASSERT(offsetof(PTZConfig, BootAction) == 112, "PTZConfig BootAction");
QX_CFG_ASSERT(offsetof(PTZConfig, AdvanceConfig) == 116, "PTZConfig AdvanceConfig");
QX_CFG_ASSERT(offsetof(PTZConfig, AfConfig) == 4472, "PTZConfig AfConfig");

/* One end of the summer time (elements start and end of SummerTime). */
typedef struct SummerTimePoint {
    uint8_t month;
    uint8_t week;
    uint8_t weekday;
    uint8_t hour;
} SummerTimePoint;
QX_CFG_ASSERT(sizeof(SummerTimePoint) == 4, "SummerTimePoint size");

/* The summer-time rule (element SummerTime). The attribute auto is held in autoAdjust (auto is a
 * keyword of C and C++). */
typedef struct SummerTime {
    uint8_t enable;
    uint8_t autoAdjust;
    int16_t offset;
    struct SummerTimePoint start;
    struct SummerTimePoint end;
} SummerTime;
QX_CFG_ASSERT(sizeof(SummerTime) == 12, "SummerTime size");
QX_CFG_ASSERT(offsetof(SummerTime, offset) == 2, "SummerTime offset");
QX_CFG_ASSERT(offsetof(SummerTime, start) == 4, "SummerTime start");
QX_CFG_ASSERT(offsetof(SummerTime, end) == 8, "SummerTime end");

/* The clock (element TimeConfig); the NTP fields come from its NTPConfig child. */
typedef struct TimeConfig {
    char TimeMode[32];
    int32_t TimeZone; /* a negative value reads as 1200 */
    char ServerIP[64];
    uint16_t ServerPort;
    int32_t RefreshInterval;
    struct SummerTime SummerTime;
} TimeConfig;
QX_CFG_ASSERT(sizeof(TimeConfig) == 120, "TimeConfig size");
QX_CFG_ASSERT(offsetof(TimeConfig, TimeZone) == 32, "TimeConfig TimeZone");
QX_CFG_ASSERT(offsetof(TimeConfig, ServerIP) == 36, "TimeConfig ServerIP");
QX_CFG_ASSERT(offsetof(TimeConfig, ServerPort) == 100, "TimeConfig ServerPort");
QX_CFG_ASSERT(offsetof(TimeConfig, RefreshInterval) == 104, "TimeConfig RefreshInterval");
QX_CFG_ASSERT(offsetof(TimeConfig, SummerTime) == 108, "TimeConfig SummerTime");

/* One user account (element Account). */
typedef struct Account {
    char Username[40];
    char Password[40];
    char Group[32];
    char Status[8];
} Account;
QX_CFG_ASSERT(sizeof(Account) == 120, "Account size");
QX_CFG_ASSERT(offsetof(Account, Password) == 40, "Account Password");
QX_CFG_ASSERT(offsetof(Account, Group) == 80, "Account Group");
QX_CFG_ASSERT(offsetof(Account, Status) == 112, "Account Status");

/* The user accounts (element UserConfig). */
typedef struct UserConfig {
    int32_t count; /* Account entries in use, 0 to 10 */
    struct Account Account[QX_MAX_ACCOUNTS];
} UserConfig;
QX_CFG_ASSERT(sizeof(UserConfig) == 1204, "UserConfig size");
QX_CFG_ASSERT(offsetof(UserConfig, Account) == 4, "UserConfig entries");

/* The system log (element SystemLogConfig). */
typedef struct SystemLogConfig {
    char LogLevel[200];
    int32_t MaxDay;
    char StoreMedia[32];
    char StorePolicy[32];
    int32_t AutoBackup;
    char BackupWay[32];
} SystemLogConfig;
QX_CFG_ASSERT(sizeof(SystemLogConfig) == 304, "SystemLogConfig size");
QX_CFG_ASSERT(offsetof(SystemLogConfig, MaxDay) == 200, "SystemLogConfig MaxDay");
QX_CFG_ASSERT(offsetof(SystemLogConfig, StoreMedia) == 204, "SystemLogConfig StoreMedia");
QX_CFG_ASSERT(offsetof(SystemLogConfig, StorePolicy) == 236, "SystemLogConfig StorePolicy");
QX_CFG_ASSERT(offsetof(SystemLogConfig, AutoBackup) == 268, "SystemLogConfig AutoBackup");
QX_CFG_ASSERT(offsetof(SystemLogConfig, BackupWay) == 272, "SystemLogConfig BackupWay");

/* The language (element MiscConfig). */
typedef struct MiscConfig {
    char Language[32];
} MiscConfig;
QX_CFG_ASSERT(sizeof(MiscConfig) == 32, "MiscConfig size");

/* Periodic maintenance (element MaintainConfig): Day is a weekday 0 to 6, or 7 for every day;
 * the time of day comes from the Time attribute. */
typedef struct MaintainConfig {
    int32_t Enable;
    int32_t Day;
    int32_t hour;
    int32_t minute;
    int32_t second;
} MaintainConfig;
QX_CFG_ASSERT(sizeof(MaintainConfig) == 20, "MaintainConfig size");

/* Allowed client addresses (element AlowIpConfig): IPv4 addresses as unsigned numbers. */
typedef struct AlowIpConfig {
    int32_t Enable;
    uint32_t ipaddr1;
    uint32_t ipaddr2;
    uint32_t ipaddr3;
    uint32_t ipaddr4;
    uint32_t ipaddr5;
} AlowIpConfig;
QX_CFG_ASSERT(sizeof(AlowIpConfig) == 24, "AlowIpConfig size");
QX_CFG_ASSERT(offsetof(AlowIpConfig, ipaddr5) == 20, "AlowIpConfig ipaddr5");

/* The hourly signal and the window it applies to (element AlarmOnEveryHour). */
typedef struct AlarmOnEveryHour {
    uint8_t enable;
    uint8_t from_hour;
    uint8_t from_minute;
    uint8_t from_second;
    uint8_t to_hour;
    uint8_t to_minute;
    uint8_t to_second;
    uint8_t reserved; /* padding before the clock entries */
} AlarmOnEveryHour;
QX_CFG_ASSERT(sizeof(AlarmOnEveryHour) == 8, "AlarmOnEveryHour size");

/* One clock time (element clock). */
typedef struct AlarmClock {
    uint8_t enable;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
} AlarmClock;
QX_CFG_ASSERT(sizeof(AlarmClock) == 4, "AlarmClock size");

/* The clock times (element alarmclock). */
typedef struct AlarmClockList {
    struct AlarmClock clock[QX_MAX_ALARM_CLOCKS];
} AlarmClockList;
QX_CFG_ASSERT(sizeof(AlarmClockList) == 20, "AlarmClockList size");

/* The alarm clock (element AlarmClockConfig). */
typedef struct AlarmClockConfig {
    struct AlarmOnEveryHour AlarmOnEveryHour;
    struct AlarmClockList alarmclock;
} AlarmClockConfig;
QX_CFG_ASSERT(sizeof(AlarmClockConfig) == 28, "AlarmClockConfig size");
QX_CFG_ASSERT(offsetof(AlarmClockConfig, alarmclock) == 8, "AlarmClockConfig clocks");

/* The whole section (element SystemConfig). */
typedef struct SystemConfig {
    struct PTZConfig PTZConfig;
    struct TimeConfig TimeConfig;
    struct UserConfig UserConfig;
    struct SystemLogConfig SystemLogConfig;
    struct MiscConfig MiscConfig;
    struct MaintainConfig MaintainConfig;
    struct AlowIpConfig AlowIpConfig;
    struct AlarmClockConfig AlarmClockConfig;
} SystemConfig;
QX_CFG_ASSERT(sizeof(SystemConfig) == 6216, "SystemConfig size");
QX_CFG_ASSERT(offsetof(SystemConfig, TimeConfig) == 4484, "SystemConfig TimeConfig");
QX_CFG_ASSERT(offsetof(SystemConfig, UserConfig) == 4604, "SystemConfig UserConfig");
QX_CFG_ASSERT(offsetof(SystemConfig, SystemLogConfig) == 5808, "SystemConfig SystemLogConfig");
QX_CFG_ASSERT(offsetof(SystemConfig, MiscConfig) == 6112, "SystemConfig MiscConfig");
QX_CFG_ASSERT(offsetof(SystemConfig, MaintainConfig) == 6144, "SystemConfig MaintainConfig");
QX_CFG_ASSERT(offsetof(SystemConfig, AlowIpConfig) == 6164, "SystemConfig AlowIpConfig");
QX_CFG_ASSERT(offsetof(SystemConfig, AlarmClockConfig) == 6188, "SystemConfig AlarmClockConfig");

#endif /* QXNETSDK_CONFIG_SYSTEMCONFIG_H */

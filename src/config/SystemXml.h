// Converters of the system section (element SystemConfig and its children) between the
// configuration document and the records of SystemConfig.h.
//
// Reader entries take the record and an XML text and read the first element of their name
// anywhere in it: 0, or -1 when the text gives no document (with a trace line) or holds no such
// element (the record is then untouched). Writer entries return a new text on the C heap that
// the caller releases with XmlFree. Account passwords travel in the clear, as the device expects
// them.
#pragma once

#include "config/ConfigSchema.h"
#include "config/SystemConfig.h"

namespace qxcfg {
extern const ElementSpec kSystemConfigSpec;
extern const ElementSpec kPTZConfigSpec;
extern const ElementSpec kPTZCommonSpec;  // the serial-line attributes of PTZConfig only
extern const ElementSpec kAdvanceConfigSpec;
extern const ElementSpec kFunctionConfigSpec;
extern const ElementSpec kAfConfigSpec;
extern const ElementSpec kTimeConfigSpec;
extern const ElementSpec kSummerTimeSpec;
extern const ElementSpec kUserConfigSpec;
extern const ElementSpec kAccountSpec;
extern const ElementSpec kSystemLogConfigSpec;
extern const ElementSpec kMiscConfigSpec;
extern const ElementSpec kMaintainConfigSpec;
extern const ElementSpec kAlowIpConfigSpec;
extern const ElementSpec kAlarmClockConfigSpec;
extern const ElementSpec kAlarmOnEveryHourSpec;  // over the AlarmOnEveryHour member
extern const ElementSpec kAlarmClockListSpec;
}  // namespace qxcfg

// Reader entries.
int GetSystemConfigByXml(SystemConfig* cfg, const char* xml);
int System_getPTZCfgByXml(PTZConfig* cfg, const char* xml);
int System_getPTZCommonCfgByXml(PTZConfig* cfg, const char* xml);
int System_getPTZAfCfgByXml(AfConfig* cfg, const char* xml);
int System_getPTZAdvanceCfgByXml(AdvanceConfig* cfg, const char* xml);
int System_getTimeCfgByXml(TimeConfig* cfg, const char* xml);
int System_getUserCfgByXml(UserConfig* cfg, const char* xml);
int System_getLogCfgByXml(SystemLogConfig* cfg, const char* xml);
int System_getMiscCfgByXml(MiscConfig* cfg, const char* xml);
int System_getMaintainCfgByXml(MaintainConfig* cfg, const char* xml);
int System_getAlowIpByXml(AlowIpConfig* cfg, const char* xml);
int System_getAlarmClockByXml(AlarmClockConfig* cfg, const char* xml);

// Writer entries.
char* XmlGetSystemConfig(const SystemConfig* cfg);
char* XmlGetUserConfig(const UserConfig* cfg);
char* XmlGetTimeConfig(const TimeConfig* cfg);
char* XmlGetSyslogConfig(const SystemLogConfig* cfg);
char* XmlGetSysMiscConfig(const MiscConfig* cfg);
char* XmlGetPTZConfig(const PTZConfig* cfg);
char* XmlGetAlarmClockConfig(const AlarmClockConfig* cfg);
char* XmlGetMaintainConfig(const MaintainConfig* cfg);
char* XmlGetAlowIpConfig(const AlowIpConfig* cfg);

// Element readers: 0 (-1 for an empty element or a null record).
//   SystemConfig: zeroed, then each known child over its member.
//   PTZConfig: AfConfig preset to enable 0, type 0, bSendOnStart 1, nothing else zeroed; the
//     serial-line attributes, then AdvanceConfig and AfConfig.
//   AdvanceConfig: up to 64 FunctionConfig entries, each zeroed with ReserveValue -1 first; a
//     "ScanOn" parameter outside 1..100 becomes 50, an "Orbit" one outside 0..60 becomes 10.
//   TimeConfig: nothing zeroed; a negative TimeZone becomes 1200. SummerTime: zeroed, trace line.
//   UserConfig: up to 10 Account entries, not zeroed (an absent attribute keeps the field).
//   MaintainConfig: a Day above 7 or negative becomes 7.
//   AlowIpConfig: zeroed; the addresses as 32-bit strtoul numbers.
//   AlarmClockConfig: zeroed; AlarmOnEveryHour zeroes the hourly fields only (a clock list read
//     before it stays), alarmclock zeroes the clocks and takes the first five children, whatever
//     their names.
int InternalGetSystemCfg(qxcfg::XmlElem element, SystemConfig* cfg);
int System_getPTZCfg(qxcfg::XmlElem element, PTZConfig* cfg);
int System_getPTZCommonCfg(qxcfg::XmlElem element, PTZConfig* cfg);
int System_getPTZAdvanceCfg(qxcfg::XmlElem element, AdvanceConfig* cfg);
int System_getPTZAfCfg(qxcfg::XmlElem element, AfConfig* cfg);
int System_getPTZFunction(qxcfg::XmlElem element, FunctionConfig* entry);
int System_getTimeCfg(qxcfg::XmlElem element, TimeConfig* cfg);
int System_getSummerTime(qxcfg::XmlElem element, SummerTime* cfg);
int System_getUserCfg(qxcfg::XmlElem element, UserConfig* cfg);
int System_getAccount(qxcfg::XmlElem element, Account* entry);
int System_getLogCfg(qxcfg::XmlElem element, SystemLogConfig* cfg);
int System_getMiscCfg(qxcfg::XmlElem element, MiscConfig* cfg);
int System_getMaintainCfg(qxcfg::XmlElem element, MaintainConfig* cfg);
int System_getAlowIpCfg(qxcfg::XmlElem element, AlowIpConfig* cfg);
int System_getAlarmClockCfg(qxcfg::XmlElem element, AlarmClockConfig* cfg);
int System_getAlarmOnEveryHour(qxcfg::XmlElem element, AlarmClockConfig* cfg);
int System_getAlarmClockList(qxcfg::XmlElem element, AlarmClockList* clocks);

// Element writers.
char* MakeSystemConfigXml(const SystemConfig* cfg);
char* MakePTZConfigXml(const PTZConfig* cfg);
char* MakeTimeConfigXml(const TimeConfig* cfg);
char* MakeUserConfigXml(const UserConfig* cfg);
char* MakeSystemLogConfigXml(const SystemLogConfig* cfg);
char* MakeMiscConfigXml(const MiscConfig* cfg);
char* MakeMaintainConfigXml(const MaintainConfig* cfg);
char* MakeAlowIpConfigXml(const AlowIpConfig* cfg);
char* MakeAlarmClockConfigXml(const AlarmClockConfig* cfg);
char* MakeAlarmOnEveryHourXml(const AlarmOnEveryHour* hourly);
char* MakeAlarmClockListXml(const AlarmClockList* clocks);

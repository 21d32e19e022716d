/*
 * Converts the system section between XML text and C records, in both directions, from one set of
 * constant tables. Attribute tables tie XML names to record fields; specs join a table to an
 * element name, child elements and hooks that preset or correct values. Definitions run from the
 * inner elements outwards, since each parent's child table refers to specs defined before it, up
 * to kSystemConfigSpec. The functions at the end pick a spec and hand it over with the record:
 * some start from text, some from an element, and the writers return text.
 */
#include "config/SystemXml.h"

#include <cstring>

using qxcfg::XmlElem;

namespace qxcfg {

namespace {

// ---- the function table

bool IsNamed(const FunctionConfig* f, const char* name) {
    // The comparison is bounded by the field, so a name that fills it without a terminator is not
    // read past its end. It covers the whole name and is case-sensitive: "ScanOn2" or "scanon"
    // does not match "ScanOn".
    return strncmp(f->FunctionName, name, sizeof f->FunctionName) == 0;
}

// "ScanOn" and "Orbit" are the functions with a parameter.
bool HasParameter(const FunctionConfig* f) { return IsNamed(f, "ScanOn") || IsNamed(f, "Orbit"); }

// Runs after the attributes are in, because the valid range depends on the name as well as the
// value. ScanOn accepts 1 to 100, so 0 becomes 50; Orbit accepts 0 to 60, so 0 stays and 61
// becomes 10. A missing ReserveValue arrives as -1, outside both ranges, and so gets the same
// fallback. Other functions keep what was read.
void FunctionFinish(void* record, ReadState&) {
    FunctionConfig* f = static_cast<FunctionConfig*>(record);
    if (IsNamed(f, "ScanOn") && (f->ReserveValue < 1 || f->ReserveValue > 100))
        f->ReserveValue = 50;
    else if (IsNamed(f, "Orbit") && (f->ReserveValue < 0 || f->ReserveValue > 60))
        f->ReserveValue = 10;
}

// Functions without a parameter write nothing at all, not even the suffix, so no stray separator
// is left behind. When such an entry is read back, the table's default gives -1 again.
void WriteReserveValue(const Attr& a, const void* record, XmlBuf& out, const char* suffix) {
    const FunctionConfig* f = static_cast<const FunctionConfig*>(record);
    if (HasParameter(f)) out.Appendf("%s=\"%d\"%s", a.name, f->ReserveValue, suffix);
}

// Runs before the AfConfig child is read, so its attributes override these values and whatever it
// leaves out keeps them. Zeroing alone would not do, because bSendOnStart has to start at 1. Only
// this part of the PTZ record is reset.
void PtzAfDefaults(void* record, ReadState&) {
    AfConfig& af = static_cast<PTZConfig*>(record)->AfConfig;
    af.enable = 0;
    af.type = 0;
    af.bSendOnStart = 1;
}

// ---- the other read steps

void TimeZoneFallback(void* record, ReadState&) {
    // Catches any negative number, so -300 becomes 1200 while 0 is kept. As the spec does not zero
    // the record, a negative value already there is replaced too when the attribute is absent.
    TimeConfig* cfg = static_cast<TimeConfig*>(record);
    if (cfg->TimeZone < 0) cfg->TimeZone = 1200;
}

// Changes nothing in the record; it only leaves a trace line after each SummerTime read. The line
// prints the same function name whether the element was read alone or as part of TimeConfig.
void SummerTimeTrace(void*, ReadState&) { ConfigTrace("System_getSummerTime", __LINE__); }

// Values outside 0 to 7 all end at 7, on both sides: 8 becomes 7, and so does -1, which is not
// raised to 0. The field is addressed directly, so the hook fits only the Day rule of
// MaintainConfig.
void MaintainDayClamp(const Attr&, void* record, ReadState&) {
    MaintainConfig* cfg = static_cast<MaintainConfig*>(record);
    if (cfg->Day > 7 || cfg->Day < 0) cfg->Day = 7;
}

// ---- the tables

constexpr Attr kFunctionAttrs[] = {
    QX_TEXT("FunctionName", FunctionConfig, FunctionName),
    QX_NUM("PresetNumber", FunctionConfig, PresetNumber),
    QX_TEXT("Function", FunctionConfig, Function),
    QX_NUM("ReserveValue", FunctionConfig, ReserveValue).Def(-1).WriteWith(&WriteReserveValue),
};

// There are no defaults here; the start value 1 of bSendOnStart comes from PtzAfDefaults, which
// belongs to the PTZConfig spec.
constexpr Attr kAfAttrs[] = {
    QX_NUM("enable", AfConfig, enable),
    QX_NUM("type", AfConfig, type),
    QX_NUM("bSendOnStart", AfConfig, bSendOnStart),
};

// Shared by the full and the common PTZ spec, so an attribute added here appears in both.
constexpr Attr kPtzAttrs[] = {
    QX_TEXT("Protocol", PTZConfig, Protocol),
    QX_NUM("ComPort", PTZConfig, ComPort),
    QX_NUM("BaudRate", PTZConfig, BaudRate),
    QX_NUM("DataBits", PTZConfig, DataBits),
    QX_NUM("StopBits", PTZConfig, StopBits),
    QX_TEXT("Verify", PTZConfig, Verify),
    QX_TEXT("FlowControl", PTZConfig, FlowControl),
    QX_NUM("BootAction", PTZConfig, BootAction),
};

// The XML name "auto" is a keyword in C and C++, so the field behind it has to be called
// autoAdjust.
constexpr Attr kSummerTimeAttrs[] = {
    QX_NUM("enable", SummerTime, enable),
    QX_NUM("auto", SummerTime, autoAdjust),
    QX_NUM("offset", SummerTime, offset),
};
// Serves both start and end: the offsets count from a single SummerTimePoint, and the child table
// decides which of the two is filled.
constexpr Attr kSummerPointAttrs[] = {
    QX_NUM("month", SummerTimePoint, month),
    QX_NUM("week", SummerTimePoint, week),
    QX_NUM("weekday", SummerTimePoint, weekday),
    QX_NUM("hour", SummerTimePoint, hour),
};
// Start and end need separate specs only because the element name is part of the spec.
constexpr ElementSpec kSummerStartSpec =
    Element("start", Layout::Blanks, kSummerPointAttrs).Record(sizeof(SummerTimePoint));
constexpr ElementSpec kSummerEndSpec =
    Element("end", Layout::Blanks, kSummerPointAttrs).Record(sizeof(SummerTimePoint));
// The order matters only to the writer, which puts start before end.
constexpr Child kSummerTimeChildren[] = {
    QX_CHILD(SummerTime, start, kSummerStartSpec),
    QX_CHILD(SummerTime, end, kSummerEndSpec),
};

// The NTP child's attributes land in the TimeConfig record itself.
constexpr Attr kNtpAttrs[] = {
    QX_TEXT("ServerIP", TimeConfig, ServerIP),
    QX_NUM("ServerPort", TimeConfig, ServerPort).Unsigned(),
    QX_NUM("RefreshInterval", TimeConfig, RefreshInterval),
};
// No record size is given because the element has no record: the offsets in its table count from
// TimeConfig. It must therefore be attached with QX_CHILD_HERE and never be handed a smaller
// structure.
constexpr ElementSpec kNtpSpec = Element("NTPConfig", Layout::Lines, kNtpAttrs);

// Only the attributes of the TimeConfig element itself; the server address, port and interval are
// in the NTP table although they share the record.
constexpr Attr kTimeAttrs[] = {
    QX_TEXT("TimeMode", TimeConfig, TimeMode),
    QX_NUM("TimeZone", TimeConfig, TimeZone),
};

constexpr Attr kAccountAttrs[] = {
    QX_TEXT("Username", Account, Username),
    QX_TEXT("Password", Account, Password),
    QX_TEXT("Group", Account, Group),
    QX_TEXT("Status", Account, Status),
};

// LogLevel is kept as text, not as a number, so its wording passes through unchanged in both
// directions.
constexpr Attr kSystemLogAttrs[] = {
    QX_TEXT("LogLevel", SystemLogConfig, LogLevel),
    QX_NUM("MaxDay", SystemLogConfig, MaxDay),
    QX_TEXT("StoreMedia", SystemLogConfig, StoreMedia),
    QX_TEXT("StorePolicy", SystemLogConfig, StorePolicy),
    QX_NUM("AutoBackup", SystemLogConfig, AutoBackup),
    QX_TEXT("BackupWay", SystemLogConfig, BackupWay),
};

constexpr Attr kMiscAttrs[] = {QX_TEXT("Language", MiscConfig, Language)};

// The single attribute Time fills three fields, so hour, minute and second cannot be given
// separately. The hook on Day corrects the value on reading only; the writer puts out what the
// record holds.
constexpr Attr kMaintainAttrs[] = {
    QX_NUM("Enable", MaintainConfig, Enable),
    QX_NUM("Day", MaintainConfig, Day).OnRead(&MaintainDayClamp),
    QX_TIME_HMS("Time", MaintainConfig, hour, minute, second),
};

// The values are handled as unsigned because the upper half of the 32-bit range, for example
// 3232235521, does not fit a signed int.
constexpr Attr kAlowIpAttrs[] = {
    QX_NUM("Enable", AlowIpConfig, Enable),
    QX_NUM("ipaddr1", AlowIpConfig, ipaddr1).Strtoul().Unsigned(),
    QX_NUM("ipaddr2", AlowIpConfig, ipaddr2).Strtoul().Unsigned(),
    QX_NUM("ipaddr3", AlowIpConfig, ipaddr3).Strtoul().Unsigned(),
    QX_NUM("ipaddr4", AlowIpConfig, ipaddr4).Strtoul().Unsigned(),
    QX_NUM("ipaddr5", AlowIpConfig, ipaddr5).Strtoul().Unsigned(),
};

// "enable" is lower case here and in the clock table but "Enable" in the maintenance table. XML
// names are case-sensitive, so the spellings must stay as they are.
constexpr Attr kAlarmOnEveryHourAttrs[] = {
    QX_NUM("enable", AlarmOnEveryHour, enable),
    QX_NUM("from_hour", AlarmOnEveryHour, from_hour),
    QX_NUM("from_minute", AlarmOnEveryHour, from_minute),
    QX_NUM("from_second", AlarmOnEveryHour, from_second),
    QX_NUM("to_hour", AlarmOnEveryHour, to_hour),
    QX_NUM("to_minute", AlarmOnEveryHour, to_minute),
    QX_NUM("to_second", AlarmOnEveryHour, to_second),
};

// No defaults are needed, since the list spec zeroes all its clocks before reading them.
constexpr Attr kClockAttrs[] = {
    QX_NUM("enable", AlarmClock, enable),
    QX_NUM("hour", AlarmClock, hour),
    QX_NUM("minute", AlarmClock, minute),
    QX_NUM("second", AlarmClock, second),
};
// Does not zero its record; an entry read through this spec relies on the list around it for a
// clean start.
constexpr ElementSpec kClockSpec = Element("clock", Layout::Blanks, kClockAttrs).Record(sizeof(AlarmClock));
// The first five children whatever their names; the writer writes all five.
constexpr Child kAlarmClockListChildren[] = {QX_LIST_NOCOUNT(AlarmClockList, clock, kClockSpec).AnyName().WriteAll()};

}  // namespace

// Zeroing each entry first keeps a name or parameter of an earlier read from surviving in a reused
// slot. The finishing hook comes after the attributes, when name and value are both known.
constexpr ElementSpec kFunctionConfigSpec = Element("FunctionConfig", Layout::Lines, kFunctionAttrs)
                                                .Record(sizeof(FunctionConfig))
                                                .Zeroes(Zero::Always)
                                                .Finish(&FunctionFinish);

namespace {
// Unlike the clock list, this one keeps its length in count, so code using the record must go by
// count and not by the array's size.
constexpr Child kAdvanceChildren[] = {QX_LIST(AdvanceConfig, FunctionConfig, count, kFunctionConfigSpec)};
}  // namespace

// Needs no zeroing of its own for the entries it fills, as the function spec clears each of them.
constexpr ElementSpec kAdvanceConfigSpec =
    Container("AdvanceConfig").Children(kAdvanceChildren).Record(sizeof(AdvanceConfig));

// Used alone, this spec presets nothing: an attribute the element lacks keeps the value in the
// caller's record, bSendOnStart included.
constexpr ElementSpec kAfConfigSpec = Element("AfConfig", Layout::Blanks, kAfAttrs).Record(sizeof(AfConfig));

// The same element name, table and record as kPTZConfigSpec, but without children or preset.
// Reading through it therefore leaves the AfConfig and AdvanceConfig parts of the record as they
// were.
constexpr ElementSpec kPTZCommonSpec = Element("PTZConfig", Layout::Lines, kPtzAttrs).Record(sizeof(PTZConfig));

namespace {
// The writer writes AfConfig before AdvanceConfig.
constexpr Child kPtzChildren[] = {
    QX_CHILD(PTZConfig, AfConfig, kAfConfigSpec),
    QX_CHILD(PTZConfig, AdvanceConfig, kAdvanceConfigSpec),
};
}  // namespace

// The record is not zeroed, so in a read of this element alone absent attributes keep their old
// values; only the AfConfig part is preset. In a read of the whole section the zeroing of
// kSystemConfigSpec comes first.
constexpr ElementSpec kPTZConfigSpec = Element("PTZConfig", Layout::Lines, kPtzAttrs)
                                           .Children(kPtzChildren)
                                           .Record(sizeof(PTZConfig))
                                           .Prepare(&PtzAfDefaults);

// "<SummerTime enable=.. auto=.. offset=.. >", "<start month=.. week=.. weekday=.. hour=.. />",
// the same for end, "</SummerTime>", each followed by CR LF.
constexpr ElementSpec kSummerTimeSpec = Element("SummerTime", Layout::Blanks, kSummerTimeAttrs)
                                            .Children(kSummerTimeChildren)
                                            .Record(sizeof(SummerTime))
                                            .Zeroes(Zero::Always)
                                            .Finish(&SummerTimeTrace);

namespace {
// The NTP element writes into the TimeConfig record at hand, while SummerTime gets its own member.
// In the output NTPConfig comes first.
constexpr Child kTimeChildren[] = {
    QX_CHILD_HERE(kNtpSpec),
    QX_CHILD(TimeConfig, SummerTime, kSummerTimeSpec),
};
}  // namespace

// The fallback for TimeZone sits at the end of the read, so it judges the final value. Only the
// SummerTime part is cleared by its own spec; the other fields keep their values when their
// attributes are absent.
constexpr ElementSpec kTimeConfigSpec = Element("TimeConfig", Layout::Lines, kTimeAttrs)
                                            .Children(kTimeChildren)
                                            .Record(sizeof(TimeConfig))
                                            .Finish(&TimeZoneFallback);

constexpr ElementSpec kAccountSpec = Element("Account", Layout::Blanks, kAccountAttrs).Record(sizeof(Account));

namespace {
// The number of accounts is kept in count, as for the PTZ functions.
constexpr Child kUserChildren[] = {QX_LIST(UserConfig, Account, count, kAccountSpec)};
}  // namespace

constexpr ElementSpec kUserConfigSpec = Container("UserConfig").Children(kUserChildren).Record(sizeof(UserConfig));

// This spec and the two after it neither zero nor preset: an update that carries only some
// attributes leaves the other fields alone.
constexpr ElementSpec kSystemLogConfigSpec =
    Element("SystemLogConfig", Layout::Lines, kSystemLogAttrs).Record(sizeof(SystemLogConfig));

constexpr ElementSpec kMiscConfigSpec = Element("MiscConfig", Layout::Lines, kMiscAttrs).Record(sizeof(MiscConfig));

// The limit on Day hangs on the attribute rule, not on the spec, so it applies on every path that
// reads this element.
constexpr ElementSpec kMaintainConfigSpec =
    Element("MaintainConfig", Layout::Lines, kMaintainAttrs).Record(sizeof(MaintainConfig));

// Zeroing first means that an update naming only some addresses clears the others; a leftover
// address would otherwise remain in the list.
constexpr ElementSpec kAlowIpConfigSpec =
    Element("AlowIpConfig", Layout::Lines, kAlowIpAttrs).Record(sizeof(AlowIpConfig)).Zeroes(Zero::Always);

// Zeroes the hourly fields and the padding byte only: a clock list read before it stays.
constexpr ElementSpec kAlarmOnEveryHourSpec = Element("AlarmOnEveryHour", Layout::Blanks, kAlarmOnEveryHourAttrs)
                                                  .Record(sizeof(AlarmOnEveryHour))
                                                  .Zeroes(Zero::Always);

// With fewer than five clocks in the element, the remaining entries are all zero and therefore not
// enabled; two clocks leave three such entries.
constexpr ElementSpec kAlarmClockListSpec =
    Container("alarmclock").Children(kAlarmClockListChildren).Record(sizeof(AlarmClockList)).Zeroes(Zero::Always);

namespace {
// Each child zeroes only its own member, which is why the two can be read in either order without
// one erasing the other.
constexpr Child kAlarmClockChildren[] = {
    QX_CHILD(AlarmClockConfig, AlarmOnEveryHour, kAlarmOnEveryHourSpec),
    QX_CHILD(AlarmClockConfig, alarmclock, kAlarmClockListSpec),
};
}  // namespace

// Clears both members even if one element is absent. The children's own zeroing still matters,
// because both can also be read without this parent.
constexpr ElementSpec kAlarmClockConfigSpec =
    Container("AlarmClockConfig").Children(kAlarmClockChildren).Record(sizeof(AlarmClockConfig)).Zeroes(Zero::Always);

namespace {
// In the writer's order; the reader takes them in any order.
constexpr Child kSystemChildren[] = {
    QX_CHILD(SystemConfig, PTZConfig, kPTZConfigSpec),
    QX_CHILD(SystemConfig, TimeConfig, kTimeConfigSpec),
    QX_CHILD(SystemConfig, UserConfig, kUserConfigSpec),
    QX_CHILD(SystemConfig, SystemLogConfig, kSystemLogConfigSpec),
    QX_CHILD(SystemConfig, MiscConfig, kMiscConfigSpec),
    QX_CHILD(SystemConfig, MaintainConfig, kMaintainConfigSpec),
    QX_CHILD(SystemConfig, AlowIpConfig, kAlowIpConfigSpec),
    QX_CHILD(SystemConfig, AlarmClockConfig, kAlarmClockConfigSpec),
};
}  // namespace

// The zeroing here gives a defined start to the parts whose specs have none, such as TimeConfig
// and MiscConfig. It has to precede the children: done later, it would wipe the bSendOnStart
// preset.
constexpr ElementSpec kSystemConfigSpec =
    Container("SystemConfig").Children(kSystemChildren).Record(sizeof(SystemConfig)).Zeroes(Zero::Always);

}  // namespace qxcfg

// ---- reader entries

int GetSystemConfigByXml(SystemConfig* cfg, const char* xml) {
    // The text readers parse the text and look for the element named by their spec; apart from
    // that search they behave like the element readers further down.
    return QX_CFG_READ_ENTRY(qxcfg::kSystemConfigSpec, cfg, xml);
}
int System_getPTZCfgByXml(PTZConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kPTZConfigSpec, cfg, xml);
}
// Looks for the same PTZConfig element as the full reader but takes only its attributes, so it
// suits an update of the port settings that must keep the functions.
int System_getPTZCommonCfgByXml(PTZConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kPTZCommonSpec, cfg, xml);
}
// Takes the AfConfig part itself, not the PTZ record. PtzAfDefaults does not run on this path, so
// the caller should fill the record beforehand.
int System_getPTZAfCfgByXml(AfConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kAfConfigSpec, cfg, xml);
}
int System_getPTZAdvanceCfgByXml(AdvanceConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kAdvanceConfigSpec, cfg, xml);
}
// Reads the NTP and summer time settings too, since they are children of the same spec.
int System_getTimeCfgByXml(TimeConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kTimeConfigSpec, cfg, xml);
}
int System_getUserCfgByXml(UserConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kUserConfigSpec, cfg, xml);
}
int System_getLogCfgByXml(SystemLogConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kSystemLogConfigSpec, cfg, xml);
}
int System_getMiscCfgByXml(MiscConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kMiscConfigSpec, cfg, xml);
}
int System_getMaintainCfgByXml(MaintainConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kMaintainConfigSpec, cfg, xml);
}
int System_getAlowIpByXml(AlowIpConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kAlowIpConfigSpec, cfg, xml);
}
int System_getAlarmClockByXml(AlarmClockConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kAlarmClockConfigSpec, cfg, xml);
}

// ---- writer entries

char* XmlGetSystemConfig(const SystemConfig* cfg) { return MakeSystemConfigXml(cfg); }
// Like its neighbours it only forwards, so the text is the same as from the Make function and its
// ownership passes straight to the caller.
char* XmlGetUserConfig(const UserConfig* cfg) { return MakeUserConfigXml(cfg); }
char* XmlGetTimeConfig(const TimeConfig* cfg) { return MakeTimeConfigXml(cfg); }
char* XmlGetSyslogConfig(const SystemLogConfig* cfg) { return MakeSystemLogConfigXml(cfg); }
char* XmlGetSysMiscConfig(const MiscConfig* cfg) { return MakeMiscConfigXml(cfg); }
char* XmlGetPTZConfig(const PTZConfig* cfg) { return MakePTZConfigXml(cfg); }
char* XmlGetAlarmClockConfig(const AlarmClockConfig* cfg) { return MakeAlarmClockConfigXml(cfg); }
char* XmlGetMaintainConfig(const MaintainConfig* cfg) { return MakeMaintainConfigXml(cfg); }
char* XmlGetAlowIpConfig(const AlowIpConfig* cfg) { return MakeAlowIpConfigXml(cfg); }

// ---- element readers

int InternalGetSystemCfg(XmlElem element, SystemConfig* cfg) {
    // The element readers skip parsing and searching; the caller supplies the right element, and
    // the spec fixes which record type goes with it.
    return qxcfg::ReadElement(qxcfg::kSystemConfigSpec, element, cfg);
}
int System_getPTZCfg(XmlElem element, PTZConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kPTZConfigSpec, element, cfg);
}
// Leaves the nested parts untouched, in contrast to System_getPTZCfg, which presets AfConfig even
// when the element is absent.
int System_getPTZCommonCfg(XmlElem element, PTZConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kPTZCommonSpec, element, cfg);
}
int System_getPTZAdvanceCfg(XmlElem element, AdvanceConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kAdvanceConfigSpec, element, cfg);
}
int System_getPTZAfCfg(XmlElem element, AfConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kAfConfigSpec, element, cfg);
}
// Fills a single entry, including the correction of its parameter; the count in AdvanceConfig is
// left to the caller.
int System_getPTZFunction(XmlElem element, FunctionConfig* entry) {
    return qxcfg::ReadElement(qxcfg::kFunctionConfigSpec, element, entry);
}
int System_getTimeCfg(XmlElem element, TimeConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kTimeConfigSpec, element, cfg);
}
// Clears the record first, so start and end are zero when the element has no such children.
int System_getSummerTime(XmlElem element, SummerTime* cfg) {
    return qxcfg::ReadElement(qxcfg::kSummerTimeSpec, element, cfg);
}
int System_getUserCfg(XmlElem element, UserConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kUserConfigSpec, element, cfg);
}
// One account, with no zeroing: attributes that are absent keep what the entry held, and the count
// in UserConfig does not change.
int System_getAccount(XmlElem element, Account* entry) {
    return qxcfg::ReadElement(qxcfg::kAccountSpec, element, entry);
}
int System_getLogCfg(XmlElem element, SystemLogConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kSystemLogConfigSpec, element, cfg);
}
int System_getMiscCfg(XmlElem element, MiscConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kMiscConfigSpec, element, cfg);
}
int System_getMaintainCfg(XmlElem element, MaintainConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kMaintainConfigSpec, element, cfg);
}
int System_getAlowIpCfg(XmlElem element, AlowIpConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kAlowIpConfigSpec, element, cfg);
}
int System_getAlarmClockCfg(XmlElem element, AlarmClockConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kAlarmClockConfigSpec, element, cfg);
}
// Takes the whole AlarmClockConfig but fills only its hourly part, so the clock list stays. The
// check is needed because forming a member's address from a null pointer is undefined; a null
// record is passed on as null.
int System_getAlarmOnEveryHour(XmlElem element, AlarmClockConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kAlarmOnEveryHourSpec, element, cfg ? &cfg->AlarmOnEveryHour : nullptr);
}
// Takes the list itself, unlike the hourly reader above, so no member has to be selected.
int System_getAlarmClockList(XmlElem element, AlarmClockList* clocks) {
    return qxcfg::ReadElement(qxcfg::kAlarmClockListSpec, element, clocks);
}

// ---- element writers

char* MakeSystemConfigXml(const SystemConfig* cfg) { return qxcfg::WriteElement(qxcfg::kSystemConfigSpec, cfg); }
// Uses the full spec, so the text contains the nested elements as well as the port settings; the
// common spec has no writer entry here.
char* MakePTZConfigXml(const PTZConfig* cfg) { return qxcfg::WriteElement(qxcfg::kPTZConfigSpec, cfg); }
char* MakeTimeConfigXml(const TimeConfig* cfg) { return qxcfg::WriteElement(qxcfg::kTimeConfigSpec, cfg); }
// The accounts written are those covered by count, so it must be set correctly before the call.
char* MakeUserConfigXml(const UserConfig* cfg) { return qxcfg::WriteElement(qxcfg::kUserConfigSpec, cfg); }
char* MakeSystemLogConfigXml(const SystemLogConfig* cfg) {
    return qxcfg::WriteElement(qxcfg::kSystemLogConfigSpec, cfg);
}
char* MakeMiscConfigXml(const MiscConfig* cfg) { return qxcfg::WriteElement(qxcfg::kMiscConfigSpec, cfg); }
char* MakeMaintainConfigXml(const MaintainConfig* cfg) { return qxcfg::WriteElement(qxcfg::kMaintainConfigSpec, cfg); }
char* MakeAlowIpConfigXml(const AlowIpConfig* cfg) { return qxcfg::WriteElement(qxcfg::kAlowIpConfigSpec, cfg); }
char* MakeAlarmClockConfigXml(const AlarmClockConfig* cfg) {
    return qxcfg::WriteElement(qxcfg::kAlarmClockConfigSpec, cfg);
}
// Takes the hourly part directly, although its reader takes the whole AlarmClockConfig; the two
// are not called with the same pointer.
char* MakeAlarmOnEveryHourXml(const AlarmOnEveryHour* hourly) {
    return qxcfg::WriteElement(qxcfg::kAlarmOnEveryHourSpec, hourly);
}
// Needs no count from the caller, since AlarmClockList has a fixed number of entries and unused
// ones are written too.
char* MakeAlarmClockListXml(const AlarmClockList* clocks) {
    return qxcfg::WriteElement(qxcfg::kAlarmClockListSpec, clocks);
}

// The system section through its reader and writer entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/SystemXml.h"
#include "config_test_util.h"
#include "section_generators.h"

namespace {

using qxtest::SetText;
using qxtest::TakeText;

// A zero or negative n gives an empty string, because the loop body is then never entered.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// ---- golden bytes

TEST(SystemText, PtzConfigWithItsAutofocusAndFunctionTable) {
    // The comparison further down is byte for byte, so attribute order, CRLF line ends and the
    // closing form of each element are all part of the contract. Fields not set here stay zero and
    // are still written: BootAction comes out as "0" and an empty Function as Function="".
    PTZConfig p = {};
    SetText(p.Protocol, "PELCO-D");
    p.ComPort = 1;
    p.BaudRate = 9600;
    p.DataBits = 8;
    p.StopBits = 1;
    SetText(p.Verify, "none");
    SetText(p.FlowControl, "none");
    // The initialisers follow the field order enable, type, bSendOnStart, as the values 1, 2, 1 in
    // the expected text show.
    p.AfConfig = AfConfig{1, 2, 1};
    p.AdvanceConfig.count = 3;
    FunctionConfig* f = p.AdvanceConfig.FunctionConfig;
    SetText(f[0].FunctionName, "ScanOn");
    f[0].PresetNumber = 1;
    SetText(f[0].Function, "scan");
    f[0].ReserveValue = 50;
    SetText(f[1].FunctionName, "Preset");
    f[1].PresetNumber = 2;
    f[1].ReserveValue = 7;  // not a function with a parameter: not written
    SetText(f[2].FunctionName, "Orbit");
    // A value below zero is outside what the reader accepts for Orbit, yet the writer prints "-3"
    // unchanged. Range correction belongs to reading only, so a record filled in memory is written
    // with whatever it holds.
    f[2].ReserveValue = -3;
    EXPECT_EQ(TakeText(XmlGetPTZConfig(&p)),
              "<PTZConfig\r\nProtocol=\"PELCO-D\"\r\nComPort=\"1\"\r\nBaudRate=\"9600\"\r\nDataBits=\"8\"\r\nStopBits="
              "\"1\"\r\n"
              "Verify=\"none\"\r\nFlowControl=\"none\"\r\nBootAction=\"0\"\r\n>\r\n"
              "<AfConfig enable=\"1\" type=\"2\" bSendOnStart=\"1\" />\r\n"
              "<AdvanceConfig>\r\n"
              "<FunctionConfig\r\nFunctionName=\"ScanOn\"\r\nPresetNumber=\"1\"\r\nFunction=\"scan\"\r\nReserveValue="
              "\"50\"\r\n/>\r\n"
              "<FunctionConfig\r\nFunctionName=\"Preset\"\r\nPresetNumber=\"2\"\r\nFunction=\"\"\r\n/>\r\n"
              "<FunctionConfig\r\nFunctionName=\"Orbit\"\r\nPresetNumber=\"0\"\r\nFunction=\"\"\r\nReserveValue=\"-"
              "3\"\r\n/>\r\n"
              "</AdvanceConfig>\r\n</PTZConfig>\r\n");
}

TEST(SystemText, TimeConfigWithTheSummerTimePatterns) {
    TimeConfig t = {};
    SetText(t.TimeMode, "NTP");
    t.TimeZone = 480;
    SetText(t.ServerIP, "pool.ntp.org");
    // This is the largest value that fits in 16 bits; the reader keeps only the low 16 bits of a
    // port, so anything larger would not survive a round trip.
    t.ServerPort = 65535;
    t.RefreshInterval = 3600;
    t.SummerTime.enable = 1;
    t.SummerTime.offset = -60;
    // The four initialisers are month, week, weekday and hour. The 255 given as the end hour is
    // the largest 8-bit value and is printed as a plain number, with no check against a real clock
    // hour.
    t.SummerTime.start = SummerTimePoint{3, 5, 0, 2};
    t.SummerTime.end = SummerTimePoint{10, 5, 0, 255};
    EXPECT_EQ(TakeText(XmlGetTimeConfig(&t)),
              "<TimeConfig\r\nTimeMode=\"NTP\"\r\nTimeZone=\"480\"\r\n>\r\n"
              "<NTPConfig\r\nServerIP=\"pool.ntp.org\"\r\nServerPort=\"65535\"\r\nRefreshInterval=\"3600\"\r\n/>\r\n"
              "<SummerTime enable=\"1\" auto=\"0\" offset=\"-60\" >\r\n"
              "<start month=\"3\" week=\"5\" weekday=\"0\" hour=\"2\" />\r\n"
              "<end month=\"10\" week=\"5\" weekday=\"0\" hour=\"255\" />\r\n"
              "</SummerTime>\r\n</TimeConfig>\r\n");
}

TEST(SystemText, LeafElementsAndTheAccountList) {
    UserConfig u = {};
    // The second account below is filled in but lies past this count, so it must not show up in
    // the text. The count decides what is written, not whether a slot looks used.
    u.count = 1;
    SetText(u.Account[0].Username, "admin");
    // The ampersand and the quote would break the attribute if written raw; they must come out as
    // &amp; and &quot;.
    SetText(u.Account[0].Password, "p&ss\"");
    SetText(u.Account[0].Group, "Administrators");
    SetText(u.Account[0].Status, "1");
    SetText(u.Account[1].Username, "beyond count");
    EXPECT_EQ(TakeText(XmlGetUserConfig(&u)),
              "<UserConfig>\r\n<Account Username=\"admin\" Password=\"p&amp;ss&quot;\" Group=\"Administrators\" "
              "Status=\"1\" />\r\n</UserConfig>\r\n");

    SystemLogConfig log = {};
    SetText(log.LogLevel, "debug");
    log.MaxDay = 30;
    SetText(log.StoreMedia, "sd");
    log.AutoBackup = 1;
    EXPECT_EQ(TakeText(XmlGetSyslogConfig(&log)),
              "<SystemLogConfig\r\nLogLevel=\"debug\"\r\nMaxDay=\"30\"\r\nStoreMedia=\"sd\"\r\nStorePolicy=\"\"\r\n"
              "AutoBackup=\"1\"\r\nBackupWay=\"\"\r\n/>\r\n");

    MiscConfig misc = {};
    // These are two double-byte GBK characters. The writer passes the bytes through as they are,
    // so converting them to another encoding would fail this comparison.
    SetText(misc.Language, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(TakeText(XmlGetSysMiscConfig(&misc)), "<MiscConfig\r\nLanguage=\"\xD6\xD0\xCE\xC4\"\r\n/>\r\n");

    // The values are Enable, Day, hour, minute and second. Each time part is padded with a space
    // to two columns, not with a zero, so 8, 30, 0 becomes " 8:30: 0" and the text is always eight
    // characters for one- or two-digit parts.
    MaintainConfig m = {1, 7, 8, 30, 0};
    EXPECT_EQ(TakeText(XmlGetMaintainConfig(&m)),
              "<MaintainConfig\r\nEnable=\"1\"\r\nDay=\"7\"\r\nTime=\" 8:30: 0\"\r\n/>\r\n");

    // Addresses above 2147483647 are included on purpose: printed through a signed 32-bit format
    // they would turn negative.
    AlowIpConfig ip = {1, 3232235777u, 0, 1, 2147483648u, 4294967295u};
    EXPECT_EQ(TakeText(XmlGetAlowIpConfig(&ip)),
              "<AlowIpConfig\r\nEnable=\"1\"\r\nipaddr1=\"3232235777\"\r\nipaddr2=\"0\"\r\nipaddr3=\"1\"\r\n"
              "ipaddr4=\"2147483648\"\r\nipaddr5=\"4294967295\"\r\n/>\r\n");
}

TEST(SystemText, AlarmClockWritesAllFiveClocks) {
    AlarmClockConfig c = {};
    c.AlarmOnEveryHour.to_hour = 255;
    // Only the last slot is set. The clock list has no count field, so the four empty clocks
    // before it are written as well, and a clock's place in the text is its index.
    c.alarmclock.clock[4] = AlarmClock{1, 23, 59, 58};
    const std::string zeroClock = "<clock enable=\"0\" hour=\"0\" minute=\"0\" second=\"0\" />\r\n";
    EXPECT_EQ(TakeText(XmlGetAlarmClockConfig(&c)),
              "<AlarmClockConfig>\r\n"
              "<AlarmOnEveryHour enable=\"0\" from_hour=\"0\" from_minute=\"0\" from_second=\"0\" to_hour=\"255\" "
              "to_minute=\"0\" to_second=\"0\" />\r\n"
              "<alarmclock>\r\n" +
                  Repeat(zeroClock, 4) +
                  "<clock enable=\"1\" hour=\"23\" minute=\"59\" second=\"58\" />\r\n"
                  "</alarmclock>\r\n</AlarmClockConfig>\r\n");
    // The list also has its own writer entry, which must give the same element without the
    // enclosing AlarmClockConfig; an empty list still yields five zero clocks.
    AlarmClockList none = {};
    EXPECT_EQ(TakeText(MakeAlarmClockListXml(&none)), "<alarmclock>\r\n" + Repeat(zeroClock, 5) + "</alarmclock>\r\n");
}

TEST(SystemText, SectionOrder) {
    SystemConfig s = {};
    std::string text = TakeText(XmlGetSystemConfig(&s));
    const char* order[] = {"<SystemConfig>\r\n",     "<PTZConfig\r\n",
                           "<TimeConfig\r\n",        "<UserConfig>\r\n",
                           "<SystemLogConfig\r\n",   "<MiscConfig\r\n",
                           "<MaintainConfig\r\n",    "<AlowIpConfig\r\n",
                           "<AlarmClockConfig>\r\n", "</AlarmClockConfig>\r\n</SystemConfig>\r\n"};
    // Each tag is searched from the start of the text, and its position may not come before that
    // of the previous tag. The ASSERT on a missing tag stops the test before npos could be stored
    // as the last position.
    size_t last = 0;
    for (const char* tag : order) {
        size_t at = text.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        EXPECT_GE(at, last) << tag;
        last = at;
    }
    // Calling rfind with position 0 can match only at the very start, so this is a prefix test:
    // nothing may come before the root element or between it and PTZConfig.
    EXPECT_EQ(text.rfind("<SystemConfig>\r\n<PTZConfig\r\n", 0), 0u);
    // After the loop, last is the position of the final entry, order[9]. Adding its length must
    // reach the end of the text, so nothing may follow the closing tag.
    EXPECT_EQ(text.size(), last + strlen(order[9]));
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
}

// ---- the function table

std::string Functions(int n, const std::string& between = "") {
    // Entry i is named "f" plus i and has i as its PresetNumber, so a test can tell which source
    // element landed in a slot. ReserveValue is left out, which exposes the reader's default for
    // it.
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "<FunctionConfig FunctionName=\"f" + std::to_string(i) + "\" PresetNumber=\"" + std::to_string(i) +
             "\"/>" + between;
    return s;
}

TEST(SystemPtz, TableKeepsTheFirst64FunctionConfigChildren) {
    AdvanceConfig a = {};
    // The Other elements make sure that the limit counts FunctionConfig children and not all
    // children. If every child used up a slot, the first 64 would end at f31 and f63 would never
    // be stored.
    std::string xml = "<AdvanceConfig>" + Functions(70, "<Other/>") + "</AdvanceConfig>";
    ASSERT_EQ(System_getPTZAdvanceCfgByXml(&a, xml.c_str()), 0);
    EXPECT_EQ(a.count, 64);
    EXPECT_STREQ(a.FunctionConfig[63].FunctionName, "f63");
    EXPECT_EQ(a.FunctionConfig[63].PresetNumber, 63);
    // f10 is neither ScanOn nor Orbit, so a missing ReserveValue is stored as -1 and not as a
    // function default.
    EXPECT_EQ(a.FunctionConfig[10].ReserveValue, -1);

    // Entries beyond the count keep what they held.
    SetText(a.FunctionConfig[5].FunctionName, "kept");
    // Reading again into the same record replaces only the two slots it fills, and those are
    // cleared first: slot 0 loses its name "f0", while slot 5 keeps its text. Code that walks the
    // table must therefore stop at the count.
    ASSERT_EQ(System_getPTZAdvanceCfgByXml(&a, "<AdvanceConfig><FunctionConfig/><FunctionConfig/></AdvanceConfig>"), 0);
    EXPECT_EQ(a.count, 2);
    EXPECT_STREQ(a.FunctionConfig[5].FunctionName, "kept");
    EXPECT_STREQ(a.FunctionConfig[0].FunctionName, "");
}

TEST(SystemPtz, ParameterClampsByFunctionName) {
    struct Case {
        const char* name;
        const char* reserve;  // nullptr: no attribute
        int32_t expected;
    };
    // ScanOn accepts 1 to 100 and otherwise becomes 50; Orbit accepts 0 to 60 and otherwise
    // becomes 10. Any other name keeps the given number, such as 999, or gets -1 when there is
    // none. The name must match exactly, so "scanon" and "ScanOn " with a trailing blank count as
    // other names and keep their 0.
    const Case cases[] = {
        {"ScanOn", "0", 50},    {"ScanOn", "101", 50}, {"ScanOn", nullptr, 50}, {"ScanOn", "1", 1},
        {"ScanOn", "100", 100}, {"Orbit", "-1", 10},   {"Orbit", "61", 10},     {"Orbit", nullptr, 10},
        {"Orbit", "0", 0},      {"Orbit", "60", 60},   {"Preset", nullptr, -1}, {"Preset", "999", 999},
        {"scanon", "0", 0},     {"ScanOn ", "0", 0},
    };
    for (const Case& c : cases) {
        std::string xml = std::string("<AdvanceConfig><FunctionConfig FunctionName=\"") + c.name + "\"" +
                          (c.reserve ? std::string(" ReserveValue=\"") + c.reserve + "\"" : "") + "/></AdvanceConfig>";
        AdvanceConfig a;
        // The 0x5A fill tells a field the reader set to zero from one it never touched. The same
        // trick is used in later tests, where an untouched 32-bit field reads 0x5A5A5A5A.
        memset(&a, 0x5A, sizeof a);
        ASSERT_EQ(System_getPTZAdvanceCfgByXml(&a, xml.c_str()), 0);
        EXPECT_EQ(a.FunctionConfig[0].ReserveValue, c.expected) << xml;
        EXPECT_EQ(a.FunctionConfig[0].PresetNumber, 0) << xml;  // the entry was zeroed
    }
}

TEST(SystemPtz, ParameterTravelsOnlyForScanOnAndOrbit) {
    PTZConfig p = {};
    p.AdvanceConfig.count = 3;
    const char* names[] = {"ScanOn", "Orbit", "Zoom"};
    for (int i = 0; i < 3; ++i) {
        SetText(p.AdvanceConfig.FunctionConfig[i].FunctionName, names[i]);
        // The values 20, 21 and 22 lie inside the ranges of both ScanOn and Orbit, so no clamp can
        // hide a lost value. The 22 of Zoom is not written, and the reader then fills in -1; such
        // a record does not come back equal to what was written.
        p.AdvanceConfig.FunctionConfig[i].ReserveValue = 20 + i;
    }
    std::string text = TakeText(XmlGetPTZConfig(&p));
    PTZConfig back = {};
    ASSERT_EQ(System_getPTZCfgByXml(&back, text.c_str()), 0);
    EXPECT_EQ(back.AdvanceConfig.FunctionConfig[0].ReserveValue, 20);
    EXPECT_EQ(back.AdvanceConfig.FunctionConfig[1].ReserveValue, 21);
    EXPECT_EQ(back.AdvanceConfig.FunctionConfig[2].ReserveValue, -1);
}

TEST(SystemPtz, AutofocusDefaultsAndWhatThePtzReaderLeaves) {
    PTZConfig p;
    memset(&p, 0x5A, sizeof p);
    // The document has no AfConfig element, yet the autofocus fields are set to 0, 0 and 1. The
    // function table gets no such defaults: without an AdvanceConfig element its count keeps the
    // caller's value, so a caller must initialise the record before reading into it.
    ASSERT_EQ(System_getPTZCfgByXml(&p, "<PTZConfig BaudRate=\"2400\"/>"), 0);
    EXPECT_EQ(p.AfConfig.enable, 0);
    EXPECT_EQ(p.AfConfig.type, 0);
    EXPECT_EQ(p.AfConfig.bSendOnStart, 1);
    EXPECT_EQ(p.BaudRate, 2400);
    EXPECT_EQ(p.ComPort, 0x5A5A5A5A);  // nothing else is zeroed
    EXPECT_EQ(p.AdvanceConfig.count, 0x5A5A5A5A);

    // The serial-line entry reads the attributes only.
    memset(&p, 0x5A, sizeof p);
    ASSERT_EQ(System_getPTZCommonCfgByXml(&p,
                                          "<PTZConfig Protocol=\"P\" StopBits=\"2\"><AfConfig enable=\"1\"/>"
                                          "<AdvanceConfig/></PTZConfig>"),
              0);
    EXPECT_STREQ(p.Protocol, "P");
    EXPECT_EQ(p.StopBits, 2);
    EXPECT_EQ(p.AfConfig.enable, 0x5A5A5A5A);
    EXPECT_EQ(p.AdvanceConfig.count, 0x5A5A5A5A);

    // Called directly, the autofocus reader changes only the attributes it finds. The defaults
    // seen above are thus applied by System_getPTZCfgByXml, and a caller of this entry has to set
    // its own.
    AfConfig af = {7, 8, 9};
    ASSERT_EQ(System_getPTZAfCfgByXml(&af, "<AfConfig type=\"3\"/>"), 0);
    EXPECT_EQ(af.enable, 7);
    EXPECT_EQ(af.type, 3);
    EXPECT_EQ(af.bSendOnStart, 9);
}

// ---- time, users, maintenance, addresses

TEST(SystemTime, TimeZoneAndSummerTime) {
    struct Case {
        const char* zone;
        int32_t expected;
    };
    // A negative zone is replaced by 1200, whatever its size, while zero is valid and stays.
    const Case cases[] = {{"-480", 1200}, {"480", 480}, {"-1", 1200}, {"0", 0}};
    for (const Case& c : cases) {
        TimeConfig t = {};
        std::string xml = std::string("<TimeConfig TimeZone=\"") + c.zone + "\"/>";
        ASSERT_EQ(System_getTimeCfgByXml(&t, xml.c_str()), 0);
        EXPECT_EQ(t.TimeZone, c.expected) << c.zone;
    }

    TimeConfig t;
    memset(&t, 0x5A, sizeof t);
    t.TimeZone = -5;  // the document carries none: the caller's value is replaced too
    // The capture must exist before the call, since the number of trace lines naming
    // System_getSummerTime is checked afterwards.
    qxtest::TraceCapture trace;
    ASSERT_EQ(
        System_getTimeCfgByXml(&t,
                               "<TimeConfig TimeMode=\"manual\"><NTPConfig ServerIP=\"ntp\" ServerPort=\"65660\"/>"
                               "<SummerTime offset=\"-60\" auto=\"1\"><start month=\"300\" hour=\"2\"/>"
                               "<end week=\"4\"/><Other/></SummerTime></TimeConfig>"),
        0);
    EXPECT_STREQ(t.TimeMode, "manual");
    EXPECT_EQ(t.TimeZone, 1200);
    EXPECT_STREQ(t.ServerIP, "ntp");
    // Only the low 16 bits remain, so 65660 becomes 124. The start month below is cut to 8 bits in
    // the same way, and 300 becomes 44. Neither is treated as an error.
    EXPECT_EQ(t.ServerPort, 65660 & 0xFFFF);
    // NTPConfig is present but lacks this attribute, so the old value stays. SummerTime behaves
    // differently: it is cleared before its attributes are read.
    EXPECT_EQ(t.RefreshInterval, 0x5A5A5A5A);
    EXPECT_EQ(t.SummerTime.offset, -60);
    EXPECT_EQ(t.SummerTime.autoAdjust, 1);
    EXPECT_EQ(t.SummerTime.enable, 0);  // zeroed first
    EXPECT_EQ(t.SummerTime.start.month, 300 & 0xFF);
    EXPECT_EQ(t.SummerTime.start.hour, 2);
    EXPECT_EQ(t.SummerTime.end.week, 4);
    EXPECT_EQ(t.SummerTime.end.month, 0);
    EXPECT_EQ(trace.Count("System_getSummerTime"), 1);

    // Without this the line from the first read would still be counted and the next check would
    // see 3. The second read shows that each SummerTime element is handled, not just the first.
    trace.Clear();
    ASSERT_EQ(System_getTimeCfgByXml(&t, "<TimeConfig><SummerTime/><SummerTime/></TimeConfig>"), 0);
    EXPECT_EQ(trace.Count("System_getSummerTime"), 2);
}

TEST(SystemUsers, TenAccountsAtMostAndAbsentFieldsKept) {
    UserConfig u = {};
    SetText(u.Account[0].Password, "old");
    // The text holds twelve Account elements and one foreign element, which takes no slot. Slot 0
    // gets "first", slots 1 to 9 get nine of the eleven repeats, and the last two are dropped
    // without an error return.
    std::string xml = "<UserConfig><Account Username=\"first\"/><Other/>" +
                      Repeat("<Account Username=\"u\" Password=\"p\"/>", 11) + "</UserConfig>";
    ASSERT_EQ(System_getUserCfgByXml(&u, xml.c_str()), 0);
    EXPECT_EQ(u.count, 10);
    EXPECT_STREQ(u.Account[0].Username, "first");
    // Account slots are not cleared before they are filled, unlike function entries. An account
    // without a Password attribute therefore keeps the password already held in that slot.
    EXPECT_STREQ(u.Account[0].Password, "old");
    EXPECT_STREQ(u.Account[9].Password, "p");

    ASSERT_EQ(System_getUserCfgByXml(&u, "<UserConfig/>"), 0);
    EXPECT_EQ(u.count, 0);
    ASSERT_EQ(System_getUserCfgByXml(
                  &u, ("<UserConfig><Account Status=\"" + std::string(20, 's') + "\"/></UserConfig>").c_str()),
              0);
    // Twenty characters are cut to seven, which must still be followed by a terminator for this
    // comparison to hold.
    EXPECT_STREQ(u.Account[0].Status, "sssssss");
}

TEST(SystemMaintain, DayClampAndBothTimeForms) {
    struct Case {
        const char* attrs;
        int32_t day, hour, minute, second;
    };
    // A Day above 7 or below 0 becomes 7, while 0 is kept. The time must be eight characters long,
    // but a part may be padded with a blank or a zero, so the writer's own " 8:30: 0" can be read
    // back. A text of the wrong length sets all three parts to zero and the call still returns 0.
    const Case cases[] = {
        {"Day=\"9\" Time=\"08:30:00\"", 7, 8, 30, 0},
        {"Day=\"-1\" Time=\" 8:30: 0\"", 7, 8, 30, 0},
        {"Day=\"7\" Time=\"23:59:59\"", 7, 23, 59, 59},
        {"Day=\"0\" Time=\"8:30:00\"", 0, 0, 0, 0},  // seven characters: trace line and zero
    };
    for (const Case& c : cases) {
        MaintainConfig m;
        memset(&m, 0x5A, sizeof m);
        std::string xml = std::string("<MaintainConfig ") + c.attrs + "/>";
        qxtest::TraceCapture trace;
        ASSERT_EQ(System_getMaintainCfgByXml(&m, xml.c_str()), 0);
        EXPECT_EQ(std::vector<int32_t>({m.Day, m.hour, m.minute, m.second}),
                  std::vector<int32_t>({c.day, c.hour, c.minute, c.second}))
            << c.attrs;
        EXPECT_EQ(m.Enable, 0x5A5A5A5A);
    }
}

TEST(SystemAlowIp, AddressesAre32BitUnsignedNumbers) {
    AlowIpConfig ip;
    memset(&ip, 0x5A, sizeof ip);
    ASSERT_EQ(System_getAlowIpByXml(&ip,
                                    "<AlowIpConfig ipaddr1=\"3232235777\" ipaddr2=\"4294967296\" ipaddr3=\"-1\" "
                                    "ipaddr4=\" 12abc\"/>"),
              0);
    EXPECT_EQ(ip.Enable, 0);  // zeroed first
    EXPECT_EQ(ip.ipaddr1, 3232235777u);
    // 4294967296 is one more than 32 bits can hold and stops at the maximum instead of wrapping to
    // 0. The text "-1" ends at the same number. For " 12abc" the leading blank is skipped and
    // reading stops at the first letter, giving 12.
    EXPECT_EQ(ip.ipaddr2, 4294967295u);
    EXPECT_EQ(ip.ipaddr3, 4294967295u);
    EXPECT_EQ(ip.ipaddr4, 12u);
    EXPECT_EQ(ip.ipaddr5, 0u);
    std::string text = TakeText(XmlGetAlowIpConfig(&ip));
    EXPECT_NE(text.find("ipaddr1=\"3232235777\"\r\n"), std::string::npos);
}

// ---- the alarm clock

TEST(SystemAlarmClock, ClockListTakesTheFirstFiveChildrenOfAnyName) {
    AlarmClockConfig c;
    memset(&c, 0x5A, sizeof c);
    ASSERT_EQ(System_getAlarmClockByXml(&c,
                                        "<AlarmClockConfig><alarmclock><clock hour=\"1\"/><x hour=\"2\"/>"
                                        "<y hour=\"3\"/><clock hour=\"4\"/><z hour=\"5\" enable=\"257\"/>"
                                        "<clock hour=\"6\"/><clock hour=\"7\"/></alarmclock></AlarmClockConfig>"),
              0);
    // Each of the first five children carries its own position as its hour, so this loop proves
    // that children are taken in order whatever their names. That differs from the function and
    // account tables, which pass over foreign elements. The sixth and seventh clocks are dropped.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.alarmclock.clock[i].hour, i + 1);
    EXPECT_EQ(c.alarmclock.clock[4].enable, 1);  // low 8 bits

    AlarmClockList list;
    memset(&list, 0x5A, sizeof list);
    qxcfg::XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<alarmclock><clock hour=\"1\"/><clock hour=\"2\"/></alarmclock>"));
    // This entry takes an element of a parsed document, not text, so the document is parsed here
    // first. With two clocks given, the remaining three slots must be cleared over the 0x5A fill,
    // because without a count stale bytes would look like real clocks.
    ASSERT_EQ(System_getAlarmClockList(doc.ElementsByName("alarmclock").front(), &list), 0);
    EXPECT_EQ(list.clock[1].hour, 2);
    for (int i = 2; i < 5; ++i) {
        AlarmClock zero = {};
        EXPECT_EQ(memcmp(&list.clock[i], &zero, sizeof zero), 0) << i;
    }
}

TEST(SystemAlarmClock, HourlyElementAfterTheClockListKeepsTheClocks) {
    AlarmClockConfig c;
    memset(&c, 0x5A, sizeof c);
    // The hourly element comes second on purpose. Its reader receives the whole AlarmClockConfig,
    // so clearing more than the hourly part there would wipe the 7:30 clock that was just read.
    ASSERT_EQ(System_getAlarmClockByXml(&c,
                                        "<AlarmClockConfig><alarmclock><clock enable=\"1\" hour=\"7\" minute=\"30\"/>"
                                        "</alarmclock><AlarmOnEveryHour enable=\"1\" from_hour=\"8\" to_hour=\"20\"/>"
                                        "</AlarmClockConfig>"),
              0);
    EXPECT_EQ(c.alarmclock.clock[0].enable, 1);
    EXPECT_EQ(c.alarmclock.clock[0].hour, 7);
    EXPECT_EQ(c.alarmclock.clock[0].minute, 30);
    EXPECT_EQ(c.AlarmOnEveryHour.enable, 1);
    EXPECT_EQ(c.AlarmOnEveryHour.from_hour, 8);
    EXPECT_EQ(c.AlarmOnEveryHour.to_hour, 20);
    EXPECT_EQ(c.AlarmOnEveryHour.from_minute, 0);
    EXPECT_EQ(c.AlarmOnEveryHour.reserved, 0);

    // On its own the hourly reader zeroes the hourly fields and the padding byte, nothing else.
    memset(&c, 0x5A, sizeof c);
    qxcfg::XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<AlarmOnEveryHour to_second=\"59\"/>"));
    ASSERT_EQ(System_getAlarmOnEveryHour(doc.ElementsByName("AlarmOnEveryHour").front(), &c), 0);
    AlarmOnEveryHour expected = {};
    expected.to_second = 59;
    // Comparing raw bytes also covers the reserved byte and every hourly field the element does
    // not mention, so a field added later without being cleared would fail here.
    EXPECT_EQ(memcmp(&c.AlarmOnEveryHour, &expected, sizeof expected), 0);
    EXPECT_EQ(c.alarmclock.clock[0].hour, 0x5A);
}

// ---- the text fixpoint over generated records

TEST(SystemFixpoint, WholeSectionReadsBackToTheSameText) {
    qxtest::FixpointOptions opt;
    // Both hooks receive the record as void*, so these casts must name the same type as the
    // template argument of ExpectTextFixpoint below; the compiler cannot catch a mismatch.
    opt.customize = [](void* p, qxtest::SpecFiller& filler) { qxtest::FillSystem(static_cast<SystemConfig*>(p), filler); };
    opt.normalize = [](void* p) { qxtest::NormalizeSystem(static_cast<SystemConfig*>(p)); };
    qxtest::TraceCapture quiet;
    // The text is what has to be stable, not the record: some fields are dropped on writing, such
    // as ReserveValue for names other than ScanOn and Orbit.
    qxtest::ExpectTextFixpoint<SystemConfig>(qxcfg::kSystemConfigSpec, &XmlGetSystemConfig, &GetSystemConfigByXml, opt);
}

TEST(SystemFixpoint, EachElementOnItsOwnEntry) {
    qxtest::TraceCapture quiet;
    // The spec, the writer and the reader in each call must belong to the same element as the
    // template type.
    qxtest::ExpectTextFixpoint<UserConfig>(qxcfg::kUserConfigSpec, &XmlGetUserConfig, &System_getUserCfgByXml);
    qxtest::ExpectTextFixpoint<AlarmClockConfig>(qxcfg::kAlarmClockConfigSpec, &XmlGetAlarmClockConfig,
                                                 &System_getAlarmClockByXml);
    qxtest::ExpectTextFixpoint<AlowIpConfig>(qxcfg::kAlowIpConfigSpec, &XmlGetAlowIpConfig, &System_getAlowIpByXml);
    qxtest::ExpectTextFixpoint<SystemLogConfig>(qxcfg::kSystemLogConfigSpec, &XmlGetSyslogConfig,
                                                &System_getLogCfgByXml);
}

// ---- hostile texts

TEST(SystemHostile, OverlongValuesAndTooManyChildren) {
    // The values are a number far too large, its negative, an odd run of GBK lead bytes and a name
    // that selects the ScanOn rules. With 1001 bytes the last one has no partner, so copying or
    // cutting the text carelessly would leave half a character.
    const std::string values[] = {std::string(4000, '9'), "-" + std::string(4000, '9'), std::string(1001, '\xC1'),
                                  "ScanOn"};
    for (const std::string& v : values) {
        qxtest::TraceCapture trace;
        qxtest::Guarded<SystemConfig> sys;
        std::string xml = qxtest::HostileElementText(qxcfg::kSystemConfigSpec, v);
        ASSERT_EQ(GetSystemConfigByXml(&sys.value, xml.c_str()), 0);
        EXPECT_TRUE(sys.Intact());
        // Both tables must stop at their array sizes, 64 and 10, even though the text offers at
        // least that many children.
        EXPECT_EQ(sys.value.PTZConfig.AdvanceConfig.count, 64);
        EXPECT_EQ(sys.value.UserConfig.count, 10);
        std::string text = TakeText(XmlGetSystemConfig(&sys.value));
        EXPECT_TRUE(qxtest::WellFormedGbk(text));
        qxtest::Guarded<SystemConfig> again;
        ASSERT_EQ(GetSystemConfigByXml(&again.value, text.c_str()), 0);
        EXPECT_TRUE(again.Intact());
        // The first read may shorten or correct values, so its output need not resemble the input.
        // From then on nothing may change: reading that output and writing it again has to give
        // identical text.
        EXPECT_EQ(TakeText(XmlGetSystemConfig(&again.value)), text);
    }
}

TEST(SystemHostile, CountsBeyondTheArraysDriveNoWriter) {
    SystemConfig s = {};
    // The values cover both integer extremes, a small negative, one past the function table and
    // one past the account table. With 11, all eleven functions are written but only ten accounts.
    const int32_t counts[] = {INT32_MAX, INT32_MIN, -1, 65, 11};
    for (int32_t n : counts) {
        s.PTZConfig.AdvanceConfig.count = n;
        s.UserConfig.count = n;
        std::string text = TakeText(XmlGetSystemConfig(&s));
        size_t functions = 0, accounts = 0;
        // Searching on from p + 1 steps past the current match; starting at p again would find the
        // same tag for ever.
        for (size_t p = text.find("<FunctionConfig"); p != std::string::npos; p = text.find("<FunctionConfig", p + 1))
            ++functions;
        for (size_t p = text.find("<Account "); p != std::string::npos; p = text.find("<Account ", p + 1)) ++accounts;
        // The sign is tested before the conversion, because a negative count turned into size_t
        // becomes huge and the minimum would then be 64 instead of the expected 0.
        EXPECT_EQ(functions, n < 0 ? 0u : std::min<size_t>(size_t(n), 64)) << n;
        EXPECT_EQ(accounts, n < 0 ? 0u : std::min<size_t>(size_t(n), 10)) << n;
    }
}

}  // namespace

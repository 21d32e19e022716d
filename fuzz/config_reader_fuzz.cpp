// libFuzzer target for the configuration reader entries. Each entry reads the input as its XML
// text into a record between canaries; what it read is written back and read again, so the
// writers see every record a reader can leave, and the lookups, schedule tests and printouts run
// over the records that have them. A section adds its entry pair to RunEntries.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQX_BUILD_FUZZ=ON -DQX_BUILD_TESTS=OFF
//   build-fuzz/fuzz/config_reader_fuzz fuzz/corpus/config_reader
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "config/ConfigDocument.h"
#include "config/ConfigStore.h"
#include "config/MediaXml.h"
#include "config/MediaStreamXml.h"
#include "config/NetworkXml.h"
#include "config/RecordXml.h"
#include "config/ServerXml.h"
#include "config/SystemXml.h"
#include "config/AlarmXml.h"
#include "config/XMLUtil.h"

namespace {

// Takes the configuration code's trace lines and drops them. LLVMFuzzerTestOneInput installs it
// once, before the first entry runs.
void Quiet(const char*) {}

// A record with 32 known bytes on either side. Callers fill the whole struct with 0xA5 by memset,
// value included, so T has to be a plain struct without constructors to preserve, and a field that
// a reader skips shows up as 0xA5 rather than zero. Only stray writes close to the record are seen
// here; stray reads leave no mark on the canaries.
template <class T>
struct Guarded {
    unsigned char before[32];
    T value;
    unsigned char after[32];
};

template <class T>
void CheckCanaries(const Guarded<T>& g) {
    // One index walks both canaries, which works because the two arrays have the same length. If
    // one is resized, the loop has to be split.
    for (size_t i = 0; i < sizeof g.before; ++i)
        if (g.before[i] != 0xA5 || g.after[i] != 0xA5) abort();
}

void NoInspection(const void*) {}

// Drives one reader and writer pair: fill with 0xA5, read, inspect, write, then read the written
// text again. The canaries are checked after each step that may change the record, so an abort
// points at the step before it. Callers name T explicitly, while the inspector's type is deduced
// from the argument.
template <class T, class Inspect = void (*)(const void*)>
void RoundTrip(int (*read)(T*, const char*), char* (*write)(const T*), const char* text,
               Inspect inspect = &NoInspection) {
    Guarded<T> g;
    memset(&g, 0xA5, sizeof g);
    // The result is ignored on purpose: after a failed read the record still goes through the
    // inspector and the writer, so a reader has to leave something they can handle even when it
    // rejects the text.
    read(&g.value, text);
    CheckCanaries(g);
    inspect(&g.value);
    CheckCanaries(g);
    // The writer may return null, and then there is nothing to read back. Otherwise the text
    // belongs to this function until XmlFree. The second read goes into the same record without a
    // new 0xA5 fill, so it also meets the values left by the first one.
    if (char* written = write(&g.value)) {
        read(&g.value, written);
        CheckCanaries(g);
        XmlFree(written);
    }
}

// A record that uses the rules the schedule does not: texts, strtoul fields, zero-padded
// times, positional and first-only children.
struct FuzzItem {
    // Five bytes take four characters and the terminator, so a label of five letters is already
    // one too long.
    char label[5];
    uint16_t port;
};
// Shared by two specs: kFuzzFirstSpec describes name, level, at and first, while kFuzzListSpec
// describes only items. Each is read and written by its own pair of functions below.
struct FuzzRecord {
    char name[7];
    int16_t level;
    TimeOfDay at;
    // There is no count field beside the array, which is why its spec uses QX_LIST_NOCOUNT. Three
    // slots mean that a fourth item in the input has no place in the record.
    FuzzItem items[3];
    FuzzItem first;
};

constexpr qxcfg::Attr kFuzzItemAttrs[] = {QX_TEXT("label", FuzzItem, label), QX_NUM("port", FuzzItem, port).Strtoul()};
// The size given to Record has to be that of the struct whose fields the attributes name; here
// both are FuzzItem.
constexpr qxcfg::ElementSpec kFuzzItemSpec =
    qxcfg::Element("Item", qxcfg::Layout::Blanks, kFuzzItemAttrs).Record(sizeof(FuzzItem));
constexpr qxcfg::Attr kFuzzAttrs[] = {QX_TEXT("name", FuzzRecord, name), QX_NUM("level", FuzzRecord, level),
                                      QX_TIME("at", FuzzRecord, at).ZeroPad()};
constexpr qxcfg::Child kFuzzChildren[] = {QX_CHILD(FuzzRecord, first, kFuzzItemSpec).First()};
constexpr qxcfg::ElementSpec kFuzzFirstSpec = qxcfg::Element("Fuzz", qxcfg::Layout::Lines, kFuzzAttrs)
                                                  .Children(kFuzzChildren)
                                                  .Record(sizeof(FuzzRecord))
                                                  .Zeroes(qxcfg::Zero::Always);
// Reuses kFuzzItemSpec, so an item in the list follows the same label and port rules as the single
// child first.
constexpr qxcfg::Child kFuzzListChildren[] = {QX_LIST_NOCOUNT(FuzzRecord, items, kFuzzItemSpec).AnyName().WriteAll()};
constexpr qxcfg::ElementSpec kFuzzListSpec =
    qxcfg::Container("FuzzList").Children(kFuzzListChildren).Record(sizeof(FuzzRecord));

int ReadFuzz(FuzzRecord* r, const char* xml) { return QX_CFG_READ_ENTRY(kFuzzFirstSpec, r, xml); }
char* WriteFuzz(const FuzzRecord* r) { return qxcfg::WriteElement(kFuzzFirstSpec, r); }
int ReadFuzzList(FuzzRecord* r, const char* xml) { return QX_CFG_READ_ENTRY(kFuzzListSpec, r, xml); }
char* WriteFuzzList(const FuzzRecord* r) { return qxcfg::WriteElement(kFuzzListSpec, r); }

// Turns a reader with a third int argument into the two-argument form that RoundTrip takes. Reader
// and value are template arguments because a plain function pointer cannot carry a bound value;
// each combination becomes a function of its own.
template <class T, int (*Read)(T*, const char*, int), int Keep>
int WithKeep(T* record, const char* xml) {
    return Read(record, xml, Keep);
}

// The lookups, schedule tests and printouts over what a reader left: a found entry lies inside
// the record.
template <class T, class E>
void CheckInside(const T* record, const E* found) {
    // Null means that no entry has this id, which is a valid answer for any input.
    if (!found) return;
    const char* p = reinterpret_cast<const char*>(found);
    const char* base = reinterpret_cast<const char*>(record);
    // Both ends are checked, not just the start. With a record of 100 bytes and an entry of 20,
    // offset 80 passes because it ends exactly at 100, and offset 81 aborts.
    if (p < base || p + sizeof(E) > base + sizeof(T)) abort();
}
// Mixes a negative id, zero, small ids, the neighbours 15 and 16, and 255, so that lookups are
// asked for ids at and beyond the ends of small tables.
constexpr int kLookupIds[] = {-1, 0, 1, 2, 3, 15, 16, 255};
void InspectServer(const ServerConfig* c) {
    for (int id : kLookupIds) {
        // The lookups take a non-const pointer. The cast is valid because RoundTrip owns the
        // record as a non-const object, and the canaries are checked again after the inspector
        // returns.
        CheckInside(c, GetFtpServerByID(const_cast<ServerConfig*>(c), id));
        CheckInside(c, GetSmtpServerByID(const_cast<ServerConfig*>(c), id));
    }
}
void InspectMedia(const MediaConfig* c) {
    for (int id : kLookupIds) CheckInside(c, GetVideoEncodeCfgByID(const_cast<MediaConfig*>(c), id));
    ShowMediaConfig(c);
}
void InspectInput(const InputAlarm* c) {
    for (int id : kLookupIds) CheckInside(c, GetAlarmChannelByID(const_cast<InputAlarm*>(c), id));
}
void InspectOutput(const OutputAlarm* c) {
    for (int id : kLookupIds) CheckInside(c, GetOutputChannelByID(const_cast<OutputAlarm*>(c), id));
}
// Uses a fixed moment instead of the clock, so an input that fails once fails again on replay. The
// answers are not compared with anything; the calls only have to survive whatever the reader left
// in the schedule.
void InspectSchedule(const TimeSpanList* c) {
    struct tm t = {};
    // Years count from 1900 and months from 0, so 126, 11 and 27 give 27 December 2026. That day
    // is a Sunday, which agrees with tm_wday 0 below.
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 27;
    t.tm_hour = 12;
    t.tm_wday = 0;
    t.tm_isdst = -1;
    IsTimeInSchedule(c, &t);
    // Each day's entry is tested against the same time, so entries for days other than Sunday are
    // walked too.
    for (int i = 0; i < QX_MAX_WORKDAYS; ++i) IsTimeInSchedule2(&c->workday[i], &t);
}

void RunMediaEntries(const char* text) {
    RoundTrip<MediaConfig>(&WithKeep<MediaConfig, &GetMediaCfgByXml, 0>, &XmlGetMediaConfig, text, &InspectMedia);
    RoundTrip<VideoConfig>(&WithKeep<VideoConfig, &Media_getVideoByXml, 1>, &XmlGetVideoConfig, text);
    // This reader runs twice, with 0 here and 1 below, so both values of its third argument meet
    // the same text.
    RoundTrip<VideoCaptureConfig>(&WithKeep<VideoCaptureConfig, &Media_getVideoCaptureByXml, 0>,
                                  &XmlGetVideoCaptureConfig, text);
    RoundTrip<VideoCaptureConfig>(&WithKeep<VideoCaptureConfig, &Media_getVideoCaptureByXml, 1>,
                                  &XmlGetVideoCaptureConfig, text);
    RoundTrip<VideoEncodeConfig>(&Media_getVideoEncodeByXml, &XmlGetVideoEncodeConfig, text);
    RoundTrip<JpegConfig>(&Media_getJpegEncodeByXml, &MakeJpegConfigXml, text);
    RoundTrip<VideoOverlayConfig>(&Media_getVideoOverlayByXml, &XmlGetVideoOverlayConfig, text);
    RoundTrip<VideoUserOverlayConfig>(&Media_getVideoUserOverlayByXml, &XmlGetVideoUserOverlayConfig, text);
    RoundTrip<VideoMaskConfig>(&Media_getVideoMaskByXml, &XmlGetVideoMaskConfig, text);
    RoundTrip<VideoROIConfig>(&Media_getVideoROIByXml, &XmlGetVideoROIConfig, text);
    RoundTrip<AudioConfig>(&Media_getAudioByXml, &XmlGetAudioConfig, text);
    RoundTrip<AudioCaptureConfig>(&Media_getAudioCaptureByXml, &XmlGetAudioCaptureConfig, text);
    RoundTrip<AudioEncodeConfig>(&Media_getAudioEncodeByXml, &XmlGetAudioEncodeConfig, text);
}
// Entries with a third argument, and parts whose entry has no writer of its own.
char* WriteAf(const AfConfig* c) { return qxcfg::WriteElement(qxcfg::kAfConfigSpec, c); }
char* WriteAdvance(const AdvanceConfig* c) { return qxcfg::WriteElement(qxcfg::kAdvanceConfigSpec, c); }

// Wraps the bare version text in a struct, so that Guarded, RoundTrip and FromFile can treat it
// like any other record and its size travels with the type.
struct VersionRecord {
    char text[QX_CONFIG_VERSION_SIZE];
};
// The lambda casts the record pointer straight to char*, which is right only while text is the
// first member of VersionRecord. It captures nothing, so it can serve as a plain function pointer.
int ReadVersion(VersionRecord* r, const char* xml) {
    return QX_CFG_READ_ENTRY_WITH(
        "ConfigVersion",
        [](qxcfg::XmlElem e, void* p, int) { return InternalGetConfigVersion(e, static_cast<char*>(p)); }, r, xml);
}
char* WriteVersion(const VersionRecord* r) { return MakeConfigVersionXml(r->text); }

// The FTP and mail readers fill parts of a ServerConfig; their writers take the parts.
char* WriteFtps(const ServerConfig* c) { return XmlGetFtpConfig(c->FTPConfig); }
char* WriteSmtps(const ServerConfig* c) { return XmlGetSmtpConfig(&c->SMTPList); }

void RunServerEntries(const char* text) {
    RoundTrip<ServerConfig>(&GetServerCfgByXml, &XmlGetServerConfig, text, &InspectServer);
    RoundTrip<ServerConfig>(&Server_getFtpsByXml, &WriteFtps, text);
    RoundTrip<ServerConfig>(&Server_getFtpsByXml_test, &WriteFtps, text);
    RoundTrip<ServerConfig>(&Server_getSmtpsByXml, &WriteSmtps, text);
    RoundTrip<SMTPList>(&GetSmtpCfgByXml, &XmlGetSmtpConfig, text);
    RoundTrip<RecordConfig>(&GetRecordCfgByXml, &XmlGetRecordConfig, text);
}

// The whole document: the first VELMORConfig anywhere in the text.
int ReadDocument(GlobalConfig* g, const char* xml) {
    return QX_CFG_READ_ENTRY_WITH(
        "VELMORConfig",
        [](qxcfg::XmlElem e, void* p, int) { return InternalGetGlobalConfig(e, static_cast<GlobalConfig*>(p)); }, g,
        xml);
}

// The store's splice of a section into a file's text, over the input as the file (NUL bytes
// included): the result is the text before the range, the section and the text after it.
void SpliceSections(const char* data, size_t size) {
    static const char* const kTags[][2] = {
        {"<NetworkConfig>", "</NetworkConfig>"}, {"<ConfigVersion>", "</ConfigVersion>"}, {"<A>", "</A>"}};
    const char section[] = "<S/>";
    for (const auto& tags : kTags) {
        std::string out;
        // sizeof counts the terminator, so the section "<S/>" gives 5 and the comparison is with
        // 4. A successful splice contains the section whole and can never be shorter than that; a
        // refused one is not checked.
        if (ReplaceConfigNode(data, size, section, tags[0], tags[1], &out) && out.size() < sizeof section - 1) abort();
    }
}

// Every entry gets the full text, whatever its root element, and a record of its own. No call
// depends on an earlier one, so new pairs can go anywhere.
void RunEntries(const char* text) {
    RoundTrip<TimeSpanList>(&getTimeSpanByXml, &MakeEnableTimeListXml, text, &InspectSchedule);
    RunMediaEntries(text);
    RoundTrip<FuzzRecord>(&ReadFuzz, &WriteFuzz, text);
    RoundTrip<FuzzRecord>(&ReadFuzzList, &WriteFuzzList, text);

    RoundTrip<NetworkConfigNew>(&GetNetworkCfgByXml, &XmlGetNetworkConfig, text);
    RoundTrip<LANConfig>(&Network_getLANCfgByXml, &XmlGetNetworkLANConfig, text);
    RoundTrip<WIFIConfig>(&Network_getWIFICfgByXml, &XmlGetNetworkWIFIConfig, text);
    RoundTrip<WIFIApConfig>(&Network_getWIFIApCfgByXml, &XmlGetNetworkWIFIApConfig, text);
    RoundTrip<ADSLConfig>(&Network_getADSLCfgByXml, &XmlGetNetworkADSLConfig, text);
    RoundTrip<DDNSConfig>(&Network_getDDNSCfgByXml, &XmlGetNetworkDDNSConfig, text);
    RoundTrip<UPNPConfig>(&Network_getUPNPCfgByXml, &XmlGetNetworkUPNPConfig, text);
    RoundTrip<P2PConfig>(&Network_getP2PCfgByXml, &XmlGetNetworkP2PConfig, text);
    RoundTrip<G3Config>(&Network_getG3CfgByXml, &XmlGetNetworkG3Config, text);
    RoundTrip<PPTPConfig>(&Network_getPPTPCfgByXml, &XmlGetNetworkPPTPConfig, text);

    RoundTrip<MediaStreamConfig>(&WithKeep<MediaStreamConfig, &GetMediaStreamCfgByXml, 0>, &XmlGetMediaStreamConfig, text);
    RoundTrip<MediaStreamConfig>(&WithKeep<MediaStreamConfig, &GetMediaStreamCfgByXml, 1>, &XmlGetMediaStreamConfig, text);
    RoundTrip<PlatformConfig>(&GetPlatformCfgByXml, &XmlGetPlatformConfig, text);
    RoundTrip<GB28181Config>(&GetGB28181CfgByXml, &XmlGetGB28181Config, text);
    RoundTrip<VersionRecord>(&ReadVersion, &WriteVersion, text);

    RunServerEntries(text);
    RoundTrip<GlobalConfig>(&ReadDocument, &MakeGlobalConfigXml, text);

    RoundTrip<SystemConfig>(&GetSystemConfigByXml, &XmlGetSystemConfig, text);
    RoundTrip<PTZConfig>(&System_getPTZCfgByXml, &XmlGetPTZConfig, text);
    RoundTrip<PTZConfig>(&System_getPTZCommonCfgByXml, &XmlGetPTZConfig, text);
    RoundTrip<AfConfig>(&System_getPTZAfCfgByXml, &WriteAf, text);
    RoundTrip<AdvanceConfig>(&System_getPTZAdvanceCfgByXml, &WriteAdvance, text);
    RoundTrip<TimeConfig>(&System_getTimeCfgByXml, &XmlGetTimeConfig, text);
    RoundTrip<UserConfig>(&System_getUserCfgByXml, &XmlGetUserConfig, text);
    RoundTrip<SystemLogConfig>(&System_getLogCfgByXml, &XmlGetSyslogConfig, text);
    RoundTrip<MiscConfig>(&System_getMiscCfgByXml, &XmlGetSysMiscConfig, text);
    RoundTrip<MaintainConfig>(&System_getMaintainCfgByXml, &XmlGetMaintainConfig, text);
    RoundTrip<AlowIpConfig>(&System_getAlowIpByXml, &XmlGetAlowIpConfig, text);
    RoundTrip<AlarmClockConfig>(&System_getAlarmClockByXml, &XmlGetAlarmClockConfig, text);
    RoundTrip<AlarmConfig>(&GetAlarmConfigByXml, &XmlGetAlarmConfig, text);
    RoundTrip<InputAlarm>(&Alarm_getInputByXml, &XmlGetInputAlarmConfig, text, &InspectInput);
    RoundTrip<OutputAlarm>(&Alarm_getOutputByXml, &XmlGetOutputAlarmConfig, text, &InspectOutput);
    RoundTrip<MotionDetectAlarm>(&Alarm_getMotionDetectByXml, &XmlGetMDAlarmConfig, text);
    RoundTrip<VideoLostAlarm>(&Alarm_getVideoLostByXml, &XmlGetVlAlarmConfig, text);
    RoundTrip<VideoCoverAlarm>(&Alarm_getVideoCoverByXml, &XmlGetVCAlarmConfig, text);
    RoundTrip<StorageFullAlarm>(&Alarm_getStorageFullByXml, &XmlGetSFAlarmConfig, text);
    RoundTrip<AudioAlarm>(&Alarm_getAudioByXml, &XmlGetAudioAlarmConfig, text);
    RoundTrip<VideoGateAlarm>(&Alarm_getVideoGateByXml, &XmlGetVideoGateAlarmConfig, text);
    RoundTrip<PdAlarm>(&Alarm_getPdByXml, &XmlGetPdAlarmConfig, text);
    RoundTrip<FdAlarm>(&Alarm_getFdByXml, &XmlGetFdAlarmConfig, text);
    RoundTrip<TempHumidityAlarm>(&Alarm_getTempHumidityByXml, &XmlGetTempHumidityAlarmConfig, text);
    // Channel readers are run without a writer, so the fill, read and check steps of RoundTrip are
    // repeated by hand, once for this record and once for the output channel.
    Guarded<AlarmChannel> channel;
    memset(&channel, 0xA5, sizeof channel);
    InputAlarm_getAlarmChannelCfgByXml(&channel.value, text);
    CheckCanaries(channel);
    Guarded<OutputChannel> output;
    memset(&output, 0xA5, sizeof output);
    OutputAlarm_getOutputChannelCfgByXml(&output.value, text);
    CheckCanaries(output);
}

// A reader of the store over the file, between canaries, in a heap record.
template <class T>
void FromFile(int (*load)(T*)) {
    auto g = std::make_unique<Guarded<T>>();
    memset(g.get(), 0xA5, sizeof *g);
    load(&g->value);
    CheckCanaries(*g);
}
int LoadVersion(VersionRecord* r) { return LoadConfigVersion(r->text); }
// Gets the path from the store, so RunFileEntries has to set it before this or NetworkFromFile
// runs.
int ParseFile(GlobalConfig* g) { return ParseConfigXML(GetConfigFilePath().c_str(), g); }
int NetworkFromFile(NetworkConfigNew* c) { return GetNetworkCfgFromXML(GetConfigFilePath().c_str(), c); }

// The store's file entries over the input as the configuration file (NUL bytes included).
void RunFileEntries(const uint8_t* data, size_t size) {
    // Runs on the first input only; later inputs overwrite the same file. The directory is unique
    // to the process, so parallel fuzzers do not overwrite each other's file.
    static const std::string path = [] {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/qx_config_reader_fuzz.XXXXXX";
        if (!mkdtemp(dir)) abort();
        const std::string file = std::string(dir) + "/config.xml";
        SetConfigFilePath(file.c_str());
        return file;
    }();
    // Opening with "wb" truncates the file, so no tail of a longer earlier input remains behind a
    // shorter one.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    // Has to come before the loaders: until the stream is closed, the bytes may still sit in its
    // buffer and the file would look empty or cut.
    fclose(f);

    FromFile<GlobalConfig>(&ParseFile);
    FromFile<NetworkConfigNew>(&NetworkFromFile);
    // Starts at -1, which is neither verdict, so a check that returns without setting it aborts
    // below.
    int32_t valid = -1;
    CheckUserConfigFileValidity(path.c_str(), &valid);
    if (valid != 0 && valid != 1) abort();
    if (char* text = GetConfigXml(path.c_str())) XmlFree(text);
    // From here on the loaders take no path and rely on the one given to SetConfigFilePath.
    FromFile<NetworkConfigNew>(&LoadNetworkConfig);
    FromFile<RecordConfig>(&LoadRecordConfig);
    FromFile<MediaStreamConfig>(&LoadMediaStreamConfig);
    FromFile<ServerConfig>(&LoadServerConfig);
    FromFile<MediaConfig>(&LoadMediaConfig);
    FromFile<SystemConfig>(&LoadSystemConfig);
    FromFile<AlarmConfig>(&LoadAlarmConfig);
    FromFile<PlatformConfig>(&LoadPlatformConfig);
    FromFile<GB28181Config>(&LoadGB28181Config);
    FromFile<VersionRecord>(&LoadVersion);
    FromFile<GlobalConfig>(&LoadVelmorConfig);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (SetConfigTraceSink(&Quiet), true);
    (void)quiet;
    // The buffer from libFuzzer is not terminated, hence the copy. Readers of c_str() stop at the
    // first NUL, while the splice and the file get all bytes: for "ab", a NUL and "cd", the
    // entries see "ab" and the others see five bytes.
    const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    RunEntries(text.c_str());
    SpliceSections(reinterpret_cast<const char*>(data), size);
    RunFileEntries(data, size);

    int32_t h, m, s;
    GetTime(text.c_str(), &h, &m, &s);
    char decoded[40];
    // The length is that of the whole input, past an embedded NUL as well. Two hex digits make a
    // byte, so inputs beyond 80 digits hold more than the 40 bytes here can take.
    HexDecodeText(text.c_str(), size, decoded, sizeof decoded);
    // Escaping makes text longer: ten ampersands written as entities of five characters already
    // need 50 bytes. Both escapers get the real buffer size and share the buffer, since neither
    // result is used afterwards.
    char escaped[48];
    XmlEscape(escaped, sizeof escaped, text.c_str());
    BackslashEscape(escaped, sizeof escaped, text.c_str());
    return 0;
}

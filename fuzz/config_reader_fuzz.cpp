// libFuzzer target for the configuration reader entries. Each entry reads the input as its XML
// text into a record between canaries; what it read is written back and read again, so the
// writers see every record a reader can leave. A section adds its entry pair to RunEntries.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQX_BUILD_FUZZ=ON -DQX_BUILD_TESTS=OFF
//   build-fuzz/fuzz/config_reader_fuzz fuzz/corpus/config_reader
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/AlarmXml.h"
#include "config/XMLUtil.h"

namespace {

void Quiet(const char*) {}

template <class T>
struct Guarded {
    unsigned char before[32];
    T value;
    unsigned char after[32];
};

template <class T>
void CheckCanaries(const Guarded<T>& g) {
    for (size_t i = 0; i < sizeof g.before; ++i)
        if (g.before[i] != 0xA5 || g.after[i] != 0xA5) abort();
}

template <class T>
void RoundTrip(int (*read)(T*, const char*), char* (*write)(const T*), const char* text) {
    Guarded<T> g;
    memset(&g, 0xA5, sizeof g);
    read(&g.value, text);
    CheckCanaries(g);
    if (char* written = write(&g.value)) {
        read(&g.value, written);
        CheckCanaries(g);
        XmlFree(written);
    }
}

// A record that uses the rules the schedule does not: texts, strtoul fields, zero-padded
// times, positional and first-only children.
struct FuzzItem {
    char label[5];
    uint16_t port;
};
struct FuzzRecord {
    char name[7];
    int16_t level;
    TimeOfDay at;
    FuzzItem items[3];
    FuzzItem first;
};

constexpr qxcfg::Attr kFuzzItemAttrs[] = {QX_TEXT("label", FuzzItem, label), QX_NUM("port", FuzzItem, port).Strtoul()};
constexpr qxcfg::ElementSpec kFuzzItemSpec =
    qxcfg::Element("Item", qxcfg::Layout::Blanks, kFuzzItemAttrs).Record(sizeof(FuzzItem));
constexpr qxcfg::Attr kFuzzAttrs[] = {QX_TEXT("name", FuzzRecord, name), QX_NUM("level", FuzzRecord, level),
                                      QX_TIME("at", FuzzRecord, at).ZeroPad()};
constexpr qxcfg::Child kFuzzChildren[] = {QX_CHILD(FuzzRecord, first, kFuzzItemSpec).First()};
constexpr qxcfg::ElementSpec kFuzzFirstSpec = qxcfg::Element("Fuzz", qxcfg::Layout::Lines, kFuzzAttrs)
                                                  .Children(kFuzzChildren)
                                                  .Record(sizeof(FuzzRecord))
                                                  .Zeroes(qxcfg::Zero::Always);
constexpr qxcfg::Child kFuzzListChildren[] = {QX_LIST_NOCOUNT(FuzzRecord, items, kFuzzItemSpec).AnyName().WriteAll()};
constexpr qxcfg::ElementSpec kFuzzListSpec =
    qxcfg::Container("FuzzList").Children(kFuzzListChildren).Record(sizeof(FuzzRecord));

int ReadFuzz(FuzzRecord* r, const char* xml) { return QX_CFG_READ_ENTRY(kFuzzFirstSpec, r, xml); }
char* WriteFuzz(const FuzzRecord* r) { return qxcfg::WriteElement(kFuzzFirstSpec, r); }
int ReadFuzzList(FuzzRecord* r, const char* xml) { return QX_CFG_READ_ENTRY(kFuzzListSpec, r, xml); }
char* WriteFuzzList(const FuzzRecord* r) { return qxcfg::WriteElement(kFuzzListSpec, r); }

void RunEntries(const char* text) {
    RoundTrip<TimeSpanList>(&getTimeSpanByXml, &MakeEnableTimeListXml, text);
    RoundTrip<FuzzRecord>(&ReadFuzz, &WriteFuzz, text);
    RoundTrip<FuzzRecord>(&ReadFuzzList, &WriteFuzzList, text);

    RoundTrip<AlarmConfig>(&GetAlarmConfigByXml, &XmlGetAlarmConfig, text);
    RoundTrip<InputAlarm>(&Alarm_getInputByXml, &XmlGetInputAlarmConfig, text);
    RoundTrip<OutputAlarm>(&Alarm_getOutputByXml, &XmlGetOutputAlarmConfig, text);
    RoundTrip<MotionDetectAlarm>(&Alarm_getMotionDetectByXml, &XmlGetMDAlarmConfig, text);
    RoundTrip<VideoLostAlarm>(&Alarm_getVideoLostByXml, &XmlGetVlAlarmConfig, text);
    RoundTrip<VideoCoverAlarm>(&Alarm_getVideoCoverByXml, &XmlGetVCAlarmConfig, text);
    RoundTrip<StorageFullAlarm>(&Alarm_getStorageFullByXml, &XmlGetSFAlarmConfig, text);
    RoundTrip<AudioAlarm>(&Alarm_getAudioByXml, &XmlGetAudioAlarmConfig, text);
    RoundTrip<VideoGateAlarm>(&Alarm_getVideoGateByXml, &XmlGetVideoGateAlarmConfig, text);
    RoundTrip<PdAlarm>(&Alarm_getPdByXml, &XmlGetPdAlarmConfig, text);
    RoundTrip<FdAlarm>(&Alarm_getFdByXml, &XmlGetFdAlarmConfig, text);
    RoundTrip<TempHumidityAlarm>(&Alarm_getTempHumidityByXml, &XmlGetTempHumidityAlarmConfig, text);
    Guarded<AlarmChannel> channel;
    memset(&channel, 0xA5, sizeof channel);
    InputAlarm_getAlarmChannelCfgByXml(&channel.value, text);
    CheckCanaries(channel);
    Guarded<OutputChannel> output;
    memset(&output, 0xA5, sizeof output);
    OutputAlarm_getOutputChannelCfgByXml(&output.value, text);
    CheckCanaries(output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (SetConfigTraceSink(&Quiet), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    RunEntries(text.c_str());

    int32_t h, m, s;
    GetTime(text.c_str(), &h, &m, &s);
    char decoded[40];
    HexDecodeText(text.c_str(), size, decoded, sizeof decoded);
    char escaped[48];
    XmlEscape(escaped, sizeof escaped, text.c_str());
    BackslashEscape(escaped, sizeof escaped, text.c_str());
    return 0;
}

/*
 * Maps four configuration sections between XML and C records through constant tables: media
 * stream, platform, GB28181 and the version stamp. An attribute table ties names to record
 * members, and the specs add the tag, layout, child, record size, zeroing and a hook, which may
 * set starting values. ReadElement and WriteElement work from the same spec, so the names read and
 * written agree. The version stamp is the exception: its spec serves reading, while its text is
 * put together by hand. Writers return heap text that the receiver releases with XmlFree.
 */
#include "config/MediaStreamXml.h"

#include <cstring>

using qxcfg::XmlElem;

namespace qxcfg {

namespace {

// The version stamp as a record of its own, so that the table can name its one field.
struct VersionText {
    // Has the size and layout of a plain char[64], which lets InternalGetConfigVersion pass the
    // caller's buffer as this record.
    char Version[QX_CONFIG_VERSION_SIZE];
};

void MediaStreamDefaults(void* record, ReadState& st) {
    // A caller that keeps existing values gets neither these defaults nor the zeroing, which the
    // spec ties to the same condition. Members not set here, such as streamno, rtmp_server and the
    // Multicast fields, otherwise start from zero.
    if (st.keep) return;
    MediaStreamConfig* cfg = static_cast<MediaStreamConfig*>(record);
    cfg->enable_rtsp = 1;
    cfg->Auth = 1;
    cfg->RTPOverRTSP = 1;
    cfg->VideoPort = 554;
    cfg->enable_comm = 1;
    cfg->PTZPort = 8091;
    cfg->enable_onvif = 1;
    cfg->enable_web = 1;
    cfg->OnvifAuth = 0;
    cfg->WEBPort = 80;
    cfg->enable_hik = 1;
    cfg->hik_port = 8000;
    cfg->hik_auth = 0;
    cfg->enable_dh = 1;
    cfg->dh_port = 37777;
    cfg->dh_auth = 0;
    cfg->enable_vlm = 1;
    cfg->enable_rtmp = 0;
    cfg->rtmp_port = 1935;
}

// Has no test of keep: the platform readers take no such argument and the spec zeroes the record
// every time. So Enable starts at 0, while InRingTimes and reserved start at 1.
void PlatformDefaults(void* record, ReadState&) {
    PlatformConfig* cfg = static_cast<PlatformConfig*>(record);
    cfg->InRingTimes = 1;
    cfg->reserved = 1;
}

// Logs and sets nothing in the record. __LINE__ is the line of this hook, so moving the code
// changes the number in the trace.
void GB28181Trace(void*, ReadState&) { ConfigTrace("InternalGetGB28181Cfg", __LINE__); }

void VersionTrace(void*, ReadState&) { ConfigTrace("InternalGetConfigVersion", __LINE__); }

// Every attribute is followed by a blank; a CR LF ends each of the first seven groups.
constexpr const char* kGroupEnd = " \r\n";

// The names are the file format: after a rename, the value in existing documents would go unread.
// The suffix stands on the last entry of a group, so an entry added behind it falls into the next
// group. Strtoul and Unsigned are chosen per entry; rtmp_port has the first without the second.
constexpr Attr kStreamAccessAttrs[] = {
    QX_NUM("Auth", MediaStreamConfig, Auth),
    QX_NUM("VideoPort", MediaStreamConfig, VideoPort),
    QX_NUM("RTPOverRTSP", MediaStreamConfig, RTPOverRTSP),
    QX_NUM("enable_rtsp", MediaStreamConfig, enable_rtsp).Suffix(kGroupEnd),
    QX_NUM("enable_onvif", MediaStreamConfig, enable_onvif),
    QX_NUM("enable_web", MediaStreamConfig, enable_web),
    QX_NUM("OnvifAuth", MediaStreamConfig, OnvifAuth),
    QX_NUM("WEBPort", MediaStreamConfig, WEBPort).Suffix(kGroupEnd),
    QX_NUM("enable_comm", MediaStreamConfig, enable_comm),
    QX_NUM("PTZPort", MediaStreamConfig, PTZPort).Suffix(kGroupEnd),
    QX_NUM("enable_hik", MediaStreamConfig, enable_hik),
    QX_NUM("hik_port", MediaStreamConfig, hik_port).Strtoul().Unsigned(),
    QX_NUM("hik_auth", MediaStreamConfig, hik_auth).Suffix(kGroupEnd),
    QX_NUM("enable_dh", MediaStreamConfig, enable_dh),
    QX_NUM("dh_port", MediaStreamConfig, dh_port).Strtoul().Unsigned(),
    QX_NUM("dh_auth", MediaStreamConfig, dh_auth).Suffix(kGroupEnd),
    QX_NUM("enable_vlm", MediaStreamConfig, enable_vlm).Suffix(kGroupEnd),
    QX_NUM("enable_rtmp", MediaStreamConfig, enable_rtmp),
    QX_NUM("rtmp_port", MediaStreamConfig, rtmp_port).Strtoul(),
    QX_NUM("streamno", MediaStreamConfig, streamno),
    QX_NUM("rtmp_type", MediaStreamConfig, rtmp_type),
    QX_TEXT("rtmp_server", MediaStreamConfig, rtmp_server),
    QX_TEXT("rtmp_appname", MediaStreamConfig, rtmp_appname),
    QX_TEXT("rtmp_streamid", MediaStreamConfig, rtmp_streamid).Suffix(kGroupEnd),
    QX_NUM("Multicast0_enable", MediaStreamConfig, Multicast0_enable),
    QX_NUM("Multicast0_port", MediaStreamConfig, Multicast0_port).Strtoul().Unsigned(),
    QX_NUM("Multicast0_IP", MediaStreamConfig, Multicast0_IP).Strtoul().Unsigned(),
    QX_NUM("Multicast1_enable", MediaStreamConfig, Multicast1_enable),
    QX_NUM("Multicast1_port", MediaStreamConfig, Multicast1_port).Strtoul().Unsigned(),
    QX_NUM("Multicast1_IP", MediaStreamConfig, Multicast1_IP).Strtoul().Unsigned(),
};
// Its attributes land in the MediaStreamConfig record itself.
constexpr ElementSpec kStreamAccessSpec = Element("StreamAccess", Layout::Blanks, kStreamAccessAttrs);
constexpr Child kMediaStreamChildren[] = {QX_CHILD_HERE(kStreamAccessSpec)};

constexpr Attr kVelmorAttrs[] = {
    QX_NUM("Enable", PlatformConfig, Enable),
    QX_TEXT("Server", PlatformConfig, Server),
    QX_NUM("Port", PlatformConfig, Port).Strtoul().Unsigned(),
    QX_TEXT("Username", PlatformConfig, Username),
    QX_TEXT("Password", PlatformConfig, Password),
    QX_NUM("PlayTone", PlatformConfig, PlayTone).Unsigned(),
    QX_NUM("InRingTimes", PlatformConfig, InRingTimes),
    QX_NUM("reserved", PlatformConfig, reserved),
};
// The case of the name matters: the store looks for the root's closing tag, VELMORConfig, by exact
// characters, so this child's closing tag does not match and a new section is not put inside
// PlatformConfig.
constexpr ElementSpec kVelmorSpec = Element("VelmorConfig", Layout::Lines, kVelmorAttrs);
constexpr Child kPlatformChildren[] = {QX_CHILD_HERE(kVelmorSpec).First()};

constexpr Attr kGB28181Attrs[] = {
    QX_NUM("Enable", GB28181Config, Enable),
    QX_NUM("nstreams", GB28181Config, nstreams),
    QX_NUM("nChannelNum", GB28181Config, nChannelNum),
    QX_TEXT("hcId", GB28181Config, hcId),
    QX_TEXT("hcIp", GB28181Config, hcIp),
    QX_TEXT("hcName", GB28181Config, hcName),
    QX_TEXT("hcPwd", GB28181Config, hcPwd),
    QX_NUM("hcPort", GB28181Config, hcPort),
    QX_TEXT("lcId", GB28181Config, lcId),
    QX_TEXT("lcName", GB28181Config, lcName),
    QX_TEXT("lcPwd", GB28181Config, lcPwd),
    QX_NUM("lcPort", GB28181Config, lcPort),
    QX_TEXT("camId", GB28181Config, camId),
    QX_TEXT("alarmId", GB28181Config, alarmId),
};
// This name is the beginning of its parent's name, but the store searches for the longer
// GB28181Config in full and so does not stop at the child. The trace hook hangs on this child, not
// on the container.
constexpr ElementSpec kGB28181Spec = Element("GB28181", Layout::Lines, kGB28181Attrs).Prepare(&GB28181Trace);
constexpr Child kGB28181Children[] = {QX_CHILD_HERE(kGB28181Spec).First()};

constexpr Attr kVersionAttrs[] = {QX_TEXT("Version", VersionText, Version)};

}  // namespace

// UnlessKeep goes with the test in MediaStreamDefaults; zeroing every time would wipe the values a
// keeping caller wants to hold on to.
constexpr ElementSpec kMediaStreamConfigSpec = Container("MediaStreamConfig")
                                                   .Children(kMediaStreamChildren)
                                                   .Record(sizeof(MediaStreamConfig))
                                                   .Zeroes(Zero::UnlessKeep)
                                                   .Prepare(&MediaStreamDefaults);

constexpr ElementSpec kPlatformConfigSpec = Container("PlatformConfig")
                                                .Children(kPlatformChildren)
                                                .Record(sizeof(PlatformConfig))
                                                .Zeroes(Zero::Always)
                                                .Prepare(&PlatformDefaults);

constexpr ElementSpec kGB28181ConfigSpec =
    Container("GB28181Config").Children(kGB28181Children).Record(sizeof(GB28181Config)).Zeroes(Zero::Always);

constexpr ElementSpec kConfigVersionSpec = Element("ConfigVersion", Layout::Lines, kVersionAttrs)
                                               .Record(sizeof(VersionText))
                                               .Zeroes(Zero::Always)
                                               .Prepare(&VersionTrace);

}  // namespace qxcfg

// ---- reader entries

int GetMediaStreamCfgByXml(MediaStreamConfig* cfg, const char* xml, int keepExisting) {
    // With keepExisting set, cfg must already hold valid values, since neither zeroes nor defaults
    // are put in first.
    return QX_CFG_READ_ENTRY(qxcfg::kMediaStreamConfigSpec, cfg, xml, keepExisting);
}
int GetPlatformCfgByXml(PlatformConfig* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kPlatformConfigSpec, cfg, xml);
}
int GetGB28181CfgByXml(GB28181Config* cfg, const char* xml) {
    return QX_CFG_READ_ENTRY(qxcfg::kGB28181ConfigSpec, cfg, xml);
}

// ---- writer entries

char* XmlGetMediaStreamConfig(const MediaStreamConfig* cfg) { return MakeMediaStreamConfigXml(cfg); }
char* XmlGetPlatformConfig(const PlatformConfig* cfg) { return MakePlatformConfigXml(cfg); }
char* XmlGetGB28181Config(const GB28181Config* cfg) { return MakeGB28181ConfigXml(cfg); }

// ---- element readers

int InternalGetMediaStreamCfg(XmlElem element, MediaStreamConfig* cfg, int keepExisting) {
    return qxcfg::ReadElement(qxcfg::kMediaStreamConfigSpec, element, cfg, keepExisting);
}
int InternalGetPlatformCfg(XmlElem element, PlatformConfig* cfg) {
    return qxcfg::ReadElement(qxcfg::kPlatformConfigSpec, element, cfg);
}
int InternalGetGB28181Cfg(XmlElem element, GB28181Config* cfg) {
    return qxcfg::ReadElement(qxcfg::kGB28181ConfigSpec, element, cfg);
}
int InternalGetConfigVersion(XmlElem element, char* version) {
    // The spec's record is the full 64 bytes and is zeroed, so version needs that much room even
    // for a short stamp.
    return qxcfg::ReadElement(qxcfg::kConfigVersionSpec, element, version);
}

// ---- element writers

char* MakeMediaStreamConfigXml(const MediaStreamConfig* cfg) {
    return qxcfg::WriteElement(qxcfg::kMediaStreamConfigSpec, cfg);
}
char* MakePlatformConfigXml(const PlatformConfig* cfg) { return qxcfg::WriteElement(qxcfg::kPlatformConfigSpec, cfg); }
char* MakeGB28181ConfigXml(const GB28181Config* cfg) { return qxcfg::WriteElement(qxcfg::kGB28181ConfigSpec, cfg); }

char* MakeConfigVersionXml(const char* version) {
    if (!version) return nullptr;
    qxcfg::XmlBuf value;
    // strnlen stops at 64, so a stamp that fills its array without a NUL is not read past the end.
    // Escaping comes first because a quote in the stamp would otherwise end the attribute.
    value.AppendEscaped(version, strnlen(version, QX_CONFIG_VERSION_SIZE));
    if (value.failed()) return nullptr;
    qxcfg::XmlBuf out;
    // A stamp of 1.2 gives an empty ConfigVersion element with Version="1.2" and a CR LF on both
    // sides; the store turns each CR into a blank when it saves.
    out.Appendf("\r\n<ConfigVersion Version=\"%s\"></ConfigVersion>\r\n", value.data());
    return out.Release();
}

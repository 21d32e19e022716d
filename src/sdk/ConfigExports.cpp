// The structured configuration exports: configuration gets and sets of one section by its command
// code, the manual clock setting, and the converters between the section records and the XML
// text of the device's configuration document.
//
// The GET and SET families are layers over the configuration requests by command code (a GET logs
// as QX_NETSDK_IPC_GetDVRConfig, a SET as QX_NETSDK_IPC_SetDVRConfig, whose send pass logs the
// text masked). The readers, writers and QX_NETSDK_IPC_XMLGET_SAFE_FREE forward to the converter
// entries: no log line, no session, no state.
#include <cstring>

#include "common/debug_util.h"
#include "config/AlarmXml.h"
#include "config/MediaStreamXml.h"
#include "config/MediaXml.h"
#include "config/NetworkXml.h"
#include "config/OverlayXml.h"
#include "config/RecordXml.h"
#include "config/ServerXml.h"
#include "config/SystemXml.h"
#include "config/TimeSchedule.h"
#include "config/XmlText.h"
#include "qxnetsdk.h"
#include "sdk/QxNetSdkDll.h"

namespace {

// A configuration get of one section: the request of QX_NETSDK_IPC_GetDVRConfig with an empty
// body (which that export does not write to).
QX_LONG GetSection(QX_LONG lUserID, int code) {
    static char kEmptyBody[] = "";
    return QX_NETSDK_IPC_GetDVRConfig(lUserID, code, 0, kEmptyBody, 0, 0);
}

// A configuration set of one section: the writer's text as the body, released whatever the
// result. The text is built before the session is looked at.
template <class Record>
QX_LONG SetSection(QX_LONG lUserID, int code, const Record* config, char* (*writer)(const Record*)) {
    if (!config) return ERR_INPUT_PARAM_ERROR;
    char* text = writer(config);
    if (!text) return ERR_INPUT_PARAM_ERROR;
    const QX_LONG result = QX_NETSDK_IPC_SetDVRConfig(lUserID, code, 0, text, static_cast<int>(strlen(text)));
    XmlFree(text);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GET family: section, command code.

#define QX_CONFIG_GET(section, code) \
    QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_##section(QX_LONG lUserID) { return GetSection(lUserID, code); }

QX_CONFIG_GET(MediaStreamConfig, 600)
QX_CONFIG_GET(MediaConfig, 500)
QX_CONFIG_GET(VideoConfig, 501)
QX_CONFIG_GET(AudioConfig, 502)
QX_CONFIG_GET(VideoEncodeConfig, 503)
QX_CONFIG_GET(VideoCaptureConfig, 504)
QX_CONFIG_GET(VideoOSDConfig, 505)
QX_CONFIG_GET(AudioCaputreConfig, 507)
QX_CONFIG_GET(AudioEncodeConfig, 508)
QX_CONFIG_GET(SystemConfig, 200)
QX_CONFIG_GET(PtzConfig, 201)
QX_CONFIG_GET(TimeConfig, 202)
QX_CONFIG_GET(UserConfig, 203)
QX_CONFIG_GET(SyslogConfig, 204)
QX_CONFIG_GET(MiscConfig, 205)
QX_CONFIG_GET(NetworkConfig, 300)
QX_CONFIG_GET(NetworkLANConfig, 305)
QX_CONFIG_GET(NetworkWIFIConfig, 306)
QX_CONFIG_GET(NetworkADSLConfig, 310)
QX_CONFIG_GET(NetworkDDNSConfig, 311)
QX_CONFIG_GET(NetworkUPNPConfig, 312)
QX_CONFIG_GET(NetworkP2PConfig, 315)
QX_CONFIG_GET(ServerConfig, 400)
QX_CONFIG_GET(FtpServerConfig, 401)
QX_CONFIG_GET(SmtpServerConfig, 402)
QX_CONFIG_GET(PlatformConfig, 650)
QX_CONFIG_GET(GB28181Config, 680)
QX_CONFIG_GET(RecordConfig, 700)
QX_CONFIG_GET(AlarmConfig, 800)
QX_CONFIG_GET(InputAlarm, 801)
QX_CONFIG_GET(MotionDetectAlarm, 802)
QX_CONFIG_GET(VideoCoverAlarm, 803)
QX_CONFIG_GET(VideoLostAlarm, 804)
QX_CONFIG_GET(StorageFullAlarm, 805)

#undef QX_CONFIG_GET

// ---------------------------------------------------------------------------------------------
// SET family: section, command code (the GET code plus 20, but for MiscConfig and GB28181Config),
// record, writer entry.

#define QX_CONFIG_SET(section, code, Record, writer)                                          \
    QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_##section(QX_LONG lUserID, const Record* config) { \
        return SetSection(lUserID, code, config, writer);                                     \
    }

QX_CONFIG_SET(MediaStreamConfig, 620, MediaStreamConfig, XmlGetMediaStreamConfig)
QX_CONFIG_SET(MediaConfig, 520, MediaConfig, XmlGetMediaConfig)
QX_CONFIG_SET(VideoConfig, 521, VideoConfig, XmlGetVideoConfig)
QX_CONFIG_SET(AudioConfig, 522, AudioConfig, XmlGetAudioConfig)
QX_CONFIG_SET(VideoEncodeConfig, 523, VideoEncodeConfig, XmlGetVideoEncodeConfig)
QX_CONFIG_SET(VideoCaptureConfig, 524, VideoCaptureConfig, XmlGetVideoCaptureConfig)
QX_CONFIG_SET(VideoOSDConfig, 525, VideoOverlayConfig, XmlGetVideoOverlayConfig)
QX_CONFIG_SET(AudioCaputreConfig, 527, AudioCaptureConfig, XmlGetAudioCaptureConfig)
QX_CONFIG_SET(AudioEncodeConfig, 528, AudioEncodeConfig, XmlGetAudioEncodeConfig)
QX_CONFIG_SET(VideoMaskConfig, 529, VideoMaskConfig, XmlGetVideoMaskConfig)
QX_CONFIG_SET(TimeConfig, 222, TimeConfig, XmlGetTimeConfig)
QX_CONFIG_SET(UserConfig, 223, UserConfig, XmlGetUserConfig)
QX_CONFIG_SET(MiscConfig, 227, MiscConfig, XmlGetSysMiscConfig)
QX_CONFIG_SET(NetworkConfig, 320, NetworkConfigNew, XmlGetNetworkConfig)
QX_CONFIG_SET(NetworkLANConfig, 325, LANConfig, XmlGetNetworkLANConfig)
QX_CONFIG_SET(NetworkWIFIConfig, 326, WIFIConfig, XmlGetNetworkWIFIConfig)
QX_CONFIG_SET(PlatformConfig, 670, PlatformConfig, XmlGetPlatformConfig)
QX_CONFIG_SET(GB28181Config, 681, GB28181Config, XmlGetGB28181Config)
QX_CONFIG_SET(AlarmConfig, 820, AlarmConfig, XmlGetAlarmConfig)
QX_CONFIG_SET(MotionDetectAlarm, 822, MotionDetectAlarm, XmlGetMDAlarmConfig)
QX_CONFIG_SET(VideoCoverAlarm, 823, VideoCoverAlarm, XmlGetVCAlarmConfig)

#undef QX_CONFIG_SET

// The manual clock setting goes out as a system control request. Its line shows the body, as
// every logged request text, masked.
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_TimeManualConfig(QX_LONG lUserID, const TimeManualConfig* config) {
    if (!config) return ERR_INPUT_PARAM_ERROR;
    char* body = MakeTimeManualXml(config);
    if (!body) return ERR_INPUT_PARAM_ERROR;
    QX_SDK_LOG(__func__, "Test111 %s(%d)", MaskSecrets(body).c_str(), static_cast<int>(lUserID));
    const QX_LONG result = QX_NETSDK_IPC_SystemControl(lUserID, 1005, 0, body);
    XmlFree(body);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Readers: each export calls the reader entry its name carries after QX_NETSDK_IPC_. A missing
// text reaches the entry, which reports it with its trace line and -1.

#define QX_CONFIG_READER(entry, Record)                                              \
    QX_NETSDK_API int QX_NETSDK_IPC_##entry(Record* config, const char* xml) {      \
        return config ? entry(config, xml) : -1;                                     \
    }
// Entries with keepExisting: the exports read with the section's defaults (0).
#define QX_CONFIG_READER_DEFAULTS(entry, Record)                                     \
    QX_NETSDK_API int QX_NETSDK_IPC_##entry(Record* config, const char* xml) {      \
        return config ? entry(config, xml, 0) : -1;                                  \
    }

QX_CONFIG_READER(GetNetworkCfgByXml, NetworkConfigNew)
QX_CONFIG_READER(Network_getLANCfgByXml, LANConfig)
QX_CONFIG_READER(Network_getWIFICfgByXml, WIFIConfig)
QX_CONFIG_READER(Network_getADSLCfgByXml, ADSLConfig)
QX_CONFIG_READER(Network_getDDNSCfgByXml, DDNSConfig)
QX_CONFIG_READER(Network_getUPNPCfgByXml, UPNPConfig)
QX_CONFIG_READER(Network_getP2PCfgByXml, P2PConfig)
QX_CONFIG_READER(Server_getFtpsByXml, ServerConfig)
QX_CONFIG_READER(Server_getSmtpsByXml, ServerConfig)
QX_CONFIG_READER(GetServerCfgByXml, ServerConfig)
QX_CONFIG_READER(GetRecordCfgByXml, RecordConfig)
QX_CONFIG_READER(Media_getAudioByXml, AudioConfig)
QX_CONFIG_READER_DEFAULTS(Media_getVideoByXml, VideoConfig)
QX_CONFIG_READER_DEFAULTS(GetMediaCfgByXml, MediaConfig)
QX_CONFIG_READER_DEFAULTS(Media_getVideoCaptureByXml, VideoCaptureConfig)
QX_CONFIG_READER(Media_getVideoOverlayByXml, VideoOverlayConfig)
QX_CONFIG_READER(Media_getVideoUserOverlayByXml, VideoUserOverlayConfig)
QX_CONFIG_READER(Media_getVideoEncodeByXml, VideoEncodeConfig)
QX_CONFIG_READER(Media_getJpegEncodeByXml, JpegConfig)
QX_CONFIG_READER(Media_getVideoMaskByXml, VideoMaskConfig)
QX_CONFIG_READER(Media_getAudioCaptureByXml, AudioCaptureConfig)
QX_CONFIG_READER(Media_getAudioEncodeByXml, AudioEncodeConfig)
QX_CONFIG_READER_DEFAULTS(GetMediaStreamCfgByXml, MediaStreamConfig)
QX_CONFIG_READER(GetPlatformCfgByXml, PlatformConfig)
QX_CONFIG_READER(GetGB28181CfgByXml, GB28181Config)
QX_CONFIG_READER(Alarm_getInputByXml, InputAlarm)
QX_CONFIG_READER(Alarm_getMotionDetectByXml, MotionDetectAlarm)
QX_CONFIG_READER(Alarm_getVideoLostByXml, VideoLostAlarm)
QX_CONFIG_READER(Alarm_getVideoCoverByXml, VideoCoverAlarm)
QX_CONFIG_READER(Alarm_getStorageFullByXml, StorageFullAlarm)
QX_CONFIG_READER(GetAlarmConfigByXml, AlarmConfig)
QX_CONFIG_READER(InputAlarm_getAlarmChannelCfgByXml, AlarmChannel)
QX_CONFIG_READER(System_getPTZCfgByXml, PTZConfig)
QX_CONFIG_READER(System_getPTZCommonCfgByXml, PTZConfig)
QX_CONFIG_READER(System_getPTZAdvanceCfgByXml, AdvanceConfig)
QX_CONFIG_READER(System_getTimeCfgByXml, TimeConfig)
QX_CONFIG_READER(System_getUserCfgByXml, UserConfig)
QX_CONFIG_READER(System_getLogCfgByXml, SystemLogConfig)
QX_CONFIG_READER(System_getMiscCfgByXml, MiscConfig)
QX_CONFIG_READER(GetSystemConfigByXml, SystemConfig)

#undef QX_CONFIG_READER
#undef QX_CONFIG_READER_DEFAULTS

// ---------------------------------------------------------------------------------------------
// Writers: export name, writer entry, record. The text is the entry's, unchanged; the host
// releases it with QX_NETSDK_IPC_XMLGET_SAFE_FREE.

#define QX_CONFIG_WRITER(name, entry, Record)                                   \
    QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_##name(const Record* config) {    \
        return config ? entry(config) : nullptr;                                \
    }

QX_CONFIG_WRITER(SystemConfig, XmlGetSystemConfig, SystemConfig)
QX_CONFIG_WRITER(UserConfig, XmlGetUserConfig, UserConfig)
QX_CONFIG_WRITER(TimeConfig, XmlGetTimeConfig, TimeConfig)
QX_CONFIG_WRITER(SyslogConfig, XmlGetSyslogConfig, SystemLogConfig)
QX_CONFIG_WRITER(SysMiscConfig, XmlGetSysMiscConfig, MiscConfig)
QX_CONFIG_WRITER(PTZConfig, XmlGetPTZConfig, PTZConfig)
QX_CONFIG_WRITER(AlarmConfig, XmlGetAlarmConfig, AlarmConfig)
QX_CONFIG_WRITER(InputAlarmConfig, XmlGetInputAlarmConfig, InputAlarm)
QX_CONFIG_WRITER(MDAlarmConfig, XmlGetMDAlarmConfig, MotionDetectAlarm)
QX_CONFIG_WRITER(VlAlarmConfig, XmlGetVlAlarmConfig, VideoLostAlarm)
QX_CONFIG_WRITER(VCAlarmConfig, XmlGetVCAlarmConfig, VideoCoverAlarm)
QX_CONFIG_WRITER(SFAlarmConfig, XmlGetSFAlarmConfig, StorageFullAlarm)
QX_CONFIG_WRITER(MediaStreamConfig, XmlGetMediaStreamConfig, MediaStreamConfig)
QX_CONFIG_WRITER(PlatformConfig, XmlGetPlatformConfig, PlatformConfig)
QX_CONFIG_WRITER(GB28181Config, XmlGetGB28181Config, GB28181Config)
QX_CONFIG_WRITER(RecordConfig, XmlGetRecordConfig, RecordConfig)
QX_CONFIG_WRITER(AudioCaptureConfig, XmlGetAudioCaptureConfig, AudioCaptureConfig)
QX_CONFIG_WRITER(AudioEncodeConfig, XmlGetAudioEncodeConfig, AudioEncodeConfig)
QX_CONFIG_WRITER(NetworkConfig, XmlGetNetworkConfig, NetworkConfigNew)
QX_CONFIG_WRITER(NetworkLANConfig, XmlGetNetworkLANConfig, LANConfig)
QX_CONFIG_WRITER(NetworkWIFIConfig, XmlGetNetworkWIFIConfig, WIFIConfig)
QX_CONFIG_WRITER(NetworkADSLConfig, XmlGetNetworkADSLConfig, ADSLConfig)
QX_CONFIG_WRITER(NetworkDDNSConfig, XmlGetNetworkDDNSConfig, DDNSConfig)
QX_CONFIG_WRITER(NetworkUPNPConfig, XmlGetNetworkUPNPConfig, UPNPConfig)
QX_CONFIG_WRITER(NetworkP2PConfig, XmlGetNetworkP2PConfig, P2PConfig)
QX_CONFIG_WRITER(ServerConfig, XmlGetServerConfig, ServerConfig)
QX_CONFIG_WRITER(FtpConfig, XmlGetFtpConfig, FTPConfig)
QX_CONFIG_WRITER(SmtpConfig, XmlGetSmtpConfig, SMTPList)
QX_CONFIG_WRITER(MediaConfig, XmlGetMediaConfig, MediaConfig)
QX_CONFIG_WRITER(AudioConfig, XmlGetAudioConfig, AudioConfig)
QX_CONFIG_WRITER(VideoConfig, XmlGetVideoConfig, VideoConfig)
QX_CONFIG_WRITER(VideoOverlayConfig, XmlGetVideoOverlayConfig, VideoOverlayConfig)
QX_CONFIG_WRITER(VideoMaskConfig, XmlGetVideoMaskConfig, VideoMaskConfig)
QX_CONFIG_WRITER(VideoCaptureConfig, XmlGetVideoCaptureConfig, VideoCaptureConfig)
QX_CONFIG_WRITER(VideoEncodeConfig, XmlGetVideoEncodeConfig, VideoEncodeConfig)
QX_CONFIG_WRITER(VideoUserOverlayConfig, XmlGetVideoUserOverlayConfig, VideoUserOverlayConfig)

#undef QX_CONFIG_WRITER

QX_NETSDK_API int QX_NETSDK_IPC_XMLGET_SAFE_FREE(const char* text) {
    if (!text) return -1;
    XmlFree(const_cast<char*>(text));
    return 0;
}

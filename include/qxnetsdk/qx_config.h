/* Structured configuration: the device's configuration sections as the C records of
 * qx_config_records.h, over a session or as XML text.
 *
 * GET family, QX_NETSDK_IPC_GET_<section>(lUserID): asks the device for one section, a
 * configuration get with the section's command code (the number after each declaration) and an
 * empty body; it is QX_NETSDK_IPC_GetDVRConfig(lUserID, code, 0, "", 0, 0) and returns what that
 * call returns (qx_requests.h): 0 when the request was queued, ERR_DLL_NOINITORRELEASE_ERROR,
 * ERR_INVALID_USERID_ERROR, ERR_NOT_CONNECTED_ERROR, ERR_NOT_LOGIN_ERROR. The answer reaches the
 * auxiliary-reply callback on the session's link thread: codeAndFlag holds the command code in
 * its low 24 bits and the reply flag in its high 8 bits, body is the section's XML text (valid
 * during the call), which the matching ...ByXml reader below turns into the record.
 *
 * SET family, QX_NETSDK_IPC_SET_<section>(lUserID, config): writes the record as the section's
 * XML text (the text the matching XMLGET writer gives) and sends it as a configuration set with
 * the section's command code; the device's answer, under that code, reaches the auxiliary-reply
 * callback. config NULL, or no memory for the text: ERR_INPUT_PARAM_ERROR and nothing is sent.
 * The text is built before the session is looked at; otherwise the results are the GET family's.
 *
 * Readers, QX_NETSDK_IPC_...ByXml(config, xml): fill the record from the first element of the
 * section's name found anywhere in xml (GB2312/GBK text, as the device sends it): 0 when the
 * element was read, -1 when config or xml is NULL, the text does not parse or it holds no such
 * element (the record is then untouched, except that Server_getFtpsByXml clears the four FTP
 * entries once the text parses). What a reader zeroes first and which defaults it sets is the
 * section's own; those marked "defaults" below start the video capture settings
 * (MediaStreamConfig: the whole record) from zero and the section's defaults.
 *
 * Writers, QX_NETSDK_IPC_XMLGET_...(config): the section's XML text, a new NUL-terminated text
 * that the host owns and releases with QX_NETSDK_IPC_XMLGET_SAFE_FREE; NULL for a NULL config or
 * when memory runs out.
 *
 * The readers, the writers and QX_NETSDK_IPC_XMLGET_SAFE_FREE need neither QX_NETSDK_IPC_Init
 * nor a session and keep no state: any thread may call them at any time on records of its own.
 * They write nothing to the library's log, but print short lines to standard output: a reader
 * given a text that does not parse, a time field that is not hh:mm:ss, and every video encode
 * setting read (its stream and resolution).
 * Passwords and keys travel in the clear in these texts, as the device expects them; the
 * library's own log never shows them.
 */
#ifndef QXNETSDK_QX_CONFIG_H
#define QXNETSDK_QX_CONFIG_H

#include "qx_config_records.h"
#include "qx_types.h"

/* ---- GET family: section, command code ---- */

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_MediaStreamConfig(QX_LONG lUserID);  /* 600 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_MediaConfig(QX_LONG lUserID);        /* 500 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_VideoConfig(QX_LONG lUserID);        /* 501 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_AudioConfig(QX_LONG lUserID);        /* 502 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_VideoEncodeConfig(QX_LONG lUserID);  /* 503 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_VideoCaptureConfig(QX_LONG lUserID); /* 504 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_VideoOSDConfig(QX_LONG lUserID);     /* 505, the Overlay element */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_AudioCaputreConfig(QX_LONG lUserID); /* 507, audio capture (spelt so) */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_AudioEncodeConfig(QX_LONG lUserID);  /* 508 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_SystemConfig(QX_LONG lUserID);       /* 200 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_PtzConfig(QX_LONG lUserID);          /* 201 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_TimeConfig(QX_LONG lUserID);         /* 202 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_UserConfig(QX_LONG lUserID);         /* 203 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_SyslogConfig(QX_LONG lUserID);       /* 204 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_MiscConfig(QX_LONG lUserID);         /* 205 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_NetworkConfig(QX_LONG lUserID);      /* 300 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_NetworkLANConfig(QX_LONG lUserID);   /* 305 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_NetworkWIFIConfig(QX_LONG lUserID);  /* 306 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_NetworkADSLConfig(QX_LONG lUserID);  /* 310 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_NetworkDDNSConfig(QX_LONG lUserID);  /* 311 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_NetworkUPNPConfig(QX_LONG lUserID);  /* 312 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_NetworkP2PConfig(QX_LONG lUserID);   /* 315 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_ServerConfig(QX_LONG lUserID);       /* 400 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_FtpServerConfig(QX_LONG lUserID);    /* 401 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_SmtpServerConfig(QX_LONG lUserID);   /* 402 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_PlatformConfig(QX_LONG lUserID);     /* 650 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_GB28181Config(QX_LONG lUserID);      /* 680 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_RecordConfig(QX_LONG lUserID);       /* 700 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_AlarmConfig(QX_LONG lUserID);        /* 800 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_InputAlarm(QX_LONG lUserID);         /* 801 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_MotionDetectAlarm(QX_LONG lUserID);  /* 802 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_VideoCoverAlarm(QX_LONG lUserID);    /* 803 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_VideoLostAlarm(QX_LONG lUserID);     /* 804 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GET_StorageFullAlarm(QX_LONG lUserID);   /* 805 */

/* ---- SET family: section, command code ---- */

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_MediaStreamConfig(QX_LONG lUserID, const MediaStreamConfig* config); /* 620 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_MediaConfig(QX_LONG lUserID, const MediaConfig* config);             /* 520 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_VideoConfig(QX_LONG lUserID, const VideoConfig* config);             /* 521 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_AudioConfig(QX_LONG lUserID, const AudioConfig* config);             /* 522 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_VideoEncodeConfig(QX_LONG lUserID, const VideoEncodeConfig* config); /* 523 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_VideoCaptureConfig(QX_LONG lUserID,
                                                           const VideoCaptureConfig* config);  /* 524 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_VideoOSDConfig(QX_LONG lUserID, const VideoOverlayConfig* config); /* 525 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_AudioCaputreConfig(QX_LONG lUserID,
                                                           const AudioCaptureConfig* config);  /* 527 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_AudioEncodeConfig(QX_LONG lUserID, const AudioEncodeConfig* config); /* 528 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_VideoMaskConfig(QX_LONG lUserID, const VideoMaskConfig* config);     /* 529 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_TimeConfig(QX_LONG lUserID, const TimeConfig* config);               /* 222 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_UserConfig(QX_LONG lUserID, const UserConfig* config);               /* 223 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_MiscConfig(QX_LONG lUserID, const MiscConfig* config);               /* 227 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_NetworkConfig(QX_LONG lUserID, const NetworkConfigNew* config);      /* 320 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_NetworkLANConfig(QX_LONG lUserID, const LANConfig* config);          /* 325 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_NetworkWIFIConfig(QX_LONG lUserID, const WIFIConfig* config);        /* 326 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_PlatformConfig(QX_LONG lUserID, const PlatformConfig* config);       /* 670 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_GB28181Config(QX_LONG lUserID, const GB28181Config* config);         /* 681 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_AlarmConfig(QX_LONG lUserID, const AlarmConfig* config);             /* 820 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_MotionDetectAlarm(QX_LONG lUserID, const MotionDetectAlarm* config); /* 822 */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_VideoCoverAlarm(QX_LONG lUserID, const VideoCoverAlarm* config);     /* 823 */

/* Sets the device clock once: a system control request (control code 1005) whose body names
 * config->Time, the date and time text as the device expects it, and config->TimeZone. config
 * NULL: ERR_INPUT_PARAM_ERROR and nothing is sent; otherwise the results of the GET family. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SET_TimeManualConfig(QX_LONG lUserID, const TimeManualConfig* config);

/* ---- readers: the element read, into the record given ---- */

QX_NETSDK_API int QX_NETSDK_IPC_GetNetworkCfgByXml(NetworkConfigNew* config, const char* xml); /* NetworkConfig */
QX_NETSDK_API int QX_NETSDK_IPC_Network_getLANCfgByXml(LANConfig* config, const char* xml);
/* WIFIConfig; the network name is converted to UTF-8. */
QX_NETSDK_API int QX_NETSDK_IPC_Network_getWIFICfgByXml(WIFIConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Network_getADSLCfgByXml(ADSLConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Network_getDDNSCfgByXml(DDNSConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Network_getUPNPCfgByXml(UPNPConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Network_getP2PCfgByXml(P2PConfig* config, const char* xml);
/* FTPList: its first four children into the four FTPConfig entries of config (cleared first). */
QX_NETSDK_API int QX_NETSDK_IPC_Server_getFtpsByXml(ServerConfig* config, const char* xml);
/* SMTPList: into config->SMTPList. */
QX_NETSDK_API int QX_NETSDK_IPC_Server_getSmtpsByXml(ServerConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_GetServerCfgByXml(ServerConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_GetRecordCfgByXml(RecordConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Media_getAudioByXml(AudioConfig* config, const char* xml);          /* Audio */
QX_NETSDK_API int QX_NETSDK_IPC_Media_getVideoByXml(VideoConfig* config, const char* xml);          /* Video, defaults */
QX_NETSDK_API int QX_NETSDK_IPC_GetMediaCfgByXml(MediaConfig* config, const char* xml);             /* defaults */
/* The first Capture element (the video one when xml holds a whole Video or MediaConfig), defaults. */
QX_NETSDK_API int QX_NETSDK_IPC_Media_getVideoCaptureByXml(VideoCaptureConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Media_getVideoOverlayByXml(VideoOverlayConfig* config, const char* xml); /* Overlay */
QX_NETSDK_API int QX_NETSDK_IPC_Media_getVideoUserOverlayByXml(VideoUserOverlayConfig* config,
                                                               const char* xml); /* UserOverlay */
/* The first Encode element (the video one when xml holds a whole Video or MediaConfig). */
QX_NETSDK_API int QX_NETSDK_IPC_Media_getVideoEncodeByXml(VideoEncodeConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Media_getJpegEncodeByXml(JpegConfig* config, const char* xml);     /* JpegConfig */
QX_NETSDK_API int QX_NETSDK_IPC_Media_getVideoMaskByXml(VideoMaskConfig* config, const char* xml); /* Mask */
/* The first Capture element: give it the Audio element's text, since in a whole Video or
 * MediaConfig the video Capture comes first. */
QX_NETSDK_API int QX_NETSDK_IPC_Media_getAudioCaptureByXml(AudioCaptureConfig* config, const char* xml);
/* The first Encode element: give it the Audio element's text, as above. */
QX_NETSDK_API int QX_NETSDK_IPC_Media_getAudioEncodeByXml(AudioEncodeConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_GetMediaStreamCfgByXml(MediaStreamConfig* config, const char* xml); /* defaults */
QX_NETSDK_API int QX_NETSDK_IPC_GetPlatformCfgByXml(PlatformConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_GetGB28181CfgByXml(GB28181Config* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Alarm_getInputByXml(InputAlarm* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Alarm_getMotionDetectByXml(MotionDetectAlarm* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Alarm_getVideoLostByXml(VideoLostAlarm* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Alarm_getVideoCoverByXml(VideoCoverAlarm* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_Alarm_getStorageFullByXml(StorageFullAlarm* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_GetAlarmConfigByXml(AlarmConfig* config, const char* xml);
/* The first AlarmChannel element into one alarm input. */
QX_NETSDK_API int QX_NETSDK_IPC_InputAlarm_getAlarmChannelCfgByXml(AlarmChannel* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_System_getPTZCfgByXml(PTZConfig* config, const char* xml);
/* PTZConfig: its serial-line attributes only; the rest of config is left as it is. */
QX_NETSDK_API int QX_NETSDK_IPC_System_getPTZCommonCfgByXml(PTZConfig* config, const char* xml);
/* AdvanceConfig: into the part itself (config is e.g. &ptz->AdvanceConfig). */
QX_NETSDK_API int QX_NETSDK_IPC_System_getPTZAdvanceCfgByXml(AdvanceConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_System_getTimeCfgByXml(TimeConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_System_getUserCfgByXml(UserConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_System_getLogCfgByXml(SystemLogConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_System_getMiscCfgByXml(MiscConfig* config, const char* xml);
QX_NETSDK_API int QX_NETSDK_IPC_GetSystemConfigByXml(SystemConfig* config, const char* xml);

/* ---- writers: the element written, from the record given ---- */

QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_SystemConfig(const SystemConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_UserConfig(const UserConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_TimeConfig(const TimeConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_SyslogConfig(const SystemLogConfig* config); /* SystemLogConfig */
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_SysMiscConfig(const MiscConfig* config);     /* MiscConfig */
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_PTZConfig(const PTZConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_AlarmConfig(const AlarmConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_InputAlarmConfig(const InputAlarm* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_MDAlarmConfig(const MotionDetectAlarm* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_VlAlarmConfig(const VideoLostAlarm* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_VCAlarmConfig(const VideoCoverAlarm* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_SFAlarmConfig(const StorageFullAlarm* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_MediaStreamConfig(const MediaStreamConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_PlatformConfig(const PlatformConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_GB28181Config(const GB28181Config* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_RecordConfig(const RecordConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_AudioCaptureConfig(const AudioCaptureConfig* config); /* audio Capture */
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_AudioEncodeConfig(const AudioEncodeConfig* config);   /* audio Encode */
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_NetworkConfig(const NetworkConfigNew* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_NetworkLANConfig(const LANConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_NetworkWIFIConfig(const WIFIConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_NetworkADSLConfig(const ADSLConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_NetworkDDNSConfig(const DDNSConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_NetworkUPNPConfig(const UPNPConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_NetworkP2PConfig(const P2PConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_ServerConfig(const ServerConfig* config);
/* FTPList from the four FTP entries config points to (e.g. server->FTPConfig). */
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_FtpConfig(const FTPConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_SmtpConfig(const SMTPList* config); /* SMTPList */
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_MediaConfig(const MediaConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_AudioConfig(const AudioConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_VideoConfig(const VideoConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_VideoOverlayConfig(const VideoOverlayConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_VideoMaskConfig(const VideoMaskConfig* config);
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_VideoCaptureConfig(const VideoCaptureConfig* config); /* video Capture */
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_VideoEncodeConfig(const VideoEncodeConfig* config);   /* video Encode */
QX_NETSDK_API char* QX_NETSDK_IPC_XMLGET_VideoUserOverlayConfig(const VideoUserOverlayConfig* config);

/* Releases a text that one of the XMLGET writers above handed out: 0, or -1 for NULL. Only for
 * those texts, and once each: any other pointer is undefined behaviour. */
QX_NETSDK_API int QX_NETSDK_IPC_XMLGET_SAFE_FREE(const char* text);

#endif /* QXNETSDK_QX_CONFIG_H */

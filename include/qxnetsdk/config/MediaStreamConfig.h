/*
 * Records of the media-stream section (element MediaStreamConfig, all in the attributes of its
 * StreamAccess child), the platform section (element PlatformConfig with its VelmorConfig child)
 * and the GB28181 section (element GB28181Config with its GB28181 child). The version stamp is
 * GlobalConfig's char[64] ConfigVersion. Plain C records; sizes and offsets are part of the C
 * interface.
 */
#ifndef QXNETSDK_CONFIG_MEDIASTREAMCONFIG_H
#define QXNETSDK_CONFIG_MEDIASTREAMCONFIG_H

#include "ConfigTypes.h"

/* How the device serves its streams. Each field carries its attribute's name. */
typedef struct MediaStreamConfig {
    int32_t enable_rtsp;
    int32_t Auth;
    int32_t RTPOverRTSP;
    int32_t VideoPort;
    int32_t enable_comm;
    int32_t PTZPort;
    int32_t enable_onvif;
    int32_t enable_web;
    int32_t OnvifAuth;
    int32_t WEBPort;
    int32_t enable_hik;
    uint16_t hik_port;
    int16_t hik_auth;
    int32_t enable_dh;
    uint16_t dh_port;
    int16_t dh_auth;
    int32_t enable_vlm;
    int32_t enable_rtmp;
    char rtmp_server[64];
    uint16_t rtmp_port;
    int16_t streamno;
    char rtmp_appname[64];
    char rtmp_streamid[256];
    int32_t rtmp_type;
    int16_t Multicast0_enable;
    uint16_t Multicast0_port;
    uint32_t Multicast0_IP; /* the IPv4 address as one number, as the document carries it */
    int16_t Multicast1_enable;
    uint16_t Multicast1_port;
    uint32_t Multicast1_IP;
} MediaStreamConfig;
QX_CFG_ASSERT(sizeof(MediaStreamConfig) == 472, "MediaStreamConfig size");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, WEBPort) == 36, "MediaStreamConfig WEBPort");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, enable_hik) == 40, "MediaStreamConfig enable_hik");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, hik_port) == 44, "MediaStreamConfig hik_port");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, hik_auth) == 46, "MediaStreamConfig hik_auth");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, enable_dh) == 48, "MediaStreamConfig enable_dh");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, dh_port) == 52, "MediaStreamConfig dh_port");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, dh_auth) == 54, "MediaStreamConfig dh_auth");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, enable_vlm) == 56, "MediaStreamConfig enable_vlm");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, enable_rtmp) == 60, "MediaStreamConfig enable_rtmp");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, rtmp_server) == 64, "MediaStreamConfig rtmp_server");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, rtmp_port) == 128, "MediaStreamConfig rtmp_port");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, streamno) == 130, "MediaStreamConfig streamno");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, rtmp_appname) == 132, "MediaStreamConfig rtmp_appname");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, rtmp_streamid) == 196, "MediaStreamConfig rtmp_streamid");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, rtmp_type) == 452, "MediaStreamConfig rtmp_type");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, Multicast0_enable) == 456, "MediaStreamConfig Multicast0_enable");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, Multicast0_port) == 458, "MediaStreamConfig Multicast0_port");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, Multicast0_IP) == 460, "MediaStreamConfig Multicast0_IP");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, Multicast1_enable) == 464, "MediaStreamConfig Multicast1_enable");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, Multicast1_port) == 466, "MediaStreamConfig Multicast1_port");
QX_CFG_ASSERT(offsetof(MediaStreamConfig, Multicast1_IP) == 468, "MediaStreamConfig Multicast1_IP");

/* The connection to a management platform (the VelmorConfig child of PlatformConfig). */
typedef struct PlatformConfig {
    int32_t Enable;
    char Server[64];
    uint16_t Port;
    char Username[40];
    char Password[40];
    int16_t PlayTone;
    uint8_t InRingTimes;
    uint8_t reserved;
} PlatformConfig;
QX_CFG_ASSERT(sizeof(PlatformConfig) == 156, "PlatformConfig size");
QX_CFG_ASSERT(offsetof(PlatformConfig, Server) == 4, "PlatformConfig Server");
QX_CFG_ASSERT(offsetof(PlatformConfig, Port) == 68, "PlatformConfig Port");
QX_CFG_ASSERT(offsetof(PlatformConfig, Username) == 70, "PlatformConfig Username");
QX_CFG_ASSERT(offsetof(PlatformConfig, Password) == 110, "PlatformConfig Password");
QX_CFG_ASSERT(offsetof(PlatformConfig, PlayTone) == 150, "PlatformConfig PlayTone");
QX_CFG_ASSERT(offsetof(PlatformConfig, InRingTimes) == 152, "PlatformConfig InRingTimes");
QX_CFG_ASSERT(offsetof(PlatformConfig, reserved) == 153, "PlatformConfig reserved");

/* Registration with a GB/T 28181 platform (the GB28181 child of GB28181Config): the device's own
 * identity ("lc" fields) and the platform's ("hc" fields). */
typedef struct GB28181Config {
    int32_t Enable;
    int32_t nstreams;
    int32_t nChannelNum;
    char hcId[32];
    char hcIp[32];
    char hcName[64];
    char hcPwd[32];
    int32_t hcPort;
    char lcId[32];
    char lcName[64];
    char lcPwd[32];
    int32_t lcPort;
    char camId[32];
    char alarmId[32];
} GB28181Config;
QX_CFG_ASSERT(sizeof(GB28181Config) == 372, "GB28181Config size");
QX_CFG_ASSERT(offsetof(GB28181Config, hcId) == 12, "GB28181Config hcId");
QX_CFG_ASSERT(offsetof(GB28181Config, hcIp) == 44, "GB28181Config hcIp");
QX_CFG_ASSERT(offsetof(GB28181Config, hcName) == 76, "GB28181Config hcName");
QX_CFG_ASSERT(offsetof(GB28181Config, hcPwd) == 140, "GB28181Config hcPwd");
QX_CFG_ASSERT(offsetof(GB28181Config, hcPort) == 172, "GB28181Config hcPort");
QX_CFG_ASSERT(offsetof(GB28181Config, lcId) == 176, "GB28181Config lcId");
QX_CFG_ASSERT(offsetof(GB28181Config, lcName) == 208, "GB28181Config lcName");
QX_CFG_ASSERT(offsetof(GB28181Config, lcPwd) == 272, "GB28181Config lcPwd");
QX_CFG_ASSERT(offsetof(GB28181Config, lcPort) == 304, "GB28181Config lcPort");
QX_CFG_ASSERT(offsetof(GB28181Config, camId) == 308, "GB28181Config camId");
QX_CFG_ASSERT(offsetof(GB28181Config, alarmId) == 340, "GB28181Config alarmId");

/* Size of the version stamp (GlobalConfig's ConfigVersion, the Version attribute of element
 * ConfigVersion). */
#define QX_CONFIG_VERSION_SIZE 64

#endif /* QXNETSDK_CONFIG_MEDIASTREAMCONFIG_H */

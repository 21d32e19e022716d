/*
 * Records of the media-stream section (element MediaStreamConfig, all in the attributes of its
 * StreamAccess child), the platform section (element PlatformConfig with its VelmorConfig child)
 * and the GB28181 section (element GB28181Config with its GB28181 child). The version stamp is
 * GlobalConfig's char[64] ConfigVersion. Plain C records; sizes and offsets are part of the C
 * interface.
 */
#ifndef QX_CONFIG_MEDIASTREAMCONFIG_H
#define QX_CONFIG_MEDIASTREAMCONFIG_H

#include "config/ConfigTypes.h"
#include "qxnetsdk/qx_config_records.h"

/* MediaStreamConfig, which the discovery record IpcInfo embeds, is a public record. */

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

#endif /* QX_CONFIG_MEDIASTREAMCONFIG_H */

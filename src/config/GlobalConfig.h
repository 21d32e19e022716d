/*
 * The whole configuration document (root element VELMORConfig) as one record: the sections in
 * document-structure order and the version stamp. Sizes and offsets are part of the C interface.
 */
#ifndef QX_CONFIG_GLOBALCONFIG_H
#define QX_CONFIG_GLOBALCONFIG_H

#include "config/AlarmConfig.h"
#include "config/ConfigTypes.h"
#include "config/MediaConfig.h"
#include "config/MediaStreamConfig.h"
#include "config/NetworkConfig.h"
#include "config/RecordConfig.h"
#include "config/ServerConfig.h"
#include "config/SystemConfig.h"

/* Members carry the names of their records (elaborated with struct, so C and C++ both accept it). */
typedef struct GlobalConfig {
    struct AlarmConfig AlarmConfig;             /* element AlarmConfig */
    struct SystemConfig SystemConfig;           /* element SystemConfig */
    struct MediaConfig MediaConfig;             /* element MediaConfig */
    struct ServerConfig ServerConfig;           /* element ServerConfig */
    struct MediaStreamConfig MediaStreamConfig; /* element MediaStreamConfig */
    struct PlatformConfig PlatformConfig;       /* element PlatformConfig */
    struct RecordConfig RecordConfig;           /* element RecordConfig */
    struct NetworkConfigNew NetworkConfigNew;   /* element NetworkConfig */
    struct GB28181Config GB28181Config;         /* element GB28181Config */
    char ConfigVersion[64];                     /* Version attribute of element ConfigVersion */
} GlobalConfig;

QX_CFG_ASSERT(sizeof(struct AlarmConfig) == 50288, "AlarmConfig size");
QX_CFG_ASSERT(sizeof(struct SystemConfig) == 6216, "SystemConfig size");
QX_CFG_ASSERT(sizeof(struct MediaConfig) == 2356, "MediaConfig size");
QX_CFG_ASSERT(sizeof(struct ServerConfig) == 5252, "ServerConfig size");
QX_CFG_ASSERT(sizeof(struct MediaStreamConfig) == 472, "MediaStreamConfig size");
QX_CFG_ASSERT(sizeof(struct PlatformConfig) == 156, "PlatformConfig size");
QX_CFG_ASSERT(sizeof(struct RecordConfig) == 5708, "RecordConfig size");
QX_CFG_ASSERT(sizeof(struct NetworkConfigNew) == 5064, "NetworkConfigNew size");
QX_CFG_ASSERT(sizeof(struct GB28181Config) == 372, "GB28181Config size");

QX_CFG_ASSERT(offsetof(GlobalConfig, AlarmConfig) == 0, "GlobalConfig AlarmConfig");
QX_CFG_ASSERT(offsetof(GlobalConfig, SystemConfig) == 50288, "GlobalConfig SystemConfig");
QX_CFG_ASSERT(offsetof(GlobalConfig, MediaConfig) == 56504, "GlobalConfig MediaConfig");
QX_CFG_ASSERT(offsetof(GlobalConfig, ServerConfig) == 58860, "GlobalConfig ServerConfig");
QX_CFG_ASSERT(offsetof(GlobalConfig, MediaStreamConfig) == 64112, "GlobalConfig MediaStreamConfig");
QX_CFG_ASSERT(offsetof(GlobalConfig, PlatformConfig) == 64584, "GlobalConfig PlatformConfig");
QX_CFG_ASSERT(offsetof(GlobalConfig, RecordConfig) == 64740, "GlobalConfig RecordConfig");
QX_CFG_ASSERT(offsetof(GlobalConfig, NetworkConfigNew) == 70448, "GlobalConfig NetworkConfigNew");
QX_CFG_ASSERT(offsetof(GlobalConfig, GB28181Config) == 75512, "GlobalConfig GB28181Config");
QX_CFG_ASSERT(offsetof(GlobalConfig, ConfigVersion) == 75884, "GlobalConfig ConfigVersion");
QX_CFG_ASSERT(sizeof(GlobalConfig) == 75948, "GlobalConfig size");

#endif /* QX_CONFIG_GLOBALCONFIG_H */

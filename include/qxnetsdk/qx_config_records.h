/* Configuration records that cross the interface inside other records: the wired interface
 * (LANConfig), the user accounts (UserConfig) and the stream access (MediaStreamConfig), which
 * the found-device record IpcInfo (qxnetsdk/qx_search.h) embeds. Plain C records, little-endian,
 * texts NUL-terminated GB2312 in fixed arrays; sizes and offsets are part of the interface. */
#ifndef QXNETSDK_QX_CONFIG_RECORDS_H
#define QXNETSDK_QX_CONFIG_RECORDS_H

#include "qx_types.h"

#if defined(__cplusplus)
#define QX_RECORD_ASSERT(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QX_RECORD_ASSERT(cond, what) _Static_assert(cond, what)
#else
#define QX_RECORD_ASSERT(cond, what)
#endif

/* Wired interface (element LANConfig), 342 bytes. */
typedef struct LANConfig {
    char MacAddress[18];
    int16_t DHCP;
    int16_t ALLNET;
    char IPAddress[64];
    char Netmask[64];
    char Gateway[64];
    char DNS1[64];
    char DNS2[64];
} LANConfig;
QX_RECORD_ASSERT(sizeof(LANConfig) == 342, "LANConfig size");
QX_RECORD_ASSERT(offsetof(LANConfig, DHCP) == 18, "LANConfig DHCP");
QX_RECORD_ASSERT(offsetof(LANConfig, ALLNET) == 20, "LANConfig ALLNET");
QX_RECORD_ASSERT(offsetof(LANConfig, IPAddress) == 22, "LANConfig IPAddress");
QX_RECORD_ASSERT(offsetof(LANConfig, Netmask) == 86, "LANConfig Netmask");
QX_RECORD_ASSERT(offsetof(LANConfig, Gateway) == 150, "LANConfig Gateway");
QX_RECORD_ASSERT(offsetof(LANConfig, DNS1) == 214, "LANConfig DNS1");
QX_RECORD_ASSERT(offsetof(LANConfig, DNS2) == 278, "LANConfig DNS2");

#define QX_MAX_ACCOUNTS 10

/* One user account (element Account), 120 bytes. */
typedef struct Account {
    char Username[40];
    char Password[40];
    char Group[32];
    char Status[8];
} Account;
QX_RECORD_ASSERT(sizeof(Account) == 120, "Account size");
QX_RECORD_ASSERT(offsetof(Account, Password) == 40, "Account Password");
QX_RECORD_ASSERT(offsetof(Account, Group) == 80, "Account Group");
QX_RECORD_ASSERT(offsetof(Account, Status) == 112, "Account Status");

/* The user accounts (element UserConfig), 1204 bytes. */
typedef struct UserConfig {
    int32_t count; /* Account entries in use, 0 to 10 */
    struct Account Account[QX_MAX_ACCOUNTS];
} UserConfig;
QX_RECORD_ASSERT(sizeof(UserConfig) == 1204, "UserConfig size");
QX_RECORD_ASSERT(offsetof(UserConfig, Account) == 4, "UserConfig entries");

/* How the device serves its streams (element MediaStreamConfig, the attributes of its
 * StreamAccess child), 472 bytes. Each field carries its attribute's name. */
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
QX_RECORD_ASSERT(sizeof(MediaStreamConfig) == 472, "MediaStreamConfig size");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, Auth) == 4, "MediaStreamConfig Auth");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, RTPOverRTSP) == 8, "MediaStreamConfig RTPOverRTSP");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, VideoPort) == 12, "MediaStreamConfig VideoPort");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, PTZPort) == 20, "MediaStreamConfig PTZPort");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, WEBPort) == 36, "MediaStreamConfig WEBPort");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, enable_hik) == 40, "MediaStreamConfig enable_hik");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, hik_port) == 44, "MediaStreamConfig hik_port");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, hik_auth) == 46, "MediaStreamConfig hik_auth");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, enable_dh) == 48, "MediaStreamConfig enable_dh");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, dh_port) == 52, "MediaStreamConfig dh_port");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, dh_auth) == 54, "MediaStreamConfig dh_auth");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, enable_vlm) == 56, "MediaStreamConfig enable_vlm");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, enable_rtmp) == 60, "MediaStreamConfig enable_rtmp");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, rtmp_server) == 64, "MediaStreamConfig rtmp_server");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, rtmp_port) == 128, "MediaStreamConfig rtmp_port");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, streamno) == 130, "MediaStreamConfig streamno");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, rtmp_appname) == 132, "MediaStreamConfig rtmp_appname");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, rtmp_streamid) == 196, "MediaStreamConfig rtmp_streamid");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, rtmp_type) == 452, "MediaStreamConfig rtmp_type");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, Multicast0_enable) == 456, "MediaStreamConfig Multicast0_enable");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, Multicast0_port) == 458, "MediaStreamConfig Multicast0_port");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, Multicast0_IP) == 460, "MediaStreamConfig Multicast0_IP");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, Multicast1_enable) == 464, "MediaStreamConfig Multicast1_enable");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, Multicast1_port) == 466, "MediaStreamConfig Multicast1_port");
QX_RECORD_ASSERT(offsetof(MediaStreamConfig, Multicast1_IP) == 468, "MediaStreamConfig Multicast1_IP");

#endif /* QXNETSDK_QX_CONFIG_RECORDS_H */

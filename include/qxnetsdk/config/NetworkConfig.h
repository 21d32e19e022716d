/*
 * Records of the network section (element NetworkConfig): the wired interface, the wireless
 * client and access point with their encryption, the link watchdog, ADSL, dynamic DNS, UPnP, the
 * 3G modem, the PPTP tunnel and the peer-to-peer switch. Plain C records; sizes and offsets are
 * part of the C interface.
 *
 * Texts hold the bytes of the document (GBK), except WIFIConfig's ESSID, which is UTF-8.
 */
#ifndef QXNETSDK_CONFIG_NETWORKCONFIG_H
#define QXNETSDK_CONFIG_NETWORKCONFIG_H

#include "ConfigTypes.h"

/* Wired interface (element LANConfig); the discovery record IpcInfo embeds it. */
typedef struct LANConfig {
    /* Eighteen bytes hold a colon-separated MAC text of 17 characters plus its terminating zero.
       The even length also puts the next field at offset 18 without padding. */
    char MacAddress[18];
    /* This switch is 16 bits wide here but 32 bits in WIFIConfig, so the two interfaces cannot
       share one copy routine that works by size. Widening it would move it to offset 20 and shift
       every address after it. */
    int16_t DHCP;
    int16_t ALLNET;
    char IPAddress[64];
    char Netmask[64];
    char Gateway[64];
    char DNS1[64];
    char DNS2[64];
} LANConfig;
/* The widest member is an int16_t, so the record is aligned to 2 and its size need not be a
   multiple of 4: 18 + 2 + 2 + 5 * 64 = 342. A record that embeds it before an int32_t gets two
   bytes of padding. */
QX_CFG_ASSERT(sizeof(LANConfig) == 342, "LANConfig size");
QX_CFG_ASSERT(offsetof(LANConfig, DHCP) == 18, "LANConfig DHCP");
QX_CFG_ASSERT(offsetof(LANConfig, ALLNET) == 20, "LANConfig ALLNET");
QX_CFG_ASSERT(offsetof(LANConfig, IPAddress) == 22, "LANConfig IPAddress");
QX_CFG_ASSERT(offsetof(LANConfig, Netmask) == 86, "LANConfig Netmask");
QX_CFG_ASSERT(offsetof(LANConfig, Gateway) == 150, "LANConfig Gateway");
QX_CFG_ASSERT(offsetof(LANConfig, DNS1) == 214, "LANConfig DNS1");
QX_CFG_ASSERT(offsetof(LANConfig, DNS2) == 278, "LANConfig DNS2");

/* WEP part of the wireless encryption (element WEPEncrypt). */
typedef struct WEPEncrypt {
    char AuthMode[64];
    char EncryptType[64];
    char KeyMode[64];
    char KeyValue[64];
    /* Four texts of 64 bytes end at 256, a multiple of 4, so the index follows them without
       padding. */
    int32_t KeyIndex;
} WEPEncrypt;
QX_CFG_ASSERT(sizeof(WEPEncrypt) == 260, "WEPEncrypt size");

/* WPA part of the wireless encryption (element WPAEncrypt). */
typedef struct WPAEncrypt {
    char EncryptType[64];
    char AuthMode[64];
    char KeyValue[64];
} WPAEncrypt;
QX_CFG_ASSERT(sizeof(WPAEncrypt) == 192, "WPAEncrypt size");

/* Wireless encryption (element WirelessEncrypt), in both wireless sections. */
typedef struct WirelessEncrypt {
    int32_t Enable;
    char EncryptType[64];
    /* The struct keyword is required because the member reuses the name of its type. In C++ the
       plain name would otherwise change its meaning inside this record. */
    struct WEPEncrypt WEPEncrypt;
    struct WPAEncrypt WPAEncrypt;
} WirelessEncrypt;
/* The WEP and WPA parts lie side by side, not in a union, so both keep their values whichever one
   is selected: 4 + 64 + 260 + 192 = 520. */
QX_CFG_ASSERT(sizeof(WirelessEncrypt) == 520, "WirelessEncrypt size");
QX_CFG_ASSERT(offsetof(WirelessEncrypt, EncryptType) == 4, "WirelessEncrypt EncryptType");
QX_CFG_ASSERT(offsetof(WirelessEncrypt, WEPEncrypt) == 68, "WirelessEncrypt WEP");
/* Offsets inside a nested record are checked as a sum, the start of the part plus the offset
   within it: 68 + 64 = 132. In the first offsetof WEPEncrypt names the member, in the second the
   type. */
QX_CFG_ASSERT(offsetof(WirelessEncrypt, WEPEncrypt) + offsetof(WEPEncrypt, EncryptType) == 132, "WEP EncryptType");
QX_CFG_ASSERT(offsetof(WirelessEncrypt, WEPEncrypt) + offsetof(WEPEncrypt, KeyMode) == 196, "WEP KeyMode");
QX_CFG_ASSERT(offsetof(WirelessEncrypt, WEPEncrypt) + offsetof(WEPEncrypt, KeyValue) == 260, "WEP KeyValue");
QX_CFG_ASSERT(offsetof(WirelessEncrypt, WEPEncrypt) + offsetof(WEPEncrypt, KeyIndex) == 324, "WEP KeyIndex");
/* The WPA part holds only char arrays and could start at any offset; it starts at 328 because the
   WEP part ends there, 68 + 260. */
QX_CFG_ASSERT(offsetof(WirelessEncrypt, WPAEncrypt) == 328, "WirelessEncrypt WPA");
QX_CFG_ASSERT(offsetof(WirelessEncrypt, WPAEncrypt) + offsetof(WPAEncrypt, AuthMode) == 392, "WPA AuthMode");
QX_CFG_ASSERT(offsetof(WirelessEncrypt, WPAEncrypt) + offsetof(WPAEncrypt, KeyValue) == 456, "WPA KeyValue");

/* Link watchdog of the wireless client (element PingWatchConfig). */
typedef struct PingWatchConfig {
    int32_t Enable;
    char PingAddress[64];
    int32_t Interval;
    int32_t MaxFail;
} PingWatchConfig;
QX_CFG_ASSERT(sizeof(PingWatchConfig) == 76, "PingWatchConfig size");
QX_CFG_ASSERT(offsetof(PingWatchConfig, Interval) == 68, "PingWatchConfig Interval");
QX_CFG_ASSERT(offsetof(PingWatchConfig, MaxFail) == 72, "PingWatchConfig MaxFail");

/* Wireless client (element WIFIConfig). ESSID is UTF-8 here and GBK in the document. */
typedef struct WIFIConfig {
    int32_t Enable;
    /* Ten bytes from offset 4 end at 14, so the compiler inserts two bytes of padding before the
       int32_t that follows. Such gaps carry no data, and comparing whole records with memcmp would
       compare them too. */
    char Version[10];
    int32_t DHCP;
    char IPAddress[64];
    char Netmask[64];
    char Gateway[64];
    char OperationMode[32];
    char MacMode[64];
    char BitRate[10];
    /* The conversion from GBK can lengthen the text: a 32-byte network name of 16 two-byte
       characters takes up to 48 bytes in UTF-8, which still fits with its terminating zero. */
    char ESSID[64];
    char Region[64];
    int32_t ChannelNumber;
    char MacAddress[18];
    struct WirelessEncrypt WirelessEncrypt;
    struct PingWatchConfig PingWatchConfig;
} WIFIConfig;
QX_CFG_ASSERT(sizeof(WIFIConfig) == 1068, "WIFIConfig size");
QX_CFG_ASSERT(offsetof(WIFIConfig, Version) == 4, "WIFIConfig Version");
QX_CFG_ASSERT(offsetof(WIFIConfig, DHCP) == 16, "WIFIConfig DHCP");
QX_CFG_ASSERT(offsetof(WIFIConfig, IPAddress) == 20, "WIFIConfig IPAddress");
QX_CFG_ASSERT(offsetof(WIFIConfig, Netmask) == 84, "WIFIConfig Netmask");
QX_CFG_ASSERT(offsetof(WIFIConfig, Gateway) == 148, "WIFIConfig Gateway");
QX_CFG_ASSERT(offsetof(WIFIConfig, OperationMode) == 212, "WIFIConfig OperationMode");
QX_CFG_ASSERT(offsetof(WIFIConfig, MacMode) == 244, "WIFIConfig MacMode");
QX_CFG_ASSERT(offsetof(WIFIConfig, BitRate) == 308, "WIFIConfig BitRate");
QX_CFG_ASSERT(offsetof(WIFIConfig, ESSID) == 318, "WIFIConfig ESSID");
QX_CFG_ASSERT(offsetof(WIFIConfig, Region) == 382, "WIFIConfig Region");
/* Region ends at 382 + 64 = 446, and the int32_t is moved up to the next multiple of 4. */
QX_CFG_ASSERT(offsetof(WIFIConfig, ChannelNumber) == 448, "WIFIConfig ChannelNumber");
QX_CFG_ASSERT(offsetof(WIFIConfig, MacAddress) == 452, "WIFIConfig MacAddress");
/* The MAC text ends at 452 + 18 = 470; two more bytes of padding align the Enable field that opens
   the encryption record. */
QX_CFG_ASSERT(offsetof(WIFIConfig, WirelessEncrypt) == 472, "WIFIConfig WirelessEncrypt");
QX_CFG_ASSERT(offsetof(WIFIConfig, PingWatchConfig) == 992, "WIFIConfig PingWatchConfig");

/* Wireless access point (element WIFIApConfig). ESSID holds the document's bytes. */
typedef struct WIFIApConfig {
    int32_t Enable;
    char Version[10];
    /* This record is not a shortened WIFIConfig that could be cast to it. With no DHCP field after
       Version, the address begins directly at 14 instead of 20, and the later offsets differ as
       well. */
    char IPAddress[64];
    char Netmask[64];
    char MacMode[64];
    char BitRate[10];
    char ESSID[64];
    char Region[64];
    /* Here the texts before the channel end exactly at 344, so no padding is needed, unlike in
       WIFIConfig. */
    int32_t ChannelNumber;
    char MacAddress[18];
    struct WirelessEncrypt WirelessEncrypt;
} WIFIApConfig;
QX_CFG_ASSERT(sizeof(WIFIApConfig) == 888, "WIFIApConfig size");
QX_CFG_ASSERT(offsetof(WIFIApConfig, IPAddress) == 14, "WIFIApConfig IPAddress");
QX_CFG_ASSERT(offsetof(WIFIApConfig, Netmask) == 78, "WIFIApConfig Netmask");
QX_CFG_ASSERT(offsetof(WIFIApConfig, MacMode) == 142, "WIFIApConfig MacMode");
QX_CFG_ASSERT(offsetof(WIFIApConfig, BitRate) == 206, "WIFIApConfig BitRate");
QX_CFG_ASSERT(offsetof(WIFIApConfig, ESSID) == 216, "WIFIApConfig ESSID");
QX_CFG_ASSERT(offsetof(WIFIApConfig, Region) == 280, "WIFIApConfig Region");
QX_CFG_ASSERT(offsetof(WIFIApConfig, ChannelNumber) == 344, "WIFIApConfig ChannelNumber");
QX_CFG_ASSERT(offsetof(WIFIApConfig, MacAddress) == 348, "WIFIApConfig MacAddress");
/* The MAC text ends at 366, so two bytes of padding precede the encryption record. Its 520 bytes
   then bring the total to 888. */
QX_CFG_ASSERT(offsetof(WIFIApConfig, WirelessEncrypt) == 368, "WIFIApConfig WirelessEncrypt");

/* ADSL dial-up (element ADSLConfig). */
typedef struct ADSLConfig {
    int32_t Enable;
    /* The credentials get 32 bytes each here and in G3Config, but 256 in DDNSConfig and
       PPTPConfig. A copy between these records must be bounded by the size of the destination. */
    char Username[32];
    char Password[32];
} ADSLConfig;
QX_CFG_ASSERT(sizeof(ADSLConfig) == 68, "ADSLConfig size");
QX_CFG_ASSERT(offsetof(ADSLConfig, Password) == 36, "ADSLConfig Password");

/* Dynamic DNS (element DDNSConfig). */
typedef struct DDNSConfig {
    int32_t Enable;
    char Server[256];
    char Domain[256];
    char Username[256];
    char Password[256];
    int32_t FreshInterval;
} DDNSConfig;
QX_CFG_ASSERT(sizeof(DDNSConfig) == 1032, "DDNSConfig size");
/* Four texts of 256 bytes after the switch: 4 + 1024 = 1028. */
QX_CFG_ASSERT(offsetof(DDNSConfig, FreshInterval) == 1028, "DDNSConfig FreshInterval");

/* UPnP port mapping (element UPNPConfig). */
typedef struct UPNPConfig {
    int32_t Enable;
} UPNPConfig;
QX_CFG_ASSERT(sizeof(UPNPConfig) == 4, "UPNPConfig size");

/* 3G modem (element G3Config). */
typedef struct G3Config {
    int32_t Enable;
    int32_t Type; /* written, never read */
    char DialNumber[32];
    char APN[256];
    char Username[32];
    char Password[32];
    int32_t DialOption;
    char CenterNumber[256];
    char SMSC[256];
} G3Config;
/* Every text length is a multiple of 4, so the int32_t in the middle stays aligned and the record
   has no padding. */
QX_CFG_ASSERT(sizeof(G3Config) == 876, "G3Config size");
QX_CFG_ASSERT(offsetof(G3Config, DialNumber) == 8, "G3Config DialNumber");
QX_CFG_ASSERT(offsetof(G3Config, APN) == 40, "G3Config APN");
QX_CFG_ASSERT(offsetof(G3Config, Username) == 296, "G3Config Username");
QX_CFG_ASSERT(offsetof(G3Config, Password) == 328, "G3Config Password");
QX_CFG_ASSERT(offsetof(G3Config, DialOption) == 360, "G3Config DialOption");
QX_CFG_ASSERT(offsetof(G3Config, CenterNumber) == 364, "G3Config CenterNumber");
QX_CFG_ASSERT(offsetof(G3Config, SMSC) == 620, "G3Config SMSC");

/* PPTP tunnel (element PPTPConfig); MTU is valid from 1000 to 1500. */
typedef struct PPTPConfig {
    int32_t Enable;
    char Server[256];
    char Username[256];
    char Password[256];
    /* The type does not enforce the range; a zero-filled record holds 0, which lies outside it. */
    int32_t MTU;
} PPTPConfig;
QX_CFG_ASSERT(sizeof(PPTPConfig) == 776, "PPTPConfig size");
QX_CFG_ASSERT(offsetof(PPTPConfig, MTU) == 772, "PPTPConfig MTU");

/* Peer-to-peer service (element P2PConfig). */
typedef struct P2PConfig {
    int32_t Enable;
    int32_t Type;
} P2PConfig;
QX_CFG_ASSERT(sizeof(P2PConfig) == 8, "P2PConfig size");

/* The whole section (element NetworkConfig). */
typedef struct NetworkConfigNew {
    /* The sections are embedded by value, not by pointer, so the record is one contiguous block,
       and resizing any section moves all those after it. */
    struct LANConfig LANConfig;
    struct WIFIConfig WIFIConfig;
    struct ADSLConfig ADSLConfig;
    struct DDNSConfig DDNSConfig;
    struct UPNPConfig UPNPConfig;
    struct G3Config G3Config;
    struct PPTPConfig PPTPConfig;
    struct P2PConfig P2PConfig;
    /* The access point comes last, away from the wireless client, so its size affects no other
       section's offset. */
    struct WIFIApConfig WIFIApConfig;
} NetworkConfigNew;
QX_CFG_ASSERT(sizeof(NetworkConfigNew) == 5064, "NetworkConfigNew size");
/* LANConfig ends at 342, and two bytes of padding bring the first int32_t of the wireless client
   to 344. This is the only gap between sections; from here each offset is the previous one plus
   that section's size, as in 344 + 1068 = 1412. */
QX_CFG_ASSERT(offsetof(NetworkConfigNew, WIFIConfig) == 344, "NetworkConfigNew WIFIConfig");
QX_CFG_ASSERT(offsetof(NetworkConfigNew, ADSLConfig) == 1412, "NetworkConfigNew ADSLConfig");
QX_CFG_ASSERT(offsetof(NetworkConfigNew, DDNSConfig) == 1480, "NetworkConfigNew DDNSConfig");
QX_CFG_ASSERT(offsetof(NetworkConfigNew, UPNPConfig) == 2512, "NetworkConfigNew UPNPConfig");
QX_CFG_ASSERT(offsetof(NetworkConfigNew, G3Config) == 2516, "NetworkConfigNew G3Config");
QX_CFG_ASSERT(offsetof(NetworkConfigNew, PPTPConfig) == 3392, "NetworkConfigNew PPTPConfig");
QX_CFG_ASSERT(offsetof(NetworkConfigNew, P2PConfig) == 4168, "NetworkConfigNew P2PConfig");
QX_CFG_ASSERT(offsetof(NetworkConfigNew, WIFIApConfig) == 4176, "NetworkConfigNew WIFIApConfig");

#endif /* QXNETSDK_CONFIG_NETWORKCONFIG_H */

/*
 * Records of the server section (element ServerConfig): the four FTP servers the device sends
 * files to (element FTPList) and the mail server with its three sets of recipients (element
 * SMTPList). Plain C records; sizes and offsets are part of the C interface. Passwords are
 * held in the clear, as the device's document carries them.
 */
#ifndef QXNETSDK_CONFIG_SERVERCONFIG_H
#define QXNETSDK_CONFIG_SERVERCONFIG_H

#include "ConfigTypes.h"

#define QX_FTP_SERVERS 4  /* FTPConfig entries of FTPList */
#define QX_SMTP_ENTRIES 3 /* SMTPConfig entries of SMTPList */

/* One FTP server (a child of FTPList). Each field carries its attribute's name. */
typedef struct FTPConfig {
    int32_t Index;
    char ServerIP[64];
    int32_t ServerPort;
    char Username[128];
    char Password[128];
    char FilePath[256];
    int32_t FileSize;
} FTPConfig;
QX_CFG_ASSERT(sizeof(FTPConfig) == 588, "FTPConfig size");
QX_CFG_ASSERT(offsetof(FTPConfig, ServerIP) == 4, "FTPConfig ServerIP");
QX_CFG_ASSERT(offsetof(FTPConfig, ServerPort) == 68, "FTPConfig ServerPort");
QX_CFG_ASSERT(offsetof(FTPConfig, Username) == 72, "FTPConfig Username");
QX_CFG_ASSERT(offsetof(FTPConfig, Password) == 200, "FTPConfig Password");
QX_CFG_ASSERT(offsetof(FTPConfig, FilePath) == 328, "FTPConfig FilePath");
QX_CFG_ASSERT(offsetof(FTPConfig, FileSize) == 584, "FTPConfig FileSize");

/* One set of mail recipients (a child of SMTPList). */
typedef struct SMTPConfig {
    int32_t Index; /* read as the text says; written as the entry's position 0, 1 or 2 */
    char ToEmail[256];
    char CcEmail[256];
    char Subject[256];
} SMTPConfig;
QX_CFG_ASSERT(sizeof(SMTPConfig) == 772, "SMTPConfig size");
QX_CFG_ASSERT(offsetof(SMTPConfig, ToEmail) == 4, "SMTPConfig ToEmail");
QX_CFG_ASSERT(offsetof(SMTPConfig, CcEmail) == 260, "SMTPConfig CcEmail");
QX_CFG_ASSERT(offsetof(SMTPConfig, Subject) == 516, "SMTPConfig Subject");

/* The mail server (the attributes of SMTPList) and its recipients (its children). */
typedef struct SMTPList {
    char ServerIP[64];
    int32_t ServerPort;
    int32_t Auth;
    char Username[128];
    char Password[128];
    char FromEmail[256];
    struct SMTPConfig SMTPConfig[QX_SMTP_ENTRIES];
} SMTPList;
QX_CFG_ASSERT(sizeof(SMTPList) == 2900, "SMTPList size");
QX_CFG_ASSERT(offsetof(SMTPList, ServerPort) == 64, "SMTPList ServerPort");
QX_CFG_ASSERT(offsetof(SMTPList, Auth) == 68, "SMTPList Auth");
QX_CFG_ASSERT(offsetof(SMTPList, Username) == 72, "SMTPList Username");
QX_CFG_ASSERT(offsetof(SMTPList, Password) == 200, "SMTPList Password");
QX_CFG_ASSERT(offsetof(SMTPList, FromEmail) == 328, "SMTPList FromEmail");
QX_CFG_ASSERT(offsetof(SMTPList, SMTPConfig) == 584, "SMTPList SMTPConfig");

/* The section: the FTP servers first (the FTP readers and writers take the start of the
 * record), then the mail server. */
typedef struct ServerConfig {
    struct FTPConfig FTPConfig[QX_FTP_SERVERS]; /* children of FTPList */
    struct SMTPList SMTPList;                   /* element SMTPList */
} ServerConfig;
QX_CFG_ASSERT(sizeof(ServerConfig) == 5252, "ServerConfig size");
QX_CFG_ASSERT(offsetof(ServerConfig, FTPConfig) == 0, "ServerConfig FTPConfig");
QX_CFG_ASSERT(offsetof(ServerConfig, SMTPList) == 2352, "ServerConfig SMTPList");

#endif /* QXNETSDK_CONFIG_SERVERCONFIG_H */

/* Device discovery on the local network.
 *
 * The library broadcasts search requests (UDP to 255.255.255.255 port 3001) from every local IPv4
 * interface, keeps one IpcInfo record per device that answers (up to SEARCH_MAX_DEVICES) and tells
 * the host about every new or changed device through the search-status callback. A found device's
 * network settings are changed or restored by broadcast requests that name its serial number; the
 * device that owns the serial number applies them, and its later search replies show the result.
 *
 * Requests (search, change, restore) are broadcast by the search thread, or at once on the calling
 * thread while it does not run. These functions take no session handle and work at any time, also
 * before QX_NETSDK_IPC_Init and after QX_NETSDK_IPC_Cleanup (which stops the search thread).
 */
#ifndef QXNETSDK_QX_SEARCH_H
#define QXNETSDK_QX_SEARCH_H

#include "qx_types.h"
#include "qx_config_records.h"

/* Codes of the search-status callback. */
#define SEARCH_STATUS_NEW_DEVICE 1     /* a device not seen before, now at index */
#define SEARCH_STATUS_DEVICE_CHANGED 2 /* the device at index reported other settings */

/* Size of the found-device table. */
#define SEARCH_MAX_DEVICES 1000

/* Indexes of QX_NETSDK_IPC_GetNetworkParam: the PC's own network parameters. */
#define NETWORK_PARAM_IPADDRESS 0
#define NETWORK_PARAM_NETMASK 1
#define NETWORK_PARAM_GATEWAY 2
#define NETWORK_PARAM_DNS1 3
#define NETWORK_PARAM_DNS2 4

/* One device found on the network, 2288 bytes, little-endian. Texts are NUL-terminated GB2312. A
 * record made from a search reply holds what the device reported; every other byte is 0. */
typedef struct IpcInfo {
    char SerialNumber[32];
    char PLATFORMID[32];
    char P2PID[128];
    char DeviceType[32]; /* contains NVS, DVS, DEC or NVR */
    char VERSION[32];
    struct UserConfig UserConfig;               /* the device's first account; count 1 */
    struct MediaStreamConfig MediaStreamConfig; /* Auth, RTPOverRTSP, VideoPort, PTZPort, WEBPort */
    struct LANConfig LANConfig;                 /* everything but ALLNET; the device's address is IPAddress */
    char padding[2];                            /* 0 */
    int32_t P2PSTATUS;
    int32_t runtime;
    int32_t reserved; /* 0 */
} IpcInfo;
QX_CFG_ASSERT(sizeof(IpcInfo) == 2288, "IpcInfo size");
QX_CFG_ASSERT(offsetof(IpcInfo, PLATFORMID) == 32, "IpcInfo PLATFORMID");
QX_CFG_ASSERT(offsetof(IpcInfo, P2PID) == 64, "IpcInfo P2PID");
QX_CFG_ASSERT(offsetof(IpcInfo, DeviceType) == 192, "IpcInfo DeviceType");
QX_CFG_ASSERT(offsetof(IpcInfo, VERSION) == 224, "IpcInfo VERSION");
QX_CFG_ASSERT(offsetof(IpcInfo, UserConfig) == 256, "IpcInfo UserConfig");
QX_CFG_ASSERT(offsetof(IpcInfo, MediaStreamConfig) == 1460, "IpcInfo MediaStreamConfig");
QX_CFG_ASSERT(offsetof(IpcInfo, LANConfig) == 1932, "IpcInfo LANConfig");
QX_CFG_ASSERT(offsetof(IpcInfo, LANConfig) + offsetof(LANConfig, IPAddress) == 1954, "IpcInfo address");
QX_CFG_ASSERT(offsetof(IpcInfo, padding) == 2274, "IpcInfo padding");
QX_CFG_ASSERT(offsetof(IpcInfo, P2PSTATUS) == 2276, "IpcInfo P2PSTATUS");
QX_CFG_ASSERT(offsetof(IpcInfo, runtime) == 2280, "IpcInfo runtime");
QX_CFG_ASSERT(offsetof(IpcInfo, reserved) == 2284, "IpcInfo reserved");

/* A new (SEARCH_STATUS_NEW_DEVICE) or changed (SEARCH_STATUS_DEVICE_CHANGED) device at index.
 * record is the table's own record: it stays valid until the next QX_NETSDK_IPC_StartSearchIPC,
 * and its content changes when a later reply, ModifyIPC or RestoreIPC overwrites it. Runs on the
 * search thread with no lock of the library held. */
typedef void(QX_CALLBACK* SearchStatusCallBack)(int code, int index, IpcInfo* record, void* user);

/* Replaces the single search-status callback and its user value (fn NULL switches it off). 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetSearchStatusCallBack(SearchStatusCallBack fn, void* user);

/* Empties the found-device table and starts the search thread, which sends its first request at
 * once. 0, or ERR_START_THREAD_ERROR when the thread did not start (also when it already runs:
 * the table is emptied all the same). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartSearchIPC(void);
/* Stops the search thread and waits for it (from the search-status callback it only asks). The
 * table stays readable. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopSearchIPC(void);
/* One more search request; without the search thread it is broadcast at once on the calling
 * thread, and replies reach the table only while the thread runs. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SendSearchMsg(void);
/* The number of devices found so far. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetSearchIPCCount(void);
/* Copies the record of index (0 to count - 1) into out. 0 or ERR_INPUT_PARAM_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetIPCInfo(int index, IpcInfo* out);

/* Replaces the record of index with info and broadcasts info's LANConfig to the device with
 * info's serial number. 0, ERR_INPUT_PARAM_ERROR (bad index, NULL info), ERR_ALLOC_MEMORY_ERROR
 * (the request could not be made). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_ModifyIPC(int index, const IpcInfo* info);
/* Replaces the record of index with info and asks the device with info's serial number to restore
 * its settings. 0 or ERR_INPUT_PARAM_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RestoreIPC(int index, const IpcInfo* info);
/* Asks the device with this serial number to restore its settings. 0, or ERR_INPUT_PARAM_ERROR
 * for a NULL, empty or overlong text. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RestoreIPCBySn(const char* serialNumber);

/* Writes an address of the PC's /24 network that no device answers (probed by ICMP echo), or the
 * PC's own address when none is found, and returns the length of the text. Blocks for about a
 * second per probed address. ERR_INPUT_PARAM_ERROR for a NULL out, ERR_BUFFER_TOO_SMALL_ERROR when
 * length is too small for the text and its NUL. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetOneIPAddress(char* out, int length);
/* One of the PC's network parameters (NETWORK_PARAM_*) as dotted text: its length; 33 (the size
 * needed) for a NULL buffer; ERR_INPUT_PARAM_ERROR for a bad index; ERR_BUFFER_TOO_SMALL_ERROR when
 * length is too small for the text and its NUL. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetNetworkParam(int index, char* buffer, int length);

#endif /* QXNETSDK_QX_SEARCH_H */

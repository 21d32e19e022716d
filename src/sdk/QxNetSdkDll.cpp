#include "sdk/QxNetSdkDll.h"

#include <sys/stat.h>

#include "platform/net.h"
#include "qxnetsdk.h"
#include "session/PTZObjectList.h"

int g_nSdkInitCount = 0;

namespace {
constexpr QX_LONG kBuildDate = 20171218;
constexpr uint32_t kVersionWord = 0xF6FB9B84u;
}  // namespace

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Init(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_Init", 0);
    g_nSdkInitCount++;
    if (g_nSdkInitCount > 1) {
        QX_SDK_LOG("QX_NETSDK_IPC_Init", "dll have call QX_NETSDK_IPC_Init count=%d,do nothing and return ok!",
                   g_nSdkInitCount);
        return 0;
    }
    DebugInit();
    g_PTZObjectList.m_bHaveEnterRelease = 0;
    if (plat::SocketLayerStart() != 0) return ERR_WSASTARTUP_ERROR;
    return 0;
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Cleanup(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_Cleanup", 0);
    if (g_nSdkInitCount > 1) {
        QX_SDK_LOG("QX_NETSDK_IPC_Cleanup",
                   "call QX_NETSDK_IPC_Init count=%d>0,not allow call QX_NETSDK_IPC_Cleanup,do nothing and return ok!",
                   g_nSdkInitCount);
        g_nSdkInitCount--;
        return 0;
    }
    g_PTZObjectList.m_bHaveEnterRelease = 1;
    if (g_nSdkInitCount > 0) g_nSdkInitCount--;
    g_PTZObjectList.ClearCallbackTables();
    g_PTZObjectList.ReleaseAll(0);
    plat::SocketLayerStop();
    DebugRelease();
    return 0;
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetSDKBuildData(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetSDKBuildData", kBuildDate);
    return kBuildDate;
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetSDKVersion(void) {
    const QX_LONG version = static_cast<QX_LONG>(kVersionWord);
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetSDKVersion", version);
    return version;
}

int QX_NETSDK_IPC_ShutDownDVR(int lUserID) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_ShutDownDVR", lUserID);
    return -1;
}

int QX_NETSDK_IPC_SetVoiceComClientVolume(int volume) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_SetVoiceComClientVolume", volume);
    return -1;
}

bool SdkFileExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

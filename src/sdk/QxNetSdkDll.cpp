/*
 * Holds the process-wide side of the exported C interface: set-up and clean-up, build and version
 * numbers, login and logout, and callback registration. Session work is handed to the one session
 * list, g_PTZObjectList, and the exports add log lines around it. Init and Cleanup share the
 * atomic g_nSdkInitCount: the first Init does the set-up, and the Cleanup that takes the last
 * count releases the sessions, then stops the socket layer, then the debug log. LogoutAll reads
 * the same count and releases nothing while more than one Init is outstanding.
 */
#include "sdk/QxNetSdkDll.h"

#include <sys/stat.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "qxnetsdk.h"
#include "session/PTZObjectList.h"

std::atomic<int> g_nSdkInitCount{0};

namespace {
constexpr QX_LONG kBuildDate = 20171218;
// The top bit is set, so the value does not fit a signed 32-bit integer: the entry log, which
// casts to int, shows it as -151282812.
constexpr uint32_t kVersionWord = 0xF6FB9B84u;

// Both login exports: the list's Add between the two log lines with the server text.
QX_LONG LoginSession(const char* name, const char* server, unsigned short port, const char* user,
                     const char* password, int loginMode, int challengeLogin, const char* randomData) {
    // A null pointer must not reach %s, so the log gets a substitute text; the list still receives
    // the caller's own pointer.
    const char* serverText = server ? server : "(null)";
    QX_SDK_LOG(name, "%s(%s) start...", name, serverText);
    // Tick values are unsigned, so the later subtraction stays right when the 32-bit counter wraps
    // between the two readings.
    const uint32_t start = plat::TickCount32();
    const QX_LONG handle = g_PTZObjectList.Add(server, port, user ? user : "", password ? password : "", loginMode,
                                               challengeLogin, randomData);
    QX_SDK_LOG(name, "%s(%s) return %d,use tick=%d------", name, serverText, static_cast<int>(handle),
               static_cast<int>(plat::TickCount32() - start));
    return handle;
}
}  // namespace

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Init(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_Init", 0);
    // The atomic step returns the new count, so of several first calls at once exactly one sees 1
    // and goes on to the set-up.
    const int count = ++g_nSdkInitCount;
    if (count > 1) {
        QX_SDK_LOG("QX_NETSDK_IPC_Init", "dll have call QX_NETSDK_IPC_Init count=%d,do nothing and return ok!", count);
        return 0;
    }
    DebugInit();
    g_PTZObjectList.Init();
    if (plat::SocketLayerStart() != 0) return ERR_WSASTARTUP_ERROR;
    return 0;
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Cleanup(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_Cleanup", 0);
    // One step decides and counts down: of concurrent clean-ups exactly one sees the last count.
    int count = g_nSdkInitCount.load();
    // A failed exchange reloads count, so the loop needs no body. Afterwards count holds the value
    // from before the step: with two Inits outstanding, the first Cleanup sees 2, stores 1 and
    // returns below; the second sees 1, stores 0 and tears down. At 0 the stored value stays 0.
    while (!g_nSdkInitCount.compare_exchange_weak(count, count > 0 ? count - 1 : 0)) {
    }
    if (count > 1) {
        QX_SDK_LOG("QX_NETSDK_IPC_Cleanup",
                   "call QX_NETSDK_IPC_Init count=%d>0,not allow call QX_NETSDK_IPC_Cleanup,do nothing and return ok!",
                   count);
        return 0;
    }
    // The release flag goes up before anything is torn down, so exports that test it, such as
    // CreateIFrame, refuse from here on. Sessions go before the socket layer, and the debug log
    // goes last so that the earlier steps can still write to it.
    g_PTZObjectList.m_bHaveEnterRelease = 1;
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

// True for directories as well as plain files; a null path gives false without a stat call.
bool SdkFileExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

// ---------------------------------------------------------------------------------------------
// Login and logout

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Login(const char* server, unsigned short port, const char* user,
                                          const char* password) {
    // Port 0 selects login mode 2, any other port mode 1; this path uses no challenge and no
    // random data.
    return LoginSession("QX_NETSDK_IPC_Login", server, port, user, password, port == 0 ? 2 : 1, 0, nullptr);
}

QX_NETSDK_API QX_LONG QX_NETSDK_Server_Login(const char* server, unsigned short port, const char* user,
                                             const char* password, const char* randomData) {
    return LoginSession("QX_NETSDK_Server_Login", server, port, user, password, 1, 1, randomData);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Logout(QX_LONG lUserID) {
    const char* name = "QX_NETSDK_IPC_Logout";
    QX_SDK_LOG(name, "%s(%d) begin...", name, static_cast<int>(lUserID));
    const uint32_t start = plat::TickCount32();
    const int result = g_PTZObjectList.Logout(lUserID);
    QX_SDK_LOG(name, "%s(%d) end,use tick=%d", name, static_cast<int>(lUserID),
               static_cast<int>(plat::TickCount32() - start));
    return result;
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_LogoutAll(void) {
    const char* name = "QX_NETSDK_IPC_LogoutAll";
    QX_SDK_LOG(name, "%s(%d) begin...", name, 0);
    const uint32_t start = plat::TickCount32();
    // Unlike Cleanup, this only reads the count, and it leaves the release flag, the callback
    // tables and the socket layer as they are. A count of 0 or 1 goes through to the release.
    const int count = g_nSdkInitCount.load();
    if (count > 1) {
        QX_SDK_LOG(name,
                   "call QX_NETSDK_IPC_Init=%d more than once,not allow call QX_NETSDK_IPC_LogoutAll,do nothing return ok",
                   count);
    } else {
        g_PTZObjectList.ReleaseAll(0);
        g_PTZObjectList.ReleaseAll(-1);
    }
    QX_SDK_LOG(name, "%s(%d) end,use tick=%d", name, 0, static_cast<int>(plat::TickCount32() - start));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Callback registration and time synchronisation

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetStatusEventCallBack(StatusEventCallBack fn, void* user) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_SetStatusEventCallBack", 0);
    return g_PTZObjectList.SetStatusEventCallBack(fn, user);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetAUXResponseCallBack(AUXResponseCallBack fn, void* user) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_SetAUXResponseCallBack", 0);
    return g_PTZObjectList.SetAUXResponseCallBack(fn, user);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetReplayDataCallBack(ReplayDataCallBack fn, void* user) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_SetReplayDataCallBack", 0);
    return g_PTZObjectList.SetReplayDataCallBack(fn, user);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetPlayActionEventCallBack(PlayActionEventCallBack fn, void* user) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_SetPlayActionEventCallBack", 0);
    return g_PTZObjectList.SetPlayActionEventCallBack(fn, user);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetTimeSync(int enable, int toleranceSeconds, int intervalSeconds) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_SetTimeSync", 0);
    return g_PTZObjectList.SetTimeSync(enable, toleranceSeconds, intervalSeconds);
}

// The device-search exports: they act on the session list's one search object, take no session
// handle and look at neither the init count nor the release flag.
#include <cstdint>

#include "qxnetsdk.h"
#include "sdk/QxNetSdkDll.h"
#include "search/SearchDevice.h"
#include "session/PTZObjectList.h"

namespace {
// The reference is fetched anew on each call, so these exports keep no pointer to the search
// object between calls.
CSearchDevice& Search() { return g_PTZObjectList.Search(); }
}  // namespace

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetSearchStatusCallBack(SearchStatusCallBack fn, void* user) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_SetSearchStatusCallBack", 0);
    // There is one search object for the process, so the registration concerns searches as a
    // whole, not one caller.
    return Search().SetSearchStatusCallBack(fn, user);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartSearchIPC(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_StartSearchIPC", 0);
    return Search().StartSearchIPC();
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopSearchIPC(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_StopSearchIPC", 0);
    return Search().StopSearchIPC();
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SendSearchMsg(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_SendSearchMsg", 0);
    return Search().SendSearchMsg();
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetSearchIPCCount(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetSearchIPCCount", 0);
    return Search().GetSearchIPCCount();
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetIPCInfo(int index, IpcInfo* out) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetIPCInfo", index);
    // No range or null check is made here: index and out go to the search object as given.
    return Search().GetIPCInfo(index, out);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_ModifyIPC(int index, const IpcInfo* info) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_ModifyIPC", index);
    // Takes the device by index, as GetIPCInfo does, with the info record passed as read-only
    // input.
    return Search().ModifyIpc(index, info);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RestoreIPC(int index, const IpcInfo* info) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_RestoreIPC", index);
    return Search().RestoreIPC(index, info);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RestoreIPCBySn(const char* serialNumber) {
    // The entry line holds one integer, so the pointer's low 32 bits are logged, not the serial
    // text: a pointer of 0x7F0012345678 appears as 305419896. The step through uintptr_t is needed
    // because a 64-bit pointer cannot be cast straight to a 32-bit type.
    QX_ENTRY_LOG("QX_NETSDK_IPC_RestoreIPCBySn", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(serialNumber)));
    return Search().RestoreIPCBySn(serialNumber);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetOneIPAddress(char* out, int length) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetOneIPAddress", length);
    // The result text goes into the caller's buffer, whose size travels with it as length.
    return Search().GetOneIPAddress(out, length);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetNetworkParam(int index, char* buffer, int length) {
    // Only the index is logged; the buffer and its length are passed on unlogged.
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetNetworkParam", index);
    return Search().GetNetworkParam(index, buffer, length);
}

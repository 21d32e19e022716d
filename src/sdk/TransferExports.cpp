// Exports of the file transfers and of the playback of recordings.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "qxnetsdk.h"
#include "sdk/QxNetSdkDll.h"
#include "session/PTZObjectList.h"
#include "session/RequestText.h"

namespace {

// File types of the uploads.
constexpr int kFileTypeConfig = 0;
// Uploads and downloads number their types separately: 1 sent with an upload means firmware, while
// kConfigFileType, also 1, goes with the download of the configuration.
constexpr int kFileTypeFirmware = 1;
constexpr int kFileTypeOemApp = 97;
constexpr int kFileTypeOemConfig = 98;
constexpr int kFileTypeOemSound = 99;
// The device's configuration file.
constexpr int kConfigFileType = 1;
const char kConfigFileRemoteName[] = "/mnt/nand/config.xml";
const char kConfigFileLocalName[] = "config.xml";

// Shared by the four uploads that make no check of their own. The caller passes its export name,
// so that the log shows the entry that was called and not this helper.
QX_LONG Upload(const char* name, QX_LONG lUserID, int fileType, const char* path) {
    QX_ENTRY_LOG(name, lUserID);
    return g_PTZObjectList.CallSession(lUserID, [&](CPTZControlClass& c) { return c.UploadFile(fileType, path); });
}

// The name a download is stored under: localPath itself, or baseName in the directory localPath
// names. 0, or ERR_INPUT_PARAM_ERROR when the name would not fit or baseName is no file name.
int LocalDownloadName(const char* localPath, const char* baseName, std::string* out) {
    if (!localPath) return ERR_INPUT_PARAM_ERROR;
    if (!plat::PathIsDirectory(localPath)) {
        *out = localPath;
    } else {
        // An empty base name comes from a remote name ending in a slash, such as "rec/". Joined to
        // the directory, it or "." would name the directory itself and ".." its parent.
        if (!*baseName || strcmp(baseName, ".") == 0 || strcmp(baseName, "..") == 0) return ERR_INPUT_PARAM_ERROR;
        // The cast matters where char is signed: a byte such as 0xC4 of a non-ASCII name would be
        // negative, fall below 0x20 and be refused; as unsigned it is 196 and passes.
        for (const char* p = baseName; *p; ++p)
            if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return ERR_INPUT_PARAM_ERROR;
        *out = std::string(localPath) + "/" + baseName;
    }
    // Tested on the finished name, so a short directory joined with a long file name can still be
    // refused.
    return RequestNameFits(out->c_str()) ? 0 : ERR_INPUT_PARAM_ERROR;
}

// What follows the last backslash of a remote name, and of that what follows the last slash.
const char* RemoteBaseName(const char* remoteName) {
    // Cutting at both separators leaves one plain name: C:\rec/day1/a.mp4 becomes rec/day1/a.mp4
    // and then a.mp4. The result points into remoteName and is valid only as long as that text is.
    const char* base = strrchr(remoteName, '\\');
    base = base ? base + 1 : remoteName;
    const char* slash = strrchr(base, '/');
    return slash ? slash + 1 : base;
}

QX_LONG Download(QX_LONG lUserID, int fileType, const char* remoteName, const std::string& localName) {
    return g_PTZObjectList.CallSession(
        lUserID, [&](CPTZControlClass& c) { return c.DownloadFile(fileType, remoteName, localName.c_str()); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Files and upgrade

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Upgrade(QX_LONG lUserID, const char* path) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_Upgrade", lUserID);
    // The file is opened only to learn whether it can be read; the session gets the path, not the
    // handle. Every failure to open, a missing permission included, is reported as
    // ERR_FILE_NOT_FOUND_ERROR.
    FILE* file = plat::OpenFileForReading(path);
    if (!file) return ERR_FILE_NOT_FOUND_ERROR;
    fclose(file);
    return g_PTZObjectList.CallSession(lUserID,
                                       [&](CPTZControlClass& c) { return c.UploadFile(kFileTypeFirmware, path); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetConfigFile(QX_LONG lUserID, const char* path) {
    return Upload("QX_NETSDK_IPC_SetConfigFile", lUserID, kFileTypeConfig, path);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_UploadOEMAppFile(QX_LONG lUserID, const char* path) {
    return Upload("QX_NETSDK_IPC_UploadOEMAppFile", lUserID, kFileTypeOemApp, path);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_UploadOEMCfgFile(QX_LONG lUserID, const char* path) {
    return Upload("QX_NETSDK_IPC_UploadOEMCfgFile", lUserID, kFileTypeOemConfig, path);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_UploadOEMMp3File(QX_LONG lUserID, const char* path) {
    return Upload("QX_NETSDK_IPC_UploadOEMMp3File", lUserID, kFileTypeOemSound, path);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetUpgradeProgress(QX_LONG lUserID) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetUpgradeProgress", lUserID);
    // The upgrade exports pass 1 here and to CheckTransferState, the download exports pass 0; the
    // two must not be mixed up.
    return g_PTZObjectList.CallSession(lUserID, [](CPTZControlClass& c) { return c.GetTransferPercent(1); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetUpgradeState(QX_LONG lUserID) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetUpgradeState", lUserID);
    return g_PTZObjectList.CallSession(lUserID, [](CPTZControlClass& c) { return c.CheckTransferState(1); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_CloseUpgradeHandle(QX_LONG lUserID) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_CloseUpgradeHandle", lUserID);
    return g_PTZObjectList.CallSession(lUserID, [](CPTZControlClass& c) { return c.StopFileTransfer(0, 1); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetFileByName(QX_LONG lUserID, int fileType, const char* remoteName,
                                                  const char* localPath) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetFileByName", lUserID);
    if (!remoteName) return ERR_INPUT_PARAM_ERROR;
    std::string localName;
    // Only the local side uses the base name; the session gets the full remoteName. With the
    // directory /tmp and /rec/a.mp4 the file is stored as /tmp/a.mp4.
    if (const int rc = LocalDownloadName(localPath, RemoteBaseName(remoteName), &localName)) return rc;
    return Download(lUserID, fileType, remoteName, localName);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetConfigFile(QX_LONG lUserID, const char* localPath) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetConfigFile", lUserID);
    std::string localName;
    if (const int rc = LocalDownloadName(localPath, kConfigFileLocalName, &localName)) return rc;
    return Download(lUserID, kConfigFileType, kConfigFileRemoteName, localName);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopGetFile(QX_LONG lUserID) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_StopGetFile", 0);
    return g_PTZObjectList.CallSession(lUserID, [](CPTZControlClass& c) { return c.StopFileTransfer(-1, -2); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDownloadState(QX_LONG lUserID) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_GetDownloadState", lUserID);
    return g_PTZObjectList.CallSession(lUserID, [](CPTZControlClass& c) { return c.CheckTransferState(0); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDownloadPos(QX_LONG lUserID) {
    return g_PTZObjectList.CallSession(lUserID, [](CPTZControlClass& c) { return c.GetTransferPercent(0); });
}

// ---------------------------------------------------------------------------------------------
// Playback

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PlayDeviceByFile(QX_LONG lUserID, const char* fileName) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_PlayDeviceByFile", lUserID);
    // A std::string must not be built from a null pointer, so this test has to come before the
    // lambda runs.
    if (!fileName) return ERR_INPUT_PARAM_ERROR;
    return g_PTZObjectList.CallSession(lUserID, [&](CPTZControlClass& c) { return c.PlayFile(std::string(fileName)); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PlayDeviceByTime(QX_LONG lUserID, int time) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_PlayDeviceByTime", lUserID);
    return g_PTZObjectList.CallSession(lUserID, [&](CPTZControlClass& c) { return c.PlayFile(time); });
}

// value is not read through as a pointer: (void*)5 arrives as 5 and null as 0. Where pointers have
// 64 bits, only the low 32 bits survive the cast to int.
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_ControlPlay(QX_LONG lUserID, int mode, int code, void* value) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_ControlPlay", lUserID);
    // The value travels as an integer in the pointer.
    const int number = static_cast<int>(reinterpret_cast<intptr_t>(value));
    return g_PTZObjectList.CallSession(lUserID, [&](CPTZControlClass& c) { return c.ControlPlay(code, mode, number); });
}

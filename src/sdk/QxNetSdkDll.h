// The exported C interface's shared pieces: the entry-log rule and the init count.
#pragma once

#include <atomic>

#include "common/debug_util.h"

// Source-file text of every export's log lines.
#define QX_SDK_SOURCE "QxNetSdkDll"

// The entry line of an export: its own name and one integer.
#define QX_ENTRY_LOG(name, value) \
    DebugPrint((name), QX_SDK_SOURCE, __LINE__, nullptr, nullptr, "%s(%d)", (name), static_cast<int>(value))

// A line of an export under its own name with any format.
#define QX_SDK_LOG(name, ...) DebugPrint((name), QX_SDK_SOURCE, __LINE__, nullptr, nullptr, __VA_ARGS__)

// Count of QX_NETSDK_IPC_Init calls not yet matched by QX_NETSDK_IPC_Cleanup; hosts may call
// the set-up and clean-up from any thread.
extern std::atomic<int> g_nSdkInitCount;

// The two interface functions nothing exports or calls; each logs its name and returns -1.
int QX_NETSDK_IPC_ShutDownDVR(int lUserID);
int QX_NETSDK_IPC_SetVoiceComClientVolume(int volume);
// True when the file's attributes can be read.
bool SdkFileExists(const char* path);

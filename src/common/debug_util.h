// The library's debug log: daily files and a UDP copy of every line, both switched on by the
// configuration file player_dbg.cfg. With no configuration file every DebugPrint is one test.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/net.h"

// The tag at the start of every log line and log file name.
#define QX_LOG_TAG "QxNetSDK"

int DebugInit();
int DebugRelease();
int DebugInitLoad();
int DebugParseConfig(const char* text, int* file, int* network, int* level, char* monitorIp);
int DebugPrint(const char* function, const char* sourceFile, int line, const void* reserved, const void* object,
               const char* format, ...) __attribute__((format(printf, 6, 7)));
int DebugSetLogDir(const char* dir);
int DebugSetMode(int mode, const char* dir);
int PathExists(const char* path, int anyEntry);

// Replaces, in a request or reply text about to be logged, the value of every attribute whose
// name contains "pass", "pwd", "key" or "psk" (any case) with "***". Only for log lines: the
// wire and the host's callbacks always get the text unchanged.
std::string MaskSecrets(const char* text);

// The source file name without its directories, for log lines.
constexpr const char* QxSourceBaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

// DebugPrint with the source file and line of the call site.
#define QX_DEBUG(function, object, ...) \
    DebugPrint((function), QxSourceBaseName(__FILE__), __LINE__, nullptr, (object), __VA_ARGS__)

// Process-wide state of the log (internal; tests read it).
extern int g_nDebugInitCount;
extern std::atomic<int> g_bLogFile;
extern std::atomic<int> g_bLogNetwork;
extern int g_nLogLevel;
extern char g_szMonitorIp[32];
extern char g_szLogStartTime[64];
extern int g_nLogLines;
extern int g_nLogFileSeq;
extern int g_nLogDay;
extern std::atomic<int> g_bShowFileLine;
extern int g_bShowP2pLog;
extern FILE* g_fpLog;
extern char g_szLogDir[256];
extern plat::Socket g_sockLog;

// The file name the configuration is looked for under, and where: the directory named by
// QXNETSDK_DEBUG_DIR, then the working directory, then /etc.
#define QX_DEBUG_CONFIG_NAME "player_dbg.cfg"
#define QX_DEBUG_CONFIG_DIR_ENV "QXNETSDK_DEBUG_DIR"
// The log directory when the configuration names none (or one that cannot be made).
#define QX_DEFAULT_LOG_DIR "/tmp"

// Test seam: the file sink's line counter, under the log's lock.
void DebugSetLogLinesForTesting(int lines);

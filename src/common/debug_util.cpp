/*
 * Writes diagnostic lines to a rolling log file, to a UDP monitor, or to both. The first DebugInit
 * loads a config file that sets the switches, directory and monitor address; DebugPrint then
 * formats each line and hands it to the targets that are on. One lock guards the file, the socket
 * and their counters, and helpers ending in Locked expect the caller to hold it. Init and release
 * are counted, and the release that brings the count to 0 closes the targets. MaskSecrets is
 * separate and hides secret attribute values in text.
 */
#include "common/debug_util.h"

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/threads.h"

int g_nDebugInitCount = 0;
// The two switches are atomic because DebugPrint tests them before it takes the lock.
std::atomic<int> g_bLogFile{0};
std::atomic<int> g_bLogNetwork{0};
int g_nLogLevel = 0;
char g_szMonitorIp[32] = {0};
// Time of the last DebugInitLoad as hhmmss; part of each log file name.
char g_szLogStartTime[64] = {0};
int g_nLogLines = 0;
int g_nLogFileSeq = 0;
// Day of the month of the last line handled; a change while a file is open starts a new one.
int g_nLogDay = 0;
std::atomic<int> g_bShowFileLine{0};
int g_bShowP2pLog = 0;
FILE* g_fpLog = nullptr;
char g_szLogDir[256] = {0};
plat::Socket g_sockLog = plat::kInvalidSocket;

namespace {

constexpr int kMaxLine = 20479;      // buffer size; at most 20478 characters and the NUL
constexpr int kLinesPerFile = 200000;
constexpr uint16_t kMonitorPort = 3000;

// The log's lock (g_csLog). It lives as long as the process, so that lines arriving after
// DebugRelease, or during unload, meet a valid lock and are simply dropped.
plat::CriticalSection& LogLock() {
    static plat::CriticalSection* cs = new plat::CriticalSection;
    return *cs;
}

// Finds the key and copies its value (up to the next ';') into out. False when the key is
// missing or has no ';' behind it.
bool FindValue(const char* text, const char* key, char* out, size_t outSize) {
    // The key is matched as plain text anywhere, so a new key must not end in an existing one:
    // "xfile=1;" placed first would answer for "file=".
    const char* p = strstr(text, key);
    if (!p) return false;
    p += strlen(key);
    const char* end = strchr(p, ';');
    if (!end) return false;
    size_t n = static_cast<size_t>(end - p);
    // A value that is too long is cut to fit, and the call still succeeds.
    if (n >= outSize) n = outSize - 1;
    memcpy(out, p, n);
    out[n] = 0;
    return true;
}

// An integer key: true when found with its ';', the value read as a decimal with leading blanks.
bool FindInt(const char* text, const char* key, int* out) {
    char buf[256];
    if (!FindValue(text, key, buf, sizeof buf)) return false;
    *out = atoi(buf);
    return true;
}

void CloseLogFileLocked() {
    if (g_fpLog) {
        fclose(g_fpLog);
        g_fpLog = nullptr;
    }
}

// The name depends on the directory, date, start time and sequence number, so reopening with the
// same ones appends to the same file. A failed open leaves no file, and WriteFileLocked tries
// again with the next line.
void OpenLogFileLocked(const struct tm& t) {
    char path[512];
    snprintf(path, sizeof path, "%s/%s_%04d%02d%02d_%s_%d.log", g_szLogDir, QX_LOG_TAG, t.tm_year + 1900,
             t.tm_mon + 1, t.tm_mday, g_szLogStartTime, g_nLogFileSeq);
    g_fpLog = plat::OpenPrivateFileForAppend(path);
}

// Picks the file for this line before writing it. A new day restarts the sequence at 0, a full
// file moves to the next number, and otherwise the line is counted and the file opened if need be.
// The line that causes a switch is not counted, so a file begun by a full predecessor takes 200001
// lines on the same day.
void WriteFileLocked(const char* line, size_t len, const struct tm& t) {
    const int d = t.tm_mday;
    if (g_fpLog && d != g_nLogDay) {
        CloseLogFileLocked();
        g_nLogLines = 0;
        g_nLogFileSeq = 0;
        g_nLogDay = d;
        OpenLogFileLocked(t);
    } else if (g_nLogLines == kLinesPerFile) {
        if (g_fpLog) CloseLogFileLocked();
        g_nLogFileSeq++;
        g_nLogLines = 0;
        g_nLogDay = d;
        OpenLogFileLocked(t);
    } else {
        g_nLogLines++;
        g_nLogDay = d;
        if (!g_fpLog) OpenLogFileLocked(t);
    }
    if (g_fpLog) {
        fwrite(line, 1, len, g_fpLog);
        // Flushed line by line, so that lines already written survive a crash of the process.
        fflush(g_fpLog);
    }
}

void CloseLogSocketLocked() {
    if (g_sockLog != plat::kInvalidSocket) {
        plat::ShutdownSocket(g_sockLog);
        plat::CloseSocket(g_sockLog);
        g_sockLog = plat::kInvalidSocket;
    }
}

// Returns -1 when the send failed or was short, 0 otherwise (also when no socket could be made).
int SendUdpLocked(const char* line, size_t len) {
    // The socket is made on first need. Failures below close it, so the next line starts with a
    // new one.
    if (g_sockLog == plat::kInvalidSocket) {
        g_sockLog = plat::OpenUdpSocket();
        if (g_sockLog == plat::kInvalidSocket) return 0;
    }
    sockaddr_in to;
    const char* ip = g_szMonitorIp[0] ? g_szMonitorIp : "127.0.0.1";
    if (!plat::MakeSockAddr(ip, kMonitorPort, &to)) {
        CloseLogSocketLocked();
        return -1;
    }
    long n = plat::SendTo(g_sockLog, line, len, to);
    if (n < 0 || static_cast<size_t>(n) < len) {
        CloseLogSocketLocked();
        return -1;
    }
    return 0;
}

// Tries the directory from the environment, then the current one, then /etc. A directory without
// the file falls through to the next place; null when none has it.
FILE* OpenConfigFile() {
    char path[4096];
    const char* dir = getenv(QX_DEBUG_CONFIG_DIR_ENV);
    if (dir && *dir) {
        snprintf(path, sizeof path, "%s/%s", dir, QX_DEBUG_CONFIG_NAME);
        if (FILE* f = fopen(path, "rb")) return f;
    }
    if (FILE* f = fopen("./" QX_DEBUG_CONFIG_NAME, "rb")) return f;
    return fopen("/etc/" QX_DEBUG_CONFIG_NAME, "rb");
}

}  // namespace

int DebugInit() {
    g_nDebugInitCount++;
    // Further calls just raise the count; each needs its own DebugRelease before the log closes.
    if (g_nDebugInitCount > 1) {
        QX_DEBUG("DebugInit", nullptr, "DebugInit() count=%d!", g_nDebugInitCount);
        return 0;
    }
    // Constructs the lock ahead of its first real use.
    LogLock();
    plat::SocketLayerStart();
    DebugInitLoad();
    return 0;
}

// Resets the log state under the lock, reads the config file without it, then takes it again to
// apply the settings. When no config can be read it still returns 0, with both switches off.
int DebugInitLoad() {
    {
        plat::CriticalSectionGuard g(LogLock());
        g_szMonitorIp[0] = 0;
        g_szLogStartTime[0] = 0;
        g_szLogDir[0] = 0;
        g_bShowFileLine = 0;
        CloseLogFileLocked();
        CloseLogSocketLocked();
        g_nLogLines = 0;
        g_nLogDay = 0;
        g_nLogFileSeq = 0;
        g_bLogFile = 0;
        g_bLogNetwork = 0;
        // Stays at 10 only when no config is read; a config without "level=" sets it to 0.
        g_nLogLevel = 10;

        struct tm t;
        plat::LocalTimeNow(&t);
        snprintf(g_szLogStartTime, sizeof g_szLogStartTime, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    }

    FILE* f = OpenConfigFile();
    if (!f) return 0;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return 0;
    }
    char* text = nullptr;
    // Retries a failed allocation up to 200 times, 1 ms apart, before giving up with logging off.
    for (int i = 0; i < 200 && !text; ++i) {
        text = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
        if (!text) plat::SleepMs(1);
    }
    if (!text) {
        fclose(f);
        return 0;
    }
    size_t n = fread(text, 1, static_cast<size_t>(size), f);
    // The text ends at the bytes actually read, which may be fewer than the size measured.
    text[n] = 0;

    int file = 0, network = 0, level = 0;
    char monitorIp[32] = {0};
    {
        plat::CriticalSectionGuard g(LogLock());
        DebugParseConfig(text, &file, &network, &level, monitorIp);
        snprintf(g_szMonitorIp, sizeof g_szMonitorIp, "%s", monitorIp);
        g_nLogLevel = level;
    }
    free(text);
    fclose(f);
    // The switches go on last, when the directory and monitor address are already in place for
    // other threads' lines.
    g_bLogFile = file;
    g_bLogNetwork = network;

    QX_DEBUG("DebugInitLoad", nullptr, "%s Build %s %s\r\n", QX_LOG_TAG, __DATE__, __TIME__);
    return 0;
}

// Fills the outputs that are not null, with 0 for a missing number: "file=1;level=5;" gives file
// 1, network 0, level 5. It also sets the log directory and the two display options directly in
// the globals.
int DebugParseConfig(const char* text, int* file, int* network, int* level, char* monitorIp) {
    if (!text) return 0;
    int v = 0;
    if (file) *file = FindInt(text, "file=", &v) ? v : 0;
    if (network) *network = FindInt(text, "network=", &v) ? v : 0;
    if (level) *level = FindInt(text, "level=", &v) ? v : 0;

    if (monitorIp) {
        char ip[32];
        // A missing key clears the address, but a key without its ';' leaves the caller's value as
        // it was.
        if (!strstr(text, "monitor_ip=")) {
            monitorIp[0] = 0;
        } else if (FindValue(text, "monitor_ip=", ip, sizeof ip)) {
            snprintf(monitorIp, 32, "%s", ip);
        }
    }

    // DebugInitLoad calls in with this lock already held, so the lock must let the same thread
    // enter twice.
    plat::CriticalSectionGuard g(LogLock());
    snprintf(g_szLogDir, sizeof g_szLogDir, "%s", QX_DEFAULT_LOG_DIR);
    char dir[256];
    if (FindValue(text, "debugfilepath=", dir, sizeof dir)) {
        snprintf(g_szLogDir, sizeof g_szLogDir, "%s", dir);
        plat::MakeDirectory(g_szLogDir);
        // Falls back to the default when the configured path is no directory even after the
        // attempt to create it.
        if (!plat::PathIsDirectory(g_szLogDir)) snprintf(g_szLogDir, sizeof g_szLogDir, "%s", QX_DEFAULT_LOG_DIR);
    }
    g_bShowFileLine = FindInt(text, "showfileline=", &v) ? v : 0;
    g_bShowP2pLog = FindInt(text, "showp2plog=", &v) ? v : 0;
    return 0;
}

int DebugPrint(const char* function, const char* sourceFile, int line, const void* /*reserved*/,
               const void* object, const char* format, ...) {
    const bool toFile = g_bLogFile.load(std::memory_order_relaxed) != 0;
    const bool toNet = g_bLogNetwork.load(std::memory_order_relaxed) != 0;
    // Leaves before any formatting, so a call costs little while logging is off.
    if (!toFile && !toNet) return -1;

    // This buffer and text take about 40 KB of the calling thread's stack. Both are filled before
    // the lock is taken, so slow formatting does not hold up other threads.
    char message[kMaxLine];
    va_list ap;
    va_start(ap, format);
    if (format) vsnprintf(message, sizeof message, format, ap);
    else message[0] = '\0';
    va_end(ap);

    struct tm t;
    plat::LocalTimeNow(&t);
    char prefix[128];
    snprintf(prefix, sizeof prefix, "%02d-%02d %02d:%02d:%02d,this=0x%lx,Tid=0x%X", t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)),
             plat::CurrentThreadId());

    char text[kMaxLine];
    int len;
    if (!g_bShowFileLine.load(std::memory_order_relaxed)) {
        len = snprintf(text, sizeof text, "%s:%s,%s\r\n", QX_LOG_TAG, prefix, message);
    } else {
        len = snprintf(text, sizeof text, "%s:%s-----------fun=%s,file:%s,line:%d,%s\r\n", QX_LOG_TAG, message,
                       function ? function : "", sourceFile ? sourceFile : "", line, prefix);
    }
    if (len < 0) return 0;
    // snprintf reports the length it wanted, so an overlong line is limited to the 20478
    // characters present; its closing line break is then lost.
    size_t n = static_cast<size_t>(len) < sizeof text ? static_cast<size_t>(len) : sizeof text - 1;

    plat::CriticalSectionGuard g(LogLock());
    // The switches are read again under the lock: a release running meanwhile turns them off.
    if (toFile && g_bLogFile.load(std::memory_order_relaxed)) WriteFileLocked(text, n, t);
    if (toNet && g_bLogNetwork.load(std::memory_order_relaxed)) {
        // -1 here concerns the network alone; the file may already have the line.
        if (SendUdpLocked(text, n) != 0) return -1;
    }
    return 0;
}

int DebugRelease() {
    g_nDebugInitCount--;
    if (g_nDebugInitCount > 0) return 0;
    if (g_nDebugInitCount < 0) {
        // "DebugRelease() count=%d,调用DebugRelease比调用DebugInit多!", kept in the GBK code page.
        QX_DEBUG("DebugRelease", nullptr,
                 "DebugRelease() count=%d,\xb5\xf7\xd3\xc3" "DebugRelease\xb1\xc8\xb5\xf7\xd3\xc3"
                 "DebugInit\xb6\xe0!",
                 g_nDebugInitCount);
        // An unbalanced release leaves the count at 0, so that the next DebugInit starts the log afresh.
        g_nDebugInitCount = 0;
        return 0;
    }
    g_nDebugInitCount = 0;
    // Logged before the switches go off, since DebugPrint drops lines after that.
    QX_DEBUG("DebugRelease", nullptr, "DebugRelease %s %s %s\n", QX_LOG_TAG, __DATE__, __TIME__);
    // Waits for a line being written to finish; threads queued behind find the switches off and do
    // not reopen the file or socket.
    plat::CriticalSectionGuard g(LogLock());
    g_bLogFile = 0;
    g_bLogNetwork = 0;
    CloseLogFileLocked();
    CloseLogSocketLocked();
    plat::SocketLayerStop();
    return 0;
}

// Refuses null with -1, an empty path with -2, and one of 256 characters or more with -3, as the
// buffer holds 255 and the NUL.
int DebugSetLogDir(const char* dir) {
    if (!dir) return -1;
    if (!*dir) return -2;
    if (strlen(dir) >= 256) return -3;
    plat::CriticalSectionGuard g(LogLock());
    // Closing the file makes the next line open one in the new directory; an unchanged directory
    // keeps the current file.
    if (strcmp(dir, g_szLogDir) != 0) CloseLogFileLocked();
    snprintf(g_szLogDir, sizeof g_szLogDir, "%s", dir);
    return 0;
}

// Bit 1 turns the file on and bit 2 the network. Bits only add: mode 2 after mode 1 leaves both
// on, and 0 is the way to turn them off. A refused dir is ignored and the old directory stays.
int DebugSetMode(int mode, const char* dir) {
    if (mode == 0) {
        g_bLogFile = 0;
        g_bLogNetwork = 0;
        return 0;
    }
    DebugSetLogDir(dir);
    if (mode & 1) g_bLogFile = 1;
    if (mode & 2) g_bLogNetwork = 1;
    // A mode with neither bit, such as 4, means the file unless a target is already on.
    if (!g_bLogFile && !g_bLogNetwork) g_bLogFile = 1;
    return 0;
}

// With anyEntry 0, the path must be a directory; otherwise any kind of entry counts.
int PathExists(const char* path, int anyEntry) {
    if (!path) return 0;
    return anyEntry ? (plat::PathExists(path) ? 1 : 0) : (plat::PathIsDirectory(path) ? 1 : 0);
}

// WriteFileLocked compares the count for equality, so set at most 200000 to see the file roll.
void DebugSetLogLinesForTesting(int lines) {
    plat::CriticalSectionGuard g(LogLock());
    g_nLogLines = lines;
}

// Copies the text, replacing quoted values of secret-looking attributes: password = "x1" becomes
// password = "***", with blanks and quotes kept. Null gives an empty string.
std::string MaskSecrets(const char* text) {
    std::string out;
    if (!text) return out;
    out.reserve(strlen(text));
    const char* p = text;
    while (*p) {
        // An attribute: a name, optional blanks, '=', optional blanks, a quoted value.
        if (isalpha(static_cast<unsigned char>(*p)) || *p == '_') {
            const char* nameStart = p;
            while (isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.' || *p == ':') ++p;
            std::string name(nameStart, p);
            out.append(name);
            const char* q = p;
            while (*q == ' ' || *q == '\t') ++q;
            // p still stands right behind the name, so blanks looked over by q are copied by the
            // next rounds.
            if (*q != '=') continue;
            ++q;
            while (*q == ' ' || *q == '\t') ++q;
            if (*q != '"' && *q != '\'') continue;
            std::string lower(name);
            for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            // Matches parts of names in lower case, so "WifiPsk" is masked, and so is "keyboard".
            const bool secret = lower.find("pass") != std::string::npos || lower.find("pwd") != std::string::npos ||
                                lower.find("key") != std::string::npos || lower.find("psk") != std::string::npos;
            if (!secret) continue;
            const char quote = *q;
            // The value ends at the same kind of quote that opened it; the other kind may occur
            // inside.
            const char* end = strchr(q + 1, quote);
            out.append(p, q + 1);
            out.append("***");
            if (!end) return out;  // an unterminated value is masked to the end
            out.push_back(quote);
            p = end + 1;
            continue;
        }
        out.push_back(*p++);
    }
    return out;
}

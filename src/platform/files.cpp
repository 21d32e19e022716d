/*
 * Wraps POSIX file calls so that failures come back as false, -1 or nullptr. Files can be created
 * exclusively, written, synced and renamed through separate steps whose order the caller chooses.
 * WriteAll draws on a process-wide atomic budget through which tests inject a full disk.
 */
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace plat {

bool PathIsDirectory(const char* path) {
    // stat follows symbolic links, so a link to a directory counts as one; PathExists uses lstat
    // and looks at the link itself.
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
}

bool MakeDirectory(const char* path) { return path && mkdir(path, 0700) == 0; }

FILE* OpenPrivateFileForAppend(const char* path) {
    if (!path) return nullptr;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    // Checks the opened descriptor, not the path, so the entry tested is the one that will be
    // written.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "a");
    // On success the stream owns fd and fclose closes it; only a failed fdopen leaves it to be
    // closed here.
    if (!f) close(fd);
    return f;
}

namespace {

// Bytes WriteAll may still write before the injected failure; negative: no failure.
std::atomic<long long> g_writeBudget{-1};

// How many of len bytes the seam lets through (len when it is off); -1 fails at once.
long long AllowedWrite(size_t len) {
    long long budget = g_writeBudget.load(std::memory_order_relaxed);
    while (budget >= 0) {
        long long take = budget < static_cast<long long>(len) ? budget : static_cast<long long>(len);
        if (take == 0) return -1;
        // Claims the bytes atomically; a failed exchange reloads budget and the loop computes
        // again. With a budget of 10, writes of 8 and 8 are allowed 8 and then 2, and the next one
        // fails.
        if (g_writeBudget.compare_exchange_weak(budget, budget - take, std::memory_order_relaxed)) return take;
    }
    return static_cast<long long>(len);
}

}  // namespace

void SetWriteFaultForTesting(long long bytes) { g_writeBudget.store(bytes < 0 ? -1 : bytes, std::memory_order_relaxed); }

int CreateFileExclusive(const char* path, unsigned mode) {
    if (!path) return -1;
    int fd;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenRegularFileForRead(const char* path, uint64_t* size) {
    if (!path) return -1;
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    int fd;
    do {
        fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        close(fd);
        return -1;
    }
    // O_NONBLOCK was needed only for the open, so it is cleared before the caller reads.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

// On failure some of the bytes may already be in the file, and errno tells the cause.
bool WriteAll(int fd, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        long long allowed = AllowedWrite(len);
        if (allowed < 0) {
            errno = ENOSPC;
            return false;
        }
        ssize_t n = write(fd, p, static_cast<size_t>(allowed));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without this, a write that makes no progress would loop forever. It sets no errno
        // itself, hence EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

long ReadSome(int fd, void* buf, size_t len) {
    for (;;) {
        ssize_t n = read(fd, buf, len);
        // May return fewer bytes than asked for before the end of the file, so callers loop until
        // 0.
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

bool SyncFile(int fd) {
    for (;;) {
        if (fsync(fd) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// A close interrupted by a signal has still released the descriptor on Linux: not retried.
bool CloseFile(int fd) { return close(fd) == 0 || errno == EINTR; }

// Syncing a file does not make its name durable; after a create or rename the parent directory
// needs this too.
bool SyncDirectory(const char* path) {
    if (!path) return false;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = SyncFile(fd);
    close(fd);
    return ok;
}

bool RenameFile(const char* from, const char* to) { return from && to && rename(from, to) == 0; }

bool RemoveFile(const char* path) { return path && unlink(path) == 0; }

FILE* OpenFileForReading(const char* path) {
    if (!path) return nullptr;
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

}  // namespace plat

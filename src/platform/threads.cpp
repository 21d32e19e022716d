/*
 * Starts detached pthreads behind a reference-counted record that holds the exit code, the kernel
 * thread id and a start semaphore. CreateOsThread fills the record and blocks until Trampoline, on
 * the new thread, has published its id. Trampoline then runs the procedure and stores its result.
 * The record is freed by whichever side releases last, so a handle stays readable after its thread
 * has ended.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace plat {

struct OsThread {
    std::atomic<int> refs{2};  // the creator's handle and the running thread
    std::atomic<uint32_t> exitCode{kThreadStillActive};
    std::atomic<uint32_t> tid{0};
    ThreadProc proc = nullptr;
    void* arg = nullptr;
    sem_t started;
};

namespace {

void Release(OsThread* t) {
    if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        sem_destroy(&t->started);
        delete t;
    }
}

void* Trampoline(void* p) {
    auto* t = static_cast<OsThread*>(p);
    t->tid.store(CurrentThreadId());
    ThreadProc proc = t->proc;
    void* arg = t->arg;
    // Posted after the tid store, so the creator wakes to a valid id.
    sem_post(&t->started);
    uint32_t code = proc(arg);
    t->exitCode.store(code, std::memory_order_release);
    // Must follow the exit code store: the record may be freed here.
    Release(t);
    return nullptr;
}

}  // namespace

uint32_t CurrentThreadId() {
    static thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

int LastError() { return errno; }

OsThread* CreateOsThread(size_t stackSize, ThreadProc proc, void* arg, uint32_t* threadId) {
    auto* t = new (std::nothrow) OsThread;
    if (!t) return nullptr;
    t->proc = proc;
    t->arg = arg;
    sem_init(&t->started, 0, 0);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Sizes below the system minimum are raised to it, since pthread_attr_setstacksize rejects
    // them.
    if (stackSize > 0) pthread_attr_setstacksize(&attr, stackSize < static_cast<size_t>(PTHREAD_STACK_MIN) ? static_cast<size_t>(PTHREAD_STACK_MIN) : stackSize);
    pthread_t pt;
    int rc = pthread_create(&pt, &attr, Trampoline, t);
    pthread_attr_destroy(&attr);
    // Trampoline never ran, so both references are unclaimed and the record is deleted directly;
    // Release would drop just one. pthread_create returns its error, which goes into errno last
    // for LastError to read.
    if (rc != 0) {
        sem_destroy(&t->started);
        delete t;
        errno = rc;
        return nullptr;
    }
    // A signal can interrupt the wait, so EINTR retries.
    while (sem_wait(&t->started) != 0 && errno == EINTR) {
    }
    if (threadId) *threadId = t->tid.load();
    return t;
}

void CloseOsThread(OsThread* thread) {
    if (thread) Release(thread);
}

bool GetOsThreadExitCode(OsThread* thread, uint32_t* exitCode) {
    if (!thread) return false;
    *exitCode = thread->exitCode.load(std::memory_order_acquire);
    return true;
}

uint32_t OsThreadId(OsThread* thread) { return thread ? thread->tid.load() : 0; }

bool GetOsThreadTimes(OsThread* thread, uint64_t* kernelTime, uint64_t* userTime) {
    if (!thread) return false;
    uint32_t tid = thread->tid.load();
    if (tid == CurrentThreadId()) {
        struct rusage ru;
        if (getrusage(RUSAGE_THREAD, &ru) != 0) return false;
        *kernelTime = static_cast<uint64_t>(ru.ru_stime.tv_sec) * 10000000ull + ru.ru_stime.tv_usec * 10ull;
        *userTime = static_cast<uint64_t>(ru.ru_utime.tv_sec) * 10000000ull + ru.ru_utime.tv_usec * 10ull;
        return true;
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%u/stat", tid);
    FILE* f = fopen(path, "r");
    // A thread that has ended has no task entry, so its times are unknown.
    if (!f) return false;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    // Fields after the command name (which may hold blanks) start behind the last ')'.
    const char* p = strrchr(buf, ')');
    if (!p) return false;
    unsigned long long utime = 0, stime = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return false;
    // Clock ticks become 100 ns units: at 100 ticks per second one tick is 100000 units, so 250
    // ticks give 25000000, or 2.5 seconds.
    long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0) hz = 100;
    *userTime = utime * (10000000ull / static_cast<unsigned long long>(hz));
    *kernelTime = stime * (10000000ull / static_cast<unsigned long long>(hz));
    return true;
}

}  // namespace plat

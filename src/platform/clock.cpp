/*
 * Reads the system clocks, adding process-wide atomic offsets that tests can set, and sleeps for
 * whole durations.
 */
#include "platform/clock.h"

#include <cerrno>

#include <atomic>

namespace plat {

namespace {
std::atomic<int64_t> g_tickOffsetMs{0};
std::atomic<int64_t> g_wallOffsetSeconds{0};
}  // namespace

uint32_t TickCount32() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    // Narrowing keeps the low 32 bits, so a sum of 4294967301 reads as 5.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms + g_tickOffsetMs.load(std::memory_order_relaxed)));
}

void SleepMs(uint32_t ms) {
    struct timespec req;
    req.tv_sec = ms / 1000;
    req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // An interrupted nanosleep stores the remaining time in req, so the retry sleeps only for the
    // rest.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

void LocalTimeNow(struct tm* out) {
    time_t now = time(nullptr) + static_cast<time_t>(g_wallOffsetSeconds.load(std::memory_order_relaxed));
    localtime_r(&now, out);
}

void SetTickOffsetForTesting(int64_t offsetMs) { g_tickOffsetMs.store(offsetMs); }
int64_t TickOffsetForTesting() { return g_tickOffsetMs.load(); }
void SetWallClockOffsetForTesting(int64_t offsetSeconds) { g_wallOffsetSeconds.store(offsetSeconds); }

}  // namespace plat

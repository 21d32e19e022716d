// Time as the library sees it: a 32-bit millisecond tick that wraps, sleeps, and local time.
#pragma once

#include <cstdint>
#include <ctime>

namespace plat {

// Milliseconds from a monotonic clock, as a 32-bit counter that wraps after about 49.7 days.
// Elapsed time is always the unsigned difference of two readings.
uint32_t TickCount32();

// Sleeps the calling thread for the given milliseconds (resumes after signals).
void SleepMs(uint32_t ms);

// The local calendar time now (with the test offset applied).
void LocalTimeNow(struct tm* out);

// Test seams: shift the tick counter and the wall clock. Both default to 0.
void SetTickOffsetForTesting(int64_t offsetMs);
int64_t TickOffsetForTesting();
void SetWallClockOffsetForTesting(int64_t offsetSeconds);

}  // namespace plat

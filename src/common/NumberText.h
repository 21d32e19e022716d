// Numbers read from device and host text: decimal like atoi/atol (leading white space, an optional
// sign, digits up to the first other character, 0 without digits), but saturating at the limits
// of the result type instead of overflowing.
#pragma once

#include <cstdint>

int32_t ParseInt32(const char* text);
int64_t ParseInt64(const char* text);
// a + b, or -1 when the sum would overflow.
int64_t AddInt64OrMinusOne(int64_t a, int64_t b);

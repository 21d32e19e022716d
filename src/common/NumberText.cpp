/*
 * Parses decimal text by hand so that numbers out of range stop at the limit of the type.
 * ParseInt32 clamps what ParseInt64 returns, so both share the same syntax, and null text gives 0.
 */
#include "common/NumberText.h"

#include <cctype>
#include <limits>

int64_t ParseInt64(const char* text) {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (isspace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulate as a negative value: its range holds the most negative number.
    int64_t value = 0;
    const int64_t min = std::numeric_limits<int64_t>::min();
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        // Division rounds toward zero, which makes this bound exact: after 922337203685477580 a
        // digit 8 still fits, while a 9 saturates. The remaining digits are then skipped.
        if (value < (min + digit) / 10) {
            value = min;
            while (*p >= '0' && *p <= '9') ++p;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign becomes
    // the maximum.
    return value == min ? std::numeric_limits<int64_t>::max() : -value;
}

int32_t ParseInt32(const char* text) {
    int64_t v = ParseInt64(text);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int64_t AddInt64OrMinusOne(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return -1;
    return r;
}

/*
 * Formats into a 512-byte stack buffer first and goes to the heap only for results of 512
 * characters or more.
 */
#include "common/StringFormat.h"

#include <cstdio>

std::string StrFormatV(const char* format, va_list ap) {
    va_list copy;
    // The first pass consumes its argument list, so it works on a copy and leaves ap for the
    // second.
    va_copy(copy, ap);
    char small[512];
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&out[0], out.size(), format, ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string StrFormat(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = StrFormatV(format, ap);
    va_end(ap);
    return s;
}

/*
 * Does the text work configuration converters build on: heap blocks, trace lines, escaping,
 * GBK-aware cutting, number, hexadecimal and time conversion, and a growable buffer. Text appended
 * to the buffer goes through Reserve, which grows a single heap block, and Release hands that
 * block to the caller. The bounded escaper and the buffer take their entities from the same
 * function, so both escape alike. The trace sink is shared by the whole process and held in an
 * atomic.
 */
#include "config/XmlText.h"

#include "common/NumberText.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Heap

void* XmlAlloc(size_t size) { return calloc(size ? size : 1, 1); }

// A size of 0 becomes 1 because realloc with 0 may free the block and return nullptr, which would
// look like a failed growth. Unlike with XmlAlloc, added bytes are not zeroed.
void* XmlRealloc(void* p, size_t size) { return realloc(p, size ? size : 1); }

void XmlFree(void* p) { free(p); }

// ---------------------------------------------------------------------------------------------
// Trace lines

namespace {

void StdoutSink(const char* text) { fputs(text, stdout); }

// Never nullptr: SetConfigTraceSink stores StdoutSink instead, so EmitV calls the sink without a
// check.
std::atomic<ConfigTraceSink> g_traceSink{&StdoutSink};

void EmitV(const char* format, va_list args) {
    char line[512];
    va_list again;
    // The first vsnprintf uses up args, so the second pass over a long line needs its own copy.
    va_copy(again, args);
    int n = vsnprintf(line, sizeof(line), format, args);
    ConfigTraceSink sink = g_traceSink.load(std::memory_order_acquire);
    // n leaves out the NUL: 511 characters still fit in line, 512 do not. If malloc fails, control
    // falls through and the sink gets the first 511 characters.
    if (n >= static_cast<int>(sizeof(line))) {
        // A long line (an element name from the text, say) is printed whole.
        if (char* big = static_cast<char*>(malloc(static_cast<size_t>(n) + 1))) {
            vsnprintf(big, static_cast<size_t>(n) + 1, format, again);
            // The text is freed right after this call, so a sink that wants to keep it must copy
            // it.
            sink(big);
            free(big);
            va_end(again);
            return;
        }
    }
    if (n >= 0) sink(line);
    va_end(again);
}

}  // namespace

ConfigTraceSink SetConfigTraceSink(ConfigTraceSink sink) {
    // The exchange does not wait for a thread already inside EmitV, which may still call the
    // previous sink afterwards.
    return g_traceSink.exchange(sink ? sink : &StdoutSink, std::memory_order_acq_rel);
}

void ConfigPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    EmitV(format, args);
    va_end(args);
}

void ConfigTrace(const char* function, int line) { ConfigPrint("[%s:%d] ## __VA_ARGS__\n", function, line); }

// ---------------------------------------------------------------------------------------------
// Escaping

namespace {

// The entity of a byte XmlEscape replaces, or nullptr.
const char* XmlEntity(char c) {
    switch (c) {
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '\'': return "&apos;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        default: return nullptr;
    }
}

bool NeedsBackslash(char c) { return c == '&' || c == '<' || c == '>' || c == '\\' || c == '|'; }

// Appends a unit of n bytes to out when it fits before the NUL; false when it does not.
bool PutUnit(char* out, size_t outSize, size_t* used, const char* unit, size_t n) {
    // The extra 1 keeps a byte free for the NUL that the escapers write at out[used] after their
    // loops.
    if (*used + n + 1 > outSize) return false;
    memcpy(out + *used, unit, n);
    *used += n;
    return true;
}

}  // namespace

char* XmlEscape(char* out, size_t outSize, const char* in) {
    if (!out || outSize == 0) return out;
    size_t used = 0;
    for (const char* p = in; p && *p; ++p) {
        const char* entity = XmlEntity(*p);
        bool fits = entity ? PutUnit(out, outSize, &used, entity, strlen(entity)) : PutUnit(out, outSize, &used, p, 1);
        // Stops for good instead of trying later, shorter units, so the result is a prefix of the
        // full escaped text. With outSize 8, two letters followed by a quote give just the
        // letters: 2 + 6 + 1 is 9.
        if (!fits) break;
    }
    out[used] = '\0';
    return out;
}

size_t XmlEscapedLength(const char* in, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        const char* entity = XmlEntity(in[i]);
        n += entity ? strlen(entity) : 1;
    }
    return n;
}

char* BackslashEscape(char* out, size_t outSize, const char* in) {
    if (!out || outSize == 0) return out;
    size_t used = 0;
    for (const char* p = in; p && *p; ++p) {
        char pair[2] = {'\\', *p};
        bool fits = NeedsBackslash(*p) ? PutUnit(out, outSize, &used, pair, 2) : PutUnit(out, outSize, &used, p, 1);
        if (!fits) break;
    }
    out[used] = '\0';
    return out;
}

// ---------------------------------------------------------------------------------------------
// Attribute values

namespace {

bool IsGbkLead(char c) {
    // char may be signed, in which case bytes from 0x80 up would be negative and fail the range
    // test.
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x81 && u <= 0xFE;
}

}  // namespace

// Steps through whole characters from the start. For one ASCII byte followed by two GBK pairs (len
// 5), limit 3 keeps 3 bytes, but limit 2 keeps only 1, since the first pair would end at 3.
size_t GbkCutLength(const char* text, size_t len, size_t limit) {
    if (len <= limit) return len;
    size_t i = 0;
    while (i < limit) {
        size_t width = IsGbkLead(text[i]) ? 2 : 1;  // len > limit: a second byte is there
        if (i + width > limit) break;
        i += width;
    }
    return i;
}

// Must walk from the start: a second byte can also lie in the lead range, so the last byte alone
// does not tell. B0 A1 keeps both bytes, while B0 A1 B0 keeps 2.
size_t GbkWholeLength(const char* text, size_t len) {
    size_t i = 0;
    while (i < len) {
        if (IsGbkLead(text[i]) && i + 1 == len) return i;
        i += IsGbkLead(text[i]) ? 2 : 1;
    }
    return len;
}

void CopyAttrString(char* field, size_t fieldSize, const char* value) {
    if (!field || fieldSize == 0) return;
    // Zeroing first also supplies the terminator, as at most fieldSize - 1 bytes are copied over
    // it. value must therefore not point into field.
    memset(field, 0, fieldSize);
    if (!value) return;
    // Reading up to fieldSize bytes, one more than can be kept, lets GbkCutLength see that the
    // value is too long. With fieldSize 4, abcdef gives len 4 and limit 3, so abc is stored.
    size_t len = strnlen(value, fieldSize);  // a longer value is cut anyway
    memcpy(field, value, GbkCutLength(value, len, fieldSize - 1));
}

namespace {

// Leading blanks and the sign of an atoi or strtoul text; returns the first digit position.
const char* SkipBlanksAndSign(const char* p, bool* negative) {
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    *negative = false;
    if (*p == '+' || *p == '-') *negative = (*p++ == '-');
    return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t SafeAtoi(const char* text) { return ParseInt32(text); }

uint32_t SafeStrtoul(const char* text) {
    if (!text) return 0;
    bool negative;
    const char* p = SkipBlanksAndSign(text, &negative);
    uint64_t value = 0;
    for (; IsDigit(*p); ++p) {
        // Cannot overflow 64 bits, because value is at most UINT32_MAX before each step.
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX) return UINT32_MAX;  // overflow, whatever the sign
    }
    uint32_t magnitude = static_cast<uint32_t>(value);
    // Unsigned subtraction wraps, so the text -1 gives 4294967295.
    return negative ? 0u - magnitude : magnitude;
}

// ---------------------------------------------------------------------------------------------
// Hexadecimal text

namespace {

// Letters past f are not rejected: G is lower-cased to g, code 103, and gives 103 - 48 = 55.
// Characters below 0 in the code table wrap around, which the mask in HexToByte reduces to one
// byte.
unsigned HexDigitValue(char c) {
    unsigned u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') u += 'a' - 'A';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return u - '0';  // not validated; the byte arithmetic is modulo 256
}

}  // namespace

unsigned char HexToByte(char high, char low) {
    return static_cast<unsigned char>((16u * HexDigitValue(high) + HexDigitValue(low)) & 0xFFu);
}

size_t HexDecodeText(const char* hex, size_t len, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    len = hex ? strnlen(hex, len) : 0;
    // An odd last digit is dropped: 41424 has length 5 and decodes to the two bytes 0x41 and 0x42.
    size_t n = len / 2;
    if (n > outSize - 1) n = outSize - 1;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(HexToByte(hex[2 * i], hex[2 * i + 1]));
    out[n] = '\0';
    return n;
}

int HexEncodeText(const char* bytes, size_t count, char* out, size_t outSize) {
    if (!out || outSize == 0) return -1;
    static const char kDigits[] = "0123456789abcdef";
    // Each byte needs two digits and the text one NUL, so an outSize of 6 holds 2 bytes. Bytes
    // that do not fit are left out and the result is still 0.
    size_t n = (outSize - 1) / 2;
    if (n > count) n = count;
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 0x0F];
    }
    out[2 * n] = '\0';
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Times of day

void FormatTime(char* buf, size_t size, const TimeOfDay* time) {
    if (!buf || size == 0) return;
    memset(buf, 0, size);
    // 9, 5 and 0 give " 9: 5: 0", which has the 8 characters GetTime asks for and reads back as
    // the same numbers.
    if (time) snprintf(buf, size, "%2d:%2d:%2d", time->hour, time->minute, time->second);
}

namespace {

// One "%2d" of sscanf at *p: blanks skipped, then at most two characters of an optional sign and
// digits. False (nothing stored) when no digit came.
bool ScanTwoDigitNumber(const char** p, int* value) {
    const char* q = *p;
    while (isspace(static_cast<unsigned char>(*q))) ++q;
    int width = 2;
    bool negative = false;
    // The sign uses up one of the two places, so only one digit can follow it.
    if (*q == '+' || *q == '-') {
        negative = *q++ == '-';
        --width;
    }
    int v = 0, digits = 0;
    for (; width > 0 && IsDigit(*q); --width, ++digits) v = 10 * v + (*q++ - '0');
    *p = q;
    if (digits == 0) return false;
    *value = negative ? -v : v;
    return true;
}

}  // namespace

// For example, 12:xx:45 gives 12, 0, 0, because the scan stops at the second number. The results
// are stored on every path, and a null output pointer is skipped.
void GetTime(const char* text, int32_t* hour, int32_t* minute, int32_t* second) {
    int t[3] = {0, 0, 0};
    if (text && strlen(text) == 8) {
        // sscanf's "%2d:%2d:%2d", read here without it (a schedule holds hundreds of times): the
        // first number that does not convert, or a colon missing, ends it; the rest stay 0.
        const char* p = text;
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && *p++ != ':') break;
            if (!ScanTwoDigitNumber(&p, &t[i])) break;
        }
    } else {
        QX_CFG_TRACE();
    }
    if (hour) *hour = t[0];
    if (minute) *minute = t[1];
    if (second) *second = t[2];
}

// ---------------------------------------------------------------------------------------------
// XmlBuf

namespace qxcfg {

XmlBuf::~XmlBuf() { XmlFree(m_text); }

// Makes room for extra more bytes plus the NUL, doubling from 256 so that many small appends cause
// few reallocations. With 250 bytes held, 10 more need 261 and the block grows to 512.
bool XmlBuf::Reserve(size_t extra) {
    if (m_failed) return false;
    if (m_len + extra + 1 <= m_cap) return true;
    size_t cap = m_cap ? m_cap : 256;
    while (cap < m_len + extra + 1) cap *= 2;
    char* grown = static_cast<char*>(XmlRealloc(m_text, cap));
    if (!grown) {
        // The failure is permanent: later appends do nothing, so a text with a gap is never handed
        // out. The old block stays in m_text for the destructor to free.
        m_failed = true;
        return false;
    }
    m_text = grown;
    m_cap = cap;
    return true;
}

void XmlBuf::Append(const char* text) {
    if (text) Append(text, strlen(text));
}

void XmlBuf::Append(const char* text, size_t len) {
    // Growing may move the block, so text must not point into this buffer.
    if (!Reserve(len)) return;
    memcpy(m_text + m_len, text, len);
    m_len += len;
    m_text[m_len] = '\0';
}

void XmlBuf::AppendV(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    // A first pass without a buffer measures the text. Reserve then also covers the NUL that the
    // second pass writes.
    int n = vsnprintf(nullptr, 0, format, args);
    if (n > 0 && Reserve(static_cast<size_t>(n))) {
        vsnprintf(m_text + m_len, static_cast<size_t>(n) + 1, format, again);
        m_len += static_cast<size_t>(n);
    }
    va_end(again);
}

void XmlBuf::AppendNumber(int64_t value, int width, char pad) {
    char digits[24];
    int n = 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive value
    // does not fit the signed type.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Digits come out lowest first and are copied back in reverse. The body runs at least once, so
    // 0 yields one digit.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    const int length = n + (value < 0 ? 1 : 0);
    // The sign counts towards the width: -5 with width 4 gets two pad characters, giving -005 with
    // pad '0' and two blanks before -5 otherwise.
    const int padding = width > length ? width - length : 0;
    if (!Reserve(static_cast<size_t>(length + padding))) return;
    char* p = m_text + m_len;
    if (pad != '0')
        for (int i = 0; i < padding; ++i) *p++ = ' ';
    if (value < 0) *p++ = '-';
    if (pad == '0')
        for (int i = 0; i < padding; ++i) *p++ = '0';
    while (n) *p++ = digits[--n];
    *p = '\0';
    m_len = static_cast<size_t>(p - m_text);
}

void XmlBuf::Appendf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendV(format, args);
    va_end(args);
}

void XmlBuf::AppendEscaped(const char* text, size_t len) {
    len = GbkWholeLength(text, len);
    // Reserves the whole escaped length at once, since the loop below writes without checks.
    // XmlEscapedLength must therefore count with the same entities the loop writes.
    if (!Reserve(XmlEscapedLength(text, len))) return;
    for (size_t i = 0; i < len; ++i) {
        const char* entity = XmlEntity(text[i]);
        if (entity) {
            size_t n = strlen(entity);
            memcpy(m_text + m_len, entity, n);
            m_len += n;
        } else {
            m_text[m_len++] = text[i];
        }
    }
    m_text[m_len] = '\0';
}

// A null value gives an empty attribute and a null suffix adds nothing, because Append ignores
// nullptr.
void XmlBuf::AppendAttr(const char* name, const char* value, const char* suffix) {
    Append(name);
    Append("=\"", 2);
    Append(value);
    Append("\"", 1);
    Append(suffix);
}

void XmlBuf::AppendAndFree(char* childText) {
    if (!childText) return;
    Append(childText);
    // Freed even when the buffer has failed and Append copied nothing, so the caller never has to
    // release the child.
    XmlFree(childText);
}

char* XmlBuf::Release() {
    if (m_failed) return nullptr;
    // A buffer that was never written to still yields an allocated empty string, which keeps
    // nullptr as the sign of failure.
    if (!m_text) {
        if (!Reserve(0)) return nullptr;
        m_text[0] = '\0';
    }
    char* text = m_text;
    // Gives up ownership, so the destructor will not free the caller's text and the next append
    // starts a new block.
    m_text = nullptr;
    m_len = m_cap = 0;
    return text;
}

}  // namespace qxcfg

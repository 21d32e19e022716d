// Text pieces every configuration converter shares: the C-heap allocation of the texts handed
// out, the growable buffer writers build their text in, the trace lines, escaping, bounded
// copies, number conversion and the hexadecimal text of on-screen titles.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "config/ConfigTypes.h"

// ---------------------------------------------------------------------------------------------
// Heap. Every text a writer hands out comes from XmlAlloc/XmlRealloc and is released with
// XmlFree (the host releases XMLGET texts through QX_NETSDK_IPC_XMLGET_SAFE_FREE, which calls
// XmlFree). These are the C heap: malloc, realloc and free.

// A zero-filled block of size bytes (at least one), or nullptr when the heap is exhausted.
void* XmlAlloc(size_t size);
// Resizes a block from XmlAlloc (nullptr allocates); nullptr when it cannot grow (the old block
// stays valid then).
void* XmlRealloc(void* p, size_t size);
// Releases a block from XmlAlloc or XmlRealloc; nullptr is ignored.
void XmlFree(void* p);

// ---------------------------------------------------------------------------------------------
// Trace lines. The converters print a few lines to standard output (not to the debug log). Each
// whole line goes through the sink, so a test can install its own and capture them.
using ConfigTraceSink = void (*)(const char* text);
// Installs a sink (nullptr: standard output again) and returns the previous one.
ConfigTraceSink SetConfigTraceSink(ConfigTraceSink sink);
// The trace line "[function:line] ## __VA_ARGS__\n" (the text is printed as it stands).
void ConfigTrace(const char* function, int line);
// Any other line the converters print, formatted.
void ConfigPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The trace line with the calling function's own name and the source line.
#define QX_CFG_TRACE() ConfigTrace(__func__, __LINE__)

// ---------------------------------------------------------------------------------------------
// Escaping.

// Copies in to out, replacing " & ' < > by &quot; &amp; &apos; &lt; &gt;; every other byte
// (GBK and UTF-8 included) is copied unchanged. Writes at most outSize bytes, always
// NUL-terminated when outSize > 0; a text that does not fit is cut before the first character
// or entity that does not fit whole. nullptr or "" gives "". Returns out.
char* XmlEscape(char* out, size_t outSize, const char* in);
// The length of the escaped form of the first len bytes of in (at most 6 * len).
size_t XmlEscapedLength(const char* in, size_t len);
// Copies in to out, putting a backslash before each & < > \ and |. Same bounds and cut rule
// as XmlEscape (a backslash pair is never split). Returns out.
char* BackslashEscape(char* out, size_t outSize, const char* in);

// ---------------------------------------------------------------------------------------------
// Attribute values.

// The bounded copy of an attribute text into a fixed field: zeroes all fieldSize bytes, then
// copies value cut to fieldSize - 1 bytes. The cut never splits a two-byte GBK character (a
// lead byte left alone at the end would swallow the closing quote when the field is written
// back). nullptr leaves the field empty.
void CopyAttrString(char* field, size_t fieldSize, const char* value);
// The length, at most limit, that the first len bytes of text keep when cut without splitting
// a two-byte GBK character.
size_t GbkCutLength(const char* text, size_t len, size_t limit);
// len, or len - 1 when the first len bytes of text end with a GBK lead byte left alone.
size_t GbkWholeLength(const char* text, size_t len);

// Numbers by atoi rules (leading blanks, an optional sign, decimal digits up to the first other
// character; no digits give 0), saturated to the int32 range. nullptr gives 0.
int32_t SafeAtoi(const char* text);
// Numbers of the fields marked strtoul: base 10 exactly as a 32-bit strtoul (leading blanks,
// an optional sign, digits; a value above 4294967295 gives 4294967295; a minus sign negates
// modulo 2^32). nullptr gives 0.
uint32_t SafeStrtoul(const char* text);

// ---------------------------------------------------------------------------------------------
// Hexadecimal text of on-screen titles.

// Decodes n = min(outSize - 1, len / 2) bytes: byte i is (16 h + l) mod 256 of characters 2i
// and 2i + 1, each lower-cased, 'a'..'f' counting 10..15 and any other character its code minus
// '0' (digits are not validated). A NUL follows. Returns n; with outSize 0 nothing is written.
// Reads no further than a NUL in hex.
size_t HexDecodeText(const char* hex, size_t len, char* out, size_t outSize);
// Writes each byte as two lower-case digits, at most (outSize - 1) / 2 bytes, NUL-terminated.
// Returns 0, or -1 for an outSize of 0.
int HexEncodeText(const char* bytes, size_t count, char* out, size_t outSize);
// One byte from two characters, by the arithmetic of HexDecodeText.
unsigned char HexToByte(char high, char low);

// ---------------------------------------------------------------------------------------------
// Times of day.

// Zeroes buf and writes the time as "%2d:%2d:%2d" (each number blank-padded to two places).
void FormatTime(char* buf, size_t size, const TimeOfDay* time);
// Reads a time text of exactly 8 characters with the pattern "%2d:%2d:%2d" (blanks before each
// number skipped, at most two digits each, colons between; from a number that does not convert
// on, the numbers are 0). A missing text or one of another length gives the trace line and
// 0, 0, 0.
void GetTime(const char* text, int32_t* hour, int32_t* minute, int32_t* second);

namespace qxcfg {

// The growable text a writer builds. Nothing appended is ever cut; when the heap cannot grow
// the buffer the text is marked failed and Release gives nullptr.
class XmlBuf {
public:
    XmlBuf() = default;
    ~XmlBuf();
    XmlBuf(const XmlBuf&) = delete;
    XmlBuf& operator=(const XmlBuf&) = delete;

    void Append(const char* text);
    void Append(const char* text, size_t len);
    void Appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendV(const char* format, va_list args);
    // A number in decimal, as printf's "%d" of an int32_t or "%u" of a uint32_t writes it, right-
    // aligned in at least width characters: blanks before it (pad ' ', "%2d"), or zeros between
    // the sign and the digits (pad '0', "%02d"). The writers write thousands of numbers a
    // document, which formatted output makes the larger part of their cost.
    void AppendNumber(int64_t value, int width = 0, char pad = ' ');
    // A text value: the first len bytes of text escaped by the rules of XmlEscape. A GBK lead
    // byte left alone at the end is not written: it cannot be a character, and a reader of GBK
    // would take the closing quote as its second byte.
    void AppendEscaped(const char* text, size_t len);
    // An attribute as the writers write it: name="value" followed by suffix; the value is
    // written as it stands (escape it first, or use AppendEscaped between the pieces).
    void AppendAttr(const char* name, const char* value, const char* suffix);
    // Copies a child text without its NUL and releases it (the container rule); nullptr is
    // ignored.
    void AppendAndFree(char* childText);

    const char* data() const { return m_text ? m_text : ""; }
    size_t size() const { return m_len; }
    bool failed() const { return m_failed; }

    // Hands the NUL-terminated text to the caller (release with XmlFree); nullptr when an
    // allocation failed. The buffer is empty afterwards.
    char* Release();

private:
    bool Reserve(size_t extra);

    char* m_text = nullptr;
    size_t m_len = 0;
    size_t m_cap = 0;
    bool m_failed = false;
};

}  // namespace qxcfg

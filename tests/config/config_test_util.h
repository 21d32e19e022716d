// Test support for the configuration converters, shared by every section's tests:
//   TraceCapture          captures the converters' trace lines
//   Guarded<T>            a record between two canary blocks
//   WellFormedGbk(text)   an independent strict parser (libxml2) told the text is GBK
//   SpecFiller            fills a record with boundary values from its section tables
//   ExpectTextFixpoint    write(read(write(s))) == write(s) over generated records
//   ReadFirst             runs an element reader on the first element of its name in a text
//   HostileElementText    an element with every attribute set to one value and too many children
//   TakeText, SetText     a writer's text as a string; a text into a fixed field
//   Repeat                a text written n times over
//
// A section test declares its fixpoint in a few lines:
//
//   TEST(LanConfig, TextFixpoint) {
//       qxtest::FixpointOptions opt;
//       opt.normalize = [](void* p) { /* apply the read clamps the section states */ };
//       qxtest::ExpectTextFixpoint<LANConfig>(kLanSpec, &XmlGetNetworkLANConfig, &Network_getLANCfgByXml, opt);
//   }
//
// Fields that the writer writes but the reader does not read (.NoRead() in the tables) are
// copied into the read target before reading; fields that hooks own are filled by the
// customize callback.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "config/XMLUtil.h"

namespace qxtest {

// Installs a sink that collects every trace line while the object lives.
class TraceCapture {
public:
    TraceCapture() {
        std::lock_guard<std::mutex> lock(Mutex());
        Buffer().clear();
        m_prev = SetConfigTraceSink(&Sink);
    }
    ~TraceCapture() { SetConfigTraceSink(m_prev); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::string Text() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Buffer();
    }
    // Trace lines of the "[name:line] ## __VA_ARGS__" form naming the function.
    int Count(const std::string& function) const {
        std::string text = Text(), key = "[" + function + ":";
        int n = 0;
        for (size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 1)) ++n;
        return n;
    }
    int Lines() const {
        std::string text = Text();
        int n = 0;
        for (char c : text) n += c == '\n';
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Buffer().clear();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& Buffer() {
        static std::string b;
        return b;
    }
    static void Sink(const char* text) {
        std::lock_guard<std::mutex> lock(Mutex());
        Buffer() += text;
    }
    ConfigTraceSink m_prev = nullptr;
};

// A record with canary bytes on both sides, for converters given hostile input.
template <class T>
struct Guarded {
    static constexpr unsigned char kCanary = 0xA5;
    unsigned char before[64];
    T value;
    unsigned char after[64];

    Guarded() {
        memset(before, kCanary, sizeof before);
        memset(&value, 0, sizeof value);
        memset(after, kCanary, sizeof after);
    }
    bool Intact() const {
        for (size_t i = 0; i < sizeof before; ++i)
            if (before[i] != kCanary || after[i] != kCanary) return false;
        return true;
    }
};

// Parses text with libxml2 as a GBK document; fails with libxml2's messages.
inline ::testing::AssertionResult WellFormedGbk(const std::string& text) {
    std::string errors;
    xmlSetStructuredErrorFunc(&errors, [](void* ctx, xmlErrorPtr e) {
        if (e && e->level >= XML_ERR_ERROR) *static_cast<std::string*>(ctx) += e->message ? e->message : "?";
    });
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "writer.xml", "GBK",
                                      XML_PARSE_NONET | XML_PARSE_NOWARNING);
    bool ok = doc && ctxt->wellFormed && errors.empty();
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "libxml2 (GBK): " << errors << "\n--- text ---\n" << text;
}

// A writer's text as a string, released; "(null)" for nullptr.
inline std::string TakeText(char* text) {
    std::string s = text ? text : "(null)";
    XmlFree(text);
    return s;
}

// s written n times over.
inline std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Puts a text into a fixed field, cut to the field's size less one, the rest zeroed.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
    memset(field, 0, N);
    memcpy(field, text, strnlen(text, N - 1));
}

// Runs the spec's reader on the first element of its name in xml; -1 when there is none.
inline int ReadFirst(const qxcfg::ElementSpec& spec, const std::string& xml, void* record, int keep = 0) {
    qxcfg::XmlDoc doc;
    if (!doc.Parse(xml.c_str())) return -1;
    std::vector<qxcfg::XmlElem> found = doc.ElementsByName(spec.name);
    if (found.empty()) return -1;
    return qxcfg::ReadElement(spec, found.front(), record, keep);
}

// A hostile text of the spec's element: every attribute the tables name carries value, and each
// child rule is given `extra` more children than its array holds (a list taken under any name
// gets children named "Other"). Hooked children are left out.
inline std::string HostileElementText(const qxcfg::ElementSpec& spec, const std::string& value, int extra = 3,
                                      const char* name = nullptr) {
    const std::string tag = name ? name : spec.name;
    std::string s = "<" + tag;
    std::vector<std::string> names;
    for (int i = 0; i < spec.attrCount; ++i) {
        const std::string n = spec.attrs[i].name;
        bool repeated = false;
        for (const std::string& seen : names) repeated = repeated || seen == n;
        if (repeated) continue;  // a repeated attribute is no document at all
        names.push_back(n);
        s += " " + n + "=\"" + value + "\"";
    }
    s += ">";
    for (int r = 0; r < spec.childCount; ++r) {
        const qxcfg::Child& c = spec.children[r];
        if (!c.spec) continue;
        const int n = (c.mode == qxcfg::ChildMode::List ? c.max : 1) + extra;
        const std::string child =
            HostileElementText(*c.spec, value, extra, (c.flags & qxcfg::kChildAnyName) ? "Other" : nullptr);
        for (int i = 0; i < n; ++i) s += child;
    }
    return s + "</" + tag + ">";
}

// Texts for the generators: the characters the escaper must handle and two-byte GBK characters
// (among them ones whose second byte is '\\' or '|').
inline const std::vector<std::string>& TextUnits() {
    static const std::vector<std::string> units = {
        "a", "Z", "0", "9", " ", "-", ".", "\"", "&", "'", "<", ">", "&amp;",
        "\xD6\xD0", "\xCE\xC4", "\x81\x40", "\x95\x5C", "\x81\x7C", "\xB0\xA1", "\xF7\xFE", "\xA1\xA1"};
    return units;
}

// Fills records with boundary values, walking the section's tables.
class SpecFiller {
public:
    explicit SpecFiller(uint32_t seed) : m_rng(seed) {}
    std::mt19937& Rng() { return m_rng; }

    template <class T>
    T Pick(const std::vector<T>& v) {
        return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(m_rng)];
    }
    bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(m_rng) < percent; }

    // A text that fits a field of fieldSize bytes: empty, one unit, full length (fieldSize - 1)
    // or in between.
    std::string Text(size_t fieldSize) {
        if (fieldSize < 2) return "";
        size_t full = fieldSize - 1;
        size_t len = Pick<size_t>({0, 1, full, full, std::uniform_int_distribution<size_t>(0, full)(m_rng)});
        std::string s;
        while (s.size() < len) {
            const std::string& u = Pick(TextUnits());
            if (s.size() + u.size() <= len) s += u;
            else s += 'x';
        }
        return s;
    }

    void Fill(const qxcfg::ElementSpec& spec, void* record) {
        char* base = static_cast<char*>(record);
        for (int i = 0; i < spec.attrCount; ++i) FillAttr(spec.attrs[i], base);
        for (int r = 0; r < spec.childCount; ++r) FillChild(spec.children[r], base);
    }

private:
    void FillAttr(const qxcfg::Attr& a, char* base) {
        char* f = base + a.offset;
        switch (a.store) {
            case qxcfg::Store::I32: {
                int32_t v = Pick<int32_t>({INT32_MIN, INT32_MIN + 1, -1, 0, 1, 7, 99, INT32_MAX - 1, INT32_MAX,
                                           static_cast<int32_t>(m_rng())});
                memcpy(f, &v, 4);
                break;
            }
            case qxcfg::Store::U32: {
                uint32_t v = Pick<uint32_t>({0u, 1u, 2147483647u, 2147483648u, 4294967295u, static_cast<uint32_t>(m_rng())});
                memcpy(f, &v, 4);
                break;
            }
            case qxcfg::Store::I16: {
                int16_t v = Pick<int16_t>({-32768, -1, 0, 1, 32767, static_cast<int16_t>(m_rng())});
                memcpy(f, &v, 2);
                break;
            }
            case qxcfg::Store::U16: {
                uint16_t v = Pick<uint16_t>({0, 1, 32768, 65535, static_cast<uint16_t>(m_rng())});
                memcpy(f, &v, 2);
                break;
            }
            case qxcfg::Store::U8: *f = static_cast<char>(Pick<int>({0, 1, 127, 128, 255})); break;
            case qxcfg::Store::Text: {
                std::string t = Text(a.size);
                memset(f, 0, a.size);
                memcpy(f, t.data(), t.size());
                break;
            }
            case qxcfg::Store::Time: {
                // Every value whose "%2d" text has two characters reads back unchanged.
                const std::vector<int32_t> parts = {-9, -1, 0, 1, 9, 10, 23, 59, 99};
                int32_t t[3] = {Pick(parts), Pick(parts), Pick(parts)};
                memcpy(f, t, sizeof t);
                break;
            }
            case qxcfg::Store::Hook: break;  // the customize callback's business
        }
    }

    void FillChild(const qxcfg::Child& c, char* base) {
        if (!c.spec || c.read || c.write) return;  // hooks: the customize callback's business
        if (c.mode != qxcfg::ChildMode::List) {
            Fill(*c.spec, base + c.offset);
            return;
        }
        for (int i = 0; i < c.max; ++i) Fill(*c.spec, base + c.offset + size_t(i) * c.stride);
        if (c.countOffset >= 0) {
            int32_t n = Pick<int32_t>({-1, 0, 1, c.max - 1, c.max, c.max + 3, INT32_MAX,
                                       std::uniform_int_distribution<int32_t>(0, c.max)(m_rng)});
            memcpy(base + c.countOffset, &n, 4);
        }
    }

    std::mt19937 m_rng;
};

// Copies the fields the writer writes and the reader does not read.
inline void CopyUnread(const qxcfg::ElementSpec& spec, const void* from, void* to) {
    const char* src = static_cast<const char*>(from);
    char* dst = static_cast<char*>(to);
    for (int i = 0; i < spec.attrCount; ++i) {
        const qxcfg::Attr& a = spec.attrs[i];
        if ((a.flags & qxcfg::kAttrNoRead) && a.size) memcpy(dst + a.offset, src + a.offset, a.size);
    }
    for (int r = 0; r < spec.childCount; ++r) {
        const qxcfg::Child& c = spec.children[r];
        if (!c.spec) continue;
        int n = c.mode == qxcfg::ChildMode::List ? c.max : 1;
        for (int i = 0; i < n; ++i) CopyUnread(*c.spec, src + c.offset + size_t(i) * c.stride, dst + c.offset + size_t(i) * c.stride);
    }
}

struct FixpointOptions {
    int rounds = 150;
    uint32_t seed = 20240601;
    // Fills what hooks own (the generator leaves hook fields as zero).
    std::function<void(void* record, SpecFiller& filler)> customize;
    // Brings the generated record into the range its reader keeps (the read clamps the section
    // states), so that only the stated one-way rules are exempt.
    std::function<void(void* record)> normalize;
};

// For generated records s: write(s) is well-formed GBK and write(read(write(s))) == write(s).
template <class T>
void ExpectTextFixpoint(const qxcfg::ElementSpec& spec, const std::function<char*(const T*)>& write,
                        const std::function<int(T*, const char*)>& read, const FixpointOptions& opt = {}) {
    SpecFiller filler(opt.seed);
    for (int round = 0; round < opt.rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(opt.seed));
        T s;
        memset(&s, 0, sizeof s);
        filler.Fill(spec, &s);
        if (opt.customize) opt.customize(&s, filler);
        if (opt.normalize) opt.normalize(&s);

        char* first = write(&s);
        ASSERT_NE(first, nullptr);
        std::string text1(first);
        XmlFree(first);
        ASSERT_TRUE(WellFormedGbk(text1));

        T back;
        memset(&back, 0, sizeof back);
        CopyUnread(spec, &s, &back);
        ASSERT_EQ(read(&back, text1.c_str()), 0) << text1;
        char* second = write(&back);
        ASSERT_NE(second, nullptr);
        std::string text2(second);
        XmlFree(second);
        ASSERT_EQ(text1, text2);
    }
}

}  // namespace qxtest

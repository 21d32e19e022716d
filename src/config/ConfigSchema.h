// Declarative configuration sections: one table per element, walked by one generic reader and
// one generic writer.
//
// ============================================================================================
// How to declare a section
// ============================================================================================
//
// An element of the configuration document is described by an ElementSpec: its name, how its
// text is laid out, a table of attributes (Attr) and a table of child elements (Child). The
// tables are constexpr arrays next to the section's converters; ReadElement and WriteElement
// (or AppendElement inside a bigger text) do the rest.
//
// 1. Attributes, in the order the writer writes them (the reader does not depend on the order):
//
//      QX_NUM("Enable", JpegConfig, Enable)     int32/int16/uint16/uint8/uint32 member, inferred
//                                               from its type; read by atoi rules (saturated),
//                                               the narrow types keep the low bits; written "%d"
//      QX_TEXT("Server", PPTPConfig, Server)    char[N] member: read with CopyAttrString (cut to
//                                               N - 1), written within the field and escaped
//      QX_TIME("WDRStartTime", S, m)            TimeOfDay or int32[3] member: read with GetTime,
//                                               written "%2d:%2d:%2d"
//      QX_TIME_HMS("StartTime", S, h, m, s)     the same over three adjacent int32 members
//      QX_HOOK("Title", readFn, writeFn)        an attribute whose rule is code (either may be
//                                               nullptr: not read, or not written)
//
//    Modifiers, chained on any of them:
//      .Strtoul()      read as a 32-bit strtoul (the fields a section marks strtoul)
//      .Unsigned()     written "%u" of the field's width (the fields a section marks "%u")
//      .ZeroPad()      a time written "%02d:%02d:%02d"
//      .Def(n) / .Def("text")   the value set before reading (see Zero below)
//      .Const("2.0")   written as this text whatever the field holds; still read into the field
//      .NoRead() / .NoWrite()   written but not read / read but not written
//      .Suffix(" ")    what follows this attribute's closing quote instead of the layout's
//                      separator (CR LF for Lines, a blank for Blanks); "" for nothing
//      .Mark(bit)      sets the bit in ReadState::seen when the attribute is read, so a finish
//                      hook can tell which attributes the element carried
//      .OnRead(fn)     called after the value is stored
//      .WriteWith(fn)  writes the attribute (name, value, suffix) itself
//    Two entries may share a name: the reader stores into each (a value read into two fields,
//    one of them .NoWrite()).
//
// 2. Children, in the order the writer writes them; each child element of the text is handed to
//    the first rule whose name it carries:
//
//      QX_CHILD(S, member, spec)          one child element read into a member record; a
//                                         repeated child is read again over the same member
//      QX_CHILD_HERE(spec)                a child element whose attributes land in the parent's
//                                         own record (the child spec's offsets are the parent's)
//      QX_LIST(S, array, count, spec)     each child of the spec's name fills the next entry,
//                                         up to the array's size; further ones are not read, and
//                                         count (int32) becomes the number taken. The writer
//                                         writes the entries in use (count clamped to 0..size)
//      QX_LIST_NOCOUNT(S, array, spec)    the same without a count member; the writer writes
//                                         every entry
//      QX_CHILD_HOOK(name, S, member, readFn, writeFn)   a child whose reader or writer is code:
//                                         readFn(element, member, keepExisting) and
//                                         writeFn(member) -> heap text, nullptr to leave it out;
//                                         qxcfg::ReaderOf<T, &Fn> and WriterOf<T, &Fn> adapt
//                                         typed element readers and writers to these shapes
//    Modifiers:
//      .First()        only the first such child is read (Member rules)
//      .AnyName()      a list that takes the first children whatever their names (the writer
//                      writes the spec's name); it must be the element's only child rule
//      .WriteAll()     the writer writes every entry of the array, whatever the count says
//      .NoRead() / .NoWrite()
//    Hooks of a list rule (QX_LIST_HOOK) get each entry in turn.
//
// 3. The element:
//
//      Element("TimeSpan", Layout::Lines, attrs)    "<TimeSpan" CR LF, one line per attribute
//      Element("Account", Layout::Blanks, attrs)    "<Account ", a blank after each attribute
//      Container("EnableTimeList")                  "<EnableTimeList>" CR LF, no attributes
//    and chained:
//      .Children(children)
//      .Record(sizeof(T))        the record's size: checked against the member that embeds it,
//                                and the bytes zeroed by .Zeroes()
//      .Zeroes(Zero::Always)     zero the record before reading; Zero::UnlessKeep zeroes only
//                                when keepExisting is 0. The .Def() values are set whenever the
//                                reader runs, except under UnlessKeep with keepExisting non-zero
//      .Prepare(fn) / .Finish(fn)  fn(record, ReadState&) after the defaults / after the walk
//                                (defaults of fields that are not attributes, fall-backs,
//                                clamps, trace lines)
//      .Open(text) .HeadClose(text) .LeafClose(text) .EndTag(text)   replace the pieces of the
//                                layout: "<name" + separator, ">" CR LF before the children,
//                                "/>" CR LF of an element without children, "</name>" CR LF
//    An element with child rules is written head, ">" CR LF, the children, end tag, also when
//    no child is written; one without child rules ends "/>" CR LF.
//
// 4. The entries:
//
//      int GetFooCfgByXml(FooConfig* cfg, const char* xml) {
//          return QX_CFG_READ_ENTRY(kFooSpec, cfg, xml);        // or (..., keepExisting)
//      }
//      char* XmlGetFooConfig(const FooConfig* cfg) { return qxcfg::WriteElement(kFooSpec, cfg); }
//
//    An entry whose element reader is code passes that reader instead of a spec:
//      QX_CFG_READ_ENTRY_WITH("Foo", &ReadFoo, cfg, xml)   with int ReadFoo(XmlElem, void*, int)
//    and a reader that needs more than the hooks (scratch texts, a second walk) calls
//    ReadElement itself, passing its scratch as the user context every hook sees.
//
// Example, a leaf and a record with a list of them:
//
//      struct Point { int32_t x, y; };
//      struct Polygon { int32_t PointCnt; Point points[10]; };
//
//      constexpr qxcfg::Attr kPointAttrs[] = {
//          QX_NUM("x", Point, x).Suffix("  "), QX_NUM("y", Point, y).Suffix("")};
//      constexpr qxcfg::ElementSpec kPointSpec =
//          qxcfg::Element("Point", qxcfg::Layout::Blanks, kPointAttrs).Record(sizeof(Point));
//      constexpr qxcfg::Attr kPolygonAttrs[] = {QX_NUM("PointCnt", Polygon, PointCnt).Suffix("")};
//      constexpr qxcfg::Child kPolygonChildren[] = {QX_LIST(Polygon, points, PointCnt, kPointSpec)};
//      constexpr qxcfg::ElementSpec kPolygonSpec =
//          qxcfg::Element("Polygon__", qxcfg::Layout::Blanks, kPolygonAttrs)
//              .Children(kPolygonChildren).Record(sizeof(Polygon)).Zeroes(qxcfg::Zero::Always);
//
//    writes "<Polygon__ PointCnt=\"2\">\r\n<Point x=\"1\"  y=\"2\"/>\r\n...</Polygon__>\r\n" and reads
//    it back, PointCnt set to the number of Point children taken.
//
// Rules the generic code applies everywhere (so a section never repeats them): attribute and
// child names compare exactly; unknown attributes and children are skipped; an absent attribute
// leaves its field as it was; texts are read within their field and written within it
// (strnlen), escaped, a GBK lead byte left alone at a text's end not written; counts are
// clamped to the array before they drive anything; nothing written is ever cut; the written
// text is on the C heap (XmlFree).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "config/ConfigTypes.h"
#include "config/XmlDoc.h"
#include "config/XmlText.h"

namespace qxcfg {

struct Attr;
struct ElementSpec;

// The most child rules one element may have.
constexpr int kMaxChildRules = 24;

// What a reader knows while it reads one element; handed to the hooks.
struct ReadState {
    int keep = 0;            // keepExisting as the caller passed it
    int index = 0;           // the entry's position when the element is read as a list entry
    uint32_t seen = 0;       // Mark() bits of the attributes read
    void* user = nullptr;    // the caller's own context, handed down to every child
    uint16_t taken[kMaxChildRules] = {};  // per child rule: the child elements taken
};

enum class Store : uint8_t { I32, I16, U16, U8, U32, Text, Time, Hook };
enum class Layout : uint8_t { Lines, Blanks, Container };
enum class Zero : uint8_t { Never, Always, UnlessKeep };
enum class ChildMode : uint8_t { Member, List };

enum : uint16_t {
    kAttrStrtoul = 1u << 0,
    kAttrUnsigned = 1u << 1,
    kAttrZeroPad = 1u << 2,
    kAttrNoRead = 1u << 3,
    kAttrNoWrite = 1u << 4,
    kAttrDefault = 1u << 5,
};

enum : uint16_t {
    kChildFirst = 1u << 0,
    kChildAnyName = 1u << 1,
    kChildWriteAll = 1u << 2,
    kChildNoRead = 1u << 3,
    kChildNoWrite = 1u << 4,
};

using AttrReadFn = void (*)(const Attr& attr, void* record, const char* value, ReadState& st);
using AttrAfterReadFn = void (*)(const Attr& attr, void* record, ReadState& st);
// Writes the whole attribute: name, "=", the quoted value and suffix (XmlBuf::AppendAttr).
using AttrWriteFn = void (*)(const Attr& attr, const void* record, XmlBuf& out, const char* suffix);
using PrepareFn = void (*)(void* record, ReadState& st);
using ChildReadFn = int (*)(XmlElem element, void* record, int keepExisting);
using ChildWriteFn = char* (*)(const void* record);

namespace detail {

[[noreturn]] inline void SpecError(const char* what) { throw what; }  // only in constant evaluation

template <class T>
struct AlwaysFalse : std::false_type {};

template <class T>
struct NumberStore {
    static_assert(AlwaysFalse<T>::value, "QX_NUM needs an int32, int16, uint16, uint8 or uint32 member");
};
template <> struct NumberStore<int32_t> { static constexpr Store value = Store::I32; };
template <> struct NumberStore<int16_t> { static constexpr Store value = Store::I16; };
template <> struct NumberStore<uint16_t> { static constexpr Store value = Store::U16; };
template <> struct NumberStore<uint8_t> { static constexpr Store value = Store::U8; };
template <> struct NumberStore<uint32_t> { static constexpr Store value = Store::U32; };

template <class T>
struct TextField {
    static_assert(AlwaysFalse<T>::value, "QX_TEXT needs a char[N] member");
};
template <size_t N>
struct TextField<char[N]> {
    static constexpr size_t size = N;
};

template <class T>
struct TimeField {
    static_assert(AlwaysFalse<T>::value, "QX_TIME needs a TimeOfDay or int32_t[3] member");
};
template <> struct TimeField<TimeOfDay> { static constexpr bool ok = true; };
template <> struct TimeField<int32_t[3]> { static constexpr bool ok = true; };

template <class T>
struct CountField {
    static_assert(std::is_same<T, int32_t>::value, "a list count must be an int32 member");
    static constexpr bool ok = true;
};

template <class H, class M, class S>
constexpr uint32_t Int32Triple(size_t h, size_t m, size_t s) {
    static_assert(std::is_same<H, int32_t>::value && std::is_same<M, int32_t>::value && std::is_same<S, int32_t>::value,
                  "QX_TIME_HMS needs three int32 members");
    return (m == h + 4 && s == h + 8) ? static_cast<uint32_t>(h)
                                      : (SpecError("QX_TIME_HMS needs three adjacent int32 members"), 0u);
}

}  // namespace detail

// One attribute of an element: its name, where its value lives and how it is read and written.
struct Attr {
    const char* name = nullptr;
    uint32_t offset = 0;  // of the field in the record
    uint32_t size = 0;    // of the field in bytes
    Store store = Store::I32;
    uint16_t flags = 0;
    uint32_t mark = 0;
    const char* suffix = nullptr;     // nullptr: the layout's separator
    const char* constText = nullptr;  // written in place of the field
    int32_t defNumber = 0;
    const char* defText = nullptr;
    AttrReadFn read = nullptr;
    AttrAfterReadFn after = nullptr;
    AttrWriteFn write = nullptr;

    static constexpr Attr Field(const char* name, size_t offset, size_t size, Store store) {
        Attr a;
        a.name = name;
        a.offset = static_cast<uint32_t>(offset);
        a.size = static_cast<uint32_t>(size);
        a.store = store;
        return a;
    }
    // A nullptr read or write leaves the attribute unread or unwritten. The argument's type tells
    // (a null test of a function's address is not a constant expression under -fsanitize=null).
    template <class R, class W>
    static constexpr Attr Hook(const char* name, R read, W write) {
        Attr a = Field(name, 0, 0, Store::Hook);
        a.read = read;
        a.write = write;
        if (std::is_same<R, std::nullptr_t>::value) a.flags |= kAttrNoRead;
        if (std::is_same<W, std::nullptr_t>::value) a.flags |= kAttrNoWrite;
        return a;
    }

    template <class M, class V>
    constexpr Attr Set(M Attr::*member, V value) const {
        Attr a = *this;
        a.*member = value;
        return a;
    }
    constexpr Attr With(uint16_t f) const { return Set(&Attr::flags, static_cast<uint16_t>(flags | f)); }
    constexpr Attr Strtoul() const { return With(kAttrStrtoul); }
    constexpr Attr Unsigned() const { return With(kAttrUnsigned); }
    constexpr Attr ZeroPad() const { return With(kAttrZeroPad); }
    constexpr Attr NoRead() const { return With(kAttrNoRead); }
    constexpr Attr NoWrite() const { return With(kAttrNoWrite); }
    constexpr Attr Def(int32_t v) const { return With(kAttrDefault).Set(&Attr::defNumber, v); }
    constexpr Attr Def(const char* text) const { return With(kAttrDefault).Set(&Attr::defText, text); }
    constexpr Attr Const(const char* text) const { return Set(&Attr::constText, text); }
    constexpr Attr Suffix(const char* text) const { return Set(&Attr::suffix, text); }
    constexpr Attr Mark(uint32_t bit) const { return Set(&Attr::mark, mark | bit); }
    constexpr Attr OnRead(AttrAfterReadFn fn) const { return Set(&Attr::after, fn); }
    constexpr Attr WriteWith(AttrWriteFn fn) const { return Set(&Attr::write, fn); }
};

// One rule for child elements.
struct Child {
    const char* name = nullptr;  // the child element's name (the spec's, unless a hook names it)
    const ElementSpec* spec = nullptr;
    ChildMode mode = ChildMode::Member;
    uint16_t flags = 0;
    uint16_t max = 1;          // entries of a list
    uint32_t offset = 0;       // of the member, or of a list's first entry, in the parent
    uint32_t stride = 0;       // bytes between list entries
    int32_t countOffset = -1;  // of a list's int32 count; -1: none
    ChildReadFn read = nullptr;
    ChildWriteFn write = nullptr;

    static constexpr Child Of(const ElementSpec& spec, size_t offset, size_t memberSize);
    static constexpr Child ListOf(const ElementSpec& spec, size_t offset, size_t stride, size_t max, long countOffset);
    // A nullptr read or write: told by the argument's type, as with Attr::Hook.
    template <class R, class W>
    static constexpr Child Hooked(const char* name, size_t offset, R read, W write) {
        Child c;
        c.name = name;
        c.offset = static_cast<uint32_t>(offset);
        c.read = read;
        c.write = write;
        if (std::is_same<R, std::nullptr_t>::value) c.flags |= kChildNoRead;
        if (std::is_same<W, std::nullptr_t>::value) c.flags |= kChildNoWrite;
        return c;
    }
    template <class R, class W>
    static constexpr Child HookedList(const char* name, size_t offset, size_t stride, size_t max, long countOffset,
                                      R read, W write) {
        Child c = Hooked(name, offset, read, write);
        c.mode = ChildMode::List;
        c.stride = static_cast<uint32_t>(stride);
        c.max = static_cast<uint16_t>(max);
        c.countOffset = static_cast<int32_t>(countOffset);
        return c;
    }

    constexpr Child With(uint16_t f) const {
        Child c = *this;
        c.flags |= f;
        return c;
    }
    constexpr Child First() const { return With(kChildFirst); }
    constexpr Child AnyName() const { return With(kChildAnyName); }
    constexpr Child WriteAll() const { return With(kChildWriteAll); }
    constexpr Child NoRead() const { return With(kChildNoRead); }
    constexpr Child NoWrite() const { return With(kChildNoWrite); }
};

// One element: name, layout, attributes, children and the read steps around them.
struct ElementSpec {
    const char* name = nullptr;
    Layout layout = Layout::Lines;
    const Attr* attrs = nullptr;
    uint16_t attrCount = 0;
    const Child* children = nullptr;
    uint16_t childCount = 0;
    uint32_t recordSize = 0;
    Zero zero = Zero::Never;
    PrepareFn prepare = nullptr;
    PrepareFn finish = nullptr;
    const char* open = nullptr;
    const char* headClose = nullptr;
    const char* leafClose = nullptr;
    const char* endTag = nullptr;

    template <class M, class V>
    constexpr ElementSpec Set(M ElementSpec::*member, V value) const {
        ElementSpec s = *this;
        s.*member = value;
        return s;
    }
    template <size_t N>
    constexpr ElementSpec Children(const Child (&c)[N]) const {
        static_assert(N <= kMaxChildRules, "too many child rules for one element");
        return Set(&ElementSpec::children, &c[0]).Set(&ElementSpec::childCount, static_cast<uint16_t>(N));
    }
    constexpr ElementSpec Record(size_t size) const { return Set(&ElementSpec::recordSize, static_cast<uint32_t>(size)); }
    constexpr ElementSpec Zeroes(Zero z) const {
        return (z != Zero::Never && recordSize == 0) ? (detail::SpecError("declare .Record(size) before .Zeroes()"), *this)
                                                     : Set(&ElementSpec::zero, z);
    }
    constexpr ElementSpec Prepare(PrepareFn fn) const { return Set(&ElementSpec::prepare, fn); }
    constexpr ElementSpec Finish(PrepareFn fn) const { return Set(&ElementSpec::finish, fn); }
    constexpr ElementSpec Open(const char* text) const { return Set(&ElementSpec::open, text); }
    constexpr ElementSpec HeadClose(const char* text) const { return Set(&ElementSpec::headClose, text); }
    constexpr ElementSpec LeafClose(const char* text) const { return Set(&ElementSpec::leafClose, text); }
    constexpr ElementSpec EndTag(const char* text) const { return Set(&ElementSpec::endTag, text); }
};

template <size_t N>
constexpr ElementSpec Element(const char* name, Layout layout, const Attr (&attrs)[N]) {
    ElementSpec s;
    s.name = name;
    s.layout = layout == Layout::Container ? (detail::SpecError("a container has no attributes"), layout) : layout;
    s.attrs = attrs;
    s.attrCount = static_cast<uint16_t>(N);
    return s;
}

// An element without attributes.
constexpr ElementSpec Element(const char* name, Layout layout) {
    ElementSpec s;
    s.name = name;
    s.layout = layout;
    return s;
}

constexpr ElementSpec Container(const char* name) { return Element(name, Layout::Container); }

constexpr Child Child::Of(const ElementSpec& spec, size_t offset, size_t memberSize) {
    if (memberSize != 0 && spec.recordSize != 0 && memberSize != spec.recordSize)
        detail::SpecError("the member's size differs from the record the child spec describes");
    Child c;
    c.name = spec.name;
    c.spec = &spec;
    c.offset = static_cast<uint32_t>(offset);
    return c;
}

constexpr Child Child::ListOf(const ElementSpec& spec, size_t offset, size_t stride, size_t max, long countOffset) {
    if (spec.recordSize != 0 && stride != spec.recordSize)
        detail::SpecError("the entry's size differs from the record the child spec describes");
    Child c = Of(spec, offset, 0);
    c.mode = ChildMode::List;
    c.stride = static_cast<uint32_t>(stride);
    c.max = static_cast<uint16_t>(max);
    c.countOffset = static_cast<int32_t>(countOffset);
    return c;
}

// Reads an element into its record by the spec; returns 0 (-1 for an empty element).
int ReadElement(const ElementSpec& spec, XmlElem element, void* record, int keepExisting = 0, void* user = nullptr);
// The element's text on the C heap (XmlFree); nullptr for a nullptr record or an exhausted heap.
char* WriteElement(const ElementSpec& spec, const void* record);
// Appends the element's text to a text being built.
void AppendElement(XmlBuf& out, const ElementSpec& spec, const void* record);

// The reader-entry steps: parse the text (no document: the trace line with entryName and line,
// -1), take the first element of the name anywhere in it (none: -1), run the element reader on
// it and return 0. A nullptr record or text gives -1.
int ReadEntry(const char* entryName, int line, const char* elementName, void* record, const char* xml,
              ChildReadFn reader, int keepExisting = 0);
int ReadEntry(const char* entryName, int line, const ElementSpec& spec, void* record, const char* xml,
              int keepExisting = 0);

// Adapters from typed element readers and writers to the hook shapes.
template <class T, int (*F)(XmlElem, T*)>
int ReaderOf(XmlElem e, void* record, int) {
    return F(e, static_cast<T*>(record));
}
template <class T, int (*F)(XmlElem, T*, int)>
int KeepReaderOf(XmlElem e, void* record, int keep) {
    return F(e, static_cast<T*>(record), keep);
}
template <class T, char* (*F)(const T*)>
char* WriterOf(const void* record) {
    return F(static_cast<const T*>(record));
}

}  // namespace qxcfg

#define QX_CFG_MEMBER_TYPE(S, m) decltype(std::declval<S&>().m)

#define QX_NUM(xmlName, S, m)                                       \
    ::qxcfg::Attr::Field(xmlName, offsetof(S, m), sizeof(QX_CFG_MEMBER_TYPE(S, m)), \
                         ::qxcfg::detail::NumberStore<QX_CFG_MEMBER_TYPE(S, m)>::value)
#define QX_TEXT(xmlName, S, m)                                                                  \
    ::qxcfg::Attr::Field(xmlName, offsetof(S, m), ::qxcfg::detail::TextField<QX_CFG_MEMBER_TYPE(S, m)>::size, \
                         ::qxcfg::Store::Text)
#define QX_TIME(xmlName, S, m)                                                              \
    ::qxcfg::Attr::Field(xmlName, offsetof(S, m),                                           \
                         ::qxcfg::detail::TimeField<QX_CFG_MEMBER_TYPE(S, m)>::ok ? 12 : 0, \
                         ::qxcfg::Store::Time)
#define QX_TIME_HMS(xmlName, S, h, m, s)                                                                   \
    ::qxcfg::Attr::Field(xmlName,                                                                          \
                         ::qxcfg::detail::Int32Triple<QX_CFG_MEMBER_TYPE(S, h), QX_CFG_MEMBER_TYPE(S, m),  \
                                                      QX_CFG_MEMBER_TYPE(S, s)>(                           \
                             offsetof(S, h), offsetof(S, m), offsetof(S, s)),                              \
                         12, ::qxcfg::Store::Time)
#define QX_HOOK(xmlName, readFn, writeFn) ::qxcfg::Attr::Hook(xmlName, readFn, writeFn)

#define QX_CHILD(S, member, spec) ::qxcfg::Child::Of(spec, offsetof(S, member), sizeof(QX_CFG_MEMBER_TYPE(S, member)))
#define QX_CHILD_HERE(spec) ::qxcfg::Child::Of(spec, 0, 0)
#define QX_LIST(S, array, count, spec)                                                                   \
    ::qxcfg::Child::ListOf(spec, offsetof(S, array), sizeof(std::declval<S&>().array[0]),                \
                           std::extent<QX_CFG_MEMBER_TYPE(S, array)>::value,                             \
                           ::qxcfg::detail::CountField<QX_CFG_MEMBER_TYPE(S, count)>::ok ? static_cast<long>(offsetof(S, count)) : -1L)
#define QX_LIST_NOCOUNT(S, array, spec)                                                   \
    ::qxcfg::Child::ListOf(spec, offsetof(S, array), sizeof(std::declval<S&>().array[0]), \
                           std::extent<QX_CFG_MEMBER_TYPE(S, array)>::value, -1L)
#define QX_CHILD_HOOK(xmlName, S, member, readFn, writeFn) \
    ::qxcfg::Child::Hooked(xmlName, offsetof(S, member), readFn, writeFn)
#define QX_LIST_HOOK(xmlName, S, array, count, readFn, writeFn)                                              \
    ::qxcfg::Child::HookedList(xmlName, offsetof(S, array), sizeof(std::declval<S&>().array[0]),             \
                               std::extent<QX_CFG_MEMBER_TYPE(S, array)>::value,                             \
                               ::qxcfg::detail::CountField<QX_CFG_MEMBER_TYPE(S, count)>::ok ? static_cast<long>(offsetof(S, count)) : -1L, \
                               readFn, writeFn)

// A reader entry with its own name and source line in the trace line.
#define QX_CFG_READ_ENTRY(spec, record, xml, ...) ::qxcfg::ReadEntry(__func__, __LINE__, spec, record, xml, ##__VA_ARGS__)
#define QX_CFG_READ_ENTRY_WITH(elementName, reader, record, xml, ...) \
    ::qxcfg::ReadEntry(__func__, __LINE__, elementName, record, xml, reader, ##__VA_ARGS__)

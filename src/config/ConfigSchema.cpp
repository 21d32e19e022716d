/*
 * Walks constant tables that describe XML elements, turning parsed elements into plain C records
 * and records back into text. Reading starts at an entry that parses the text and picks the first
 * matching element, then ReadElementAt fills the record and recurses through ReadChild for nested
 * specs. Writing mirrors this: AppendElement emits the head and attributes, and WriteChild
 * recurses through WriteOne into the same output buffer. The tables are not modified; what happens
 * during one element's read is kept in a ReadState on the stack, which the hooks share.
 */
#include "config/ConfigSchema.h"

#include <cstring>
#include <vector>

namespace qxcfg {

namespace {

// Fields are known only by byte offset, so record pointers are stepped as char pointers and
// multi-byte values are moved with memcpy, which needs neither alignment nor the member's real
// type.
char* At(void* record, size_t offset) { return static_cast<char*>(record) + offset; }
const char* At(const void* record, size_t offset) { return static_cast<const char*>(record) + offset; }

bool IsNumber(Store s) { return s == Store::I32 || s == Store::I16 || s == Store::U16 || s == Store::U8 || s == Store::U32; }

// Stores the low bits of v that the field's width holds.
void StoreNumber(char* field, Store store, uint32_t v) {
    // Signedness does not matter here because only the bit pattern is stored: 70000 into a U16
    // field leaves 4464, and -1 passed as 0xFFFFFFFF leaves 255 in a U8 field.
    switch (store) {
        case Store::I32:
        case Store::U32: memcpy(field, &v, 4); break;
        case Store::I16:
        case Store::U16: {
            uint16_t w = static_cast<uint16_t>(v);
            memcpy(field, &w, 2);
            break;
        }
        case Store::U8: *field = static_cast<char>(static_cast<uint8_t>(v)); break;
        default: break;
    }
}

int32_t LoadInt32(const char* field) {
    int32_t v;
    memcpy(&v, field, 4);
    return v;
}

// "%d" of the field's value as its C type holds it (a uint32 reads as int32), or "%u" of its
// width's unsigned value.
void WriteNumber(XmlBuf& out, const char* field, Store store, bool asUnsigned) {
    // Each case fills both views of the field, the signed value and the bits at the field's own
    // width, so an int16 holding -1 can print as -1 or as 65535.
    int32_t value = 0;
    uint32_t bits = 0;
    switch (store) {
        case Store::I32:
        case Store::U32:
            value = LoadInt32(field);
            bits = static_cast<uint32_t>(value);
            break;
        case Store::I16: {
            int16_t v;
            memcpy(&v, field, 2);
            value = v;
            bits = static_cast<uint16_t>(v);
            break;
        }
        case Store::U16: {
            uint16_t v;
            memcpy(&v, field, 2);
            value = v;
            bits = v;
            break;
        }
        case Store::U8:
            bits = static_cast<uint8_t>(*field);
            value = static_cast<int32_t>(bits);
            break;
        default: break;
    }
    // Widening to 64 bits keeps a uint32 above 2147483647 positive when it is written unsigned.
    out.AppendNumber(asUnsigned ? int64_t{bits} : int64_t{value});
}

// Time and Hook fields have no branch here, so a default flag on them stores nothing; their
// starting values have to come from zeroing or from a prepare hook.
void ApplyDefault(const Attr& a, void* record) {
    if (!(a.flags & kAttrDefault)) return;
    char* field = At(record, a.offset);
    if (a.store == Store::Text)
        CopyAttrString(field, a.size, a.defText);
    else if (IsNumber(a.store))
        StoreNumber(field, a.store, static_cast<uint32_t>(a.defNumber));
}

void ReadAttr(const Attr& a, void* record, const char* value, ReadState& st) {
    char* field = At(record, a.offset);
    switch (a.store) {
        case Store::Text: CopyAttrString(field, a.size, value); break;
        case Store::Time: {
            // The three numbers fill 12 adjacent bytes of the record, in the order GetTime returns
            // them.
            int32_t t[3];
            GetTime(value, &t[0], &t[1], &t[2]);
            memcpy(field, t, sizeof(t));
            break;
        }
        case Store::Hook:
            if (a.read) a.read(a, record, value, st);
            break;
        default:
            // A negative result of SafeAtoi keeps its bit pattern through the cast, so StoreNumber
            // can narrow signed and unsigned fields alike.
            StoreNumber(field, a.store,
                        (a.flags & kAttrStrtoul) ? SafeStrtoul(value) : static_cast<uint32_t>(SafeAtoi(value)));
            break;
    }
    // The mark is set before the after hook runs, so that hook sees both the stored value and its
    // own bit in seen.
    st.seen |= a.mark;
    if (a.after) a.after(a, record, st);
}

// Whether two names are the same; the first characters are compared in line, as most names of
// an element's rules differ there already and a call per rule is most of the reading's cost.
bool SameName(const char* rule, const char* name) { return rule[0] == name[0] && strcmp(rule, name) == 0; }

// The child rule an element of this name falls under, or -1.
int MatchChild(const ElementSpec& spec, const char* name) {
    for (int r = 0; r < spec.childCount; ++r) {
        const Child& c = spec.children[r];
        // A rule that is not read is passed over rather than matched, so a later rule with the
        // same name can still take the element.
        if (c.flags & kChildNoRead) continue;
        if ((c.flags & kChildAnyName) || SameName(c.name, name)) return r;
    }
    return -1;
}

int ReadElementAt(const ElementSpec& spec, XmlElem e, void* record, int keep, void* user, int index);

// A code reader wins over a spec and gets neither the index nor the user context. A nested spec
// gets both, but starts its own seen and taken. The reader's result is ignored, so a failing child
// does not stop the parent.
void ReadChild(const Child& c, XmlElem e, void* sub, const ReadState& st, int index) {
    if (c.read)
        c.read(e, sub, st.keep);
    else if (c.spec)
        ReadElementAt(*c.spec, e, sub, st.keep, st.user, index);
}

int ReadElementAt(const ElementSpec& spec, XmlElem e, void* record, int keep, void* user, int index) {
    // Checked before anything is written, so a refused call leaves the record untouched.
    if (!e || !record) return -1;
    ReadState st;
    st.keep = keep;
    st.index = index;
    st.user = user;

    // Zeroing must come before the defaults, and both before prepare, or the later steps' values
    // would be wiped.
    const bool zero = spec.zero == Zero::Always || (spec.zero == Zero::UnlessKeep && keep == 0);
    if (zero) memset(record, 0, spec.recordSize);
    // With keep set to 1, an UnlessKeep record gets no defaults and retains its old values, while
    // a Never record still gets its defaults.
    if (spec.zero != Zero::UnlessKeep || keep == 0)
        for (int i = 0; i < spec.attrCount; ++i) ApplyDefault(spec.attrs[i], record);
    if (spec.prepare) spec.prepare(record, st);

    for (XmlAttr xa = e.FirstAttr(); xa; xa = xa.Next()) {
        const char* name = xa.Name();
        // The loop does not stop at the first match, because two entries may share a name and each
        // must store the value.
        for (int i = 0; i < spec.attrCount; ++i) {
            const Attr& a = spec.attrs[i];
            if (!(a.flags & kAttrNoRead) && SameName(a.name, name)) ReadAttr(a, record, xa.Value(), st);
        }
    }

    // Children are read after the attributes, so a child that writes into the same record
    // overrides what an attribute stored there.
    for (XmlElem child = e.FirstChild(); child; child = child.NextSibling()) {
        int r = MatchChild(spec, child.Name());
        if (r < 0) continue;
        const Child& c = spec.children[r];
        if (c.mode == ChildMode::List) {
            // This bound keeps the computed entry address inside the array: with max 10, the
            // eleventh match is skipped and taken stays at 10.
            if (st.taken[r] >= c.max) continue;
            // With offset 4 and stride 8, the third match (taken is 2) is read at byte 20 of the
            // record.
            ReadChild(c, child, At(record, c.offset + size_t(st.taken[r]) * c.stride), st, st.taken[r]);
            ++st.taken[r];
        } else {
            // Without the First flag a repeated child is read over the same member again, so later
            // values replace earlier ones.
            if ((c.flags & kChildFirst) && st.taken[r]) continue;
            ReadChild(c, child, At(record, c.offset), st, 0);
            // The counter stops at its maximum, since wrapping to 0 would make an element that was
            // present look absent.
            if (st.taken[r] < UINT16_MAX) ++st.taken[r];
        }
    }
    // Counts are stored after the attributes, so the number of entries taken replaces a count
    // given as an attribute: "7" with two children ends as 2, and with no children as 0. The
    // finish hook then sees the final count.
    for (int r = 0; r < spec.childCount; ++r) {
        const Child& c = spec.children[r];
        if (c.mode == ChildMode::List && c.countOffset >= 0 && !(c.flags & kChildNoRead))
            StoreNumber(At(record, static_cast<size_t>(c.countOffset)), Store::I32, st.taken[r]);
    }

    if (spec.finish) spec.finish(record, st);
    return 0;
}

// A write hook takes over the whole attribute, including its suffix; otherwise constant text comes
// before the field's stored value.
void WriteAttr(XmlBuf& out, const Attr& a, const void* record, const char* suffix) {
    if (a.flags & kAttrNoWrite) return;
    if (a.write) {
        a.write(a, record, out, suffix);
        return;
    }
    const char* field = At(record, a.offset);
    out.Append(a.name);
    out.Append("=\"", 2);
    if (a.constText) {
        out.AppendEscaped(a.constText, strlen(a.constText));
    } else if (a.store == Store::Text) {
        // The length is limited by the field size, so a text that fills its field without a
        // terminator is not read past its end.
        out.AppendEscaped(field, strnlen(field, a.size));
    } else if (a.store == Store::Time) {
        int32_t t[3];
        memcpy(t, field, sizeof(t));
        // "%2d:%2d:%2d", or "%02d:%02d:%02d".
        const char pad = (a.flags & kAttrZeroPad) ? '0' : ' ';
        // For 8, 5 and 0 this gives " 8: 5: 0" with blanks or "08:05:00" with zeros.
        for (int i = 0; i < 3; ++i) {
            if (i) out.Append(":", 1);
            out.AppendNumber(t[i], 2, pad);
        }
    } else if (IsNumber(a.store)) {
        WriteNumber(out, field, a.store, (a.flags & kAttrUnsigned) != 0);
    }
    out.Append("\"", 1);
    out.Append(suffix);
}

// Text returned by a write hook is handed over to the buffer, which frees it, so the hook must
// return heap memory it does not keep.
void WriteOne(XmlBuf& out, const Child& c, const void* sub) {
    if (c.write)
        out.AppendAndFree(c.write(sub));
    else if (c.spec)
        AppendElement(out, *c.spec, sub);
}

void WriteChild(XmlBuf& out, const Child& c, const void* record) {
    if (c.flags & kChildNoWrite) return;
    if (c.mode != ChildMode::List) {
        WriteOne(out, c, At(record, c.offset));
        return;
    }
    // The full array size stands when the rule has no count or asks for all entries.
    int32_t n = c.max;
    if (!(c.flags & kChildWriteAll) && c.countOffset >= 0) {
        int32_t count = LoadInt32(At(record, static_cast<size_t>(c.countOffset)));
        // The count comes from the caller's record and is clamped before use: with max 10, a count
        // of 12 writes 10 entries and -3 writes none.
        n = count < 0 ? 0 : (count > c.max ? c.max : count);
    }
    for (int32_t i = 0; i < n; ++i) WriteOne(out, c, At(record, c.offset + size_t(i) * c.stride));
}

template <class ReadFn>
int RunEntry(const char* entryName, int line, const char* elementName, void* record, const char* xml, ReadFn read) {
    // A null record fails before parsing and leaves no trace line; a missing element is also
    // silent, and only a failed parse is traced.
    if (!record) return -1;
    XmlDoc doc;
    if (!doc.Parse(xml)) {
        ConfigTrace(entryName, line);
        return -1;
    }
    std::vector<XmlElem> found = doc.ElementsByName(elementName);
    if (found.empty()) return -1;
    // The reader's own result is dropped, so 0 means the element was found, not that its reader
    // succeeded.
    read(found.front());
    return 0;
}

}  // namespace

// An element read directly rather than as a list entry has index 0.
int ReadElement(const ElementSpec& spec, XmlElem element, void* record, int keepExisting, void* user) {
    return ReadElementAt(spec, element, record, keepExisting, user, 0);
}

void AppendElement(XmlBuf& out, const ElementSpec& spec, const void* record) {
    // A container's opening tag is closed at once, so the later head close is skipped for it.
    const bool container = spec.layout == Layout::Container;
    const char* sep = spec.layout == Layout::Blanks ? " " : "\r\n";
    if (spec.open) {
        out.Append(spec.open);
    } else {
        out.Append("<", 1);
        out.Append(spec.name);
        out.Append(container ? ">\r\n" : sep);
    }
    for (int i = 0; i < spec.attrCount; ++i) {
        const Attr& a = spec.attrs[i];
        // Only a null suffix falls back to the separator; an empty string is kept and writes
        // nothing between attributes.
        WriteAttr(out, a, record, a.suffix ? a.suffix : sep);
    }
    // The choice depends on the rules in the table, not on what is written, so an element whose
    // list is empty still gets a separate end tag.
    if (spec.childCount == 0 && !container) {
        out.Append(spec.leafClose ? spec.leafClose : "/>\r\n");
        return;
    }
    if (!container) out.Append(spec.headClose ? spec.headClose : ">\r\n");
    for (int r = 0; r < spec.childCount; ++r) WriteChild(out, spec.children[r], record);
    if (spec.endTag) {
        out.Append(spec.endTag);
    } else {
        out.Append("</", 2);
        out.Append(spec.name);
        out.Append(">\r\n", 3);
    }
}

char* WriteElement(const ElementSpec& spec, const void* record) {
    if (!record) return nullptr;
    XmlBuf out;
    AppendElement(out, spec, record);
    // Release passes the finished text to the caller, who must free it.
    return out.Release();
}

int ReadEntry(const char* entryName, int line, const char* elementName, void* record, const char* xml,
              ChildReadFn reader, int keepExisting) {
    return RunEntry(entryName, line, elementName, record, xml,
                    [&](XmlElem e) { reader(e, record, keepExisting); });
}

int ReadEntry(const char* entryName, int line, const ElementSpec& spec, void* record, const char* xml,
              int keepExisting) {
    // The spec's name is also the name searched for, so replacing the opening text with Open does
    // not change which element is read.
    return RunEntry(entryName, line, spec.name, record, xml,
                    [&](XmlElem e) { ReadElement(spec, e, record, keepExisting); });
}

}  // namespace qxcfg

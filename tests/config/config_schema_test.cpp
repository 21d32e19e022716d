// The generic reader and writer on a probe section that uses every kind of rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config_test_util.h"

namespace {

// One record layout serves the list entries and the Member and First children. label has room for
// five bytes and a NUL, so the seven letters of "toolong" are read as "toolo".
struct Item {
    int32_t id;
    char label[6];
    int32_t pos;  // set by the finish hook: the entry's position
};

// Each field stands for one rule of the tables below, so a broken rule shows up in one field. seen
// and prepared are named by no attribute or child: only the hooks fill them, which makes the order
// of the reader's steps visible from outside.
struct Probe {
    int32_t i32;
    int16_t i16;
    uint16_t u16;
    uint8_t u8;
    // Fills bytes 9 to 11, so that u32 starts at byte 12 without hidden padding.
    uint8_t pad[3];
    uint32_t u32;
    uint32_t u32d;
    char text[8];
    TimeOfDay t;
    int32_t tz[3];
    int32_t rate;
    // Bound to the same attribute name as rate, to show that one value can fill two fields.
    int32_t rateCopy;
    char version[10];
    int32_t writeOnly;
    int32_t readOnly;
    int32_t hookValue;
    int32_t optional;
    int32_t itemCount;
    Item items[3];
    Item member;
    Item first;
    uint32_t seen;
    int32_t prepared;
};

// There is no count beside the array, so neither the writer nor the reader can tell used slots
// from empty ones.
struct Bag {
    Item any[2];
};

// The marks are collected in one word, so each needs its own bit: a text with both attributes
// would give 3.
enum : uint32_t { kSeenI32 = 1, kSeenText = 2 };

// st.index counts the entries taken for the list, not the child elements met: with skipped
// elements between them, three Items still get the positions 0, 1 and 2.
void ItemFinish(void* p, qxcfg::ReadState& st) { static_cast<Item*>(p)->pos = st.index; }

// The empty suffix on the last attribute removes the separator that the layout would put before
// the closing "/>". The table is shared by three specs, so a change here alters the expected text
// of Item, Member and First alike.
constexpr qxcfg::Attr kItemAttrs[] = {QX_NUM("id", Item, id), QX_TEXT("label", Item, label).Suffix("")};
constexpr qxcfg::ElementSpec kItemSpec =
    qxcfg::Element("Item", qxcfg::Layout::Blanks, kItemAttrs).Record(sizeof(Item)).Finish(&ItemFinish);
// Uses the Item attributes without the finish hook, so reading a Member leaves pos alone. It also
// asks for no zeroing, which is why a second Member element can keep the id of the first.
constexpr qxcfg::ElementSpec kMemberSpec = qxcfg::Element("Member", qxcfg::Layout::Blanks, kItemAttrs).Record(sizeof(Item));
// The Lines layout puts each attribute on a line of its own, while label keeps its empty suffix
// and is followed directly by "/>".
constexpr qxcfg::ElementSpec kFirstSpec = qxcfg::Element("First", qxcfg::Layout::Lines, kItemAttrs).Record(sizeof(Item));

// The offset of 1000 proves that the hook ran and not a plain conversion: "5" is stored as 1005.
// HookWrite must subtract the same amount, or a value would drift with each write and read.
void HookRead(const qxcfg::Attr&, void* p, const char* value, qxcfg::ReadState&) {
    static_cast<Probe*>(p)->hookValue = SafeAtoi(value) + 1000;
}
void HookWrite(const qxcfg::Attr& a, const void* p, qxcfg::XmlBuf& out, const char* suffix) {
    std::string v = std::to_string(static_cast<const Probe*>(p)->hookValue - 1000);
    out.AppendAttr(a.name, v.c_str(), suffix);
}

// p points at the int32_t itself and not at the Probe that holds it, so the same function also
// works on a bare local variable. Without a "v" attribute the target keeps its value and the
// result is still 0.
int OptRead(qxcfg::XmlElem e, void* p, int) {
    for (qxcfg::XmlAttr a = e.FirstAttr(); a; a = a.Next())
        if (strcmp(a.Name(), "v") == 0) *static_cast<int32_t*>(p) = SafeAtoi(a.Value());
    return 0;
}
// The text is handed over by Release, so it outlives the local buffer and the receiver has to free
// it. A null result means that no element is written, so a stored 0 and a missing Opt look the
// same in the text.
char* OptWrite(const void* p) {
    int32_t v = *static_cast<const int32_t*>(p);
    if (v == 0) return nullptr;  // left out
    qxcfg::XmlBuf out;
    out.Appendf("<Opt v=\"%d\"/>\r\n", v);
    return out.Release();
}

// With zeroing in force prepared still ends as 100, so this hook has to run after the record is
// cleared. keep adds 0 or 1, which tells the two reading modes apart.
void ProbePrepare(void* p, qxcfg::ReadState& st) { static_cast<Probe*>(p)->prepared = 100 + st.keep; }
// Runs once the attributes are done, because st.seen is complete only then.
void ProbeFinish(void* p, qxcfg::ReadState& st) { static_cast<Probe*>(p)->seen = st.seen; }

// The order here is the order in the written text. U32 and U32d hold the same kind of field but
// differ in conversion: 4294967295 is written as "4294967295" by the first and as "-1" by the
// second. The second Rate entry must stay NoWrite, since an element may not carry the same
// attribute twice. Version is written as "2.0" whatever the field holds, yet reading does fill the
// field.
constexpr qxcfg::Attr kProbeAttrs[] = {
    QX_NUM("I32", Probe, i32).Def(5).Mark(kSeenI32),
    QX_NUM("I16", Probe, i16),
    QX_NUM("U16", Probe, u16).Strtoul().Unsigned(),
    QX_NUM("U8", Probe, u8),
    QX_NUM("U32", Probe, u32).Strtoul().Unsigned(),
    QX_NUM("U32d", Probe, u32d),
    QX_TEXT("Text", Probe, text).Def("dflt").Mark(kSeenText),
    QX_TIME("T", Probe, t),
    QX_TIME("TZ", Probe, tz).ZeroPad(),
    QX_NUM("Rate", Probe, rate),
    QX_NUM("Rate", Probe, rateCopy).NoWrite(),
    QX_TEXT("Version", Probe, version).Const("2.0"),
    QX_NUM("WriteOnly", Probe, writeOnly).NoRead(),
    QX_NUM("ReadOnly", Probe, readOnly).NoWrite(),
    QX_HOOK("Hook", &HookRead, &HookWrite),
};
// Children are written in this order too, with Opt last. member and first differ in how repeats
// are read: each further Member is read over the same record, while after the first First the
// others are ignored.
constexpr qxcfg::Child kProbeChildren[] = {
    QX_LIST(Probe, items, itemCount, kItemSpec),
    QX_CHILD(Probe, member, kMemberSpec),
    QX_CHILD(Probe, first, kFirstSpec).First(),
    QX_CHILD_HOOK("Opt", Probe, optional, &OptRead, &OptWrite),
};
// Clearing depends on the keep argument: 0 zeroes the record before the defaults are set, 1 leaves
// whatever the caller had in it.
constexpr qxcfg::ElementSpec kProbeSpec = qxcfg::Element("Probe", qxcfg::Layout::Lines, kProbeAttrs)
                                              .Children(kProbeChildren)
                                              .Record(sizeof(Probe))
                                              .Zeroes(qxcfg::Zero::UnlessKeep)
                                              .Prepare(&ProbePrepare)
                                              .Finish(&ProbeFinish);

// Hooks left out with nullptr.
static_assert(QX_HOOK("x", nullptr, &HookWrite).flags == qxcfg::kAttrNoRead, "nullptr read");
static_assert(QX_HOOK("x", &HookRead, nullptr).flags == qxcfg::kAttrNoWrite, "nullptr write");
// The extra parentheses keep the comma between the template arguments from being taken as a
// separator of macro arguments.
static_assert(QX_CHILD_HOOK("Opt", Probe, optional, nullptr, (&qxcfg::WriterOf<TimeSpanList, &MakeEnableTimeListXml>))
                      .flags == qxcfg::kChildNoRead,
              "nullptr child read");

// AnyName fills the slots by position whatever the elements are called, and WriteAll writes both
// slots, since there is no count to stop at.
constexpr qxcfg::Child kBagChildren[] = {QX_LIST_NOCOUNT(Bag, any, kItemSpec).AnyName().WriteAll()};
constexpr qxcfg::ElementSpec kBagSpec = qxcfg::Container("Bag").Children(kBagChildren).Record(sizeof(Bag));

// Takes ownership of the text and frees it after copying. A null becomes "(null)", because
// building a std::string from a null pointer is undefined and the comparison should fail with a
// readable message instead.
std::string Take(char* text) {
    std::string s = text ? text : "(null)";
    XmlFree(text);
    return s;
}

// The values are chosen so that a wrong rule changes the text: rateCopy differs from rate, version
// differs from its constant, and items[1] is filled although itemCount is 1. The unsigned fields
// hold their largest values. optional stays 0, so Opt is left out at first.
Probe SampleProbe() {
    Probe p = {};
    p.i32 = -5;
    p.i16 = -1;
    p.u16 = 65535;
    p.u8 = 255;
    p.u32 = 4294967295u;
    p.u32d = 4294967295u;
    strcpy(p.text, "a<b");
    p.t = {8, 5, 0};
    p.tz[0] = 8;
    p.tz[1] = 5;
    p.rate = 25;
    p.rateCopy = 99;
    strcpy(p.version, "1.0");
    p.writeOnly = 3;
    p.readOnly = 4;
    p.hookValue = 1007;
    p.itemCount = 1;
    p.items[0] = {1, "x", 0};
    p.items[1] = {9, "no", 0};
    p.member = {2, "m", 0};
    p.first = {3, "f", 0};
    return p;
}

// ReadOnly, the 99 of rateCopy and the second Item must not appear. The two time rules differ only
// in padding: 8, 5, 0 gives " 8: 5: 0" for T and "08:05:00" for TZ.
TEST(ConfigSchemaWriter, WritesEveryKindByTheTables) {
    Probe p = SampleProbe();
    EXPECT_EQ(Take(qxcfg::WriteElement(kProbeSpec, &p)),
              "<Probe\r\n"
              "I32=\"-5\"\r\nI16=\"-1\"\r\nU16=\"65535\"\r\nU8=\"255\"\r\nU32=\"4294967295\"\r\nU32d=\"-1\"\r\n"
              "Text=\"a&lt;b\"\r\nT=\" 8: 5: 0\"\r\nTZ=\"08:05:00\"\r\nRate=\"25\"\r\nVersion=\"2.0\"\r\n"
              "WriteOnly=\"3\"\r\nHook=\"7\"\r\n"
              ">\r\n"
              "<Item id=\"1\" label=\"x\"/>\r\n"
              "<Member id=\"2\" label=\"m\"/>\r\n"
              "<First\r\nid=\"3\"\r\nlabel=\"f\"/>\r\n"
              "</Probe>\r\n");
    // A nonzero value makes the Opt element appear, and its place after First follows the child
    // table.
    p.optional = 6;
    EXPECT_NE(Take(qxcfg::WriteElement(kProbeSpec, &p)).find("<First\r\nid=\"3\"\r\nlabel=\"f\"/>\r\n<Opt v=\"6\"/>\r\n</Probe>"),
              std::string::npos);
}

TEST(ConfigSchemaWriter, LayoutPiecesCanBeReplaced) {
    constexpr qxcfg::ElementSpec odd = qxcfg::Element("Line1", qxcfg::Layout::Blanks, kItemAttrs)
                                           .Open("\r\n<Line1 ")
                                           .LeafClose("></Line1>\r\n");
    Item item = {4, "q\"", 0};
    EXPECT_EQ(Take(qxcfg::WriteElement(odd, &item)), "\r\n<Line1 id=\"4\" label=\"q&quot;\"></Line1>\r\n");

    // Only the first slot is filled; the second must still be written, as an Item with id 0 and an
    // empty label, so that positions survive.
    Bag bag = {};
    bag.any[0] = {1, "a", 0};
    EXPECT_EQ(Take(qxcfg::WriteElement(kBagSpec, &bag)),
              "<Bag>\r\n<Item id=\"1\" label=\"a\"/>\r\n<Item id=\"0\" label=\"\"/>\r\n</Bag>\r\n");
}

TEST(ConfigSchemaWriter, TextsAreReadWithinTheirField) {
    qxtest::Guarded<Probe> p;
    memset(&p.value, 'A', sizeof p.value);  // no NUL anywhere in the record
    // The fill pattern has also set the count to 0x41414141, so it needs a value within the three
    // slots before the writer uses it. The fields without a NUL must then give exactly eight and
    // six letters.
    p.value.itemCount = 2;
    std::string text = Take(qxcfg::WriteElement(kProbeSpec, &p.value));
    EXPECT_NE(text.find("Text=\"AAAAAAAA\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("label=\"AAAAAA\"/>"), std::string::npos);
    EXPECT_TRUE(p.Intact());
    EXPECT_TRUE(qxtest::WellFormedGbk(text));
}

// The narrow fields are compared as int32_t, so that -1 for the signed one and 65535 for the
// unsigned one stay different.
struct ConvCase {
    const char* attrs;
    int32_t i16, u16, u8;
    uint32_t u32, u32d;
};

TEST(ConfigSchemaReader, NumbersKeepTheLowBitsOfTheirConversion) {
    // Narrow fields lose their high bits: 70000 - 65536 = 4464 and 300 - 256 = 44. The 32-bit
    // conversions stop at their limit instead: 99999999999 gives 4294967295 and not its low bits
    // 1215752191, and the signed U32d stops at 2147483647. Reading ends at the first character
    // that is no digit, so " 12z" is 12 and "x" is 0.
    const ConvCase cases[] = {
        {"I16=\"70000\" U16=\"70000\" U8=\"300\" U32=\"-1\" U32d=\"4294967295\"", 4464, 4464, 44, 4294967295u, 2147483647u},
        {"I16=\"-1\" U16=\"-1\" U8=\"-1\" U32=\"99999999999\" U32d=\"-1\"", -1, 65535, 255, 4294967295u, 4294967295u},
        {"I16=\"x\" U16=\" 12z\" U8=\"\" U32=\"3232235777\" U32d=\"-2147483648\"", 0, 12, 0, 3232235777u, 2147483648u},
    };
    for (const ConvCase& c : cases) {
        Probe p = {};
        ASSERT_EQ(qxtest::ReadFirst(kProbeSpec, std::string("<Probe ") + c.attrs + "/>", &p), 0);
        EXPECT_EQ(p.i16, c.i16) << c.attrs;
        EXPECT_EQ(p.u16, c.u16) << c.attrs;
        EXPECT_EQ(p.u8, c.u8) << c.attrs;
        EXPECT_EQ(p.u32, c.u32) << c.attrs;
        EXPECT_EQ(p.u32d, c.u32d) << c.attrs;
    }
}

TEST(ConfigSchemaReader, AttributeRules) {
    Probe p = SampleProbe();
    // The last argument 1 keeps the existing record, so a field the text does not name shows its
    // sample value. Entities are decoded before the text is cut: the eight characters "&'<>xyz
    // lose only the z in a field of eight bytes.
    ASSERT_EQ(qxtest::ReadFirst(kProbeSpec,
                                "<Probe Rate=\"30\" Version=\"9.9.9.9.9.9\" WriteOnly=\"8\" ReadOnly=\"12\" Hook=\"5\" "
                                "Unknown=\"1\" TZ=\" 1: 2: 3\" Text=\"&quot;&amp;&apos;&lt;&gt;xyz\"/>",
                                &p, 1),
              0);
    EXPECT_EQ(p.rate, 30);  // one value, two fields
    EXPECT_EQ(p.rateCopy, 30);
    EXPECT_STREQ(p.version, "9.9.9.9.9");  // read into the field, cut to 9
    EXPECT_EQ(p.writeOnly, 3);             // not read
    EXPECT_EQ(p.readOnly, 12);
    EXPECT_EQ(p.hookValue, 1005);
    EXPECT_EQ(std::vector<int>({p.tz[0], p.tz[1], p.tz[2]}), std::vector<int>({1, 2, 3}));
    EXPECT_STREQ(p.text, "\"&'<>xy");
    EXPECT_EQ(p.i32, -5);  // absent: kept (keepExisting: no zeroing, no defaults)
    // I32 is absent, so its bit stays clear although the field holds a kept value.
    EXPECT_EQ(p.seen, kSeenText);
    EXPECT_EQ(p.prepared, 101);
}

TEST(ConfigSchemaReader, ZeroingAndDefaultsFollowKeepExisting) {
    Probe p = SampleProbe();
    ASSERT_EQ(qxtest::ReadFirst(kProbeSpec, "<Probe I16=\"2\"/>", &p, 0), 0);
    EXPECT_EQ(p.i32, 5);  // default
    EXPECT_STREQ(p.text, "dflt");
    EXPECT_EQ(p.i16, 2);
    EXPECT_EQ(p.rate, 0);  // zeroed
    EXPECT_EQ(p.itemCount, 0);
    // Setting a default does not count as seeing the attribute: i32 and text were both filled just
    // now, and no bit is set.
    EXPECT_EQ(p.seen, 0u);
    EXPECT_EQ(p.prepared, 100);

    // The sample is built anew because the first read has cleared it. With keep set, I32 alone
    // changes and text keeps "a<b" instead of taking its default.
    p = SampleProbe();
    ASSERT_EQ(qxtest::ReadFirst(kProbeSpec, "<Probe I32=\"1\"/>", &p, 1), 0);
    EXPECT_EQ(p.i32, 1);
    EXPECT_STREQ(p.text, "a<b");
    EXPECT_EQ(p.rate, 25);
    EXPECT_EQ(p.seen, kSeenI32);
}

TEST(ConfigSchemaReader, ChildRules) {
    Probe p = {};
    // Only direct children count, so the Item with id 77 inside Junk is not taken. The second
    // Member has no id, so the 5 of the first one remains beside the new label.
    ASSERT_EQ(qxtest::ReadFirst(kProbeSpec,
                                "<Probe><Other/><Item id=\"1\"/><Junk><Item id=\"77\"/></Junk><Item id=\"2\" label=\"toolong\"/>"
                                "<Item id=\"3\"/><Item id=\"4\"/>"
                                "<Member id=\"5\" label=\"a\"/><Member label=\"b\"/>"
                                "<First id=\"6\"/><First id=\"7\"/><Opt v=\"9\"/></Probe>",
                                &p),
              0);
    EXPECT_EQ(p.itemCount, 3);  // the fourth Item is not read, others are skipped and not counted
    EXPECT_EQ(std::vector<int>({p.items[0].id, p.items[1].id, p.items[2].id}), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(std::vector<int>({p.items[0].pos, p.items[1].pos, p.items[2].pos}), std::vector<int>({0, 1, 2}));
    EXPECT_STREQ(p.items[1].label, "toolo");
    EXPECT_EQ(p.member.id, 5);  // read again over the same member
    EXPECT_STREQ(p.member.label, "b");
    EXPECT_EQ(p.first.id, 6);  // only the first
    EXPECT_EQ(p.optional, 9);

    // Three elements meet two slots: Zed takes the first although the spec says Item, and the last
    // one is dropped.
    Bag bag = {};
    ASSERT_EQ(qxtest::ReadFirst(kBagSpec, "<Bag><Zed id=\"1\"/><Item id=\"2\"/><Item id=\"3\"/></Bag>", &bag), 0);
    EXPECT_EQ(bag.any[0].id, 1);  // whatever the names
    EXPECT_EQ(bag.any[1].id, 2);

    // An empty element handle is an error and not an empty section.
    EXPECT_EQ(qxcfg::ReadElement(kProbeSpec, qxcfg::XmlElem(), &p), -1);
}

TEST(ConfigSchemaReader, EntryRunsTheFirstElementOfItsName) {
    qxtest::TraceCapture trace;
    Probe p = {};
    // The search goes down into elements in document order, so the Probe nested in a is found
    // before the one that follows a.
    EXPECT_EQ(QX_CFG_READ_ENTRY(kProbeSpec, &p, "<a><Probe I16=\"1\"/></a><Probe I16=\"2\"/>"), 0);
    EXPECT_EQ(p.i16, 1);
    // The three failures are a text without the element, a text that does not parse and a null
    // record. Together they leave a single trace line, so not each of them is traced.
    EXPECT_EQ(QX_CFG_READ_ENTRY(kProbeSpec, &p, "<a/>"), -1);
    EXPECT_EQ(QX_CFG_READ_ENTRY(kProbeSpec, &p, "<a"), -1);
    EXPECT_EQ(QX_CFG_READ_ENTRY(kProbeSpec, nullptr, "<Probe/>"), -1);
    EXPECT_EQ(trace.Lines(), 1);
    int32_t seen = 0;
    EXPECT_EQ(QX_CFG_READ_ENTRY_WITH("Opt", &OptRead, &seen, "<x><Opt v=\"3\"/></x>"), 0);
    EXPECT_EQ(seen, 3);
}

TEST(ConfigSchemaFixpoint, ProbeAndPositionalLists) {
    qxtest::FixpointOptions opt;
    // The two fields behind hooks get chosen values. Keeping hookValue near 1000 avoids an
    // overflow when the write hook subtracts 1000, and -3 is stored as 997. For optional, 0 covers
    // the element that is left out and INT32_MIN the longest number.
    opt.customize = [](void* p, qxtest::SpecFiller& f) {
        auto* probe = static_cast<Probe*>(p);
        probe->hookValue = 1000 + f.Pick<int32_t>({-3, 0, 8});
        probe->optional = f.Pick<int32_t>({0, 1, INT32_MIN});
    };
    qxtest::ExpectTextFixpoint<Probe>(
        kProbeSpec, [](const Probe* p) { return qxcfg::WriteElement(kProbeSpec, p); },
        [](Probe* p, const char* xml) { return QX_CFG_READ_ENTRY(kProbeSpec, p, xml, 1); }, opt);
    qxtest::ExpectTextFixpoint<Bag>(
        kBagSpec, [](const Bag* b) { return qxcfg::WriteElement(kBagSpec, b); },
        [](Bag* b, const char* xml) { return QX_CFG_READ_ENTRY(kBagSpec, b, xml); });
}

TEST(ConfigSchemaHostile, OversizedValuesAndListsStayInsideTheRecord) {
    const std::string huge(64 * 1024, 'g');
    std::string items;
    for (int i = 0; i < 3000; ++i) items += "<Item id=\"" + std::to_string(i) + "\" label=\"" + huge.substr(0, 100) + "\"/>";
    // Each text strains one limit: field sizes, the list size, a lone lead byte at the end of a
    // value, a two-byte character across the cut, and a list without a count. 0xD6 opens a
    // two-byte GBK character and 0xD0 completes it.
    const std::string texts[] = {
        "<Probe Text=\"" + huge + "\" T=\"" + huge + "\" I32=\"" + std::string(70000, '7') + "\"/>",
        "<Probe>" + items + "</Probe>",
        "<Probe Text=\"abcdef\xD6\"><Item label=\"abcd\xD6\"/><Member label=\"\xD6\"/></Probe>",
        "<Probe Text=\"abcdef\xD6\xD0zz\"/>",
        "<Bag>" + items + "</Bag>",
    };
    for (const std::string& text : texts) {
        qxtest::TraceCapture trace;
        qxtest::Guarded<Probe> p;
        qxtest::Guarded<Bag> bag;
        // Every text goes through both specs, and only the one whose element it contains can
        // succeed, hence the "or" below. The guards are checked for both records in either case.
        int probeRead = qxtest::ReadFirst(kProbeSpec, text, &p.value);
        int bagRead = qxtest::ReadFirst(kBagSpec, text, &bag.value);
        EXPECT_TRUE(probeRead == 0 || bagRead == 0);
        EXPECT_TRUE(p.Intact());
        EXPECT_TRUE(bag.Intact());
        // A length below the field size proves that the field holds its NUL.
        EXPECT_LT(strnlen(p.value.text, sizeof p.value.text), sizeof p.value.text);
        EXPECT_LE(p.value.itemCount, 3);
        // Whatever was read writes back as well-formed text (a lone lead byte is left out).
        EXPECT_TRUE(qxtest::WellFormedGbk(Take(qxcfg::WriteElement(kProbeSpec, &p.value))));
    }
    qxtest::Guarded<Probe> p;
    ASSERT_EQ(qxtest::ReadFirst(kProbeSpec, texts[0], &p.value), 0);
    EXPECT_STREQ(p.value.text, "ggggggg");
    // Seventy thousand sevens stop at the largest int32_t.
    EXPECT_EQ(p.value.i32, INT32_MAX);
    ASSERT_EQ(qxtest::ReadFirst(kProbeSpec, texts[2], &p.value), 0);
    // These seven bytes fit the field exactly, so nothing is cut and the lead byte stays as it was
    // given.
    EXPECT_STREQ(p.value.text, "abcdef\xD6");  // a lone lead byte that the value itself ends with
    EXPECT_STREQ(p.value.items[0].label, "abcd\xD6");
    ASSERT_EQ(qxtest::ReadFirst(kProbeSpec, texts[3], &p.value), 0);
    // Seven bytes would end between 0xD6 and 0xD0, so the cut moves back to six.
    EXPECT_STREQ(p.value.text, "abcdef");  // the cut does not split the pair

    // The writer drops the lone lead byte that the reader keeps: "ab" and 0xD6 come out as "ab",
    // and in the label the complete pair stays while the third byte goes.
    Probe lone = {};
    strcpy(lone.text, "ab\xD6");
    strcpy(lone.first.label, "\xD6\xD0\xD6");
    std::string text = Take(qxcfg::WriteElement(kProbeSpec, &lone));
    EXPECT_NE(text.find("Text=\"ab\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("label=\"\xD6\xD0\"/>"), std::string::npos);
}

// The example of the header's guide, as a later section would write it.
struct Point {
    int32_t x, y;
};
struct Polygon {
    int32_t PointCnt;
    Point points[10];
};
// The suffix of x is two blanks, which is why the expected text has a double gap between x and y.
constexpr qxcfg::Attr kPointAttrs[] = {QX_NUM("x", Point, x).Suffix("  "), QX_NUM("y", Point, y).Suffix("")};
constexpr qxcfg::ElementSpec kPointSpec = qxcfg::Element("Point", qxcfg::Layout::Blanks, kPointAttrs).Record(sizeof(Point));
constexpr qxcfg::Attr kPolygonAttrs[] = {QX_NUM("PointCnt", Polygon, PointCnt).Suffix("")};
constexpr qxcfg::Child kPolygonChildren[] = {QX_LIST(Polygon, points, PointCnt, kPointSpec)};
constexpr qxcfg::ElementSpec kPolygonSpec = qxcfg::Element("Polygon__", qxcfg::Layout::Blanks, kPolygonAttrs)
                                                .Children(kPolygonChildren)
                                                .Record(sizeof(Polygon))
                                                .Zeroes(qxcfg::Zero::Always);

TEST(ConfigSchemaGuide, TheDocumentedExampleWritesAndReads) {
    Polygon poly = {};
    poly.PointCnt = 2;
    poly.points[0] = {1, 2};
    poly.points[1] = {3, -4};
    std::string text = Take(qxcfg::WriteElement(kPolygonSpec, &poly));
    EXPECT_EQ(text, "<Polygon__ PointCnt=\"2\">\r\n<Point x=\"1\"  y=\"2\"/>\r\n<Point x=\"3\"  y=\"-4\"/>\r\n</Polygon__>\r\n");
    Polygon back;
    // The pattern shows that the reader clears the record itself: the second Point has no y, and 0
    // is expected instead of 0x7F7F7F7F.
    memset(&back, 0x7F, sizeof back);
    ASSERT_EQ(qxtest::ReadFirst(kPolygonSpec, "<Polygon__ PointCnt=\"5\"><Point x=\"1\" y=\"2\"/><Other/><Point x=\"3\"/></Polygon__>", &back), 0);
    EXPECT_EQ(back.PointCnt, 2);  // the number of points taken, whatever PointCnt said
    EXPECT_EQ(back.points[1].x, 3);
    EXPECT_EQ(back.points[1].y, 0);
}

}  // namespace

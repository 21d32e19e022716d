// The message envelope: its builders byte for byte, the header reader's results, the body-cut
// retry, the alarm screen, the path lookup and the limits on texts from outside.
#include "session/XMLUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "log_capture.h"

namespace {

// What the built messages start with, including the line break before the declaration. It is
// spelled out here and not taken from the builders, so a change in their bytes is noticed.
const char kDecl[] = "\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n";

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Puts both parts directly below the root. The body is passed with its own MESSAGE_BODY tags, so a
// test can leave them out or break them.
std::string Envelope(const std::string& header, const std::string& body) {
    return std::string(kDecl) + "<XML_VELMOR>\n" + header + "\n" + body + "\n</XML_VELMOR>\n";
}

const std::string kHeader =
    "<MESSAGE_HEADER Msg_type=\"SYSTEM_CONTROL_MESSAGE\" Msg_code=\"1020\" Msg_flag=\"0\" Sessionid=\"7\" />";

// A message in a heap array of exactly its length + extra bytes, as the receive path hands it over.
struct Message {
    // Exactly text, terminating zero and extra bytes are allocated, so a memory checker can catch
    // a write past capacity. The extra room matters when a broken body is cut, because the
    // replacement may be longer than what it overwrites.
    Message(const std::string& text, size_t extra = 20) : capacity(text.size() + 1 + extra), data(new char[capacity]) {
        memcpy(data.get(), text.c_str(), text.size() + 1);
    }
    // Reads in place and may shorten data, so a Message should be read once. The three value
    // arrays are not initialised; tests that compare them after a failure rely on GetMessageHeader
    // having filled them.
    int Read() { return GetMessageHeader(data.get(), capacity, type, code, flag); }
    // Must stay declared before data: members are initialised in the order of their declaration,
    // and the allocation uses capacity.
    size_t capacity;
    std::unique_ptr<char[]> data;
    char type[kMessageHeaderValueSize];
    char code[kMessageHeaderValueSize];
    char flag[kMessageHeaderValueSize];
};

TEST(XmlMessageBuild, GoldenBytes) {
    char buf[1024];
    // Starts as true so that the check below proves the call clears it when the text fits.
    bool cut = true;
    int n = MakeXmlMessage(buf, sizeof buf, "USER_AUTH_MESSAGE", "CMD_USER_AUTH", "0",
                           "<USER_AUTH_PARAM User=\"\xb0\xa1\"/>", "", &cut);
    std::string expected = std::string(kDecl) +
                           "<XML_VELMOR>\n<MESSAGE_HEADER Msg_type=\"USER_AUTH_MESSAGE\" Msg_code=\"CMD_USER_AUTH\" "
                           "Msg_flag=\"0\" Sessionid=\"\"  />\n<MESSAGE_BODY>\n<USER_AUTH_PARAM User=\"\xb0\xa1\"/>\n"
                           "</MESSAGE_BODY>\n</XML_VELMOR>\n";
    EXPECT_EQ(expected, std::string(buf));
    EXPECT_EQ(static_cast<int>(expected.size()), n);
    EXPECT_FALSE(cut);

    // A null body gives the short MESSAGE_BODY element and no line break after the closing root
    // tag, unlike a message with a body. An empty body gives the same length.
    n = MakeXmlMessage(buf, sizeof buf, "SYSTEM_CONTROL_MESSAGE", "1020", "0", nullptr, "42");
    expected = std::string(kDecl) +
               "<XML_VELMOR>\n<MESSAGE_HEADER Msg_type=\"SYSTEM_CONTROL_MESSAGE\" Msg_code=\"1020\" Msg_flag=\"0\" "
               "Sessionid=\"42\"  />\n<MESSAGE_BODY/>\n</XML_VELMOR>";
    EXPECT_EQ(expected, std::string(buf));
    EXPECT_EQ(static_cast<int>(expected.size()), n);
    EXPECT_EQ(n, MakeXmlMessage(buf, sizeof buf, "SYSTEM_CONTROL_MESSAGE", "1020", "0", "", "42"));

    std::string s;
    // The string builder writes no spaces before the end of the header element where the buffer
    // builder writes two, so the two expected texts cannot be shared.
    n = MakeXmlMessageString(s, "SYSTEM_CONTROL_MESSAGE", "1020", "0", "<A/>", "42");
    EXPECT_EQ(std::string(kDecl) +
                  "<XML_VELMOR>\n<MESSAGE_HEADER Msg_type=\"SYSTEM_CONTROL_MESSAGE\" Msg_code=\"1020\" Msg_flag=\"0\" "
                  "Sessionid=\"42\"/>\n<MESSAGE_BODY>\n<A/>\n</MESSAGE_BODY>\n</XML_VELMOR>\n",
              s);
    EXPECT_EQ(static_cast<int>(s.size()), n);

    std::string viaCode;
    // The numeric code must come out exactly as the text "1020" does, so both ways of naming a
    // code give one and the same message.
    n = MakeXmlMessageStringCode(viaCode, "SYSTEM_CONTROL_MESSAGE", 1020, "0", nullptr, "42");
    MakeXmlMessageString(s, "SYSTEM_CONTROL_MESSAGE", "1020", "0", nullptr, "42");
    EXPECT_EQ(s, viaCode);
    EXPECT_EQ(std::string(kDecl) +
                  "<XML_VELMOR>\n<MESSAGE_HEADER Msg_type=\"SYSTEM_CONTROL_MESSAGE\" Msg_code=\"1020\" Msg_flag=\"0\" "
                  "Sessionid=\"42\"/>\n<MESSAGE_BODY/>\n</XML_VELMOR>",
              viaCode);
    EXPECT_EQ(static_cast<int>(viaCode.size()), n);
}

TEST(XmlMessageBuild, TextTooLongIsCutAndSaysSo) {
    char full[1024];
    // The length of the uncut text, from which the sizes at the edge are derived: a buffer of
    // length bytes loses the last character to the terminating zero, and length + 1 is the first
    // that holds it all.
    const int length = MakeXmlMessage(full, sizeof full, "T", "C", "0", "<BODY/>", "");
    for (int size : {1, 2, 100, length, length + 1}) {
        SCOPED_TRACE(size);
        // The eight bytes behind the stated size are a guard zone; the first of them is checked to
        // still hold its mark.
        std::vector<char> buf(static_cast<size_t>(size) + 8, '#');
        bool cut = false;
        const int n = MakeXmlMessage(buf.data(), size, "T", "C", "0", "<BODY/>", "", &cut);
        // The result is the number of characters written, not the number wanted. Size 1 gives 0
        // and only the terminating zero, so a caller has to look at cut to learn that text was
        // lost.
        EXPECT_EQ(std::min(length, size - 1), n);
        EXPECT_EQ(0, buf[static_cast<size_t>(n)]);
        EXPECT_EQ('#', buf[static_cast<size_t>(size)]);  // nothing written past size
        EXPECT_EQ(std::string(full, static_cast<size_t>(n)), std::string(buf.data()));
        EXPECT_EQ(size <= length, cut);
    }
}

TEST(XmlMessageHeader, ResultTable) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        const char* type;
        const char* code;
        const char* flag;
    };
    // Values are filled even when the result is negative: a missing type gives -3 with the code
    // and flag still read. The checks run in the order type, code, flag, and an empty value counts
    // as missing. The root tags are first looked for as plain text, which is why tags inside a
    // comment get past -1 and end at -2 for want of a root element.
    const std::vector<Case> cases = {
        {"whole envelope", Envelope(kHeader, "<MESSAGE_BODY/>"), 0, "SYSTEM_CONTROL_MESSAGE", "1020", "0"},
        {"no <XML_VELMOR>", "<X>" + kHeader + "</XML_VELMOR>", -1, "", "", ""},
        {"no </XML_VELMOR>", "<XML_VELMOR>" + kHeader + "</X>", -1, "", "", ""},
        {"no MESSAGE_HEADER", Envelope("<HEADER Msg_type=\"T\"/>", "<MESSAGE_BODY/>"), -2, "", "", ""},
        {"header below the root's children",
         Envelope("<WRAP>" + kHeader + "</WRAP>", "<MESSAGE_BODY/>"), -2, "", "", ""},
        {"no root element", "<!-- <XML_VELMOR> </XML_VELMOR> -->", -2, "", "", ""},
        {"type missing", Envelope("<MESSAGE_HEADER Msg_code=\"1\" Msg_flag=\"0\"/>", ""), -3, "", "1", "0"},
        {"type empty", Envelope("<MESSAGE_HEADER Msg_type=\"\" Msg_code=\"1\" Msg_flag=\"0\"/>", ""), -3, "", "1", "0"},
        {"code empty", Envelope("<MESSAGE_HEADER Msg_type=\"T\" Msg_code=\"\" Msg_flag=\"0\"/>", ""), -4, "T", "", "0"},
        {"flag missing", Envelope("<MESSAGE_HEADER Msg_type=\"T\" Msg_code=\"1\"/>", ""), -5, "T", "1", ""},
        {"names are case-sensitive",
         Envelope("<MESSAGE_HEADER msg_type=\"T\" Msg_code=\"1\" Msg_flag=\"0\"/>", ""), -3, "", "1", "0"},
        {"negative flag", Envelope("<MESSAGE_HEADER Msg_type=\"T\" Msg_code=\"1\" Msg_flag=\"-3\"/>", ""), 0, "T", "1",
         "-3"},
        // The parser refuses a repeated attribute, so such a header is not read at all.
        {"repeated attribute",
         Envelope("<MESSAGE_HEADER Msg_type=\"A\" Msg_type=\"B\" Msg_code=\"1\" Msg_flag=\"0\"/>", "<MESSAGE_BODY/>"),
         -1, "", "", ""},
        {"header itself broken", Envelope("<MESSAGE_HEADER Msg_type=\"T\" <", "<MESSAGE_BODY>x</MESSAGE_BODY>"), -1, "",
         "", ""},
        {"broken and no body", Envelope(kHeader, "<BODY>&#xZZ;</BODY>"), -1, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, because reading may rewrite the message.
        Message m(c.text);
        EXPECT_EQ(c.result, m.Read());
        EXPECT_STREQ(c.type, m.type);
        EXPECT_STREQ(c.code, m.code);
        EXPECT_STREQ(c.flag, m.flag);
    }
}

TEST(XmlMessageHeader, ReadsWhatTheBuildersWrote) {
    char buf[1024];
    MakeXmlMessage(buf, sizeof buf, "USER_AUTH_MESSAGE", "CMD_USER_AUTH", "0", "", "");
    // The builder's own bytes go back through the reader, so the two must agree on names and
    // layout. Here both the session id and the body are empty, which must not count as an error.
    Message a(buf);
    EXPECT_EQ(0, a.Read());
    EXPECT_STREQ("USER_AUTH_MESSAGE", a.type);
    EXPECT_STREQ("CMD_USER_AUTH", a.code);
    EXPECT_STREQ("0", a.flag);

    std::string s;
    // The string builder lays the header out differently from the buffer builder, and the reader
    // has to take both. The code comes back as text.
    MakeXmlMessageStringCode(s, "SYSTEM_CONTROL_MESSAGE", 1048, "0", "<TIME/>", "9");
    Message b(s);
    EXPECT_EQ(0, b.Read());
    EXPECT_STREQ("1048", b.code);
}

TEST(XmlMessageHeader, LongValueIsCutTo255) {
    // The value is 45 characters too long, yet the result stays 0: the cut is not reported, and
    // the array keeps a terminating zero after the 255 characters.
    const std::string longType(300, 'T');
    Message m(Envelope("<MESSAGE_HEADER Msg_type=\"" + longType + "\" Msg_code=\"1\" Msg_flag=\"0\"/>", ""));
    EXPECT_EQ(0, m.Read());
    EXPECT_EQ(longType.substr(0, 255), std::string(m.type));
}

TEST(XmlMessageHeader, BodyThatDoesNotParseIsCutAway) {
    // Three different reasons to fail: the parser's refusal of a reference, tags that do not
    // match, and depth beyond the limit on outside texts. In each the header is intact, so
    // dropping the body is enough to read it.
    const std::vector<std::pair<const char*, std::string>> bodies = {
        {"a character the parser refuses", "<MESSAGE_BODY>\n<A>&#xZZ;</A>\n</MESSAGE_BODY>"},
        {"an element left open", "<MESSAGE_BODY>\n<A><B></A>\n</MESSAGE_BODY>"},
        {"nested too deep", "<MESSAGE_BODY>" + Repeat("<A>", 80) + Repeat("</A>", 80) + "</MESSAGE_BODY>"},
    };
    for (const auto& b : bodies) {
        SCOPED_TRACE(b.first);
        LogCapture log;
        const std::string text = Envelope(kHeader, b.second);
        Message m(text);
        EXPECT_EQ(0, m.Read());
        EXPECT_STREQ("SYSTEM_CONTROL_MESSAGE", m.type);
        EXPECT_STREQ("1020", m.code);
        EXPECT_STREQ("0", m.flag);
        // The cut is made in the caller's array, so what a later reader of the message sees is the
        // shortened text.
        const std::string cut = m.data.get();
        // Everything before the body tag stays as received. From there on an empty body and the
        // closing root tag replace the rest, and the line breaks that stood there are gone.
        EXPECT_EQ(text.substr(0, text.find("<MESSAGE_BODY>")) + "<MESSAGE_BODY></MESSAGE_BODY></XML_VELMOR>", cut);
        EXPECT_TRUE(log.Contains("ixmlParseBuffer message failed, clear msg boday and try again: ")) << log.Text();
    }
}

TEST(XmlMessageHeader, BodyCutStaysInsideTheArray) {
    // From the body tag on, 28 characters; the cut writes 43 bytes there.
    const std::string text = "<XML_VELMOR>" + kHeader + "<MESSAGE_BODY><</XML_VELMOR>";
    const size_t tail = text.size() - text.find("<MESSAGE_BODY>") + 1;  // with the terminating zero
    ASSERT_EQ(29u, tail);
    // The room from the body tag on is 29 + extra. With 13 that is 42 bytes, one too few for the
    // replacement and its zero, so the read fails and the array is not overrun; with 14 it is
    // exactly 43.
    for (size_t extra : {size_t{0}, size_t{13}, size_t{14}, size_t{20}}) {
        SCOPED_TRACE(extra);
        Message m(text, extra);
        EXPECT_EQ(tail + extra >= 43 ? 0 : -1, m.Read());
    }
}

TEST(XmlMessageHeader, AlarmReportScreen) {
    LogCapture log;
    const std::string alarmHeader =
        "<MESSAGE_HEADER Msg_type=\"ALARM_REPORT_MESSAGE\" Msg_code=\"1\" Msg_flag=\"0\" Sessionid=\"1\"/>";
    const std::string item = "<MESSAGE_BODY><ALARM_REPORT_PARAM><ALARM_ITEM/></ALARM_REPORT_PARAM></MESSAGE_BODY>";

    // A proper report passes first, which shows that the refusals below come from the bodies and
    // not from the header they share.
    Message good(Envelope(alarmHeader, item));
    EXPECT_EQ(0, good.Read());
    EXPECT_STREQ("ALARM_REPORT_MESSAGE", good.type);

    // This text parses without trouble. It is refused only because an alarm report has to carry
    // something in its body.
    Message empty(Envelope(alarmHeader, "<MESSAGE_BODY></MESSAGE_BODY>"));
    EXPECT_EQ(-1, empty.Read());
    EXPECT_TRUE(log.Contains("GetMessageHeader detect bad ALARM_REPORT_MESSAGE message, msg body is empty"));

    // The body is not empty here; the doubled quote after the value is what gets it refused.
    Message doubled(Envelope(alarmHeader, "<MESSAGE_BODY><ALARM_INFO Alarm_code=\"0\"\"/></MESSAGE_BODY>"));
    EXPECT_EQ(-1, doubled.Read());
    // The colon sets this line apart from the one about the empty body, which goes on with a
    // comma, so the earlier entry in the same log cannot satisfy this check.
    EXPECT_TRUE(log.Contains("GetMessageHeader detect bad ALARM_REPORT_MESSAGE message: "));

    // Cutting a broken alarm body leaves an empty body, which the screen refuses in turn.
    Message broken(Envelope(alarmHeader, "<MESSAGE_BODY><ALARM_ITEM></MESSAGE_BODY>"));
    EXPECT_EQ(-1, broken.Read());

    // The screen is for alarm reports only.
    Message other(Envelope(kHeader, "<MESSAGE_BODY></MESSAGE_BODY>"));
    EXPECT_EQ(0, other.Read());
}

TEST(XmlMessageHeader, SecretsAreMaskedInLogLines) {
    LogCapture log;
    // The closing root tag is left out on purpose, to reach a failure that writes a log line while
    // a password is in the message.
    Message m("<XML_VELMOR><MESSAGE_HEADER Msg_type=\"USER_AUTH_MESSAGE\"/><MESSAGE_BODY>"
              "<USER_AUTH_PARAM Password=\"hunter2\"/></MESSAGE_BODY>");
    EXPECT_EQ(-1, m.Read());
    // Proves that a line was logged at all. Without it the next check would also pass on an empty
    // log.
    EXPECT_TRUE(log.Contains("</XML_VELMOR> not found"));
    EXPECT_FALSE(log.Contains("hunter2")) << log.Text();
}

class XmlPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two POS elements with different StartPos values show which one a lookup returns, and a
        // text node with the same value "POS" tells element lookups from node lookups.
        const std::string text = Envelope(kHeader,
                                          "<MESSAGE_BODY><POS StartPos=\"5\"/><NAME>POS</NAME><POS StartPos=\"6\"/>"
                                          "</MESSAGE_BODY>");
        // The parsed tree keeps its own copies, so the local text may go away after SetUp. A fatal
        // failure here keeps the test body from running with a null root.
        ASSERT_EQ(XmlParseResult::kParsed, ParseUntrustedXml(m_doc, text.c_str()));
        m_root = m_doc.RootElement();
        ASSERT_NE(nullptr, m_root);
    }
    TiXmlDocument m_doc;
    // Points into m_doc, which owns the node; it must not be deleted and is valid only as long as
    // the document is.
    TiXmlElement* m_root = nullptr;
};

TEST_F(XmlPathTest, FindsTheFirstMatchAlongThePath) {
    TiXmlElement* pos = FindChildElementByPath(m_root, "MESSAGE_BODY/POS");
    ASSERT_NE(nullptr, pos);
    EXPECT_STREQ("5", pos->Attribute("StartPos"));
    // Empty pieces of a path are skipped, so a doubled or trailing slash finds the same node as
    // the plain path.
    EXPECT_EQ(pos, FindChildByPath(m_root, "MESSAGE_BODY//POS"));
    EXPECT_EQ(pos, FindChildByPath(m_root, "MESSAGE_BODY/POS/"));
    EXPECT_EQ(m_root->FirstChildElement("MESSAGE_HEADER"), FindChildByPath(m_root, "MESSAGE_HEADER"));
    // Selects the overload for const nodes, which has to find the same node.
    const TiXmlNode* constRoot = m_root;
    EXPECT_EQ(pos, FindChildByPath(constRoot, "MESSAGE_BODY/POS"));

    EXPECT_EQ(nullptr, FindChildByPath(m_root, "POS"));  // only the root's own children
    EXPECT_EQ(nullptr, FindChildByPath(m_root, "MESSAGE_BODY/pos"));
    EXPECT_EQ(nullptr, FindChildByPath(m_root, "MESSAGE_BODY/POS/X"));
    // The cast picks one overload; a bare nullptr would fit the const and the non-const version
    // equally well. A null start gives a null result.
    EXPECT_EQ(nullptr, FindChildByPath(static_cast<TiXmlNode*>(nullptr), "MESSAGE_BODY"));
}

TEST_F(XmlPathTest, ElementLookupSkipsOtherNodes) {
    // The text node "POS" below NAME matches by value but is no element.
    TiXmlNode* text = FindChildByPath(m_root, "MESSAGE_BODY/NAME/POS");
    ASSERT_NE(nullptr, text);
    EXPECT_NE(nullptr, text->ToText());
    EXPECT_EQ(nullptr, FindChildElementByPath(m_root, "MESSAGE_BODY/NAME/POS"));
}

TEST(XmlSplitPath, Pieces) {
    struct Case {
        const char* text;
        const char* separator;
        bool skipEmpty;
        std::vector<std::string> pieces;
    };
    // With skipEmpty off, each separator divides two pieces even if one is empty: "A//B/" gives
    // four, with one between the slashes and one after the last. An empty text is then a single
    // empty piece, and with skipEmpty on it gives none.
    const std::vector<Case> cases = {
        {"A/B", "/", true, {"A", "B"}},
        {"A//B/", "/", true, {"A", "B"}},
        {"A//B/", "/", false, {"A", "", "B", ""}},
        {"/A", "/", false, {"", "A"}},
        {"", "/", true, {}},
        {"", "/", false, {""}},
        {"A::B", "::", true, {"A", "B"}},
        {"AB", "/", true, {"AB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Pieces are appended to what the vector holds, and the returned count covers only the new
        // ones.
        std::vector<std::string> out = {"kept"};
        EXPECT_EQ(static_cast<int>(c.pieces.size()), SplitPath(c.text, c.separator, c.skipEmpty, out));
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(expected, out);
    }
}

TEST(XmlLimits, NestingBound) {
    // The inner B counts as a level too: 63 + 1 = 64 is the deepest text accepted, and 64 + 1 = 65
    // is refused.
    TiXmlDocument deepest;
    EXPECT_EQ(XmlParseResult::kParsed,
              ParseUntrustedXml(deepest, (Repeat("<A>", 63) + "<B/>" + Repeat("</A>", 63)).c_str()));
    TiXmlDocument tooDeep;
    EXPECT_EQ(XmlParseResult::kRefused,
              ParseUntrustedXml(tooDeep, (Repeat("<A>", 64) + "<B/>" + Repeat("</A>", 64)).c_str()));
    // A refused text leaves no partial tree in the document.
    EXPECT_EQ(nullptr, tooDeep.FirstChild());
    // Siblings do not add up.
    TiXmlDocument wide;
    EXPECT_EQ(XmlParseResult::kParsed, ParseUntrustedXml(wide, ("<R>" + Repeat("<A><B/></A>", 1000) + "</R>").c_str()));
}

// End tags that the parser does not read as end tags must not lower the count, and nesting the
// parser never recurses into must not raise it.
TEST(XmlLimits, NestingCountedAsTheParserReadsIt) {
    // Each of these hides three end tags where the parser takes them as plain characters. A scan
    // that counted them would come out three levels too low.
    const std::vector<std::pair<const char*, std::string>> hiders = {
        {"attribute value", "<H v=\"</A></A></A>\">x</H>"},
        {"single-quoted value", "<H v='</A></A></A>'/>"},
        {"character reference", "<H>&#x</A></A></A>x;</H>"},
        {"comment", "<!--</A></A></A>-->"},
        {"CDATA", "<![CDATA[</A></A></A>]]>"},
        {"declaration", "<?xml version=\"</A></A></A>\"?>"},
    };
    for (const auto& h : hiders) {
        SCOPED_TRACE(h.first);
        // The hider, then an element: 61 + 2 (H holds the element or stands beside it) + 1.
        const std::string inner = h.second + "<B><C/></B>";
        // With B and C inside, 62 outer elements make 64 levels and 63 make 65. If the hidden end
        // tags counted, the second text would look like 62 levels and get through.
        const std::string fits = Repeat("<A>", 62) + inner + Repeat("</A>", 62);
        const std::string over = Repeat("<A>", 63) + inner + Repeat("</A>", 63);
        TiXmlDocument a, b;
        EXPECT_EQ(XmlParseResult::kParsed, ParseUntrustedXml(a, fits.c_str())) << a.ErrorDesc();
        EXPECT_EQ(XmlParseResult::kRefused, ParseUntrustedXml(b, over.c_str()));
    }
    // The opposite mistake: 300 start tags that are only comment, character data or attribute
    // value. The real depth is 2, R and V, so the text must be accepted.
    const std::string flat = "<R><!--" + Repeat("<A>", 100) + "--><![CDATA[" + Repeat("<A>", 100) + "]]><V v=\"" +
                             Repeat("<A>", 100) + "\"/></R>";
    TiXmlDocument doc;
    EXPECT_EQ(XmlParseResult::kParsed, ParseUntrustedXml(doc, flat.c_str()));
}

// The scan must see at least the nesting and attributes the parser builds; texts are pieced
// together at random from the tokens where the two could part ways.
TEST(XmlLimits, ScanSeesWhatTheParserBuilds) {
    const std::vector<std::string> tokens = {
        "<a>", "</a>", "<b>", "</b>", "<a/>", "<b x='1'>", "<a y=\"2\" z='3'/>", "<!--", "-->", "<![CDATA[", "]]>",
        "<?xml version='", "<?XML encoding=\"", "?>", "'", "\"", ">", "<", "/", "&#x", "x;", "&#", "#;", "&amp;", "text",
        " ", "\n", "=", "<!DOCTYPE ", "</a >", "</b\t>", "<a", "<b", "<_q>", "</_q>", "<\xb0\xa1>", "</\xb0\xa1>", "&",
        "<1>", "< a>", "</", "/>", "a=b", "a=b'", "version=", "<?x?>"};
    // The fixed seed makes every run build the same texts, so a failure can be repeated.
    std::mt19937 rng(20240601);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = 1 + static_cast<int>(rng() % 30); n > 0; --n) text += tokens[rng() % tokens.size()];
        TiXmlDocument doc;
        // Calls the parser directly, since ParseUntrustedXml could refuse a text before there is
        // anything to compare. Its errors are ignored on purpose: a tree built up to the error
        // counts as well.
        doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        XmlTextShape built;
        // Walks the tree with a list of its own in place of recursion. The document starts at
        // depth 0, so a root element is at 1, the way the bound counts.
        std::vector<std::pair<const TiXmlNode*, int>> todo = {{&doc, 0}};
        while (!todo.empty()) {
            // Copies the entry, as pop_back on the next line would leave a reference dangling.
            const auto [node, depth] = todo.back();
            todo.pop_back();
            for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling()) {
                const TiXmlElement* e = c->ToElement();
                // Comments, text and other nodes do not nest, so they keep the depth of their
                // parent.
                const int d = e ? depth + 1 : depth;
                if (e) {
                    int attributes = 0;
                    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) ++attributes;
                    built.depth = std::max(built.depth, d);
                    // The largest number on any one element, not the sum over the text.
                    built.attributes = std::max(built.attributes, attributes);
                }
                todo.emplace_back(c, d);
            }
        }
        const XmlTextShape scanned = ScanXmlTextShape(text.c_str());
        // The scan may count more than the parser builds, which only refuses a text too many.
        // Counting less would let a text past the limits, so only that fails, and the text is
        // printed.
        ASSERT_LE(built.depth, scanned.depth) << text;
        ASSERT_LE(built.attributes, scanned.attributes) << text;
    }
}

TEST(XmlLimits, AttributeBound) {
    // Numbers the names so that no two are alike; the parser refuses a repeated attribute, which
    // would hide the limit being tested.
    auto element = [](int n) {
        std::string s = "<A";
        for (int i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=\"\"";
        return s + "/>";
    };
    TiXmlDocument fits, over;
    // The bound applies to the attributes of a single element: 256 are accepted and the 257th
    // makes the text refused.
    EXPECT_EQ(XmlParseResult::kParsed, ParseUntrustedXml(fits, element(256).c_str()));
    EXPECT_EQ(XmlParseResult::kRefused, ParseUntrustedXml(over, element(257).c_str()));
}

TEST(XmlLimits, TextIsTakenByteForByte) {
    // Even under a declaration that names UTF-8, a GBK byte is one character.
    TiXmlDocument doc;
    // In UTF-8 the byte E4 announces a sequence of three. A parser that believed the declaration
    // would swallow the closing quote of the value and the start of the end tag along with it.
    ASSERT_EQ(XmlParseResult::kParsed,
              ParseUntrustedXml(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A v=\"\xe4\">\xb0\xa1\xe4</A>"));
    EXPECT_STREQ("\xe4", doc.RootElement()->Attribute("v"));
    EXPECT_STREQ("\xb0\xa1\xe4", doc.RootElement()->GetText());
}

}  // namespace

/*
 * Pins down how XmlDoc parses text and how its elements and attributes are walked. Each test
 * parses first, then takes handles from ElementsByName and follows them with FirstAttr, Next,
 * FirstChild and NextSibling until a handle tests false, which ends the loops.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/XmlDoc.h"

namespace {

using qxcfg::XmlAttr;
using qxcfg::XmlDoc;
using qxcfg::XmlElem;

// The result is well formed at any depth above 0, so Nested(200) can be refused for its depth
// alone.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<n>";
    for (int i = 0; i < depth; ++i) s += "</n>";
    return s;
}

TEST(XmlDoc, GivesNoDocumentForTextThatIsNotXml) {
    const std::string bad[] = {"", "   \r\n", "not xml", "<a>", "<a><b></a>", "<a x=1/>", "<a x=\"1\" x=\"2\"/>",
                               "<a x=\"1\" y=\"2\" x=\"3\"/>", Nested(200)};
    for (const std::string& text : bad) {
        XmlDoc doc;
        EXPECT_FALSE(doc.Parse(text.c_str())) << text.substr(0, 40);
        // Several of these texts open an "a" before the error, so this also shows that no partly
        // read tree is kept.
        EXPECT_TRUE(doc.ElementsByName("a").empty());
    }
    XmlDoc doc;
    EXPECT_FALSE(doc.Parse(nullptr));
    EXPECT_TRUE(doc.Parse(Nested(60).c_str()));
}

TEST(XmlDoc, ListsElementsOfANameInDocumentOrderAtAnyDepth) {
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<?xml version=\"1.0\" encoding=\"GB2312\" ?>"
                          "<r><b id=\"1\"><a id=\"2\"/></b><a id=\"3\"><c><a id=\"4\"/></c></a><a id=\"5\"/></r>"));
    std::vector<std::string> ids;
    // Order follows the opening tags: 3 comes before 4, the element nested inside it.
    for (XmlElem e : doc.ElementsByName("a")) ids.push_back(e.FirstAttr().Value());
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "3", "4", "5"}));
    EXPECT_EQ(doc.ElementsByName("r").size(), 1u);
    EXPECT_TRUE(doc.ElementsByName("A").empty());  // names compare exactly
}

TEST(XmlDoc, WalksAttributesAndElementChildrenInDocumentOrder) {
    XmlDoc doc;
    ASSERT_TRUE(doc.Parse("<e z=\"1\" a=\"&quot;&amp;&apos;&lt;&gt;&#65;\" m=\"x\r\ny\">"
                          "text<!-- note --><k1/>more<k2><deep/></k2><k3/></e>"));
    XmlElem e = doc.ElementsByName("e").front();
    std::vector<std::pair<std::string, std::string>> attrs;
    for (XmlAttr a = e.FirstAttr(); a; a = a.Next()) attrs.emplace_back(a.Name(), a.Value());
    // References are decoded, &#65; to A, and the CR LF inside a value becomes a single line feed,
    // not a blank.
    EXPECT_EQ(attrs, (std::vector<std::pair<std::string, std::string>>{{"z", "1"}, {"a", "\"&'<>A"}, {"m", "x\ny"}}));

    std::vector<std::string> children;
    // The walk skips text and comments and stays on one level, so deep, a child of k2, is not
    // listed.
    for (XmlElem c = e.FirstChild(); c; c = c.NextSibling()) children.push_back(c.Name());
    EXPECT_EQ(children, (std::vector<std::string>{"k1", "k2", "k3"}));
}

TEST(XmlDoc, PassesGbkBytesThrough) {
    XmlDoc doc;
    // These trail bytes lie in the ASCII range, so treating them as characters of their own would
    // damage the value.
    const std::string value = "\xD6\xD0\xCE\xC4\x95\x5C\x81\x7C";  // trail bytes '\\' and '|'
    ASSERT_TRUE(doc.Parse(("<e v=\"" + value + "\" \xC3\xFB=\"1\"/>").c_str()));
    XmlAttr a = doc.ElementsByName("e").front().FirstAttr();
    EXPECT_EQ(std::string(a.Value()), value);
    EXPECT_EQ(std::string(a.Next().Name()), "\xC3\xFB");
    // A DOCTYPE's own entities are not expanded.
    ASSERT_TRUE(doc.Parse("<!DOCTYPE e [<!ENTITY x \"boom\">]><e v=\"&x;\"/>"));
    // The reference stays in the value as written; it is neither replaced by "boom" nor a parse
    // error.
    EXPECT_STREQ(doc.ElementsByName("e").front().FirstAttr().Value(), "&x;");
}

}  // namespace

// The XML parser as the configuration converters use it, and nothing more: parse a text into a
// document, list the elements of a name anywhere in it in document order, and walk an element's
// attributes (name, value) and its child elements in document order.
//
// Underneath is tinyxml2. What the converters rely on:
// - Bytes of GB2312/GBK text pass through unchanged (names and values alike); the standard
//   entities and character references in attribute values are decoded, nothing else is expanded
//   (a DOCTYPE's entities are not).
// - Ill-formed text, an empty text, an element nested deeper than the parser's limit (about a
//   hundred levels) and an element that carries the same attribute twice give no document;
//   so does a processing instruction after the first element (tinyxml2 takes it for a
//   misplaced declaration; devices write none).
// - Line ends inside an attribute value read as a line feed.
// - Child walks see element children only: text, comments and declarations are skipped.
#pragma once

#include <memory>
#include <vector>

namespace tinyxml2 {
class XMLAttribute;
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace qxcfg {

// One attribute of an element; empty (false) past the last one.
class XmlAttr {
public:
    XmlAttr() = default;
    explicit XmlAttr(const tinyxml2::XMLAttribute* a) : m_attr(a) {}
    explicit operator bool() const { return m_attr != nullptr; }
    const char* Name() const;
    const char* Value() const;  // decoded; never nullptr
    XmlAttr Next() const;       // the next attribute in document order

private:
    const tinyxml2::XMLAttribute* m_attr = nullptr;
};

// An element of a parsed document; valid while its document lives. Empty (false) when absent.
class XmlElem {
public:
    XmlElem() = default;
    explicit XmlElem(const tinyxml2::XMLElement* e) : m_elem(e) {}
    explicit operator bool() const { return m_elem != nullptr; }
    const char* Name() const;
    XmlAttr FirstAttr() const;
    XmlElem FirstChild() const;   // the first child element
    XmlElem NextSibling() const;  // the next element with the same parent

private:
    const tinyxml2::XMLElement* m_elem = nullptr;
};

class XmlDoc {
public:
    XmlDoc();
    ~XmlDoc();
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    // Parses a NUL-terminated text; false when it gives no document (nullptr, empty, ill-formed,
    // too deep, or a repeated attribute).
    bool Parse(const char* text);
    // Every element of the name anywhere in the document, in document order.
    std::vector<XmlElem> ElementsByName(const char* name) const;

private:
    std::unique_ptr<tinyxml2::XMLDocument> m_doc;
    bool m_parsed = false;
};

}  // namespace qxcfg

/*
 * Wraps tinyxml2 so that callers see only light handles to attributes and elements. Parse builds
 * the tree, ElementsByName finds starting points in it, and the handles walk on from there.
 * Handles own nothing, and an empty one yields empty strings and further empty handles.
 */
#include "config/XmlDoc.h"

#include <tinyxml2.h>

#include <cstring>

namespace qxcfg {

const char* XmlAttr::Name() const { return m_attr ? m_attr->Name() : ""; }

const char* XmlAttr::Value() const {
    const char* v = m_attr ? m_attr->Value() : nullptr;
    return v ? v : "";
}

XmlAttr XmlAttr::Next() const { return XmlAttr(m_attr ? m_attr->Next() : nullptr); }

const char* XmlElem::Name() const {
    const char* n = m_elem ? m_elem->Name() : nullptr;
    return n ? n : "";
}

XmlAttr XmlElem::FirstAttr() const { return XmlAttr(m_elem ? m_elem->FirstAttribute() : nullptr); }

XmlElem XmlElem::FirstChild() const { return XmlElem(m_elem ? m_elem->FirstChildElement() : nullptr); }

XmlElem XmlElem::NextSibling() const { return XmlElem(m_elem ? m_elem->NextSiblingElement() : nullptr); }

// Defaulted here because unique_ptr needs the complete XMLDocument type to destroy it.
XmlDoc::XmlDoc() = default;
XmlDoc::~XmlDoc() = default;

bool XmlDoc::Parse(const char* text) {
    // Cleared first, so after a failed parse ElementsByName finds nothing.
    m_parsed = false;
    if (!text) return false;
    // tinyxml2 refuses a repeated attribute and bounds the nesting depth itself.
    m_doc = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    m_parsed = m_doc->Parse(text, strlen(text)) == tinyxml2::XML_SUCCESS;
    return m_parsed;
}

std::vector<XmlElem> XmlDoc::ElementsByName(const char* name) const {
    std::vector<XmlElem> found;
    if (!m_parsed || !name) return found;
    // Pre-order walk without recursion: down to the first child, else across, else back up.
    const tinyxml2::XMLElement* e = m_doc->FirstChildElement();
    while (e) {
        if (strcmp(e->Name(), name) == 0) found.emplace_back(e);
        if (const tinyxml2::XMLElement* child = e->FirstChildElement()) {
            e = child;
            continue;
        }
        // Climbs until an ancestor has a next sibling. In <a><b/><c/></a>, c leads up to a, whose
        // parent is the document; ToElement then gives null and the walk ends.
        while (e && !e->NextSiblingElement()) {
            const tinyxml2::XMLNode* up = e->Parent();
            e = up ? up->ToElement() : nullptr;
        }
        if (e) e = e->NextSiblingElement();
    }
    return found;
}

}  // namespace qxcfg

// Texts of the host that the transfer and playback requests place inside XML attributes.
#pragma once

#include <cstring>
#include <string>

#include "config/XmlText.h"

// File and recording names hold at most this many bytes less one.
constexpr size_t kRequestNameSize = 512;

// The text with " & ' < > written as entities, for an attribute value.
inline std::string EscapedAttributeText(const char* text) {
    if (!text) return std::string();
    std::string out(XmlEscapedLength(text, strlen(text)) + 1, '\0');
    XmlEscape(&out[0], out.size(), text);
    out.pop_back();
    return out;
}

// True when a name fits its field (with the terminating zero).
inline bool RequestNameFits(const char* name) { return name && strlen(name) < kRequestNameSize; }

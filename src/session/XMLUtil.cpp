/*
 * Builds the XML envelopes of the control messages and reads the header of received ones, keeping
 * texts that nest too deep or carry too many attributes away from TinyXML. ParseUntrustedXml first
 * lets ScanXmlTextShape measure the text without recursion and parses it only within the limits;
 * GetMessageHeader relies on it and retries with an emptied body. The skip helpers return the
 * position behind what they read, or null where the parser would fail, and that null ends the
 * scan. MakeWholeXmlMessage wraps MakeXmlMessage, while MakeXmlMessageString builds its text
 * separately.
 */
#include "session/XMLUtil.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/debug_util.h"

namespace {

// ---- The shape of a text as TinyXML's parser reads it --------------------------------------------
// These mirror the parser's own character tests and token rules in its legacy encoding (one byte
// is one character), so that the scan sees exactly the nesting the parser would recurse into.

bool IsXmlSpace(char c) { return isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }

bool IsNameStart(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 127 up count as letters, so names in a multi-byte encoding such as GB2312 are
    // accepted byte by byte.
    return (u < 127 ? isalpha(u) != 0 : true) || c == '_';
}

bool IsNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < 127 ? isalnum(u) != 0 : true) || c == '_' || c == '-' || c == '.' || c == ':';
}

const char* SkipSpace(const char* p) {
    while (*p && IsXmlSpace(*p)) ++p;
    return p;
}

bool StartsWith(const char* p, const char* tag) {
    // A text shorter than the tag differs at its closing zero, so nothing behind that is read.
    for (; *tag; ++p, ++tag)
        if (*p != *tag) return false;
    return true;
}

bool StartsWithNoCase(const char* p, const char* tag) {
    for (; *tag; ++p, ++tag)
        if (!*p || tolower(*p) != tolower(*tag)) return false;
    return true;
}

// Where the character reference or entity at p ('&') ends; null where the parser fails on it.
// A numeric reference runs to the next ';' when everything after its last 'x' (or '#') is a digit.
const char* SkipEntity(const char* p) {
    // Checks the digits backwards from the ';' to the marker: "&#x41;" passes, "&#6a;" fails
    // because 'a' is no decimal digit. A marker with no digits, as in "&#x;", leaves the loop at
    // once and is accepted.
    if (p[1] == '#' && p[2]) {
        const bool hex = p[2] == 'x';
        if (hex && !p[3]) return nullptr;
        const char* semi = strchr(p + (hex ? 3 : 2), ';');
        if (!semi) return nullptr;
        for (const char* q = semi - 1; *q != (hex ? 'x' : '#'); --q) {
            const bool digit = (*q >= '0' && *q <= '9') ||
                               (hex && ((*q >= 'a' && *q <= 'f') || (*q >= 'A' && *q <= 'F')));
            if (!digit) return nullptr;
        }
        return semi + 1;
    }
    // The names are case-sensitive. An '&' that starts none of them counts as one ordinary
    // character, so "&copy;" moves on by one.
    static const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    for (const char* e : kEntities) {
        const size_t n = strlen(e);
        if (strncmp(e, p, n) == 0) return p + n;
    }
    return p + 1;
}

// Text up to the end character, entities taken whole. Returns the position behind the end
// character; null where the parser fails (no end character, a bad reference, nothing behind it).
const char* SkipTextTo(const char* p, char end) {
    while (*p && *p != end) {
        // SkipEntity moves at least one character or gives null, so the loop always gets on, and
        // one bad numeric reference fails the whole text.
        if (*p == '&') {
            p = SkipEntity(p);
            if (!p) return nullptr;
        } else {
            ++p;
        }
    }
    if (!*p) return nullptr;
    ++p;
    return *p ? p : nullptr;
}

// One attribute, name="value", name='value' or name=value. Null where the parser fails.
const char* SkipAttribute(const char* p) {
    p = SkipSpace(p);
    if (!*p || !IsNameStart(*p)) return nullptr;
    while (*p && IsNameChar(*p)) ++p;
    p = SkipSpace(p);
    if (*p != '=') return nullptr;
    p = SkipSpace(p + 1);
    if (!*p) return nullptr;
    // The value ends at the same kind of quote that opened it, so the other kind may appear
    // inside.
    if (*p == '\'' || *p == '"') return SkipTextTo(p + 1, *p);
    // A value without quotes ends at a blank, '/' or '>', which is left for the caller: in a=1/>
    // the result points at the '/'. A quote inside such a value is an error.
    while (*p && !IsXmlSpace(*p) && *p != '/' && *p != '>') {
        if (*p == '\'' || *p == '"') return nullptr;
        ++p;
    }
    return *p ? p : nullptr;
}

// A declaration ("<?xml", any case): its version, encoding and standalone values are read as
// attributes (quotes may hold '>'), anything else up to a blank or '>'.
const char* SkipDeclaration(const char* p) {
    // Steps over the five characters of "<?xml", which SkipFlatNode has already matched.
    p += 5;
    while (*p) {
        if (*p == '>') return p + 1;
        p = SkipSpace(p);
        if (!*p) return nullptr;
        if (StartsWithNoCase(p, "version") || StartsWithNoCase(p, "encoding") || StartsWithNoCase(p, "standalone")) {
            p = SkipAttribute(p);
            if (!p) return nullptr;
        } else {
            while (*p && *p != '>' && !IsXmlSpace(*p)) ++p;
        }
    }
    return nullptr;
}

// Where a node that does not nest ends (declaration, comment, CDATA, anything else in '<' '>').
const char* SkipFlatNode(const char* p) {
    // The special forms are tested before the general one because they may contain '>': in "<!--
    // a>b -->" a plain search would stop after the 'a'.
    if (StartsWithNoCase(p, "<?xml")) return SkipDeclaration(p);
    const char* end;
    if (StartsWith(p, "<!--")) {
        end = strstr(p + 4, "-->");
        return end ? end + 3 : nullptr;
    }
    if (StartsWith(p, "<![CDATA[")) {
        end = strstr(p + 9, "]]>");
        return end ? end + 3 : nullptr;
    }
    end = strchr(p + 1, '>');
    return end ? end + 1 : nullptr;
}

// The text as shown in a log line: masked, and no longer than a log line can hold.
std::string LogText(const char* text) {
    // The cut comes before the masking, so a very long message is not copied whole just for a log
    // line.
    constexpr size_t kMaxLogged = 20000;
    return MaskSecrets(std::string(text, strnlen(text, kMaxLogged)).c_str());
}

void CopyHeaderValue(char* out, const char* value) {
    // Keeps one byte for the closing zero; a longer value is cut without notice.
    const size_t n = strnlen(value, kMessageHeaderValueSize - 1);
    memcpy(out, value, n);
    out[n] = 0;
}

const char* OrEmpty(const char* s) { return s ? s : ""; }

const char kXmlDeclaration[] = "\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n";
const char kEmptyBody[] = "<MESSAGE_BODY/>\n</XML_VELMOR>";

// Appends formatted text at *used, keeping the whole within size bytes with its terminating zero.
// False when the text had to be cut.
bool AppendBounded(char* buffer, size_t size, size_t* used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Needs *used below size on entry and keeps it so. With size 10 and 4 used there is room for 5: a
// text of 8 characters is cut to 5, *used becomes 9, the zero stands at index 9 and the result is
// false.
bool AppendBounded(char* buffer, size_t size, size_t* used, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(buffer + *used, size - *used, format, ap);
    va_end(ap);
    const size_t room = size - *used - 1;
    // A formatting error adds nothing, and the zero written below ends the text where it ended
    // before.
    if (n < 0 || static_cast<size_t>(n) > room) {
        *used += n < 0 ? 0 : room;
        buffer[*used] = 0;
        return false;
    }
    *used += static_cast<size_t>(n);
    return true;
}

// What the body of an envelope that does not parse is replaced with (43 bytes with the zero).
const char kEmptyBodyTail[] = "<MESSAGE_BODY></MESSAGE_BODY></XML_VELMOR>";

}  // namespace

// Walks the text once with its own stack of open names and returns the greatest depth and
// attribute count seen. For <a><b x="1"/></a> that is 2 and 1. Where the parser would stop, the
// scan stops too and returns what it has, so the result does not say whether the text is well
// formed. Null gives the default shape.
XmlTextShape ScanXmlTextShape(const char* text) {
    XmlTextShape shape;
    if (!text) return shape;
    // The names point into text and are not copied, so they have no closing zero and are compared
    // by length.
    std::vector<std::pair<const char*, size_t>> open;  // names of the elements not yet closed
    const char* p = text;
    // Once past a limit the text is refused whatever follows, so the scan ends there.
    while (p && shape.depth <= kMaxXmlNesting && shape.attributes <= kMaxXmlAttributes) {
        p = SkipSpace(p);
        if (*p != '<') {
            // Outside every element the document ends here; inside one this is text up to the next '<'.
            if (!*p || open.empty()) break;
            p = SkipTextTo(p, '<');
            // SkipTextTo stops behind the '<', and the next round needs to start on it.
            if (p) --p;
            continue;
        }
        if (!open.empty() && p[1] == '/') {
            // The end tag of the innermost element: its own name, blanks, '>'. Any other ends the parse.
            if (strncmp(p + 2, open.back().first, open.back().second) != 0) break;
            // The comparison above covers just the length of the open name, so this is what
            // rejects "</ab>" for an open "a": the 'b' is not '>'.
            p = SkipSpace(p + 2 + open.back().second);
            if (*p != '>') break;
            ++p;
            open.pop_back();
            continue;
        }
        // Declarations, comments and the like add no depth, and they may also stand outside the
        // root element.
        if (!IsNameStart(p[1])) {
            p = SkipFlatNode(p);
            continue;
        }
        // Counted before the attributes are read, so an element that turns out broken or empty
        // still adds its level.
        shape.depth = std::max(shape.depth, static_cast<int>(open.size()) + 1);
        const char* name = ++p;
        while (*p && IsNameChar(*p)) ++p;
        const size_t nameLength = static_cast<size_t>(p - name);
        int attributes = 0;
        // Only an attribute that was read and is within the limit goes round again; everything
        // else reaches the break. At one attribute over the limit the loop stops with p still set,
        // and the count stored below ends the outer loop.
        for (;;) {
            p = SkipSpace(p);
            if (!*p) {
                p = nullptr;
            } else if (*p == '/') {
                p = p[1] == '>' ? p + 2 : nullptr;  // an empty element
            } else if (*p == '>') {
                ++p;
                // Only a tag closed by a plain '>' is put on the stack, since an empty element has
                // no end tag to wait for.
                open.emplace_back(name, nameLength);
            } else {
                p = SkipAttribute(p);
                if (p && ++attributes <= kMaxXmlAttributes) continue;
            }
            break;
        }
        shape.attributes = std::max(shape.attributes, attributes);
    }
    return shape;
}

// kRefused means TinyXML was not given the text, because it is null or over a limit; values
// exactly at a limit pass. kParseError means it was given the text and failed.
XmlParseResult ParseUntrustedXml(TiXmlDocument& doc, const char* text) {
    if (!text) return XmlParseResult::kRefused;
    const XmlTextShape shape = ScanXmlTextShape(text);
    if (shape.depth > kMaxXmlNesting || shape.attributes > kMaxXmlAttributes) {
        QX_DEBUG("ParseUntrustedXml", nullptr,
                 "XML text refused: elements nest %d deep (at most %d), %d attributes in one element (at most %d)",
                 shape.depth, kMaxXmlNesting, shape.attributes, kMaxXmlAttributes);
        return XmlParseResult::kRefused;
    }
    // An exception during parsing, such as memory running out, becomes an ordinary parse error, so
    // callers have one failure path.
    try {
        // The encoding has to be the legacy one: the scan above reads one byte as one character,
        // and its measurements hold only if the parser does too.
        doc.Parse(text, nullptr, TIXML_ENCODING_LEGACY);
    } catch (...) {
        return XmlParseResult::kParseError;
    }
    return doc.Error() ? XmlParseResult::kParseError : XmlParseResult::kParsed;
}

// Returns the length without the closing zero. A message that does not fit is left in the buffer
// cut but terminated, and apart from the length only *truncated tells. The values and the body are
// put in unescaped, so they must already be valid XML text.
int MakeXmlMessage(char* buffer, int size, const char* msgType, const char* msgCode, const char* msgFlag,
                   const char* body, const char* sessionId, bool* truncated) {
    if (!buffer || size <= 0) {
        if (truncated) *truncated = true;
        return 0;
    }
    const size_t bound = static_cast<size_t>(size);
    size_t used = 0;
    buffer[0] = 0;
    // The && chain stops at the first piece that was cut, so no later piece is added behind a gap.
    const bool whole =
        AppendBounded(buffer, bound, &used, "%s", kXmlDeclaration) &&
        AppendBounded(buffer, bound, &used,
                      "<XML_VELMOR>\n<MESSAGE_HEADER Msg_type=\"%s\" Msg_code=\"%s\" Msg_flag=\"%s\" Sessionid=\"%s\"  />\n",
                      OrEmpty(msgType), OrEmpty(msgCode), OrEmpty(msgFlag), OrEmpty(sessionId)) &&
        (body && *body ? AppendBounded(buffer, bound, &used, "<MESSAGE_BODY>\n%s\n</MESSAGE_BODY>\n</XML_VELMOR>\n", body)
                       : AppendBounded(buffer, bound, &used, "%s", kEmptyBody));
    if (truncated) *truncated = !whole;
    return static_cast<int>(used);
}

std::string MakeWholeXmlMessage(const char* msgType, const char* msgCode, const char* msgFlag, const std::string& body,
                                const std::string& sessionId) {
    msgType = OrEmpty(msgType);
    msgCode = OrEmpty(msgCode);
    msgFlag = OrEmpty(msgFlag);
    // The fixed text of the longest form takes about 170 characters, so 256 also leaves room for
    // the closing zero.
    std::string out(strlen(msgType) + strlen(msgCode) + strlen(msgFlag) + body.size() + sessionId.size() + 256, '\0');
    bool cut = false;
    int n = MakeXmlMessage(&out[0], static_cast<int>(out.size()), msgType, msgCode, msgFlag, body.c_str(),
                           sessionId.c_str(), &cut);
    // A cut message becomes an empty string rather than half an envelope. Otherwise the unused
    // tail of the buffer is dropped.
    out.resize(cut || n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

int MakeXmlMessageString(std::string& out, const char* msgType, const char* msgCode, const char* msgFlag,
                         const char* body, const char* sessionId) {
    // Replaces what out held, so none of the pointer arguments may point into it. There is no size
    // limit here, and the header tag is closed without the two blanks that MakeXmlMessage writes.
    out.assign(kXmlDeclaration);
    out.append("<XML_VELMOR>\n<MESSAGE_HEADER Msg_type=\"").append(OrEmpty(msgType));
    out.append("\" Msg_code=\"").append(OrEmpty(msgCode));
    out.append("\" Msg_flag=\"").append(OrEmpty(msgFlag));
    out.append("\" Sessionid=\"").append(OrEmpty(sessionId));
    out.append("\"/>\n");
    if (body && *body)
        out.append("<MESSAGE_BODY>\n").append(body).append("\n</MESSAGE_BODY>\n</XML_VELMOR>\n");
    else
        out.append(kEmptyBody);
    return static_cast<int>(out.size());
}

int MakeXmlMessageStringCode(std::string& out, const char* msgType, int msgCode, const char* msgFlag,
                             const char* body, const char* sessionId) {
    char code[16];
    snprintf(code, sizeof code, "%d", msgCode);
    return MakeXmlMessageString(out, msgType, code, msgFlag, body, sessionId);
}

// Returns 0 with all three values, -1 for an unusable message or argument, -2 without a header,
// and -3, -4 or -5 for a missing type, code or flag. message may be changed: if it does not parse,
// its body is overwritten with an empty one and the header is read from the rest. capacity is the
// size of the whole buffer, not the text length.
int GetMessageHeader(char* message, size_t capacity, char* msgType, char* msgCode, char* msgFlag) {
    // Runs at most twice, because with bodyCut set a second parse failure returns.
    for (bool bodyCut = false;; bodyCut = true) {
        // Cleared before the argument check, so the outputs that were given are empty on every
        // failure up to the header search.
        if (msgType) memset(msgType, 0, kMessageHeaderValueSize);
        if (msgCode) memset(msgCode, 0, kMessageHeaderValueSize);
        if (msgFlag) memset(msgFlag, 0, kMessageHeaderValueSize);
        if (!message || !msgType || !msgCode || !msgFlag) return -1;

        if (!strstr(message, "<XML_VELMOR>")) {
            QX_DEBUG("GetMessageHeader", nullptr, "Invalid message, <XML_VELMOR> not found:\n%s", LogText(message).c_str());
            return -1;
        }
        if (!strstr(message, "</XML_VELMOR>")) {
            QX_DEBUG("GetMessageHeader", nullptr, "Invalid message, </XML_VELMOR> not found:\n%s",
                     LogText(message).c_str());
            return -1;
        }
        if (strstr(message, "ALARM_REPORT_MESSAGE")) {
            if (strstr(message, "\"0\"\"")) {
                QX_DEBUG("GetMessageHeader", nullptr, "GetMessageHeader detect bad ALARM_REPORT_MESSAGE message: %s",
                         LogText(message).c_str());
                return -1;
            }
            // This also meets the second round: the replacement body starts with exactly this
            // text, so an alarm report whose body does not parse is refused instead of being
            // returned with its header alone.
            if (strstr(message, "<MESSAGE_BODY></MESSAGE_BODY>")) {
                QX_DEBUG("GetMessageHeader", nullptr,
                         "GetMessageHeader detect bad ALARM_REPORT_MESSAGE message, msg body is empty");
                return -1;
            }
        }

        TiXmlDocument doc;
        // A text refused for its nesting or attributes takes the same way as a parse error, so a
        // message with an overly deep body can still yield its header.
        if (ParseUntrustedXml(doc, message) != XmlParseResult::kParsed) {
            if (bodyCut) {
                QX_DEBUG("GetMessageHeader", nullptr, "GetMessageHeader message without body still not parsed: %s",
                         LogText(message).c_str());
                return -1;
            }
            char* bodyTag = strstr(message, "<MESSAGE_BODY>");
            if (!bodyTag) {
                QX_DEBUG("GetMessageHeader", nullptr, "Invalid message, <MESSAGE_BODY> not found: %s",
                         LogText(message).c_str());
                return -1;
            }
            QX_DEBUG("GetMessageHeader", nullptr, "ixmlParseBuffer message failed, clear msg boday and try again: %s",
                     LogText(message).c_str());
            const size_t offset = static_cast<size_t>(bodyTag - message);
            // The first test keeps the unsigned subtraction from wrapping. The tail needs 43
            // bytes: with a capacity of 1000, a body at 957 just fits and one at 960 does not.
            if (capacity < offset || capacity - offset < sizeof kEmptyBodyTail) {
                QX_DEBUG("GetMessageHeader", nullptr,
                         "GetMessageHeader no room to clear msg body: body at %zu, buffer size %zu", offset, capacity);
                return -1;
            }
            // The copy includes the closing zero, which cuts off the rest of the old body and
            // whatever followed it.
            memcpy(bodyTag, kEmptyBodyTail, sizeof kEmptyBodyTail);
            continue;
        }

        const TiXmlElement* root = doc.FirstChildElement();
        const TiXmlElement* header = root ? root->FirstChildElement("MESSAGE_HEADER") : nullptr;
        if (!header) return -2;
        for (const TiXmlAttribute* a = header->FirstAttribute(); a; a = a->Next()) {
            if (strcmp(a->Name(), "Msg_type") == 0)
                CopyHeaderValue(msgType, a->Value());
            else if (strcmp(a->Name(), "Msg_code") == 0)
                CopyHeaderValue(msgCode, a->Value());
            else if (strcmp(a->Name(), "Msg_flag") == 0)
                CopyHeaderValue(msgFlag, a->Value());
        }
        // CopyHeaderValue leaves an empty string for an empty attribute, so that counts the same
        // as a missing one.
        if (!*msgType) return -3;
        if (!*msgCode) return -4;
        if (!*msgFlag) return -5;
        return 0;
    }
}

// Goes down one level per piece and takes the first child of that name each time, without turning
// back: if the first "a" has no "b", "a/b" gives null even when a second "a" has one. Empty pieces
// are dropped, so "/a/b" works like "a/b".
TiXmlNode* FindChildByPath(TiXmlNode* node, const char* path) {
    if (!node || !path) return nullptr;
    std::vector<std::string> pieces;
    if (SplitPath(path, "/", true, pieces) <= 1) return node->FirstChild(path);
    for (const std::string& piece : pieces) {
        node = node->FirstChild(piece.c_str());
        if (!node) return nullptr;
    }
    return node;
}

const TiXmlNode* FindChildByPath(const TiXmlNode* node, const char* path) {
    // Casting const away is fine because the walk changes nothing, and the result becomes const
    // again on return.
    return FindChildByPath(const_cast<TiXmlNode*>(node), path);
}

TiXmlElement* FindChildElementByPath(TiXmlNode* node, const char* path) {
    TiXmlNode* found = FindChildByPath(node, path);
    // ToElement gives null for a node that is not an element, such as a text or a comment.
    return found ? found->ToElement() : nullptr;
}

// Adds to pieces without clearing it and returns how many were added, not the new size. "a//b"
// split at "/" gives 2 pieces with skipEmpty and 3 without. An empty separator leaves the text in
// one piece.
int SplitPath(const std::string& text, const std::string& separator, bool skipEmpty,
              std::vector<std::string>& pieces) {
    int added = 0;
    size_t pos = 0;
    if (!separator.empty()) {
        for (size_t hit; (hit = text.find(separator, pos)) != std::string::npos; pos = hit + separator.size()) {
            if (hit > pos || !skipEmpty) {
                pieces.push_back(text.substr(pos, hit - pos));
                ++added;
            }
        }
    }
    // The rest behind the last separator. For "a/" it is empty, so it is added only when empty
    // pieces are wanted.
    if (pos < text.size() || !skipEmpty) {
        pieces.push_back(text.substr(pos));
        ++added;
    }
    return added;
}

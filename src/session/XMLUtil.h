// The message side of XMLUtil: the envelope every control-link message travels in, the reader of
// its header, the lookup of an element by a slash-separated path, and the one way a text from
// outside is handed to TinyXML.
//
// Envelope (GB2312/GBK bytes, copied as given, without conversion or escaping):
//   <XML_VELMOR>
//   <MESSAGE_HEADER Msg_type="..." Msg_code="..." Msg_flag="..." Sessionid="..." />
//   <MESSAGE_BODY>...</MESSAGE_BODY>
//   </XML_VELMOR>
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>
#include <vector>

// Each header buffer GetMessageHeader fills: at most 255 characters and the terminating zero.
constexpr size_t kMessageHeaderValueSize = 256;

// What TinyXML is given of a text from a device or a host. Its parser recurses once per nesting
// level and compares every attribute with those before it in the same element, so a hostile text
// could exhaust the stack or hold a thread for hours: such texts are refused before parsing.
constexpr int kMaxXmlNesting = 64;
constexpr int kMaxXmlAttributes = 256;  // in one element

// How deep a text's elements nest (an element alone is 1) and the most attributes one element
// has, read the way TinyXML's parser reads the text (legacy encoding), up to where it would stop.
// The scan ends as soon as either passes its limit below.
struct XmlTextShape {
    int depth = 0;
    int attributes = 0;
};
XmlTextShape ScanXmlTextShape(const char* text);

enum class XmlParseResult {
    kParsed,      // parsed without error
    kRefused,     // beyond the limits above: not parsed, the document is untouched
    kParseError,  // the parser failed (or threw); the document holds what it built
};
// Every TinyXML parse of a text from outside goes through here: the limits, then a parse that
// takes the bytes as they are (GBK text byte for byte).
XmlParseResult ParseUntrustedXml(TiXmlDocument& doc, const char* text);

// Writes the envelope into buffer and returns the length written. A text that does not fit is cut
// at size - 1 characters (always terminated); *truncated, when given, tells whether it was cut, so
// that a caller can refuse to send a cut envelope. A null or empty body gives "<MESSAGE_BODY/>".
int MakeXmlMessage(char* buffer, int size, const char* msgType, const char* msgCode, const char* msgFlag,
                   const char* body, const char* sessionId, bool* truncated = nullptr);
// The envelope of MakeXmlMessage in a text made large enough for it: never cut.
std::string MakeWholeXmlMessage(const char* msgType, const char* msgCode, const char* msgFlag, const std::string& body,
                                const std::string& sessionId);
// The same envelope (but no blanks before the header's "/>") as the whole of out; returns its length.
int MakeXmlMessageString(std::string& out, const char* msgType, const char* msgCode, const char* msgFlag,
                         const char* body, const char* sessionId);
// MakeXmlMessageString with the code written as a decimal number.
int MakeXmlMessageStringCode(std::string& out, const char* msgType, int msgCode, const char* msgFlag,
                             const char* body, const char* sessionId);

// Checks a received envelope and copies Msg_type, Msg_code and Msg_flag into the three buffers of
// kMessageHeaderValueSize bytes. Returns 0; -1 not an envelope, a refused alarm report or a text
// that does not parse even without its body; -2 no MESSAGE_HEADER; -3, -4, -5 type, code or flag
// missing or empty. message must be writable: when the text does not parse, its body is cut away
// in place and the header read again. capacity is the size of the array message lives in; the cut
// writes 43 bytes at the body tag, and the message is refused (-1) when they would not fit.
int GetMessageHeader(char* message, size_t capacity, char* msgType, char* msgCode, char* msgFlag);

// The node reached from node along a path of names separated by "/" (empty pieces skipped), each
// piece matched against the value of the current node's children (for an element its tag name;
// the first match wins). A path of one piece (or none) is matched as given against node's direct
// children. Null when any piece matches nothing.
TiXmlNode* FindChildByPath(TiXmlNode* node, const char* path);
const TiXmlNode* FindChildByPath(const TiXmlNode* node, const char* path);
// The same, but only when the node reached is an element.
TiXmlElement* FindChildElementByPath(TiXmlNode* node, const char* path);

// Appends the pieces of text between occurrences of separator to pieces (empty ones dropped when
// skipEmpty) and returns how many were added.
int SplitPath(const std::string& text, const std::string& separator, bool skipEmpty,
              std::vector<std::string>& pieces);

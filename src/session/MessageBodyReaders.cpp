#include "session/MessageBodyReaders.h"

#include <tinyxml.h>

#include <cstring>
#include <new>

#include "common/debug_util.h"
#include "session/XMLUtil.h"

namespace {

// Parses the message into doc and finds "MESSAGE_BODY/<name>" below the root. -1 unparsable,
// -2 missing; 0 with *node set.
int FindBodyElement(TiXmlDocument& doc, const char* text, const char* name, TiXmlNode** node) {
    if (ParseUntrustedXml(doc, text) != XmlParseResult::kParsed) return -1;
    TiXmlElement* root = doc.RootElement();
    if (!root) return -2;
    std::string path = std::string("MESSAGE_BODY/") + name;
    *node = FindChildByPath(root, path.c_str());
    return *node ? 0 : -2;
}

}  // namespace

int GetUserAuthSessionId(const char* text, std::string& sessionId) {
    sessionId.clear();
    if (!text) return -1;
    TiXmlDocument doc;
    TiXmlNode* node = nullptr;
    int rc = FindBodyElement(doc, text, "USER_AUTH_RESPONSE", &node);
    if (rc != 0) return rc;
    TiXmlElement* e = node->ToElement();
    if (!e) return -3;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        if (strcmp(a->Name(), "Sessionid") == 0) sessionId = a->Value();
    return 0;
}

int GetUserAuthMaxChannels(const char* text, char out[20]) {
    out[0] = 0;
    if (!text) return -1;
    TiXmlDocument doc;
    TiXmlNode* node = nullptr;
    int rc = FindBodyElement(doc, text, "USER_AUTH_RESPONSE", &node);
    if (rc != 0) return rc;
    TiXmlElement* e = node->ToElement();
    if (!e) return -4;
    bool found = false;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
        if (strcmp(a->Name(), "MAXChannels") == 0) {
            snprintf(out, 20, "%s", a->Value());
            found = true;
        }
    }
    return found ? 0 : -3;
}

int GetNVRIPCStatus(const char* text, char out[256]) {
    out[0] = 0;
    if (!text) return -1;
    if (!strstr(text, "<XML_VELMOR>")) {
        QX_DEBUG("GetNVRIPCStatus", nullptr, "Invalid message, <XML_VELMOR> not found:\n%s", text);
        return -1;
    }
    if (!strstr(text, "</XML_VELMOR>")) {
        QX_DEBUG("GetNVRIPCStatus", nullptr, "Invalid message, </XML_VELMOR> not found:\n%s", text);
        return -1;
    }
    if (strstr(text, "ALARM_REPORT_MESSAGE")) {
        if (strstr(text, "\"0\"\"")) {
            QX_DEBUG("GetNVRIPCStatus", nullptr, "GetMessageHeader detect bad ALARM_REPORT_MESSAGE message ");
            return -1;
        }
        if (strstr(text, "<MESSAGE_BODY></MESSAGE_BODY>")) {
            QX_DEBUG("GetNVRIPCStatus", nullptr,
                     "GetMessageHeader detect bad ALARM_REPORT_MESSAGE message, msg body is empty ");
            return -1;
        }
    }
    TiXmlDocument doc;
    XmlParseResult parsed = ParseUntrustedXml(doc, text);
    if (parsed == XmlParseResult::kRefused) return -1;
    if (parsed == XmlParseResult::kParseError && !strstr(text, "<MESSAGE_BODY>")) {
        QX_DEBUG("GetNVRIPCStatus", nullptr, "Invalid message, <MESSAGE_BODY> not found: %s", text);
        return -1;
    }
    // On a parse error the part of the document that was built is used.
    TiXmlElement* root = doc.RootElement();
    TiXmlElement* header = root ? root->FirstChildElement("MESSAGE_HEADER") : nullptr;
    if (!header) return -2;
    for (const TiXmlAttribute* a = header->FirstAttribute(); a; a = a->Next())
        if (strcmp(a->Name(), "Ipcs_stat") == 0) snprintf(out, 256, "%s", a->Value());
    return out[0] ? 0 : -3;
}

int GetMessageBody(const char* text, char** body) {
    if (!text || !body) return -1;
    const char* open = strstr(text, "<MESSAGE_BODY>");
    if (!open) return -1;
    open += 14;
    const char* close = strstr(open, "</MESSAGE_BODY>");
    if (!close) return -1;
    size_t n = static_cast<size_t>(close - open);
    char* copy = nullptr;
    while (!(copy = new (std::nothrow) char[n + 1])) {
    }
    memcpy(copy, open, n);
    copy[n] = 0;
    *body = copy;
    return 0;
}

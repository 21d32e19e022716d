/*
 * Turns the XML text of received messages into plain values, and offers small helpers for reading,
 * changing and printing XML nodes. Most readers parse the text into a local document, find one
 * element by its path and copy the wanted attributes out, so nothing they return points into that
 * document. Negative results tell unusable text (-1) from missing parts (-2 and below), while the
 * alarm reader returns a count on success. Two readers take a body text alone, of the kind
 * GetMessageBody cuts out of a message. Arrays handed to the caller are released with delete[].
 */
#include "session/MessageBodyReaders.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "common/NumberText.h"
#include "common/TextCodec.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "session/XMLUtil.h"

namespace {

// A new array of n value-initialised elements; the allocation is retried until it succeeds.
template <class T>
T* NewArray(size_t n) {
    // Value initialisation zeroes plain elements, and the callers rely on it: GetMessageBody for
    // its terminator, the alarm reader for fields that a message leaves out.
    T* p = nullptr;
    while (!(p = new (std::nothrow) T[n]())) plat::SleepMs(10);
    return p;
}

// Parses the message into doc and finds the node at path ("MESSAGE_BODY/...") below the root.
// -1 unparsable, -2 missing; 0 with *node set.
int FindBodyNode(TiXmlDocument& doc, const char* text, const char* path, TiXmlNode** node) {
    // A null or refused text gives -1 as well. The node found belongs to doc, which is why the
    // caller supplies the document and has to keep it alive while using the node.
    if (!text || ParseUntrustedXml(doc, text) != XmlParseResult::kParsed) return -1;
    TiXmlElement* root = doc.RootElement();
    if (!root) return -2;
    *node = FindChildByPath(root, path);
    return *node ? 0 : -2;
}

// The same, for readers that need the node's attributes: a node that is no element is missing.
int FindBodyElement(TiXmlDocument& doc, const char* text, const char* path, TiXmlElement** element) {
    // ToElement gives null for text and comment nodes, which turns them into -2 here.
    TiXmlNode* node = nullptr;
    int rc = FindBodyNode(doc, text, path, &node);
    if (rc != 0) return rc;
    *element = node->ToElement();
    return *element ? 0 : -2;
}

// Parses a body text alone and takes its first element. -1 unparsable, -2 no element.
int FirstBodyTextElement(TiXmlDocument& doc, const char* bodyText, TiXmlElement** element) {
    // The element's name is not checked; whatever element comes first in the text is read.
    if (!bodyText || ParseUntrustedXml(doc, bodyText) != XmlParseResult::kParsed) return -1;
    *element = doc.FirstChildElement();
    return *element ? 0 : -2;
}

// A numeric attribute and where its value goes.
struct IntField {
    // Names are compared with case. An output whose attribute is absent is left alone, so callers
    // set their defaults before reading.
    const char* name;
    int32_t* out;
};

// Visits the attributes in document order; each one named in fields overwrites its output.
void ReadIntAttributes(const TiXmlElement* e, std::initializer_list<IntField> fields) {
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        for (const IntField& f : fields)
            if (strcmp(a->Name(), f.name) == 0) *f.out = ParseInt32(a->Value());
}

// The value of the attribute name (the last one of that name), or null.
const char* AttributeText(const TiXmlElement* e, const char* name) {
    // The pointer leads into the document's own storage and ends with it. Callers copy the text
    // before their document goes out of scope.
    const char* value = nullptr;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        if (strcmp(a->Name(), name) == 0) value = a->Value();
    return value;
}

// Copies text into a buffer of size bytes, cut to fit and NUL-terminated.
void CopyText(char* out, size_t size, const char* text) { snprintf(out, size, "%s", text ? text : ""); }

void ReadAlarmItem(const TiXmlNode* item, AlarmItem& record) {
    // The children may come in any order, and unknown ones are skipped. Fields without an
    // attribute keep the zero they were allocated with, so a missing time reads as year 0.
    for (const TiXmlNode* c = item->FirstChild(); c; c = c->NextSibling()) {
        const TiXmlElement* e = c->ToElement();
        if (!e) continue;
        if (strcmp(e->Value(), "ALARM_TIME") == 0) {
            ReadIntAttributes(e, {{"Year", &record.Year},
                                  {"Month", &record.Month},
                                  {"Day", &record.Day},
                                  {"WDay", &record.WDay},
                                  {"Hour", &record.Hour},
                                  {"Minute", &record.Minute},
                                  {"Second", &record.Second}});
        } else if (strcmp(e->Value(), "ALARM_INFO") == 0) {
            ReadIntAttributes(e, {{"Alarm_code", &record.Alarm_code},
                                  {"Alarm_flag", &record.Alarm_flag},
                                  {"Alarm_level", &record.Alarm_level}});
            if (const char* data = AttributeText(e, "Alarm_data"))
                CopyText(record.Alarm_data, sizeof record.Alarm_data, data);
        }
    }
}

}  // namespace

int GetUserAuthSessionId(const char* text, std::string& sessionId) {
    // Cleared before anything can fail, so an earlier session id does not survive a bad answer.
    sessionId.clear();
    TiXmlDocument doc;
    TiXmlNode* node = nullptr;
    int rc = FindBodyNode(doc, text, "MESSAGE_BODY/USER_AUTH_RESPONSE", &node);
    if (rc != 0) return rc;
    TiXmlElement* e = node->ToElement();
    if (!e) return -3;
    // A response without the attribute still returns 0, with an empty id; the caller has to look
    // at the string to tell the difference.
    if (const char* id = AttributeText(e, "Sessionid")) sessionId = id;
    return 0;
}

int GetUserAuthMaxChannels(const char* text, char out[20]) {
    out[0] = 0;
    TiXmlDocument doc;
    TiXmlNode* node = nullptr;
    int rc = FindBodyNode(doc, text, "MESSAGE_BODY/USER_AUTH_RESPONSE", &node);
    if (rc != 0) return rc;
    TiXmlElement* e = node->ToElement();
    if (!e) return -4;
    const char* channels = AttributeText(e, "MAXChannels");
    // Unlike the session id, a missing channel count is an error, while an empty one returns 0
    // with empty text. The copy holds at most 19 characters.
    if (!channels) return -3;
    CopyText(out, 20, channels);
    return 0;
}

int GetNVRIPCStatus(const char* text, char out[256]) {
    out[0] = 0;
    if (!text) return -1;
    // Plain text searches come before the parser because a text with parse errors may still be
    // used further down; they set the least it must contain.
    if (!strstr(text, "<XML_VELMOR>")) {
        QX_DEBUG("GetNVRIPCStatus", nullptr, "Invalid message, <XML_VELMOR> not found:\n%s", MaskSecrets(text).c_str());
        return -1;
    }
    if (!strstr(text, "</XML_VELMOR>")) {
        QX_DEBUG("GetNVRIPCStatus", nullptr, "Invalid message, </XML_VELMOR> not found:\n%s", MaskSecrets(text).c_str());
        return -1;
    }
    if (strstr(text, "ALARM_REPORT_MESSAGE")) {
        // The pattern is a quoted 0 followed by one more quote, which is no well-formed attribute.
        // An alarm report holding it is turned away before parsing.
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
    // A refused text ends here, but a mere parse error is tolerated if the body tag is present. A
    // message whose header is complete and whose body is broken can still yield its status.
    if (parsed == XmlParseResult::kRefused) return -1;
    if (parsed == XmlParseResult::kParseError && !strstr(text, "<MESSAGE_BODY>")) {
        QX_DEBUG("GetNVRIPCStatus", nullptr, "Invalid message, <MESSAGE_BODY> not found: %s", MaskSecrets(text).c_str());
        return -1;
    }
    // On a parse error the part of the document that was built is used.
    TiXmlElement* root = doc.RootElement();
    TiXmlElement* header = root ? root->FirstChildElement("MESSAGE_HEADER") : nullptr;
    if (!header) return -2;
    CopyText(out, 256, AttributeText(header, "Ipcs_stat"));
    // An absent and an empty Ipcs_stat both leave out empty and give -3.
    return out[0] ? 0 : -3;
}

int GetMessageBody(const char* text, char** body) {
    if (!text || !body) return -1;
    // The body is cut out by text search, without parsing, so its markup arrives unchanged. The
    // first closing tag after the opening one ends it.
    const char* open = strstr(text, "<MESSAGE_BODY>");
    if (!open) return -1;
    // 14 is the length of the opening tag. For <MESSAGE_BODY>ab</MESSAGE_BODY> the copy holds the
    // 2 characters ab; an empty body gives an empty string and 0, not an error.
    open += 14;
    const char* close = strstr(open, "</MESSAGE_BODY>");
    if (!close) return -1;
    size_t n = static_cast<size_t>(close - open);
    // The extra byte is already zero and terminates the text.
    char* copy = NewArray<char>(n + 1);
    memcpy(copy, open, n);
    *body = copy;
    return 0;
}

int GetAlarmReportParam(const char* text, AlarmItem** items) {
    if (!items) return -1;
    *items = nullptr;
    TiXmlDocument doc;
    TiXmlNode* param = nullptr;
    int rc = FindBodyNode(doc, text, "MESSAGE_BODY/ALARM_REPORT_PARAM", &param);
    if (rc != 0) return rc;
    const TiXmlNode* first = param->FirstChild("ALARM_ITEM");
    if (!first) return -3;
    int count = 0;
    // The list is walked twice, to count and then to fill. Both walks follow the same name, so i
    // stays below count.
    for (const TiXmlNode* n = first; n; n = n->NextSibling("ALARM_ITEM")) ++count;
    AlarmItem* array = NewArray<AlarmItem>(static_cast<size_t>(count));
    int i = 0;
    for (const TiXmlNode* n = first; n; n = n->NextSibling("ALARM_ITEM")) ReadAlarmItem(n, array[i++]);
    *items = array;
    return count;
}

int GetRaStartResponse(const char* text, int32_t* recvPort, int32_t* codec, int32_t* sampleRate,
                       int32_t* bitsPerSample, int32_t* channels, int32_t* connectionType) {
    TiXmlDocument doc;
    TiXmlElement* e = nullptr;
    int rc = FindBodyElement(doc, text, "MESSAGE_BODY/RA_START_RESPONSE", &e);
    // The outputs are untouched on an error. On success the receive port has no default here:
    // without its attribute it keeps the caller's value.
    if (rc != 0) return rc;
    *codec = 0;
    *sampleRate = 8000;
    *bitsPerSample = 16;
    *channels = 1;
    *connectionType = 0;
    ReadIntAttributes(e, {{"RTPRecvPort", recvPort},
                          {"Samplerate", sampleRate},
                          {"BitsPerSample", bitsPerSample},
                          {"Channels", channels},
                          {"ConnectionType", connectionType}});
    // The codec is text, so the integer reader cannot take it. It is matched by content, AAC
    // before PCM: PCMU contains PCM and gives 3, a name with neither gives 0.
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
        if (strcmp(a->Name(), "AudioCodec") != 0) continue;
        if (strstr(a->Value(), "AAC")) *codec = 1;
        else if (strstr(a->Value(), "PCM")) *codec = 3;
        else *codec = 0;
    }
    return 0;
}

int GetFileTransportParam(const char* bodyText, uint16_t* port, int32_t* type, int32_t* fileLength) {
    TiXmlDocument doc;
    TiXmlElement* e = nullptr;
    int rc = FirstBodyTextElement(doc, bodyText, &e);
    if (rc != 0) return rc;
    // Read at full width and then cut to 16 bits: 65537 becomes 1, and a missing Port becomes 0.
    int32_t portValue = 0;
    *type = 0;
    *fileLength = 0;
    ReadIntAttributes(e, {{"Port", &portValue}, {"Type", type}, {"FileLength", fileLength}});
    *port = static_cast<uint16_t>(portValue);
    return 0;
}

int GetFilePosParam(const char* text, int64_t* position, int32_t* dataLength, int64_t defaultFileStart) {
    *position = -1;
    *dataLength = 0;
    TiXmlDocument doc;
    TiXmlElement* e = nullptr;
    int rc = FindBodyElement(doc, text, "MESSAGE_BODY/POS", &e);
    if (rc != 0) return rc;
    // The message's own FileStartPos replaces the caller's default. With StartPos 500 and
    // FileStartPos 1000 the position is 1500.
    int64_t fileStart = defaultFileStart;
    // Positions are 64 bits wide and IntField points to 32-bit values, hence a loop of its own.
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
        if (strcmp(a->Name(), "StartPos") == 0) *position = ParseInt64(a->Value());
        else if (strcmp(a->Name(), "FileStartPos") == 0) fileStart = ParseInt64(a->Value());
        else if (strcmp(a->Name(), "DataLen") == 0) *dataLength = ParseInt32(a->Value());
    }
    *position = AddInt64OrMinusOne(*position, fileStart);
    return 0;
}

int GetSystemTimeParam(const char* bodyText, int32_t* timeZone, int32_t* year, int32_t* month, int32_t* day,
                       int32_t* hour, int32_t* minute, int32_t* second) {
    TiXmlDocument doc;
    TiXmlElement* e = nullptr;
    int rc = FirstBodyTextElement(doc, bodyText, &e);
    if (rc != 0) return rc;
    // No defaults are set here: a part of the time that the message leaves out keeps what the
    // caller put there.
    ReadIntAttributes(e, {{"TimeZone", timeZone},
                          {"Year", year},
                          {"Month", month},
                          {"Day", day},
                          {"Hour", hour},
                          {"Minute", minute},
                          {"Second", second}});
    return 0;
}

int GetLiveStreamParam(const char* text, LiveStreamParam* record) {
    if (!record) return -1;
    memset(record, 0, sizeof *record);
    TiXmlDocument doc;
    TiXmlElement* trans = nullptr;
    int rc = FindBodyElement(doc, text, "MESSAGE_BODY/TRANS_PARAM", &trans);
    // Unusable text alone ends the read. Without TRANS_PARAM the record stays zero: no multicast
    // and no audio, so the checks below pass and the video part is still read.
    if (rc == -1) return -1;
    if (trans) {
        ReadIntAttributes(trans, {{"StreamID", &record->StreamID},
                                  {"VideoStream", &record->VideoStream},
                                  {"AudioEnable", &record->AudioEnable},
                                  {"Multicast", &record->Multicast},
                                  {"VideoPort", &record->VideoPort},
                                  {"AudioPort", &record->AudioPort},
                                  {"UseTcp", &record->UseTcp}});
        in_addr group;
        const char* address = AttributeText(trans, "MulticastAddress");
        // An address that does not parse leaves 0, which fails the multicast check below. The
        // value is kept in network byte order.
        if (address && plat::ParseIPv4(address, &group)) record->MulticastAddress = group.s_addr;
    }
    // With TCP, neither a group address nor an audio port is required.
    if (!record->UseTcp) {
        if (record->Multicast && !record->MulticastAddress) {
            QX_DEBUG("GetLiveStreamParam", nullptr, "multicast but no multicast address!\n");
            return -1;
        }
        if (record->AudioEnable && !record->AudioPort) {
            QX_DEBUG("GetLiveStreamParam", nullptr, "audioenable but no audio port!\n");
            return -1;
        }
    }
    TiXmlElement* root = doc.RootElement();
    TiXmlElement* video = FindChildElementByPath(root, "MESSAGE_BODY/VIDEO_PARAM");
    if (!video) return -2;
    CopyText(record->VideoEncoder, sizeof record->VideoEncoder, AttributeText(video, "Encoder"));
    ReadIntAttributes(video, {{"Width", &record->Width},
                              {"Height", &record->Height},
                              {"Framerate", &record->Framerate},
                              {"Bitrate", &record->VideoBitrate}});
    if (const char* config = AttributeText(video, "Config")) {
        // Two hex digits make a byte, and an odd last digit is dropped: 0A1B2 gives 5 / 2 = 2
        // bytes, 0x0A and 0x1B. A longer text is cut to the array, and ConfigLength counts the
        // bytes stored.
        size_t pairs = strlen(config) / 2;
        if (pairs > sizeof record->Config) pairs = sizeof record->Config;
        for (size_t i = 0; i < pairs; ++i) record->Config[i] = HexPairToByte(config + 2 * i);
        record->ConfigLength = static_cast<int32_t>(pairs);
    }
    // The audio part is required when the transport settings enabled it. If it is missing, -2 is
    // returned with the video fields already filled in.
    if (record->AudioEnable) {
        TiXmlElement* audio = FindChildElementByPath(root, "MESSAGE_BODY/AUDIO_PARAM");
        if (!audio) return -2;
        CopyText(record->AudioEncoder, sizeof record->AudioEncoder, AttributeText(audio, "Encoder"));
        ReadIntAttributes(audio, {{"SampleRate", &record->SampleRate},
                                  {"SampleWidth", &record->SampleWidth},
                                  {"Channels", &record->Channels},
                                  {"Bitrate", &record->AudioBitrate}});
    }
    return 0;
}

uint8_t HexPairToByte(const char* text) {
    // 4F gives (4 << 4) | 15 = 79. Null and empty text give 0, the same as 00. The casts keep
    // bytes above 127 from becoming negative.
    if (!text || !text[0]) return 0;
    return static_cast<uint8_t>((HexDigitValue(static_cast<unsigned char>(text[0])) << 4) |
                                HexDigitValue(static_cast<unsigned char>(text[1])));
}

int SetChildText(TiXmlNode* node, const char* name, const char* text) {
    if (!node || !name) return -2;
    TiXmlNode* child = node->FirstChild(name);
    if (!child) return -2;
    if (TiXmlElement* e = child->ToElement()) {
        // An existing first child takes the new value; an element without children gets a text
        // node, which the tree then owns.
        if (TiXmlNode* first = e->FirstChild()) first->SetValue(text ? text : "");
        else e->LinkEndChild(new TiXmlText(text ? text : ""));
        return 0;
    }
    // TinyXML finds a child by its value, and a text node's value is its text, so this case is a
    // text child that reads exactly like name.
    if (TiXmlText* t = child->ToText()) {
        t->SetValue(text ? text : "");
        return 0;
    }
    return -1;
}

const char* GetChildText(const TiXmlNode* node, const char* nameOrPath) {
    if (!node) return nullptr;
    const TiXmlNode* start = node;
    if (nameOrPath && *nameOrPath) {
        // A direct child of that name is tried before the argument is taken as a path. Null or
        // empty starts at the node itself.
        start = node->FirstChild(nameOrPath);
        if (!start) start = FindChildByPath(node, nameOrPath);
    }
    // Follows first children downward until it meets text: from A in <A><B>x</B></A> it returns x.
    // The pointer belongs to the tree and is good until that text changes.
    for (const TiXmlNode* n = start; n; n = n->FirstChild())
        if (const TiXmlText* t = n->ToText()) return t->Value();
    return nullptr;
}

int AddChildText(TiXmlNode* node, const char* name, const char* text) {
    if (!node || !name) return -1;
    // A new child is appended even if one of that name exists, unlike SetChildText, which changes
    // the first. LinkEndChild takes ownership, so nothing is deleted here.
    TiXmlElement* e = new TiXmlElement(name);
    e->LinkEndChild(new TiXmlText(text ? text : ""));
    node->LinkEndChild(e);
    return 0;
}

int AddChildInt(TiXmlNode* node, const char* name, int value) {
    // The longest value, -2147483648, needs 11 characters and the terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return AddChildText(node, name, text);
}

bool ParseString(TiXmlDocument& doc, const char* text, TiXmlEncoding encoding) {
    // The limits on texts from outside are read byte for byte, as the legacy encoding parses;
    // another encoding could read a text to a deeper nesting than they saw.
    if (!text || encoding != TIXML_ENCODING_LEGACY) return false;
    // Parsing a copy allows text to point into doc itself, whose nodes the parse can replace.
    const std::string copy(text);
    return ParseUntrustedXml(doc, copy.c_str()) == XmlParseResult::kParsed;
}

int PrintToBuffer(const TiXmlNode* node, char* buffer, int length) {
    if (!node || !buffer || length <= 0) return 0;
    TiXmlPrinter printer;
    node->Accept(&printer);
    size_t n = printer.Size();
    // One byte is kept for the terminator: with length 10 and 25 printed bytes, 9 are copied and 9
    // is returned. A result of length - 1 can therefore mean cut output, possibly in the middle of
    // a tag.
    if (n > static_cast<size_t>(length - 1)) n = static_cast<size_t>(length - 1);
    memcpy(buffer, printer.CStr(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

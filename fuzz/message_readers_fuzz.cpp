// Runs every message body reader over the input as a received message, and over the text between
// its body tags as a reply body, checking that each stays inside its outputs; then the node
// helpers over the message as a document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "session/MessageBodyReaders.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

bool Terminated(const char* text, size_t size) { return strnlen(text, size) < size; }

void ReadBody(const char* body) {
    uint16_t port = 0;
    int32_t type = 0, length = 0;
    const int r = GetFileTransportParam(body, &port, &type, &length);
    Check(r == 0 || r == -1 || r == -2);
    int32_t t[7] = {};
    const int s = GetSystemTimeParam(body, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6]);
    Check(s == 0 || s == -1 || s == -2);
}

// The node helpers over the message as a parsed document: texts along names and paths, a
// replaced text, and the printout into a buffer of exactly its size.
void ReadNodes(const char* message, size_t size) {
    TiXmlDocument doc;
    if (!ParseString(doc, message)) return;
    TiXmlElement* root = doc.RootElement();
    static const char* const kPaths[] = {nullptr, "", "MESSAGE_HEADER", "MESSAGE_BODY", "MESSAGE_BODY/POS",
                                         "XML_VELMOR/MESSAGE_BODY", "a/b/c/d"};
    for (const char* path : kPaths) {
        if (const char* t = GetChildText(root, path)) Check(strlen(t) < size);
        if (const char* t = GetChildText(&doc, path)) Check(strlen(t) < size);
    }
    if (root) {
        // An element child gets its first child's value replaced, whatever that child is.
        const int r = SetChildText(root, "MESSAGE_BODY", "replaced");
        Check(r == 0 || r == -1 || r == -2);
    }
    const int length = static_cast<int>(size % 97);
    std::unique_ptr<char[]> printed(new char[length > 0 ? length : 1]);
    const int n = PrintToBuffer(&doc, printed.get(), length);
    Check(n >= 0 && (length == 0 ? n == 0 : n < length && printed[n] == 0));
    if (size >= 2) (void)HexPairToByte(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* message = text.c_str();

    std::string sessionId;
    const int id = GetUserAuthSessionId(message, sessionId);
    Check(id <= 0 && id >= -3);
    char channels[20];
    const int ch = GetUserAuthMaxChannels(message, channels);
    Check(ch <= 0 && ch >= -4 && Terminated(channels, sizeof channels));
    char status[256];
    const int st = GetNVRIPCStatus(message, status);
    Check(st <= 0 && st >= -3 && Terminated(status, sizeof status));
    Check((st == 0) == (status[0] != 0));

    AlarmItem* items = nullptr;
    const int count = GetAlarmReportParam(message, &items);
    Check(count >= -3 && count != 0);
    Check((count > 0) == (items != nullptr));
    for (int i = 0; i < count; ++i) Check(Terminated(items[i].Alarm_data, sizeof items[i].Alarm_data));
    delete[] items;

    int32_t ra[6] = {};
    const int rs = GetRaStartResponse(message, &ra[0], &ra[1], &ra[2], &ra[3], &ra[4], &ra[5]);
    Check(rs <= 0 && rs >= -2);
    Check(rs != 0 || ra[1] == 0 || ra[1] == 1 || ra[1] == 3);

    int64_t position = 0;
    int32_t dataLength = 0;
    const int pos = GetFilePosParam(message, &position, &dataLength, static_cast<int64_t>(size) - 1);
    Check(pos <= 0 && pos >= -2);

    auto stream = std::make_unique<LiveStreamParam>();
    const int ls = GetLiveStreamParam(message, stream.get());
    Check(ls <= 0 && ls >= -2);
    Check(Terminated(stream->VideoEncoder, sizeof stream->VideoEncoder) &&
          Terminated(stream->AudioEncoder, sizeof stream->AudioEncoder));
    Check(stream->ConfigLength >= 0 && stream->ConfigLength <= static_cast<int32_t>(sizeof stream->Config));

    char* body = nullptr;
    if (GetMessageBody(message, &body) == 0) {
        Check(body != nullptr && strlen(body) < size);
        ReadBody(body);
        delete[] body;
    } else {
        Check(body == nullptr);
    }
    ReadBody(message);
    ReadNodes(message, size);
    return 0;
}

// The device side of the control link's wire format, written apart from the library so that the
// two sides are tested against each other: the frame (marker, length, payload), the XML envelope
// the device writes, and a tolerant reader for the envelopes the library writes (its text starts
// with a line break before the XML declaration and carries caller texts unescaped, so a strict
// XML parser would refuse some of them).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qxtest {

constexpr uint32_t kFrameMarker = 0x51589158u;   // bytes 58 91 58 51 on the wire
constexpr int32_t kMaxFrameLength = 0xF00000;   // largest payload either side accepts
constexpr size_t kFrameHeaderSize = 8;

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Marker and little-endian length in front of the payload.
std::string BuildFrame(const std::string& payload);

// XML-escapes a text for an attribute value the device writes itself.
std::string XmlEscape(const std::string& text);

// One message the device sends. Empty type or code in a scripted reply means "the request's";
// an unset session id means the connection's (empty before login).
struct FakeMessage {
    std::string type;
    std::string code;
    std::string flag = "0";
    std::optional<std::string> sessionId;
    Attributes headerAttrs;  // written into MESSAGE_HEADER after the four standard ones (e.g. Ipcs_stat)
    std::string body;        // raw text placed inside MESSAGE_BODY; empty writes <MESSAGE_BODY/>
    std::string data;        // binary part of a media-data message
    bool binary = false;     // text, 4 zero bytes, data (also implied by a non-empty data)
};

// The envelope text of a message (no terminating NUL), with the given session id.
std::string BuildEnvelope(const FakeMessage& msg, const std::string& sessionId);
// The whole frame payload: the envelope, then for binary messages 4 zero bytes and the data.
std::string BuildPayload(const FakeMessage& msg, const std::string& sessionId);

// Builders of the messages a device sends on its own or in answer.
// Login answer: flag 0 with USER_AUTH_RESPONSE (Sessionid, optional MAXChannels, optional Group).
FakeMessage LoginAccepted(const std::string& sessionId, const std::optional<std::string>& maxChannels,
                          const std::string& group);
FakeMessage LoginRefused(int flag);
// Heartbeat answer, with Ipcs_stat in its header when given.
FakeMessage HeartbeatAnswer(const std::optional<std::string>& ipcsStat);
// Answer to the device-time query (system control 1048): the given time as UTC, zone 720.
FakeMessage TimeAnswer(std::chrono::system_clock::time_point when);

struct FakeAlarm {
    int year = 2024, month = 1, day = 1, wday = 1, hour = 0, minute = 0, second = 0;
    int code = 0, flag = 1, level = 1;
    std::string data;        // Alarm_data, escaped when written
    bool withTime = true;    // false leaves ALARM_TIME out
};
// ALARM_REPORT_MESSAGE / CMD_REPORT_ALARM with one ALARM_ITEM per alarm.
FakeMessage AlarmReport(const std::vector<FakeAlarm>& alarms);

// MEDIA_DATA_MESSAGE with a POS element: StartPos, DataLen (the data's size unless given),
// further raw attributes, then the data behind the 4-byte separator.
FakeMessage MediaData(int code, const std::string& data, long long startPos = 0,
                      std::optional<long long> dataLen = std::nullopt,
                      const std::string& extraPosAttrs = "");

// Answer to a transfer request (system control 1022 upload, 1023 download): RESPONSE_PARAM with
// the port, the transfer kind (0 separate connection, otherwise in-band) and the file length.
FakeMessage TransferReply(int code, int flag, int port, int kind, long long fileLength);

// Standard Base64 with padding.
std::string Base64(const std::string& bytes);

// Playback replies whose root element carries the stream records as Base64 attributes (an unset
// record is left out): the parameter reply (NVR_REPLAY_MESSAGE 3012) and a playback control reply
// (REPLAY_CONTROL_MESSAGE or TIMELINE_REPLAY_CONTROL_MESSAGE with its code and flag).
FakeMessage ReplayParamsReply(const std::optional<std::string>& video, const std::optional<std::string>& audio);
FakeMessage ReplayControlReply(const std::string& type, int code, int flag, const std::optional<std::string>& video,
                               const std::optional<std::string>& audio);

// One playback media packet: the 20-byte little-endian header, then the data.
struct FakeMediaPacket {
    uint32_t timeStamp = 0;
    uint16_t sequence = 0;
    uint8_t packType = 17;  // 17 whole frame, 1 first, 0 middle, 16 last packet
    uint8_t keyFrame = 0;
    uint8_t stream = 0;     // 0 video
    uint32_t frameIndex = 0;
    std::string data;
    std::optional<uint16_t> dataLength;  // the header's data length; the data's size when unset
};
std::string MediaPacketBytes(const FakeMediaPacket& packet);
// Playback media: MEDIA_DATA_MESSAGE code 4 carrying one packet.
FakeMessage ReplayMedia(const std::string& packet);

// A tolerant reading of one received envelope.
struct ParsedEnvelope {
    bool isEnvelope = false;  // <XML_VELMOR and a MESSAGE_HEADER element were found
    std::string type, code, flag, sessionId;
    Attributes headerAttrs;   // every attribute of MESSAGE_HEADER, in order
    bool hasBody = false;     // <MESSAGE_BODY>...</MESSAGE_BODY> present (not the empty element)
    std::string body;         // raw text between the first <MESSAGE_BODY> and the last </MESSAGE_BODY>
};
ParsedEnvelope ParseEnvelope(const std::string& text);

// Attribute of the first element in text that has one of that name (tags scanned in order, values
// read as written: no entity decoding). Values end at the quote that is followed by blank, '/', '>'
// or the end, so an unescaped quote inside a value survives as long as no blank follows it.
std::optional<std::string> FindAttribute(const std::string& text, const std::string& name);
// Name and attributes of the first element in text.
bool FirstElement(const std::string& text, std::string* name, Attributes* attrs);

// A frame the device received, as recorded.
struct FakeFrame {
    size_t index = 0;  // position in the device's record
    int conn = 0;      // connection id
    std::chrono::steady_clock::time_point time;
    size_t skipped = 0;   // bytes before the marker that were not a frame
    std::string raw;      // the frame as it came: marker, length, payload
    std::string payload;
    std::string text;     // the payload up to its first NUL
    std::string data;     // what follows the text and its 4-byte separator
    ParsedEnvelope env;

    const std::string& type() const { return env.type; }
    const std::string& code() const { return env.code; }
    const std::string& flag() const { return env.flag; }
    const std::string& sessionId() const { return env.sessionId; }
    const std::string& body() const { return env.body; }
    // The body without the one line break the library's envelope puts on each side of it.
    std::string BodyContent() const;
    bool Is(const std::string& type, const std::string& code = "") const;
    std::optional<std::string> BodyAttr(const std::string& name) const { return FindAttribute(env.body, name); }
    std::optional<std::string> HeaderAttr(const std::string& name) const;
};

// Splits frames off the front of a byte stream, resynchronising on the marker after garbage or
// a bad length. Returns the complete frames; what is left stays for the next call.
class FrameReader {
public:
    struct Frame {
        size_t skipped = 0;
        std::string raw;
    };
    // Appends bytes and takes every complete frame out.
    std::vector<Frame> Feed(const char* data, size_t len);
    size_t BadLengths() const { return m_badLengths; }
    size_t Buffered() const { return m_buf.size() - m_pos; }

private:
    std::string m_buf;
    size_t m_pos = 0;
    size_t m_skipped = 0;
    size_t m_badLengths = 0;
};

// Fills a recorded frame from its raw bytes.
FakeFrame MakeFrame(size_t skipped, std::string raw);

}  // namespace qxtest

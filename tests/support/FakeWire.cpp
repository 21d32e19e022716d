/*
 * Builds and takes apart the wire format the fake device speaks: a marker and a length, then an
 * XML envelope, optionally followed by four zero bytes and binary data. On the way out, a
 * FakeMessage from one of the reply builders becomes text in BuildEnvelope, a payload in
 * BuildPayload and a frame in BuildFrame. On the way in, FrameReader cuts raw frames out of a byte
 * stream, and MakeFrame splits each into text, data and parsed envelope. The small tag scanner is
 * lenient and leaves entities such as &amp; undecoded.
 */
#include "FakeWire.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace qxtest {

namespace {

// Shifting writes the lowest byte first whatever the host's byte order: 0x00000102 becomes 02 01
// 00 00.
void PutLe32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetLe32(const char* p) {
    uint32_t v = 0;
    // Starts at the highest byte and goes down; the cast stops a byte from 0x80 up from spreading
    // its sign over the result.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tells whether a quote just before pos can be a closing one: what follows must be a blank, a tag
// end or the end of the text.
bool EndsValue(const std::string& s, size_t pos) {
    return pos >= s.size() || IsBlank(s[pos]) || s[pos] == '/' || s[pos] == '>';
}

// Reads the attributes of the tag whose name ends at pos, up to its '>' (or the text's end).
// Returns the position behind the tag.
size_t ReadAttributes(const std::string& s, size_t pos, Attributes* attrs) {
    while (pos < s.size()) {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        if (pos >= s.size()) break;
        if (s[pos] == '>') return pos + 1;
        // Skipping these lets the endings "/>" and "?>" fall through to the '>' test.
        if (s[pos] == '/' || s[pos] == '?') {
            ++pos;
            continue;
        }
        size_t nameStart = pos;
        while (pos < s.size() && !IsBlank(s[pos]) && s[pos] != '=' && s[pos] != '>' && s[pos] != '/') ++pos;
        std::string name = s.substr(nameStart, pos - nameStart);
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        if (pos >= s.size() || s[pos] != '=') {
            // A name without '=' counts as an attribute with an empty value. attrs may be null
            // when only the tag's end is wanted.
            if (attrs && !name.empty()) attrs->emplace_back(name, "");
            continue;
        }
        ++pos;
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        if (pos >= s.size()) break;
        char quote = s[pos];
        if (quote != '"' && quote != '\'') {
            size_t vs = pos;
            while (pos < s.size() && !IsBlank(s[pos]) && s[pos] != '>' && s[pos] != '/') ++pos;
            if (attrs) attrs->emplace_back(name, s.substr(vs, pos - vs));
            continue;
        }
        size_t vs = ++pos;
        size_t end = std::string::npos;
        // A quote inside a value does not end it unless it looks like a closing one. In Name="a"b"
        // Id="1" the quote behind a is followed by b and is passed over, the next by a blank, so
        // the value is a"b. Attributes must therefore be separated by blanks.
        for (size_t q = s.find(quote, vs); q != std::string::npos; q = s.find(quote, q + 1)) {
            if (EndsValue(s, q + 1)) {
                end = q;
                break;
            }
        }
        // No quote in the rest of the text looks like a closing one, so the first one is taken.
        if (end == std::string::npos) end = s.find(quote, vs);
        // The value is never closed: it takes the rest of the text, and the scan ends there.
        if (end == std::string::npos) {
            if (attrs) attrs->emplace_back(name, s.substr(vs));
            return s.size();
        }
        if (attrs) attrs->emplace_back(name, s.substr(vs, end - vs));
        pos = end + 1;
    }
    return s.size();
}

// Calls fn(tag name, attributes) for every start tag in text, in order, until fn returns true.
template <typename Fn>
bool ForEachElement(const std::string& s, Fn fn) {
    size_t pos = 0;
    while ((pos = s.find('<', pos)) != std::string::npos) {
        ++pos;
        if (pos >= s.size()) break;
        char c = s[pos];
        if (c == '?' || c == '!') {
            // A comment may hold '>' itself, so it is skipped up to "-->"; other declarations end
            // at the first '>'.
            size_t end = s.find(c == '!' && s.compare(pos, 3, "!--") == 0 ? "-->" : ">", pos);
            if (end == std::string::npos) break;
            pos = end + 1;
            continue;
        }
        // End tags are passed over; the next search for '<' starts behind this one.
        if (c == '/') continue;
        size_t nameStart = pos;
        while (pos < s.size() && !IsBlank(s[pos]) && s[pos] != '>' && s[pos] != '/') ++pos;
        std::string name = s.substr(nameStart, pos - nameStart);
        Attributes attrs;
        // Moving behind the whole tag keeps a '<' inside an attribute value from being taken for a
        // new tag.
        pos = ReadAttributes(s, pos, &attrs);
        if (!name.empty() && fn(name, attrs)) return true;
    }
    return false;
}

// The first of several equal names wins, and case matters. The pointer leads into attrs, so it is
// good only while that list lives unchanged.
const std::string* Lookup(const Attributes& attrs, const std::string& name) {
    for (const auto& a : attrs)
        if (a.first == name) return &a.second;
    return nullptr;
}

}  // namespace

std::string BuildFrame(const std::string& payload) {
    std::string out;
    out.reserve(kFrameHeaderSize + payload.size());
    PutLe32(&out, kFrameMarker);
    // The length counts the payload alone, without the marker and the length word.
    PutLe32(&out, static_cast<uint32_t>(payload.size()));
    out += payload;
    return out;
}

// Each input character is handled once, so the '&' of an inserted entity is not escaped again.
// Apostrophes stay as they are, which suits the double-quoted attributes written here.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string BuildEnvelope(const FakeMessage& msg, const std::string& sessionId) {
    std::string t = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n<XML_VELMOR>\n<MESSAGE_HEADER";
    auto attr = [&t](const std::string& name, const std::string& value) {
        t += " " + name + "=\"" + XmlEscape(value) + "\"";
    };
    attr("Msg_type", msg.type);
    attr("Msg_code", msg.code);
    attr("Msg_flag", msg.flag);
    // A session id set in the message wins even when it is empty; only an unset one falls back to
    // the connection's.
    attr("Sessionid", msg.sessionId ? *msg.sessionId : sessionId);
    for (const auto& a : msg.headerAttrs) attr(a.first, a.second);
    t += " />\n";
    // The body goes in as it stands, so whoever builds it must have escaped its attribute values.
    if (msg.body.empty())
        t += "<MESSAGE_BODY/>\n";
    else
        t += "<MESSAGE_BODY>\n" + msg.body + "\n</MESSAGE_BODY>\n";
    t += "</XML_VELMOR>\n";
    return t;
}

std::string BuildPayload(const FakeMessage& msg, const std::string& sessionId) {
    std::string p = BuildEnvelope(msg, sessionId);
    // MakeFrame() looks for these four zero bytes to part text from data. The binary flag writes
    // them even when there is no data, so the payload still has its binary form.
    if (msg.binary || !msg.data.empty()) {
        p.append(4, '\0');
        p += msg.data;
    }
    return p;
}

FakeMessage LoginAccepted(const std::string& sessionId, const std::optional<std::string>& maxChannels,
                          const std::string& group) {
    FakeMessage m;
    m.type = "USER_AUTH_MESSAGE";
    m.code = "CMD_USER_AUTH";
    m.sessionId = sessionId;
    m.body = "<USER_AUTH_RESPONSE Sessionid=\"" + XmlEscape(sessionId) + "\"";
    // Unset leaves the attribute out, while an empty string writes it with an empty value.
    if (maxChannels) m.body += " MAXChannels=\"" + XmlEscape(*maxChannels) + "\"";
    if (!group.empty()) m.body += " Group=\"" + XmlEscape(group) + "\"";
    m.body += " />";
    return m;
}

FakeMessage LoginRefused(int flag) {
    FakeMessage m;
    m.type = "USER_AUTH_MESSAGE";
    m.code = "CMD_USER_AUTH";
    m.flag = std::to_string(flag);
    return m;
}

FakeMessage HeartbeatAnswer(const std::optional<std::string>& ipcsStat) {
    FakeMessage m;
    m.type = "AUXPTZ_HEARTBEAT_MESSAGE";
    m.code = "CMD_HEARTBEAT";
    // This value travels in the message header, not in the body.
    if (ipcsStat) m.headerAttrs.emplace_back("Ipcs_stat", *ipcsStat);
    return m;
}

FakeMessage TimeAnswer(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // The fields are UTC, whatever time zone the test machine is set to.
    gmtime_r(&t, &tm);
    char body[200];
    snprintf(body, sizeof body,
             "<RESPONSE_PARAM TimeZone=\"720\" Year=\"%d\" Month=\"%d\" Day=\"%d\" Hour=\"%d\" Minute=\"%d\" "
             "Second=\"%d\" />",
             tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    FakeMessage m;
    m.type = "SYSTEM_CONTROL_MESSAGE";
    m.code = "1048";
    m.body = body;
    return m;
}

FakeMessage AlarmReport(const std::vector<FakeAlarm>& alarms) {
    FakeMessage m;
    m.type = "ALARM_REPORT_MESSAGE";
    m.code = "CMD_REPORT_ALARM";
    m.body = "<ALARM_REPORT_PARAM>\n";
    // Holds only the parts made of numbers, whose length is bounded.
    char line[300];
    for (const FakeAlarm& a : alarms) {
        m.body += "<ALARM_ITEM>\n";
        if (a.withTime) {
            snprintf(line, sizeof line,
                     "<ALARM_TIME Year=\"%d\" Month=\"%d\" Day=\"%d\" WDay=\"%d\" Hour=\"%d\" Minute=\"%d\" "
                     "Second=\"%d\" />\n",
                     a.year, a.month, a.day, a.wday, a.hour, a.minute, a.second);
            m.body += line;
        }
        snprintf(line, sizeof line, "<ALARM_INFO Alarm_code=\"%d\" Alarm_flag=\"%d\" Alarm_level=\"%d\" Alarm_data=\"",
                 a.code, a.flag, a.level);
        // The alarm's text is appended outside the buffer, so its length is not limited and it can
        // be escaped.
        m.body += line + XmlEscape(a.data) + "\" />\n</ALARM_ITEM>\n";
    }
    m.body += "</ALARM_REPORT_PARAM>";
    return m;
}

FakeMessage MediaData(int code, const std::string& data, long long startPos, std::optional<long long> dataLen,
                      const std::string& extraPosAttrs) {
    FakeMessage m;
    m.type = "MEDIA_DATA_MESSAGE";
    m.code = std::to_string(code);
    // Set to empty on purpose: left unset, the envelope would carry the connection's session id.
    m.sessionId = "";
    m.body = "<POS StartPos=\"" + std::to_string(startPos) + "\" DataLen=\"" +
             std::to_string(dataLen ? *dataLen : static_cast<long long>(data.size())) + "\"";
    if (!extraPosAttrs.empty()) m.body += " " + extraPosAttrs;
    m.body += " />";
    m.data = data;
    m.binary = true;
    return m;
}

ParsedEnvelope ParseEnvelope(const std::string& text) {
    ParsedEnvelope env;
    size_t root = text.find("<XML_VELMOR");
    if (root == std::string::npos) return env;
    size_t pos = root;
    while ((pos = text.find("<MESSAGE_HEADER", pos)) != std::string::npos) {
        size_t after = pos + strlen("<MESSAGE_HEADER");
        // Makes sure the tag name ends here; a longer name that merely starts the same is passed
        // over and the search goes on.
        if (after >= text.size() || IsBlank(text[after]) || text[after] == '/' || text[after] == '>') {
            size_t end = ReadAttributes(text, after, &env.headerAttrs);
            env.isEnvelope = true;
            // When a name comes twice, the later value wins here, whereas HeaderAttr() returns the
            // first.
            for (const auto& a : env.headerAttrs) {
                if (a.first == "Msg_type") env.type = a.second;
                else if (a.first == "Msg_code") env.code = a.second;
                else if (a.first == "Msg_flag") env.flag = a.second;
                else if (a.first == "Sessionid") env.sessionId = a.second;
            }
            pos = end;
            break;
        }
        pos = after;
    }
    if (!env.isEnvelope) return env;
    // Matches the opening tag only, so the empty form <MESSAGE_BODY/> leaves hasBody false.
    size_t open = text.find("<MESSAGE_BODY>", pos);
    if (open != std::string::npos) {
        size_t start = open + strlen("<MESSAGE_BODY>");
        // Searching from the end keeps a body whole even when it holds the closing tag's text
        // itself.
        size_t close = text.rfind("</MESSAGE_BODY>");
        if (close != std::string::npos && close >= start) {
            env.hasBody = true;
            env.body = text.substr(start, close - start);
        }
    }
    return env;
}

std::optional<std::string> FindAttribute(const std::string& text, const std::string& name) {
    std::optional<std::string> found;
    ForEachElement(text, [&](const std::string&, const Attributes& attrs) {
        if (const std::string* v = Lookup(attrs, name)) {
            // Copied, because the attribute list lives only during this call.
            found = *v;
            return true;
        }
        return false;
    });
    return found;
}

bool FirstElement(const std::string& text, std::string* name, Attributes* attrs) {
    // Returning true at the first start tag ends the scan; without any tag the result is false.
    // Both outputs may be null.
    return ForEachElement(text, [&](const std::string& n, const Attributes& a) {
        if (name) *name = n;
        if (attrs) *attrs = a;
        return true;
    });
}

std::string FakeFrame::BodyContent() const {
    std::string b = env.body;
    // Takes off the one line break that BuildEnvelope() puts at each end, and no more. For a body
    // of a single line break the first step leaves nothing, hence the second empty test.
    if (!b.empty() && b.front() == '\n') b.erase(0, 1);
    if (!b.empty() && b.back() == '\n') b.pop_back();
    return b;
}

bool FakeFrame::Is(const std::string& t, const std::string& c) const {
    // An empty code matches every message of the type.
    return env.type == t && (c.empty() || env.code == c);
}

std::optional<std::string> FakeFrame::HeaderAttr(const std::string& name) const {
    if (const std::string* v = Lookup(env.headerAttrs, name)) return *v;
    return std::nullopt;
}

// Data may come cut anywhere: an unfinished frame stays in m_buf, and a later call completes it.
// One call can return no frame or several.
std::vector<FrameReader::Frame> FrameReader::Feed(const char* data, size_t len) {
    std::vector<Frame> frames;
    m_buf.append(data, len);
    for (;;) {
        // Marker search, one byte at a time, as the library's reader does.
        while (m_buf.size() - m_pos >= 4 && GetLe32(m_buf.data() + m_pos) != kFrameMarker) {
            // Counts the bytes passed over before a marker. The last three bytes of the buffer are
            // left alone, since they may be the start of one.
            ++m_pos;
            ++m_skipped;
        }
        if (m_buf.size() - m_pos < kFrameHeaderSize) break;
        // Signed on purpose: a length with the top bit set turns negative and is refused below
        // together with 0.
        int32_t length = static_cast<int32_t>(GetLe32(m_buf.data() + m_pos + 4));
        if (length <= 0 || length > kMaxFrameLength) {
            ++m_badLengths;
            // Only the marker goes, because the bytes behind it may already hold the start of a
            // proper frame.
            m_pos += 4;  // drop the marker; the search goes on behind it
            m_skipped += 4;
            continue;
        }
        size_t total = kFrameHeaderSize + static_cast<size_t>(length);
        if (m_buf.size() - m_pos < total) break;
        // The frame is a copy, so trimming the buffer below does not touch it. It carries the
        // number of bytes skipped since the frame before, and the count then starts again.
        frames.push_back(Frame{m_skipped, m_buf.substr(m_pos, total)});
        m_pos += total;
        m_skipped = 0;
    }
    // Erasing moves the remaining bytes to the front, so it waits until everything is used up or
    // more than 1 MiB (1048576 bytes) lies behind m_pos.
    if (m_pos > 0 && (m_pos == m_buf.size() || m_pos > (1u << 20))) {
        m_buf.erase(0, m_pos);
        m_pos = 0;
    }
    return frames;
}

FakeFrame MakeFrame(size_t skipped, std::string raw) {
    FakeFrame f;
    f.skipped = skipped;
    f.raw = std::move(raw);
    // raw must hold at least the header, or substr throws.
    f.payload = f.raw.substr(kFrameHeaderSize);
    size_t nul = f.payload.find('\0');
    // Without a zero byte, nul is npos and the whole payload is text.
    f.text = f.payload.substr(0, nul);
    // For "abc", four zero bytes and "XY", nul is 3 and the data starts at 7. A payload that ends
    // right behind the zeros gives empty data.
    if (nul != std::string::npos && f.payload.size() >= nul + 4) f.data = f.payload.substr(nul + 4);
    f.env = ParseEnvelope(f.text);
    return f;
}

FakeMessage TransferReply(int code, int flag, int port, int kind, long long fileLength) {
    FakeMessage m;
    m.type = "SYSTEM_CONTROL_MESSAGE";
    m.code = std::to_string(code);
    m.flag = std::to_string(flag);
    m.body = "<RESPONSE_PARAM Port=\"" + std::to_string(port) + "\" Type=\"" + std::to_string(kind) +
             "\" FileLength=\"" + std::to_string(fileLength) + "\" />";
    return m;
}

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form 24 bits, read out as four groups of six. The two bytes 41 42 give
        // 0x414200, the groups 16, 20 and 8, and so "QUI="; the missing third byte becomes the
        // padding.
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

namespace {

// An unset parameter leaves its attribute out; one that is set but empty is written with an empty
// value.
std::string ReplayRecordElement(const std::optional<std::string>& video, const std::optional<std::string>& audio) {
    std::string e = "<RESPONSE_PARAM";
    if (video) e += " VideoParam=\"" + Base64(*video) + "\"";
    if (audio) e += " AudioParam=\"" + Base64(*audio) + "\"";
    e += " VideoSeconds=\"3600\" />";
    return e;
}

}  // namespace

FakeMessage ReplayParamsReply(const std::optional<std::string>& video, const std::optional<std::string>& audio) {
    FakeMessage m;
    m.type = "NVR_REPLAY_MESSAGE";
    m.code = "3012";
    m.body = ReplayRecordElement(video, audio);
    return m;
}

FakeMessage ReplayControlReply(const std::string& type, int code, int flag, const std::optional<std::string>& video,
                               const std::optional<std::string>& audio) {
    FakeMessage m;
    m.type = type;
    m.code = std::to_string(code);
    m.flag = std::to_string(flag);
    // With neither parameter the body is left alone, unlike ReplayParamsReply(), which writes the
    // element in any case.
    if (video || audio) m.body = ReplayRecordElement(video, audio);
    return m;
}

std::string MediaPacketBytes(const FakeMediaPacket& p) {
    std::string out;
    auto put16 = [&out](uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    PutLe32(&out, p.timeStamp);
    // The time stamp fills both tick fields of the 20-byte header that ParseLinkTalkPacket()
    // reads.
    PutLe32(&out, p.timeStamp);
    put16(p.sequence);
    // A test may declare a wrong length here. Otherwise the size is cut to 16 bits, so 70000 bytes
    // would be declared as 4464.
    put16(p.dataLength ? *p.dataLength : static_cast<uint16_t>(p.data.size()));
    out.push_back(static_cast<char>(p.packType));
    out.push_back(static_cast<char>(p.keyFrame));
    out.push_back(static_cast<char>(p.stream));
    out.push_back(0);
    PutLe32(&out, p.frameIndex);
    return out + p.data;
}

FakeMessage ReplayMedia(const std::string& packet) { return MediaData(4, packet); }

}  // namespace qxtest

// Dispatch of the messages the link thread receives, by message type and code, and the replies
// the connection interprets itself before the sink sees them.
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/NumberText.h"
#include "common/TextCodec.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_alarm.h"
#include "qxnetsdk/qx_events.h"
#include "session/MessageBodyReaders.h"
#include "session/PTZControlClass.h"
#include "session/XMLUtil.h"

namespace {

// Routes a received message by its type, then by its code, to a handler that updates the
// connection's state and posts an event or hands the reply to the event sink. DispatchMessage is
// the entry; HandleLoginAnswer, HandlePtzReply, HandleControlReply and HandleMediaData do the
// larger cases. Many replies end in PostAuxResponseMsg, which keeps the file-transfer and
// remove-file answers for the connection and passes other codes to the sink. State is updated
// before the related event or sink call, so a handler of that event finds the new values.
const char kLinkFn[] = "CPTZControlClass::LinkThread";
const char kAuxFn[] = "CPTZControlClass::PostAuxResponseMsg";
const char kAuthOk[] = "%s: OK: authentication OK!";
// Posted as the channel status when a heartbeat carries none that GetNVRIPCStatus can read.
const char kAllChannelsUp[] = "11111111111111111111111111111111";

bool Is(const char* a, const char* b) { return strcmp(a, b) == 0; }

// The body of a message as a new text (empty when it has none); released with delete[].
class MessageBody {
public:
    // The object owns the text, so it must outlive each use of text(); copying is barred because
    // two owners would release the same array. Without a body text() gives "", so callers need no
    // null check.
    explicit MessageBody(const char* message) { m_found = GetMessageBody(message, &m_body) == 0; }
    ~MessageBody() { delete[] m_body; }
    MessageBody(const MessageBody&) = delete;
    MessageBody& operator=(const MessageBody&) = delete;
    bool found() const { return m_found; }
    const char* text() const { return m_found ? m_body : ""; }

private:
    char* m_body = nullptr;
    bool m_found = false;
};

// The log line of a reply, with passwords and keys masked.
void LogReply(const void* conn, const char* message) {
    QX_DEBUG(kLinkFn, conn, "msgbody=\n%s", MaskSecrets(message).c_str());
}

}  // namespace

// Returns 0 in all cases, and a type that matches no branch is ignored. The message is the whole
// received frame: media data lies behind its text, which is why length is passed on.
int CPTZControlClass::DispatchMessage(plat::Socket s, char* message, int length, const char* type,
                                      const char* code, const char* flag) {
    if (Is(type, "AUXPTZ_HEARTBEAT_MESSAGE")) {
        m_nLoginResendCount = 0;
        m_dwHeartbeatTick = plat::TickCount32();
        char status[256];
        PostLinkEventMsg(LINK_EVENT_CHANNEL_STATUS, GetNVRIPCStatus(message, status) == 0 ? status : kAllChannelsUp);
    } else if (Is(type, "USER_AUTH_MESSAGE")) {
        if (Is(code, "CMD_USER_AUTH")) HandleLoginAnswer(message, flag);
    } else if (Is(type, "PTZ_CONTROL_MESSAGE")) {
        HandlePtzReply(message, code, flag);
    } else if (Is(type, "ALARM_REPORT_MESSAGE")) {
        if (!Is(code, "CMD_REPORT_ALARM")) return 0;
        AlarmItem* items = nullptr;
        // The array filled in here is released by this method after the loop. A count of 0 or
        // below posts nothing, and delete[] accepts null.
        const int count = GetAlarmReportParam(message, &items);
        for (int i = 0; i < count; ++i) PostAlarmMsg(&items[i]);
        delete[] items;
    } else if (Is(type, "SYSTEM_CONTROL_MESSAGE") || Is(type, "DECODER_CONTROL_MESSAGE")) {
        QX_DEBUG(kLinkFn, this, "Test actionCode=\n%d", ParseInt32(code));
        HandleControlReply(message, ParseInt32(code), ParseInt32(flag));
    } else if (Is(type, "SYSTEM_CONFIG_GET_MESSAGE") || Is(type, "DECODER_CONFIG_GET_MESSAGE")) {
        HandleControlReply(message, ParseInt32(code), ParseInt32(flag));
    } else if (Is(type, "SYSTEM_CONFIG_SET_MESSAGE")) {
        MessageBody body(message);
        PostAuxResponseMsg(ParseInt32(code), ParseInt32(flag), body.text());
    } else if (Is(type, "NVR_REPLAY_MESSAGE")) {
        MessageBody body(message);
        if (ParseInt32(code) == 3012) {
            OnReplayParamsReply(body.text());
        } else {
            QX_DEBUG(kLinkFn, this, "NVR replay respones: msgflag = %s, msgbody=\n%s\n", flag,
                     MaskSecrets(body.text()).c_str());
            PostAuxResponseMsg(ParseInt32(code), ParseInt32(flag), body.text());
        }
    } else if (Is(type, "REPLAY_CONTROL_MESSAGE") || Is(type, "TIMELINE_REPLAY_CONTROL_MESSAGE")) {
        OnReplayControlReply(message, ParseInt32(code), ParseInt32(flag));
    } else if (Is(type, "REVERSE_AUDIO_MESSAGE")) {
        if (Is(code, "CMD_RA_START")) {
            // A start answer that comes after the talk is no longer wanted is ignored, while a
            // stop answer is handled in either case.
            if (m_bTalkRequested.load()) OnTalkStartAnswer(message, flag);
        } else if (Is(code, "CMD_RA_STOP")) {
            OnTalkStopAnswer(flag);
        }
    } else if (Is(type, "MEDIA_DATA_MESSAGE")) {
        HandleMediaData(s, message, length, code);
    }
    return 0;
}

// The answer to this 1020 request comes back through HandleControlReply, which takes the
// capability text and the front replay support from it.
void CPTZControlClass::OnLoginAccepted() { SendControlMessage(1020, 0, ""); }

// A nonzero flag is a refusal, with -1 reported as a bad user or password and other values as a
// failed authentication. The link is not closed here; the flag set below leaves that for later.
int CPTZControlClass::HandleLoginAnswer(const char* message, const char* flagText) {
    const char* peer = m_strPeer.c_str();
    const int flag = ParseInt32(flagText);
    if (flag != 0) {
        m_FrontReplaySupport = -1;
        if (flag == -1) {
            PostLinkText(LINK_EVENT_BAD_USER_PASSWORD,
                         "%s: ERR %s: authentication failed, username or passwords errror!", peer, flagText);
        } else {
            PostLinkText(LINK_EVENT_AUTH_FAILED, "%s: ERR %s: authentication failed, close link!", peer, flagText);
        }
        m_bCloseAfterDelay = true;
        return flag;
    }

    std::string sessionId;
    GetUserAuthSessionId(message, sessionId);
    // Stored before OnLoginAccepted sends its request. Messages built later, such as the one in
    // RestartInBandDownload, carry this id.
    SetSessionId(sessionId);
    char okText[512];
    snprintf(okText, sizeof okText, kAuthOk, peer);
    m_nReconnectDelay = 1000;
    m_nLinkState = 2;
    if (m_bTalkRequested.load()) m_dwTalkStartTick = 0;
    OnLoginAccepted();

    const char* group = "Viewer";
    // The group is found by a plain text search of the whole message. Administrator wins over
    // Operator, and anything else counts as Viewer.
    const bool admin = strstr(message, "Group=\"Administrator\"") != nullptr;
    const bool oper = !admin && strstr(message, "Group=\"Operator\"") != nullptr;
    if (admin) group = "Administrator";
    else if (oper) group = "Operator";

    char channels[20];
    const bool haveChannels = GetUserAuthMaxChannels(message, channels) == 0;
    if (haveChannels) PostLinkEventMsg(LINK_EVENT_CHANNEL_COUNT, channels);
    else if (!admin && !oper && !strstr(message, "Group=\"Viewer\""))
        QX_DEBUG(kLinkFn, this, "user type not find ,default viewer");
    {
        std::lock_guard<std::mutex> g(m_textLock);
        m_strUserGroup = group;
    }
    // Set after the name is stored, so code that sees the flag finds the group already in place.
    m_bUserGroupKnown = 1;
    if (haveChannels) {
        PostLinkEventMsg(LINK_EVENT_LOGIN_OK, okText);
    } else {
        const char* open = strstr(message, "<MESSAGE_BODY>");
        const char* close = open ? strstr(open + 14, "</MESSAGE_BODY>") : nullptr;
        if (open && close) {
            // 14 is the length of "<MESSAGE_BODY>". The event carries the text between the tags,
            // cut to 4095 bytes, so a 5000-byte body loses its last 905.
            size_t n = static_cast<size_t>(close - (open + 14));
            if (n > 4095) n = 4095;
            PostLinkEventMsg(LINK_EVENT_LOGIN_OK, std::string(open + 14, n).c_str());
        } else {
            PostLinkEventMsg(LINK_EVENT_LOGIN_OK, okText);
        }
    }
    // exchange clears the flag as it reads it, so one reboot is reported by one login. The same
    // holds for the reset below.
    if (m_bRebootPending.exchange(0)) {
        PostAuxResponseMsg(1007, 1, "login ok after reboot system!");
        PostLinkEventMsg(LINK_EVENT_RELOGIN_AFTER_REBOOT, okText);
    }
    if (m_bResetPending.exchange(0)) {
        PostAuxResponseMsg(1027, 1, "login ok after reset work!");
        PostLinkEventMsg(LINK_EVENT_RELOGIN_AFTER_RESET, okText);
    }
    return 0;
}

// A nonzero flag ends in one failure event and the body is not read. On success the general event
// comes first; then PTZ_CMD gets its own link event, and other codes go to PostPTZResponseMsg as
// numbers, with "" for a missing body.
void CPTZControlClass::HandlePtzReply(const char* message, const char* code, const char* flag) {
    const char* peer = m_strPeer.c_str();
    if (ParseInt32(flag) != 0) {
        PostLinkText(LINK_EVENT_PTZ_FAILED, "%s: ERR %s: send PTZ control command failed!", peer, flag);
        return;
    }
    PostLinkText(LINK_EVENT_REQUEST_SENT, "%s: send PTZ control command ok!", peer);
    const bool ptzCommand = Is(code, "PTZ_CMD");
    MessageBody body(message);
    if (body.found()) LogReply(this, message);
    if (ptzCommand)
        PostLinkEventMsg(body.found() ? LINK_EVENT_PTZ_CMD_REPLY : LINK_EVENT_PTZ_CMD_REPLY_EMPTY, body.text());
    else
        PostPTZResponseMsg(ParseInt32(code), 0, body.text());
}

void CPTZControlClass::HandleControlReply(const char* message, int code, int flag) {
    MessageBody body(message);
    // A 1020 reply without a body leaves the stored capability and front replay support as they
    // were.
    if (!body.found()) {
        PostAuxResponseMsg(code, flag, "");
        return;
    }
    LogReply(this, message);
    if (code == 1020) {
        // The capability items are separated by "+"; with the white space gone each one stands
        // between two "+" signs.
        const std::string capability = StripWhiteSpace(std::string("+ ") + body.text() + " + ");
        const bool frontReplay = capability.find("+front_replay+") != std::string::npos;
        {
            std::lock_guard<std::mutex> g(m_textLock);
            m_strCapability = capability;
        }
        m_FrontReplaySupport = frontReplay ? 1 : 0;
    }
    PostAuxResponseMsg(code, flag, body.text());
}

void CPTZControlClass::HandleMediaData(plat::Socket s, char* message, int length, const char* codeText) {
    const int code = ParseInt32(codeText);
    if (code == 1) {
        QX_DEBUG(kLinkFn, this, "not allow type 1 (upload data) from ipc");
        return;
    }
    if (code < 2 || code > 4) return;
    // Starting values for a message that gives none: with a file open, OnDownloadData drops data
    // at position -1, as it is below any count.
    int64_t position = -1;
    int32_t dataLen = 0;
    GetFilePosParam(message, &position, &dataLen, m_FileUploadParam.m_llFileStartPos);

    // The data begins 4 bytes behind the end of the text; it must lie inside the frame received.
    const char* data = nullptr;
    if (dataLen > 0) {
        const size_t frame = length > 0 ? static_cast<size_t>(length) : 0;
        // strnlen stops at the end of the frame when the text has no NUL. A 200-byte text in a
        // 1000-byte frame gives offset 204 and room for 796 bytes of data.
        const size_t offset = strnlen(message, frame) + 4;
        // The offset is tested first, as frame - offset would wrap to a huge value if the offset
        // were larger.
        if (offset > frame || static_cast<size_t>(dataLen) > frame - offset) {
            QX_DEBUG(kLinkFn, this,
                     "%s media data code %d claims %d bytes of data at offset %zu of a %zu-byte frame: dropped",
                     m_strPeer.c_str(), code, dataLen, offset, frame);
            return;
        }
        data = message + offset;
    }
    switch (code) {
    case 2:
        OnDownloadData(s, position, dataLen, data);
        break;
    case 3:
        // The callback is loaded once, so the pointer tested is the one called even if it is
        // changed meanwhile.
        if (const DeviceAudioCallback callback = m_pfnDeviceAudio.load(); data && callback)
            callback(const_cast<char*>(data), dataLen, m_pDeviceAudioUser);
        break;
    case 4:
        // A media message without data becomes a play control call instead of going to
        // OnRecvMediaData.
        if (dataLen <= 0) ControlPlay(7, 0, 0);
        else OnRecvMediaData(data, dataLen);
        break;
    }
}

namespace {

// The bytes whose hexadecimal text a user-data answer's root element carries in UserDevData, two
// digits a byte (an odd last digit is dropped), in a new array with a NUL behind them. False for
// a body that does not parse or has no such attribute.
bool DecodeUserData(const char* body, char** bytes, int* count) {
    *bytes = nullptr;
    *count = 0;
    TiXmlDocument doc;
    if (ParseUntrustedXml(doc, body) != XmlParseResult::kParsed) return false;
    const TiXmlElement* root = doc.RootElement();
    const char* hex = root ? root->Attribute("UserDevData") : nullptr;
    if (!hex) return false;
    // Five digits such as "4142F" give n = 2 and the bytes 0x41 and 0x42.
    const size_t n = strlen(hex) / 2;
    // The allocation is repeated every 10 ms until it succeeds, so the caller's thread waits here
    // when memory is short. The added byte and the zero fill provide the NUL.
    char* out = nullptr;
    while (!(out = new (std::nothrow) char[n + 1]())) plat::SleepMs(10);
    if (n) HexToBytes(hex, static_cast<unsigned>(2 * n), reinterpret_cast<unsigned char*>(out), static_cast<unsigned>(n));
    *bytes = out;
    *count = static_cast<int>(n);
    return true;
}

}  // namespace

void CPTZControlClass::StoreUserData(const char* body) {
    char* bytes = nullptr;
    int count = 0;
    // The result is not tested: on failure bytes is null and count 0, so the old user data is
    // cleared rather than kept. Decoding before the lock keeps the locked part to the swap.
    DecodeUserData(body, &bytes, &count);
    std::lock_guard<std::mutex> g(m_userDataLock);
    // The connection owns this array and frees it here, so a reader must hold m_userDataLock for
    // as long as it uses the pointer.
    delete[] m_pUserData;
    m_pUserData = bytes;
    m_nUserDataLen = count;
}

// Returns 0 for the codes handled here alone, -1 when there is no sink, and otherwise the sink's
// own result. A null body is treated as "".
int CPTZControlClass::PostAuxResponseMsg(int code, int flag, const char* body) {
    if (!body) body = "";
    switch (code) {
    case 1022:  // upload and download requests: the transfer's own business
    case 1023:
        // During a pending restart the reply belongs to the request that RestartInBandDownload
        // sent itself, and is dropped so that it does not count as the answer to a new transfer.
        if (!m_FileUploadParam.m_bRestartPending) OnFileTransferReply(code, flag, body);
        return 0;
    case 1024:  // remove file
        PostLinkEventMsg(flag == 0 ? LINK_EVENT_REMOVE_FILE_OK : LINK_EVENT_REMOVE_FILE_FAILED,
                         RemoveFileName().c_str());
        return 0;
    case 1034:  // user data
        // Stored before the sink is called, so the sink can already read the new data.
        StoreUserData(body);
        return m_pEventSink ? m_pEventSink->PostAuxResponseMsg(this, code, flag, body) : -1;
    case 1035:  // serial start
        m_bSerialStarted = flag == 0 ? 1 : 0;
        QX_DEBUG(kAuxFn, this, "%s", flag == 0 ? "Serial start success." : "Serial start failed.");
        break;
    }
    if (!m_pEventSink) return -1;
    QX_DEBUG(kAuxFn, this, "AUX1 %s", MaskSecrets(body).c_str());
    return m_pEventSink->PostAuxResponseMsg(this, code, flag, body);
}

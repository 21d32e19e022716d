// The request queues of a connection and the send pass that empties them, one message a pass.
// Requests are built and queued on the caller's thread; only the link thread sends.
#include <cerrno>
#include <cstring>
#include <list>
#include <string>

#include <tinyxml.h>

#include "common/StringFormat.h"
#include "common/TextCodec.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_errors.h"
#include "qxnetsdk/qx_events.h"
#include "session/NamedLockGuard.h"
#include "session/PTZControlClass.h"
#include "session/XMLUtil.h"

namespace {

constexpr int kSendTimeoutMs = 5000;
// The user-data read waits this long for the answer, looking every step.
constexpr uint32_t kUserDataWaitMs = 5000;
constexpr uint32_t kUserDataStepMs = 100;
const char kControlType[] = "SYSTEM_CONTROL_MESSAGE";
const char kChannelBody[] = "<RESPONSE_PARAM\nChannelNo=\"%d\"\n/>";
const char kAuxLock[] = "m_auxPtzList";
const char kActionLock[] = "m_ipcActionList";
const char kPtzLock[] = "m_ptzCmdList";
// The least time between two requests sent by passes a queued request woke: an idle pass (its
// 200 ms wait for input and its 100 ms pause), so a burst reaches the device paced as before.
constexpr uint32_t kRequestSpacingMs = 300;
// How often the pause looks for a stop request when it has no wake-up event.
constexpr uint32_t kStopLookMs = 20;

// The message types a request may have.
bool IsRequestType(const char* type) {
    static const char* const kTypes[] = {"NVR_REPLAY_MESSAGE",      "SYSTEM_CONFIG_SET_MESSAGE",
                                         "SYSTEM_CONFIG_GET_MESSAGE", "DECODER_CONTROL_MESSAGE",
                                         "SYSTEM_CONTROL_MESSAGE",  "PTZ_CONTROL_MESSAGE"};
    for (const char* t : kTypes)
        if (strcmp(type, t) == 0) return true;
    return false;
}

}  // namespace

int CPTZControlClass::WriteAUXStringEx(const char* msgType, const char* msgCode, const char* msgFlag,
                                       const char* body) {
    const char kFn[] = "CPTZControlClass::WriteAUXStringEx";
    msgType = msgType ? msgType : "";
    msgCode = msgCode ? msgCode : "";
    msgFlag = msgFlag ? msgFlag : "";
    const std::string bodyText = body ? body : "";
    if (strcmp(msgType, kControlType) == 0 && strcmp(msgCode, "1027") == 0) {
        // The factory reset waits apart, in every link state, until it has been sent; a second one
        // while the first waits is dropped.
        std::string msg = MakeWholeXmlMessage(msgType, msgCode, msgFlag, bodyText, SessionId());
        {
            CNamedLockGuard g(*this, kAuxLock);
            if (!m_resetPendingList.empty()) return 0;
            m_resetPendingList.push_back(std::move(msg));
        }
        NotifyRequestQueued();
        return 0;
    }
    const int state = CheckLoggedIn(kFn);
    if (state != 0) return state;
    if (!IsRequestType(msgType)) {
        QX_DEBUG(kFn, this, "undefined message type: %s", msgType);
        return ERR_MSG_TYPE_ERROR;
    }
    std::string msg = MakeWholeXmlMessage(msgType, msgCode, msgFlag, bodyText, SessionId());
    {
        CNamedLockGuard g(*this, kAuxLock);
        m_auxPtzList.push_back(std::move(msg));
    }
    NotifyRequestQueued();
    QX_DEBUG(kFn, this, "add this action to list ok!");
    return 0;
}

int CPTZControlClass::SendControlMessage(int code, int flag, const char* body) {
    char codeText[16], flagText[16];
    snprintf(codeText, sizeof codeText, "%d", code);
    snprintf(flagText, sizeof flagText, "%d", flag);
    const int rc = WriteAUXStringEx(kControlType, codeText, flagText, body);
    if (rc != 0) return rc;
    // Only a request that will go out makes the next login report a reboot. The factory reset,
    // which may wait in its queue across logins, is marked when it has gone out (DoSendCmdList).
    if (code == 1007) m_bRebootPending = 1;
    if (code == 1036) m_bSerialStarted = 0;
    return 0;
}

int CPTZControlClass::WritePTZString(const char* body) {
    const char kFn[] = "CPTZControlClass::WritePTZString";
    if (!body) return ERR_INPUT_PARAM_ERROR;
    const int state = CheckLoggedIn(kFn);
    if (state != 0) return state;
    std::string msg = MakeWholeXmlMessage("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "0", body, SessionId());
    {
        CNamedLockGuard g(*this, kPtzLock);
        m_ptzCmdList.push_back(std::move(msg));
    }
    NotifyRequestQueued();
    return 0;
}

int CPTZControlClass::GetDeviceConfig(int code, const char* body) {
    return WriteAUXStringEx("SYSTEM_CONFIG_GET_MESSAGE", std::to_string(code).c_str(), "0", body);
}

int CPTZControlClass::SetDeviceConfig(int code, const char* body) {
    return WriteAUXStringEx("SYSTEM_CONFIG_SET_MESSAGE", std::to_string(code).c_str(), "0", body);
}

int CPTZControlClass::CreateIFrame(int stream) {
    return WriteAUXStringEx(kControlType, "1032", "0",
                            StrFormat("<REQUEST_PARAM\nCamera=\"0\"\nStream=\"%d\"\n/>\n", stream).c_str());
}

int CPTZControlClass::GetIOInputStatus(int channel) {
    return WriteAUXStringEx(kControlType, "1085", "0", StrFormat(kChannelBody, channel).c_str());
}

int CPTZControlClass::GetIOOutputStatus(int channel) {
    return WriteAUXStringEx(kControlType, "1086", "0", StrFormat(kChannelBody, channel).c_str());
}

int CPTZControlClass::SetUserData(const unsigned char* data, int length) {
    if (length < 0 || (length > 0 && !data) || length > kLinkFrameMaxLength / 2) return ERR_INPUT_PARAM_ERROR;
    std::string hex(2 * static_cast<size_t>(length) + 1, '\0');
    BytesToHex(data, static_cast<unsigned>(length), &hex[0], static_cast<unsigned>(hex.size()));
    hex.pop_back();

    // The template's element with the hex text in its attribute, printed compactly:
    // <REQUEST_PARAM UserDevData="..." />.
    TiXmlDocument doc;
    doc.Parse("<REQUEST_PARAM\nUserDevData=\"\"\n>\n</REQUEST_PARAM>\n", nullptr, TIXML_ENCODING_LEGACY);
    std::string body;
    if (TiXmlElement* root = doc.RootElement()) {
        root->SetAttribute("UserDevData", hex.c_str());
        TiXmlPrinter printer;
        printer.SetStreamPrinting();
        doc.Accept(&printer);
        body = printer.CStr();
    }
    // The whole message must fit one frame: the device refuses a longer one.
    const size_t envelope = MakeWholeXmlMessage(kControlType, "1033", "0", "x", SessionId()).size() - 1;
    if (body.size() + envelope > static_cast<size_t>(kLinkFrameMaxLength)) return ERR_INPUT_PARAM_ERROR;
    return WriteAUXStringEx(kControlType, "1033", "0", body.c_str());
}

int CPTZControlClass::GetUserData(char* buffer, int* length) {
    if (!length) return ERR_INPUT_PARAM_ERROR;
    ResetUserData();
    const int rc = WriteAUXStringEx(kControlType, "1034", "0", "");
    if (rc != 0) return rc;
    // The link thread receives the answer: waiting for it on that thread would only block it,
    // and inside a status-event delivery the link thread waits for that delivery to report the
    // request sent before it reads the answer.
    if ((m_pLinkThread && m_pLinkThread->IsOwnThread()) ||
        (m_pEventSink && m_pEventSink->InsideStatusEventDelivery())) {
        if (buffer && *length > 0) buffer[0] = 0;
        *length = 0;
        return 0;
    }
    if (!buffer || *length <= 0) return 0;
    const uint32_t start = plat::TickCount32();
    for (;;) {
        if (CopyUserData(buffer, length)) return 0;
        if (plat::TickCount32() - start >= kUserDataWaitMs) break;
        plat::SleepMs(kUserDataStepMs);
    }
    buffer[0] = 0;
    *length = 0;
    return 0;
}

int CPTZControlClass::GetLastPTZResponse(std::string& out) { return CopyLastResponse(m_strLastPTZResponse, out); }

int CPTZControlClass::GetLastAUXResponse(std::string& out) { return CopyLastResponse(m_strLastAUXResponse, out); }

int CPTZControlClass::CopyLastResponse(const std::string& last, std::string& out) {
    if (m_nLinkState.load() == 1) return -3;
    std::lock_guard<std::mutex> g(m_textLock);
    out = last;
    return static_cast<int>(out.size());
}

int CPTZControlClass::CheckLoggedIn(const char* function) {
    const int state = m_nLinkState.load();
    if (state < 1) {
        QX_DEBUG(function, this, "failed, not connected!");
        return ERR_NOT_CONNECTED_ERROR;
    }
    if (state == 1) {
        QX_DEBUG(function, this, "failed, not log in!");
        return ERR_NOT_LOGIN_ERROR;
    }
    return 0;
}

std::string CPTZControlClass::StripWhiteSpace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        if (!white) out.push_back(c);
    }
    return out;
}

bool CPTZControlClass::QueueAction(const std::string& text, bool onlyWhenEmpty) {
    {
        CNamedLockGuard g(*this, kActionLock);
        if (onlyWhenEmpty && !m_ipcActionList.empty()) return false;
        m_ipcActionList.push_back(text);
    }
    NotifyRequestQueued();
    return true;
}

void CPTZControlClass::BeginSendStep() {
    m_bRequestPosted = false;
    m_requestEvent.Reset();
    m_bRequestQueued = false;
}

bool CPTZControlClass::SendStepDue() const {
    return !m_bAudioWake || !m_bRequestTried || plat::TickCount32() - m_dwRequestTriedTick >= kRequestSpacingMs;
}

void CPTZControlClass::NoteRequestTried() {
    m_bRequestTried = true;
    m_dwRequestTriedTick = plat::TickCount32();
}

int CPTZControlClass::WaitForInputOrRequest(plat::Socket s, int timeoutMs) {
    const uint32_t start = plat::TickCount32();
    m_bAudioWake = false;
    for (;;) {
        if (m_pLinkThread && !m_pLinkThread->IsRunning()) return 0;
        const uint32_t now = plat::TickCount32();
        const uint32_t elapsed = now - start;
        if (elapsed >= static_cast<uint32_t>(timeoutMs)) return 0;
        uint32_t wait = static_cast<uint32_t>(timeoutMs) - elapsed;
        const bool loggedIn = m_nLinkState.load() == 2;
        // Talk audio goes out at once; the pass it wakes holds back what the spacing holds back.
        if (loggedIn && m_bAudioPosted.exchange(false)) {
            m_bAudioWake = true;
            return 3;
        }
        if (m_bRequestQueued && loggedIn) {
            const uint32_t since = now - m_dwRequestTriedTick;
            if (!m_bRequestTried || since >= kRequestSpacingMs) return 2;
            // Too soon after the last request: wait out the spacing (input still ends the wait).
            if (kRequestSpacingMs - since < wait) wait = kRequestSpacingMs - since;
        }
        // Without the event a stop is only seen by looking: the pause looks every step.
        if (m_requestEvent.Fd() < 0 && s == plat::kInvalidSocket && wait > kStopLookMs) wait = kStopLookMs;
        const int r = plat::WaitReadableOrWake(s, m_requestEvent, static_cast<int>(wait));
        if (r == plat::kWakeSocket) return 1;
        if (r == plat::kWakeFailed) return s == plat::kInvalidSocket ? 0 : -1;
        // Noted here, the wake-up ends this wait or a later one once the spacing allows, without
        // ending every wait before that.
        if (r == plat::kWakeEvent && m_bRequestPosted.exchange(false)) m_bRequestQueued = true;
    }
}

int CPTZControlClass::DoSendCmdList(plat::Socket s) {
    // The queues in the order they are served; a queue is served only when every one before it is
    // empty. The factory reset stays queued until it has gone out.
    struct Queue {
        std::list<std::string>* list;
        const char* lock;
        bool keepUntilSent;
    };
    const Queue queues[] = {
        {&m_resetPendingList, kAuxLock, true},
        {&m_ipcActionList, kActionLock, false},
        {&m_auxPtzList, kAuxLock, false},
        {&m_ptzCmdList, kPtzLock, false},
    };
    const Queue* from = nullptr;
    std::string text;
    for (const Queue& q : queues) {
        CNamedLockGuard g(*this, q.lock);
        if (q.list->empty()) continue;
        text = q.list->front();
        if (!q.keepUntilSent) q.list->pop_front();
        from = &q;
        break;
    }
    if (!from) return 0;

    const char kFn[] = "CPTZControlClass::DoSendCmdList";
    QX_DEBUG(kFn, this, "%s:%d write xml=%s", m_strHost.c_str(), m_nPort, MaskSecrets(text.c_str()).c_str());
    // A media-data text the library built without data goes out with its 4-byte separator.
    std::string bytes = text;
    if (from->list == &m_ipcActionList && text.compare(0, 3, "\n\r\n") == 0) bytes.append(4, '\0');
    errno = 0;
    const int n = send_with_header(s, bytes.data(), static_cast<int>(bytes.size()), kSendTimeoutMs);
    const int error = errno;
    if (n == static_cast<int>(bytes.size())) {
        if (from->keepUntilSent) {
            CNamedLockGuard g(*this, from->lock);
            from->list->clear();
            // The reset went out: the next login is the one after it.
            m_bResetPending = 1;
        }
        PostLinkEventMsg(LINK_EVENT_REQUEST_SENT, text.c_str());
        return 1;
    }
    const std::string peer = m_strHost + ":" + std::to_string(m_nPort);
    QX_DEBUG(kFn, this, "%s: send request failed, error code =%d", peer.c_str(), error);
    PostLinkEventMsg(LINK_EVENT_SEND_FAILED, text.c_str());
    return -1;
}

int CPTZControlClass::CopyUserData(char* buffer, int* length) {
    std::lock_guard<std::mutex> g(m_userDataLock);
    if (m_nUserDataLen < 0) return 0;
    int n = 0;
    if (buffer && length && *length > 0) {
        if (m_pUserData) {
            n = m_nUserDataLen < *length - 1 ? m_nUserDataLen : *length - 1;
            memcpy(buffer, m_pUserData, static_cast<size_t>(n));
        }
        buffer[n] = 0;
    }
    if (length) *length = n;
    return 1;
}

void CPTZControlClass::ResetUserData() {
    std::lock_guard<std::mutex> g(m_userDataLock);
    delete[] m_pUserData;
    m_pUserData = nullptr;
    m_nUserDataLen = -1;
}

// Dispatch of the messages the link thread receives, by message type and code.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/NumberText.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_events.h"
#include "session/MessageBodyReaders.h"
#include "session/PTZControlClass.h"

namespace {
const char kLinkFn[] = "CPTZControlClass::LinkThread";
const char kAuthOk[] = "%s: OK: authentication OK!";
}  // namespace

int CPTZControlClass::DispatchMessage(plat::Socket /*s*/, char* message, int /*length*/, const char* type,
                                      const char* code, const char* flag) {
    if (strcmp(type, "AUXPTZ_HEARTBEAT_MESSAGE") == 0) {
        m_nLoginResendCount = 0;
        m_dwHeartbeatTick = plat::TickCount32();
        char status[256];
        if (GetNVRIPCStatus(message, status) == 0)
            PostLinkText(LINK_EVENT_CHANNEL_STATUS, "%s", status);
        else
            PostLinkText(LINK_EVENT_CHANNEL_STATUS, "%s", "11111111111111111111111111111111");
        return 0;
    }
    if (strcmp(type, "USER_AUTH_MESSAGE") == 0) {
        if (strcmp(code, "CMD_USER_AUTH") == 0) HandleLoginAnswer(message, flag);
        return 0;
    }
    return 0;
}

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
    SetSessionId(sessionId);
    char okText[512];
    snprintf(okText, sizeof okText, kAuthOk, peer);
    m_nReconnectDelay = 1000;
    m_nLinkState = 2;
    if (m_bTalkRequested.load()) m_dwTalkStartTick = 0;
    OnLoginAccepted();

    const char* group = "Viewer";
    const bool admin = strstr(message, "Group=\"Administrator\"") != nullptr;
    const bool oper = !admin && strstr(message, "Group=\"Operator\"") != nullptr;
    if (admin) group = "Administrator";
    else if (oper) group = "Operator";

    char channels[20];
    if (GetUserAuthMaxChannels(message, channels) == 0) {
        PostLinkText(LINK_EVENT_CHANNEL_COUNT, "%s", channels);
        {
            std::lock_guard<std::mutex> g(m_textLock);
            m_strUserGroup = group;
        }
        m_bUserGroupKnown = 1;
        PostLinkText(LINK_EVENT_LOGIN_OK, "%s", okText);
    } else {
        if (!admin && !oper && !strstr(message, "Group=\"Viewer\""))
            QX_DEBUG(kLinkFn, this, "user type not find ,default viewer");
        {
            std::lock_guard<std::mutex> g(m_textLock);
            m_strUserGroup = group;
        }
        m_bUserGroupKnown = 1;
        const char* open = strstr(message, "<MESSAGE_BODY>");
        const char* close = open ? strstr(open + 14, "</MESSAGE_BODY>") : nullptr;
        if (open && close) {
            size_t n = static_cast<size_t>(close - (open + 14));
            if (n > 4095) n = 4095;
            std::string body(open + 14, n);
            PostLinkText(LINK_EVENT_LOGIN_OK, "%s", body.c_str());
        } else {
            PostLinkText(LINK_EVENT_LOGIN_OK, "%s", okText);
        }
    }
    if (m_bRebootPending.exchange(0)) {
        PostAuxResponseMsg(1007, 1, "login ok after reboot system!");
        PostLinkText(LINK_EVENT_RELOGIN_AFTER_REBOOT, "%s", okText);
    }
    if (m_bResetPending.exchange(0)) {
        PostAuxResponseMsg(1027, 1, "login ok after reset work!");
        PostLinkText(LINK_EVENT_RELOGIN_AFTER_RESET, "%s", okText);
    }
    return 0;
}

int CPTZControlClass::PostAuxResponseMsg(int code, int flag, const char* body) {
    if (!m_pEventSink) return -1;
    std::string masked = MaskSecrets(body);
    QX_DEBUG("CPTZControlClass::PostAuxResponseMsg", this, "AUX1 %s", masked.c_str());
    return m_pEventSink->PostAuxResponseMsg(this, code, flag, body ? body : "");
}

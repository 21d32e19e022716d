// The link thread's body: connects, logs in, keeps the link alive, runs the send passes of the
// other components, receives and dispatches every message, and reconnects after a loss.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "audio/AudioThread.h"
#include "common/debug_util.h"
#include "common/LoginToken.h"
#include "common/StringFormat.h"
#include "common/TextCodec.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_errors.h"
#include "qxnetsdk/qx_events.h"
#include "session/FileTransportThread.h"
#include "session/PTZControlClass.h"
#include "session/XMLUtil.h"

namespace {

// The send and receive limits are handed to the framed calls, so a stalled device can hold a pass
// for seconds, during which no other component of the link sends.
constexpr int kSendTimeoutMs = 5000;
constexpr int kRecvTimeoutMs = 5000;
constexpr size_t kTransBufferSize = 512000;
constexpr size_t kEventTextSize = 5120;
constexpr uint32_t kLoginResendMs = 60000;
constexpr uint32_t kHeartbeatMs = 10000;
constexpr int kConnectSlices = 300;  // of 100 ms: 30 seconds
// The login text is checked against this before its size is narrowed to int: 0xF00000 is
// 15,728,640 bytes, far below INT_MAX.
constexpr int kMaxFrameLength = 0xF00000;

const char kLinkFn[] = "CPTZControlClass::LinkThread";

}  // namespace

void CPTZControlClass::PostLinkText(int code, const char* format, ...) {
    // Text beyond 5119 characters is cut. The sink gets a pointer to this stack buffer, so the
    // text is gone once the call returns and has to be copied if it is to be kept.
    char text[kEventTextSize];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (m_pEventSink) m_pEventSink->PostLinkEventMsg(this, code, text);
}

void CPTZControlClass::GrowReconnectDelay(bool rebootRule) {
    int d = m_nReconnectDelay;
    // Half as much again plus 0 to 1999 ms of jitter: from 300 the next value lies between 450 and
    // 2449. A result above 30000 jumps to 60000 and stays there, since 60000 grows to at least
    // 90000 and is set back to 60000.
    d = d + d / 2 + (rand() % 2000);
    if (d > 30000) d = 60000;
    // A pending reboot or reset replaces the computed delay in both directions: 60000 drops to
    // 5000, and 450 rises to 5000.
    if (rebootRule && (m_bRebootPending.load() || m_bResetPending.load())) d = 5000;
    m_nReconnectDelay = d;
}

int CPTZControlClass::SendSimpleRequest(plat::Socket s, const char* type, const char* code, int* sendError) {
    // The body stays empty; type, code and the session id carry the request. The time query and
    // the heartbeat of LinkThread both go out this way.
    std::string msg = MakeWholeXmlMessage(type, code, "0", "", m_strSessionId);
    errno = 0;
    int n = send_with_header(s, msg.data(), static_cast<int>(msg.size()), kSendTimeoutMs);
    *sendError = errno;
    // A partial send counts as a failure too, because the rest of the frame would be missing from
    // the stream.
    return n == static_cast<int>(msg.size()) ? 0 : -1;
}

int CPTZControlClass::SendLoginRequest(plat::Socket s, bool repeated, int* sendError) {
    *sendError = 0;
    std::string body;
    std::string logBody;
    char line[512];
    // The challenge form wins over the resend form, so a repeated login in this mode builds a new
    // token as well.
    if (m_bChallengeLogin.load()) {
        // The same random text goes into the token and into the Ramdondata attribute, as the
        // device needs it to check the token. A generated one is not stored, so a resend generates
        // another.
        const std::string random = m_strRandomData.empty() ? MakeRandomHex() : m_strRandomData;
        unsigned char* token = nullptr;
        int len = MakeLoginToken(m_strUser, m_strPassword, random, &token);
        std::string hex;
        if (len > 0 && token) {
            char hexText[1024];
            // A token that fails to convert leaves hex empty, which ends the login below just as a
            // missing token does.
            if (BytesToHex(token, static_cast<unsigned>(len), hexText, sizeof hexText) == 0) hex = hexText;
        }
        // The token is wiped before it is freed. A negative len must not reach memset, where the
        // cast would turn it into a huge size, but the block still has to be freed.
        if (token) {
            memset(token, 0, static_cast<size_t>(len > 0 ? len : 0));
            free(token);
        }
        // Without a token the login fails: the challenge form never sends the password itself.
        if (hex.empty()) return -1;
        body = StrFormat("<USER_AUTH_PARAM Username=\"%s\" Password=\"%s\" Ramdondata=\"%s\" />", m_strUser.c_str(),
                         hex.c_str(), random.c_str());
    } else if (!repeated) {
        body = StrFormat("<USER_AUTH_PARAM Username=\"%s\" Password=\"%s\" AuthMethod=\"1\" />", m_strUser.c_str(),
                         m_strPassword.c_str());
    } else {
        // The resend carries the same attributes separated by line breaks instead of spaces, and
        // further down it goes out with an empty session id where the first login passes
        // m_strSessionId.
        body = StrFormat("<USER_AUTH_PARAM\nUsername=\"%s\"\nPassword=\"%s\"\nAuthMethod=\"1\"/>", m_strUser.c_str(),
                         m_strPassword.c_str());
    }
    std::string msg =
        MakeWholeXmlMessage("USER_AUTH_MESSAGE", "CMD_USER_AUTH", "0", body, repeated ? std::string() : m_strSessionId);
    // The log gets a masked copy, made before body is overwritten. It is cut to 511 characters and
    // printed for the first login, not for resends.
    logBody = MaskSecrets(body.c_str());
    snprintf(line, sizeof line, "%s", logBody.c_str());
    if (!repeated) QX_DEBUG(kLinkFn, this, "send auth message %s", line);
    body.assign(body.size(), '\0');
    // Nothing is sent in this case, and *sendError stays 0, so a caller sees -1 together with
    // error code 0.
    if (msg.empty() || msg.size() > static_cast<size_t>(kMaxFrameLength)) {
        msg.assign(msg.size(), '\0');
        return -1;
    }
    errno = 0;
    int n = send_with_header(s, msg.data(), static_cast<int>(msg.size()), kSendTimeoutMs);
    *sendError = errno;
    const bool ok = n == static_cast<int>(msg.size());
    msg.assign(msg.size(), '\0');  // the text held the password or token
    return ok ? 0 : -1;
}

int CPTZControlClass::LinkThread() {
    // The outer loop makes one connection per turn, and the inner loop makes passes over it: send,
    // then wait, then receive at most one message. m_nLinkState steers the passes: 0 is no
    // connection, 1 is connected with the login unanswered, and from 2 on requests, time queries
    // and heartbeats may go out. A break from the inner loop leads to the closing part, a break
    // from the outer one to the thread end.
    CIpcLinkThread* self = m_pLinkThread;
    m_FrontReplaySupport = -1;
    m_bUserGroupKnown = 0;
    {
        // The text is changed under its lock. The known flag is lowered first, so it already reads
        // 0 by the time the group is emptied.
        std::lock_guard<std::mutex> g(m_textLock);
        m_strUserGroup.clear();
    }
    m_dwHeartbeatTick = 0;
    QX_DEBUG(kLinkFn, this, "%s LinkThread start ...", Label());
    // The transfer step needs this buffer on each pass, so no connection is tried without it. It
    // is allocated once and reused by later connections.
    while (!m_pTransBuffer) {
        m_pTransBuffer = new (std::nothrow) char[kTransBufferSize];
        if (!m_pTransBuffer) plat::SleepMs(10);
    }
    // The starting value is never waited as such: the loop grows it before the first attempt, to
    // between 450 and 2449 ms, or to 5000 with a reboot pending.
    m_nReconnectDelay = 300;
    m_strPeer = m_strHost + ":" + std::to_string(m_nPort);

    while (self->IsRunning()) {
        // --- one connection cycle ---
        m_hLinkSocket = 0;
        // What an earlier login learned about the user group does not carry over to the next
        // connection.
        m_bUserGroupKnown = 0;
        {
            std::lock_guard<std::mutex> g(m_textLock);
            m_strUserGroup.clear();
        }
        GrowReconnectDelay(true);
        // The pointer stays good for the whole cycle because m_strPeer is assigned before the loop
        // and not touched in it.
        const char* peer = m_strPeer.c_str();
        // A talk's transcoder does not outlive the link it fed; the next login asks for the talk again.
        if (CAudioThread* t = m_pAudioThread.load(); t && t->IsRunning()) t->Kill(-1);
        m_nLinkState = 0;

        bool failed = false;  // the failure ending: wait d and start over, or end
        // Loaded once, so the whole cycle follows one path even if the connector is changed
        // meanwhile. With a connector the options, the address lookup and the connect are all
        // skipped.
        const ConnectorForTesting connector = m_pfnConnector.load();
        plat::Socket s = connector ? connector(m_pConnectorUser, m_nPort) : plat::OpenTcpSocket();
        // The chain stops at the first step that fails, so LastError still belongs to the step
        // named in the event. The buffer sizes are set before connecting because TCP agrees on its
        // window scale during the handshake.
        if (s == plat::kInvalidSocket) {
            PostLinkText(LINK_EVENT_SOCKET_ERROR, "%s ERR %d: create socket failed!", Label(), plat::LastError());
            failed = true;
        } else if (connector) {
            // A test's socket comes connected.
        } else if (!plat::SetRecvBufferSize(s, 102400)) {
            PostLinkText(LINK_EVENT_SOCKET_ERROR, "%s ERR %d: set socket SO_RCVBUF option failed!", peer, plat::LastError());
            failed = true;
        } else if (!plat::SetSendBufferSize(s, 102400)) {
            PostLinkText(LINK_EVENT_SOCKET_ERROR, "%s ERR %d: set socket SO_SNDBUF option failed!", peer, plat::LastError());
            failed = true;
        } else if (!plat::SetReuseAddress(s, true)) {
            PostLinkText(LINK_EVENT_SOCKET_ERROR, "%s setsockopt SO_REUSEADDR, Err: %d", peer, plat::LastError());
            failed = true;
        } else if (!plat::SetLingerReset(s)) {
            PostLinkText(LINK_EVENT_SOCKET_ERROR, "%s ERR %d: set socket SO_LINGER option failed!", peer, plat::LastError());
            failed = true;
        } else if (!plat::Bind(s, nullptr, 0)) {
            PostLinkText(LINK_EVENT_SOCKET_ERROR, "%s ERR %d: bind socket failed!", peer, plat::LastError());
            failed = true;
        }

        if (!failed && !connector) {
            sockaddr_in addr;
            memset(&addr, 0, sizeof addr);
            addr.sin_family = AF_INET;
            // Just the low 16 bits of the port are used: 65537 would become 1.
            addr.sin_port = htons(static_cast<uint16_t>(m_nPort & 0xFFFF));
            in_addr ip;
            if (plat::ResolveIPv4(m_strHost.c_str(), &ip)) {
                addr.sin_addr = ip;
                // This second parse decides about logging alone: the resolved address is printed
                // when the host was given as a name rather than in dotted form.
                in_addr dotted;
                if (!plat::ParseIPv4(m_strHost.c_str(), &dotted))
                    QX_DEBUG(kLinkFn, this, "host %s ip str=%s", m_strHost.c_str(), plat::IPv4Text(ip.s_addr));
            } else {
                addr.sin_addr.s_addr = INADDR_NONE;
            }

            if (!plat::SetNonBlocking(s, true)) {
                // The code is saved at once because it is needed twice and the log call in between
                // could change it.
                int err = plat::LastError();
                QX_DEBUG(kLinkFn, this, "ipc[%s:%d] ioctlsocket error code =%d", m_strHost.c_str(), m_nPort, err);
                PostLinkText(LINK_EVENT_SOCKET_ERROR, "ipc[%s:%d] ioctlsocket error code =%d", m_strHost.c_str(), m_nPort, err);
                failed = true;
            }
            bool connected = false;
            int connectError = 0;
            if (!failed) {
                // Zero means connected at once, a negative value failed at once, and anything else
                // is still in progress and is waited for below.
                int rc = plat::StartConnect(s, addr);
                if (rc == 0) {
                    connected = true;
                } else if (rc < 0) {
                    connectError = plat::LastError();
                } else {
                    // Short slices let a stop request end the wait after about 100 ms instead of
                    // after the full 30 seconds.
                    for (int i = 0; i < kConnectSlices; ++i) {
                        if (!self->IsRunning()) break;
                        int w = plat::PollWritable(s, 100);
                        if (w < 0) {
                            connectError = plat::LastError();
                            QX_DEBUG(kLinkFn, this, "%s: ERR %d: select socket failed.\n", peer, connectError);
                            break;
                        }
                        if (w == 0) continue;
                        // Writable: the pending error decides (a refused connect is no connection).
                        connectError = plat::PendingError(s);
                        if (connectError == 0) {
                            connected = true;
                        } else {
                            QX_DEBUG(kLinkFn, this, "Socket %s select return socket error,exit connect while!", peer);
                        }
                        break;
                    }
                    // Covers both an expired wait and a stop request during it, so the event below
                    // does not report code 0 for a connect that did not succeed.
                    if (!connected && connectError == 0) connectError = ETIMEDOUT;
                }
                if (!connected) {
                    // A failed attempt: event 2, then wait and try again, or end.
                    QX_DEBUG(kLinkFn, this, "connect to ipc[%s:%d] code=%d", m_strHost.c_str(), m_nPort, connectError);
                    // This branch skips the common failure ending further down, so it closes the
                    // socket itself.
                    plat::CloseSocket(s);
                    PostLinkText(LINK_EVENT_CONNECT_FAILED, "connect  ipc[%s:%d] error,error code =%d,sleep tick=%d",
                                 m_strHost.c_str(), m_nPort, connectError, m_nReconnectDelay);
                    if (!m_bAutoReconnect.load()) break;
                    self->WaitForExit(static_cast<unsigned>(m_nReconnectDelay), 10);
                    // Together with the growth at the top of the loop, a failed connect grows the
                    // delay twice. With no jitter, 2000 becomes 3000 here and 4500 there. The
                    // other failures grow it once.
                    GrowReconnectDelay(false);
                    continue;
                }
            }
            // Non-blocking mode served the sliced connect; from here on the framed send and
            // receive calls bound their waits with their own timeouts.
            if (!failed && !plat::SetNonBlocking(s, false)) {
                PostLinkText(LINK_EVENT_SOCKET_ERROR, "connect  ipc[%s:%d] error,error code =%d", m_strHost.c_str(),
                             m_nPort, plat::LastError());
                failed = true;
            }
        }
        if (!failed) {
            m_nLinkState = 1;
            PostLinkText(LINK_EVENT_CONNECTED, "ipc[%s] connect socket OK!", peer);
            // The clock for login resends starts here, before the first login goes out.
            m_dwLastActivityTick = plat::TickCount32();
            m_nLoginResendCount = 0;
            int err = 0;
            if (SendLoginRequest(s, false, &err) != 0) {
                PostLinkText(LINK_EVENT_SOCKET_ERROR, "%s send auth request failed, error code =%d", peer, err);
                failed = true;
            }
        }
        // Common ending for a failed socket, option or login send. The socket may not exist yet,
        // and m_hLinkSocket has not been set, so there is nothing to withdraw from it.
        if (failed) {
            if (s != plat::kInvalidSocket) plat::CloseSocket(s);
            m_nLinkState = 0;
            if (!m_bAutoReconnect.load()) break;
            self->WaitForExit(static_cast<unsigned>(m_nReconnectDelay), 10);
            continue;
        }

        QX_DEBUG(kLinkFn, this, "send auth message ok, enter main loop...");
        uint32_t heartbeatTick = plat::TickCount32();
        // The handle is published after the login has been sent, and goes back to 0 before the
        // socket is closed.
        m_hLinkSocket = s;
        uint32_t timeQueryTick = 0;
        m_dwTalkStartTick = 0;
        m_bCloseAfterDelay = false;
        m_bAudioWake = false;
        // A separate flag marks that no query was made yet, so the first one does not depend on
        // how far the tick counter happens to be from 0.
        bool timeQueried = false;

        // --- passes while the link is up ---
        while (self->IsRunning()) {
            bool sent = false;
            int err = 0;
            if (m_nLinkState.load() < 2) {
                // Tested before the timer, so a silent device loses the connection on the pass
                // after the fifth resend, about 5 x 60 = 300 seconds after the first login.
                if (m_nLoginResendCount >= 5) {
                    PostLinkText(LINK_EVENT_AUTH_FAILED,
                                 "%s Not got auth response after 5 times resend,connection need to be reset!", peer);
                    break;
                }
                // Unsigned subtraction stays right when the counter wraps: 0x10 - 0xFFFFFFF0 gives
                // 32 ms.
                if (plat::TickCount32() - m_dwLastActivityTick > kLoginResendMs) {
                    if (SendLoginRequest(s, true, &err) != 0) {
                        PostLinkText(LINK_EVENT_AUTH_FAILED, "%s: send auth request failed, error code =%d", peer, err);
                        break;
                    }
                    m_nLoginResendCount++;
                    m_dwLastActivityTick = plat::TickCount32();
                    QX_DEBUG(kLinkFn, this, "%s: send auth message again, count=%d", peer, m_nLoginResendCount);
                    sent = true;
                }
            } else {
                if (TalkWatchdog()) sent = true;
                // A pass that talk audio woke early sends its audio only, until the spacing after
                // the last request has passed: requests, the time query and heartbeats keep their pace.
                if (SendStepDue()) {
                    BeginSendStep();
                    const int request = DoSendCmdList(s);
                    // Nonzero means a request was tried, and that counts for the spacing. A
                    // negative result is neither activity nor a send, so a heartbeat may still go
                    // out on this pass, and the link is kept.
                    if (request != 0) NoteRequestTried();
                    if (request > 0) {
                        m_dwLastActivityTick = plat::TickCount32();
                        sent = true;
                    }
                    // The interval is in seconds and the product is 32 bits wide, so values up to
                    // 4,294,967 seconds keep their meaning.
                    const uint32_t now = plat::TickCount32();
                    bool queried = false;
                    if (m_pEventSink && m_pEventSink->m_bTimeSync.load() &&
                        (!timeQueried ||
                         now - timeQueryTick >
                             static_cast<uint32_t>(m_pEventSink->m_nTimeSyncInterval.load()) * 1000u)) {
                        if (SendSimpleRequest(s, "SYSTEM_CONTROL_MESSAGE", "1048", &err) != 0) {
                            PostLinkText(LINK_EVENT_SOCKET_ERROR,
                                         "%s: send get system time data failed, error code =%d", peer, err);
                            break;
                        }
                        timeQueryTick = plat::TickCount32();
                        timeQueried = true;
                        queried = true;
                        sent = true;
                    }
                    // A request, a time query or the talk watchdog takes precedence on its pass
                    // but does not restart this timer, so an overdue heartbeat goes out on the
                    // next due pass that is free. The heartbeat does not set sent, so upload data
                    // may follow it on the same pass.
                    if (!queried && !sent && now - heartbeatTick > kHeartbeatMs) {
                        if (SendSimpleRequest(s, "AUXPTZ_HEARTBEAT_MESSAGE", "CMD_HEARTBEAT", &err) != 0) {
                            PostLinkText(LINK_EVENT_SOCKET_ERROR, "%s: send heartbeat data failed, error code =%d",
                                         peer, err);
                            break;
                        }
                        heartbeatTick = plat::TickCount32();
                    }
                }
            }
            // Audio is tried in each link state, after the requests and before file data, so that
            // a large upload does not get ahead of it.
            BeginAudioStep();
            if (CheckAndSendAudioBuffer(s)) {
                m_dwLastAudioSendTick = plat::TickCount32();
                m_dwLastActivityTick = plat::TickCount32();
                sent = true;
            }
            // Upload data goes out only on a pass that sent nothing else and that talk audio did not
            // wake early.
            if (CheckUploadAndDownload(s, m_pTransBuffer, sent || WokenByAudio() ? 1 : 0))
                m_dwLastActivityTick = plat::TickCount32();

            // Idle: the wait for input and the pause end early when a request or talk audio for the
            // link is queued.
            int ready = WaitForInputOrRequest(s, 200);
            if (ready < 0) {
                PostLinkText(LINK_EVENT_SOCKET_ERROR, "%s: select failed, error code=%d", peer, plat::LastError());
                break;
            }
            // The second wait has no socket and just listens for queued work. An idle pass
            // therefore lasts up to about 300 ms, and less when something is queued.
            if (ready == 0) ready = WaitForInputOrRequest(plat::kInvalidSocket, 100);
            // A wake without input starts a new pass at once, which then sends what was queued.
            if (ready != 1) continue;
            char* payload = nullptr;
            errno = 0;
            int n = recv_with_header(s, &payload, kRecvTimeoutMs);
            if (n <= 0) {
                // The receive call hands over a new[] array, which each way out of this pass has
                // to delete; deleting null does nothing.
                delete[] payload;
                int sockErr = plat::PendingError(s);
                if (sockErr <= 0) sockErr = errno;
                char desc[256];
                char text[kEventTextSize];
                snprintf(text, sizeof text, "%s: recv failed, error code=%d,msg=%s", peer, sockErr,
                         plat::ErrorText(sockErr, desc, sizeof desc));
                if (sockErr != 0) QX_DEBUG(kLinkFn, this, "%s", text);
                // This code alone ends the connection. Other results, such as one that brought no
                // data, leave it up for the next pass.
                if (n == ERR_SOCKET_ERROR) {
                    if (m_pEventSink) m_pEventSink->PostLinkEventMsg(this, LINK_EVENT_SOCKET_ERROR, text);
                    break;
                }
                continue;
            }
            // The text functions below need a terminator, so the receive buffer must hold at least
            // n + 1 bytes.
            payload[n] = 0;
            char type[256], code[256], flag[256];
            int hr = GetMessageHeader(payload, n + 20, type, code, flag);
            // An unreadable message is dropped and the link stays up, but it does not count as
            // activity. The log gets the masked text.
            if (hr < 0) {
                std::string masked = MaskSecrets(payload);
                QX_DEBUG(kLinkFn, this, "%s recv bad message xml=%s, len=%d, ret=%d", peer, masked.c_str(), n, hr);
                delete[] payload;
                continue;
            }
            m_dwLastActivityTick = plat::TickCount32();
            DispatchMessage(s, payload, n, type, code, flag);
            // The payload is freed right after dispatch, so a handler must copy what it keeps and
            // must not free it.
            delete[] payload;
            if (m_bCloseAfterDelay) {
                // A refused login: wait the delay with the socket still open, then close.
                self->WaitForExit(static_cast<unsigned>(m_nReconnectDelay), 10);
                break;
            }
        }

        // --- closing ---
        QX_DEBUG(kLinkFn, this, "%s closesocket,exit login connect loop....", Label());
        // Withdrawn before the close, so that whoever reads the member afterwards does not pick up
        // a handle that is already closed.
        m_hLinkSocket = 0;
        plat::CloseSocket(s);
        m_nLinkState = 0;
        EndInBandTransferOnLinkLoss(false);
        if (!self->IsRunning()) {
            QX_DEBUG(kLinkFn, this, "%s exit login connect loop for thread is not running!", Label());
            break;
        }
        if (!m_bAutoReconnect.load()) {
            self->Kill(0);
            QX_DEBUG(kLinkFn, this, "%s closesocket,exit login connect loop for not allow auto recconect", Label());
            break;
        }
        PostLinkText(LINK_EVENT_RECONNECTING, "%s login thread reconnecting...", peer);
        // After a refused login this is a second wait of the same length; the first one ran with
        // the socket still open.
        self->WaitForExit(static_cast<unsigned>(m_nReconnectDelay), 10);
    }

    // --- thread end ---
    // A transfer ends with the link that carried or asked for it, with its result event.
    CFileTransportThread* fileThread = m_pFileThread.load();
    // The file thread is told to end first, then the in-band transfer and the talk are ended, and
    // the Kill(-1) further down comes after both.
    if (fileThread) fileThread->Kill(0);
    EndInBandTransferOnLinkLoss(true);
    // The talk ends with the link: no one would send its audio.
    if (m_bTalkRequested.exchange(0)) {
        if (CAudioThread* t = m_pAudioThread.load()) t->Kill(0);
    }
    KillTalkThreads(-1);
    if (fileThread) fileThread->Kill(-1);
    // A transfer still waiting for the device's answer can get none without the link.
    if (!m_FileUploadParam.m_bIdle.load()) {
        QX_DEBUG(kLinkFn, this, "%s link ended before the device answered the transfer request", Label());
        EndRefusedTransfer(m_FileUploadParam.m_bUpload.load() != 0);
    }
    // Needed for the failed attempts that left the loop without automatic reconnection: they break
    // out without a Kill of their own.
    self->Kill(0);
    m_nLinkState = 0;
    // Posted after the state went to 0, so a sink that looks at the link on this event finds it
    // down.
    PostLinkText(LINK_EVENT_LINK_EXIT, "%s login thread exit.", m_strPeer.c_str());
    QX_DEBUG(kLinkFn, this, "%s login thread exit...", Label());
    return 0;
}

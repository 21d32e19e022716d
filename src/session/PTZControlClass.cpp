/*
 * Starts, stops and tears down one device session and passes its events to the sink. Connect
 * stores the address and credentials and starts the link thread, whose body calls back into the
 * session's LinkThread. Restart and SetAutoReconnect start the same thread object again once a run
 * has ended. That object also holds the named locks, so they take effect only while it exists.
 * Stop ends the runs but keeps the link thread object for a later start; the destructor frees it.
 */
#include "session/PTZControlClass.h"

#include <cstring>
#include <new>

#include "audio/AudioThread.h"
#include "audio/UdpAudioSendThread.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_errors.h"
#include "session/FileTransportThread.h"

// ---------------------------------------------------------------------------------------------
// Event sink and link thread

int CPTZControlEventClass::SetTimeSync(int enable, int toleranceSeconds, int intervalSeconds) {
    m_bTimeSync = enable;
    m_nTimeSyncTolerance = toleranceSeconds;
    m_nTimeSyncInterval = intervalSeconds;
    return 0;
}

CIpcLinkThread::CIpcLinkThread(CPTZControlClass* owner) : m_pOwner(owner) { SetName("CIpcLinkThread"); }

int CIpcLinkThread::Thread() { return m_pOwner ? m_pOwner->LinkThread() : -1; }

// ---------------------------------------------------------------------------------------------
// Connection

CPTZControlClass::CPTZControlClass(CPTZControlEventClass* sink, int autoReconnect) : m_pEventSink(sink) {
    m_bAutoReconnect = autoReconnect;
    while (!(m_SendAudioBuffList = new (std::nothrow) AudioSendList)) plat::SleepMs(10);
}

CPTZControlClass::~CPTZControlClass() {
    // Waits without limit, because the threads use the members freed below. A virtual call in a
    // destructor runs this class's Stop, not one a derived class overrides.
    Stop(-1);
    delete m_pUdpAudioThread.exchange(nullptr);
    delete m_pFileThread.exchange(nullptr);
    delete m_pLinkThread;
    // From here on the connection's Lock and Unlock do nothing, as both test this pointer.
    m_pLinkThread = nullptr;
    // The queue goes under the lock of the transcoder that fills it, then the transcoder.
    CAudioThread* transcoder = m_pAudioThread.exchange(nullptr);
    if (transcoder) transcoder->Lock(kSendAudioBuffListLock);
    if (m_SendAudioBuffList) {
        FreeAudioSendList(*m_SendAudioBuffList);
        delete m_SendAudioBuffList;
        m_SendAudioBuffList = nullptr;
    }
    if (transcoder) {
        transcoder->Unlock(kSendAudioBuffListLock);
        delete transcoder;
    }
    if (m_pDownloadFile) fclose(m_pDownloadFile);
    m_pDownloadFile = nullptr;
    delete[] m_pForRecvPlayBack.load();
    delete[] m_pUserData;
    delete[] m_pTransBuffer;
    m_resetPendingList.clear();
    m_ptzCmdList.clear();
    m_auxPtzList.clear();
    m_ipcActionList.clear();
}

// Works in two passes: the first asks every thread to end without waiting, the second waits, so
// the threads wind down side by side. The timeout applies to each wait in turn, not to the whole
// call. The result is 0 even when a wait ran out.
int CPTZControlClass::Stop(int timeoutMs) {
    CFileTransportThread* fileThread = m_pFileThread.load();
    KillTalkThreads(0);
    if (fileThread) fileThread->Kill(0);
    if (m_pLinkThread) m_pLinkThread->Kill(0);
    NotifyRequestQueued();  // ends the link thread's idle wait at once
    KillTalkThreads(timeoutMs);
    if (fileThread) fileThread->Kill(timeoutMs);
    if (m_pLinkThread) m_pLinkThread->Kill(timeoutMs);
    return 0;
}

int CPTZControlClass::SetAutoReconnect(int flag) {
    // Stored before the start, so that the new run already sees the flag. Before the first Connect
    // there is no thread and only the flag changes.
    m_bAutoReconnect = flag;
    if (m_pLinkThread && !m_pLinkThread->IsRunning() && flag) m_pLinkThread->Start(0);
    return 0;
}

int CPTZControlClass::Restart() {
    if (!m_pLinkThread) return ERR_NOT_LOGIN_ERROR;
    // A running link is left alone and counts as success.
    if (m_pLinkThread->IsRunning()) return 0;
    return m_pLinkThread->Start(0) == 0 ? 0 : ERR_START_THREAD_ERROR;
}

int CPTZControlClass::Connect(const char* host, int port, const char* user, const char* password, int /*loginMode*/) {
    m_strHost = host ? host : "";
    m_nPort = port;
    m_strUser = user ? user : "";
    m_strPassword = password ? password : "";
    // Made once and reused by later calls; a failed allocation is retried every 50 ms until it
    // succeeds.
    while (!m_pLinkThread) {
        m_pLinkThread = new (std::nothrow) CIpcLinkThread(this);
        if (!m_pLinkThread) plat::SleepMs(50);
    }
    // With a link already running, the new address and credentials are stored but no new run
    // starts. A result of 0 says nothing about the login.
    if (m_pLinkThread->IsRunning()) return 0;
    return m_pLinkThread->Start(0);
}

int CPTZControlClass::Lock(std::string name) {
    if (m_pLinkThread) m_pLinkThread->Lock(std::move(name));
    return 0;
}

int CPTZControlClass::Unlock(std::string name) {
    if (m_pLinkThread) m_pLinkThread->Unlock(std::move(name));
    return 0;
}

int CPTZControlClass::IsLinkRunning() { return (m_pLinkThread && m_pLinkThread->IsRunning()) ? 1 : 0; }

int CPTZControlClass::PostLinkEventMsg(int code, const char* text) {
    return m_pEventSink ? m_pEventSink->PostLinkEventMsg(this, code, text) : -1;
}

int CPTZControlClass::PostPTZResponseMsg(int code, int flag, const char* body) {
    return m_pEventSink ? m_pEventSink->PostPTZResponseMsg(this, code, flag, body) : -1;
}

int CPTZControlClass::PostAlarmMsg(AlarmItem* item) {
    return m_pEventSink ? m_pEventSink->PostAlarmMsg(this, item) : -1;
}

void CPTZControlClass::SetRandomData(const std::string& text) { m_strRandomData = text; }

int CPTZControlClass::GetUserGroup(char* buffer, int size) {
    if (!m_bUserGroupKnown.load()) return -1;
    if (!buffer || size < 20) return -2;
    // Held through the copy, since the link thread may replace the text meanwhile. A size of 20
    // keeps at most 19 characters and the NUL.
    std::lock_guard<std::mutex> g(m_textLock);
    if (m_strUserGroup.empty()) {
        buffer[0] = 0;
        return -3;
    }
    snprintf(buffer, static_cast<size_t>(size), "%s", m_strUserGroup.c_str());
    return 0;
}

std::string CPTZControlClass::SessionId() const {
    std::lock_guard<std::mutex> g(m_textLock);
    // The copy is made before the lock is released, so the caller's text stays unchanged when a
    // new login replaces the id.
    return m_strSessionId;
}

void CPTZControlClass::SetSessionId(const std::string& id) {
    std::lock_guard<std::mutex> g(m_textLock);
    m_strSessionId = id;
}

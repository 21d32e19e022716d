/*
 * Sends one talk to a multicast group through every usable local adapter. StartTalk stores the
 * group and format, starts this thread and then creates and starts the transcoder. Audio given to
 * OnAudioFrame goes to that transcoder, which was handed pointers to this object's format fields
 * and queue; Thread drains the queue with RunAudioSendPass and repeats each datagram on every open
 * socket. The queue's lock belongs to the transcoder, which decides the order of both start-up and
 * destruction.
 */
#include "audio/AudioMulticastThread.h"

#include <cstring>
#include <new>

#include "audio/AudioThreadEx.h"
#include "common/debug_util.h"
#include "platform/adapters_multicast.h"
#include "platform/clock.h"

const char CAudioMulticastThread::kMembershipGroup[] = "239.1.1.130";

namespace {
const char kThreadFn[] = "CAudioMulticastThread::Thread";
}

CAudioMulticastThread::CAudioMulticastThread(CPTZObjectList* owner) : m_pOwner(owner) {
    SetName("CAudioMulticastThread");
}

CAudioMulticastThread::~CAudioMulticastThread() {
    // Both threads are stopped before the queue, the send buffer and the fields they use go away.
    Kill(-1);
    CAudioThreadEx* t = m_pAudioThreadEx.load();
    if (t) {
        t->Kill(-1);
        // The queue has to be emptied while the transcoder still exists, because the lock lives in
        // it.
        t->Lock(kSendAudioBuffListLock);
        FreeAudioSendList(m_SendAudioBuffList);
        t->Unlock(kSendAudioBuffListLock);
        m_pAudioThreadEx = nullptr;
        delete t;
    } else {
        FreeAudioSendList(m_SendAudioBuffList);
    }
    delete[] m_pSendBuffer;
    m_pSendBuffer = nullptr;
}

int CAudioMulticastThread::StartTalk(const char* groupIp, int audioType, int sampleRate, int bits, int channels) {
    memset(m_szGroupIp, 0, sizeof m_szGroupIp);
    if (groupIp) strncpy(m_szGroupIp, groupIp, sizeof m_szGroupIp - 1);
    in_addr group;
    // Text that is not an IPv4 address gives group address 0; StartTalk still goes on and returns
    // 0.
    m_nGroupAddress = plat::ParseIPv4(m_szGroupIp, &group) ? group.s_addr : 0;
    m_nDestAudioType = audioType;
    m_nSampleRate = sampleRate;
    m_nBitsPerSample = bits;
    m_nChannels = channels;
    // The thread starts before the transcoder exists, so Thread has to cope with a null pointer
    // for a while.
    Start(0);
    // A repeated StartTalk keeps the existing transcoder, which sees the new format through the
    // field pointers.
    if (!m_pAudioThreadEx.load()) {
        TranscoderOwnerFields fields;
        fields.srcAudioType = &m_nSrcAudioType;
        fields.destAudioType = &m_nDestAudioType;
        fields.sampleRate = &m_nSampleRate;
        fields.channels = &m_nChannels;
        fields.queue = &m_SendAudioBuffList;
        CAudioThreadEx* t = nullptr;
        while (!(t = new (std::nothrow) CAudioThreadEx(this, fields))) plat::SleepMs(10);
        m_pAudioThreadEx = t;
    }
    m_pAudioThreadEx.load()->Start(0);
    return 0;
}

int CAudioMulticastThread::OnAudioFrame(int audioType, const void* data, int len) {
    // Stored even when the frame is then refused with -1. Datagram headers use the value current
    // when a record is sent, not when it was queued.
    m_nSrcAudioType = audioType;
    CAudioThreadEx* t = m_pAudioThreadEx.load();
    if (t && t->IsRunning()) return t->OnAudioFrame(audioType, data, len);
    return -1;
}

// Code and text are not looked at: the end of capture, like every other report, stops the sending
// thread.
int CAudioMulticastThread::OnAudioReport(int, const char*) { return Kill(0); }

std::map<uint32_t, CAudioMulticastThread::AdapterInfo> CAudioMulticastThread::GetLocalAddresses() {
    std::map<uint32_t, AdapterInfo> out;
    // Keying by address also merges duplicates, so an address listed twice gets one socket.
    for (uint32_t a : plat::LocalIPv4AdapterAddresses()) {
        if (a == 0 || a == 0xFFFFFFFFu) continue;
        out[a] = AdapterInfo{a};
    }
    return out;
}

plat::Socket CAudioMulticastThread::broadcastserver(uint32_t address) {
    const char kFn[] = "CAudioMulticastThread::broadcastserver";
    plat::Socket s = plat::OpenUdpSocket();
    if (s == plat::kInvalidSocket) {
        plat::SleepMs(10);
        DebugPrint(kFn, "AudioMulticastThread", __LINE__, nullptr, this, "000");
        return plat::kInvalidSocket;
    }
    if (!plat::SetReuseAddress(s, true)) {
        plat::CloseSocket(s);
        return plat::kInvalidSocket;
    }
    in_addr membership;
    // The result of the join is not checked, since sending to a group does not need membership.
    if (plat::ParseIPv4(kMembershipGroup, &membership)) plat::JoinMulticastGroup(s, membership.s_addr, address);
    // Failure here is fatal for the socket: its datagrams would otherwise leave through the
    // system's default interface instead of this adapter. The caller owns the socket that is
    // returned.
    if (!plat::SetMulticastInterface(s, address)) {
        plat::CloseSocket(s);
        return plat::kInvalidSocket;
    }
    return s;
}

int CAudioMulticastThread::SendAudioData(plat::Socket s, const char* data, int len, int timeoutMs, int /*unused*/) {
    if (!data || len <= 0) return 0;
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = m_nGroupAddress.load();
    to.sin_port = htons(kSendPort);
    const uint32_t start = plat::TickCount32();
    int sent = 0;
    while (sent < len) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32. The test runs only between waits of up to 300 ms, so a 5000 ms limit on a blocked
        // socket ends near 5100. A limit of -1 waits without end.
        if (timeoutMs != -1 && plat::TickCount32() - start >= static_cast<uint32_t>(timeoutMs)) return 0;
        const int ready = plat::PollWritable(s, kWaitSliceMs);
        if (ready < 0) return kSocketError;
        if (ready == 0) continue;
        const long n = plat::SendTo(s, data + sent, static_cast<size_t>(len - sent), to);
        if (n <= 0) {
            QX_DEBUG("CAudioMulticastThread::SendAudioData", this,
                     "CAudioMulticastThread::::send_with_header() send data error, ret=%d", static_cast<int>(n));
            return static_cast<int>(n);
        }
        sent += static_cast<int>(n);
        plat::SleepMs(1);
    }
    return sent;
}

int CAudioMulticastThread::Thread() {
    QX_DEBUG(kThreadFn, this, "CAudioMulticastThread::Thread() Enter Thread");
    // Adapters are listed once per run of the thread; one that appears later is not used until the
    // thread is started again.
    const std::map<uint32_t, AdapterInfo> adapters = GetLocalAddresses();
    QX_DEBUG(kThreadFn, this, "CAudioMulticastThread::Thread() cardcount = %d", static_cast<int>(adapters.size()));
    std::map<uint32_t, plat::Socket> sockets;
    // A failed socket keeps its entry as kInvalidSocket, so the map is empty only when there are
    // no adapters at all. With nothing but invalid entries, records are still taken and freed.
    for (const auto& a : adapters) sockets[a.first] = broadcastserver(a.first);

    while (IsRunning()) {
        if (sockets.empty()) {
            QX_DEBUG(kThreadFn, this, "CAudioMulticastThread::Thread() socketcount = %d", 0);
            break;
        }
        // The buffer outlives the thread's run and is used again after a restart; the destructor
        // frees it.
        while (!m_pSendBuffer) {
            m_pSendBuffer = new (std::nothrow) uint8_t[kAudioSendBufferSize];
            if (!m_pSendBuffer) plat::SleepMs(10);
        }
        CAudioThreadEx* t = m_pAudioThreadEx.load();
        // Without the transcoder there is no lock for the queue, so the thread waits until
        // StartTalk has stored it.
        if (!t) {
            WaitForExit(10, 10);
            continue;
        }
        AudioSendPass pass;
        pass.lockOwner = t;
        pass.queue = &m_SendAudioBuffList;
        pass.logObject = this;
        pass.mayGoOn = [this] { return IsRunning() != 0; };
        // The fields are read for each record, so a new StartTalk takes effect from the next
        // datagram without a restart.
        pass.build = [this](const AudioSendBuffer& r, uint8_t* out) {
            return BuildAudioDatagram(r, out, m_nSrcAudioType.load(), m_nDestAudioType.load(), m_nSampleRate.load(),
                                      m_nChannels.load());
        };
        // One adapter's failure does not keep the datagram from the others. Each blocked adapter
        // can hold the thread for about 5 seconds, while new records pile up and may be dropped at
        // the end of the pass.
        pass.transmit = [this, &sockets](const uint8_t* bytes, size_t len) {
            bool all = true;
            for (const auto& s : sockets) {
                if (s.second == plat::kInvalidSocket) continue;  // no socket for this adapter
                const int n = SendAudioData(s.second, reinterpret_cast<const char*>(bytes), static_cast<int>(len),
                                            kSendTimeoutMs, 0);
                if (n != static_cast<int>(len)) {
                    QX_DEBUG(kThreadFn, this, "send audio data error,sendAudioRet = %d,alllen = %d!", n,
                             static_cast<int>(len));
                    all = false;
                }
            }
            return all;
        };
        // Waits only when the pass took nothing, so a backlog is worked off without pauses between
        // passes.
        if (RunAudioSendPass(pass, m_pSendBuffer) == 0) WaitForExit(10, 10);
    }
    for (const auto& s : sockets)
        if (s.second != plat::kInvalidSocket) plat::CloseSocket(s.second);
    QX_DEBUG(kThreadFn, this, "CAudioMulticastThread::Thread() Exit Thread!");
    return 0;
}

// Talk (reverse audio) on a device connection: the talk start and stop requests, the device's
// answers, the watchdog that restarts a talk that stopped flowing, and the two senders of the
// encoded audio: media messages on the control link (run by the link thread) and UDP datagrams to
// the port the device names (run by the UDP talk thread). A multicast talk is only requested and
// stopped here; its audio goes out through the multicast talk thread.
#include <cstring>
#include <new>
#include <string>

#include "audio/AudioThread.h"
#include "audio/UdpAudioSendThread.h"
#include "common/NumberText.h"
#include "common/StringFormat.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_errors.h"
#include "qxnetsdk/qx_events.h"
#include "session/MediaPacketHeader.h"
#include "session/MessageBodyReaders.h"
#include "session/NamedLockGuard.h"
#include "session/PTZControlClass.h"
#include "session/XMLUtil.h"

namespace {

// StartAudio, StopAudio and TalkWatchdog queue a request and change the talk state under this one
// lock, and OnTalkStartAnswer takes it to store the device's values and start the threads, so a
// stop cannot fall in the middle of those steps.
const char kActionLock[] = "m_ipcActionList";
const char kLinkFn[] = "CPTZControlClass::LinkThread";
constexpr int kSendTimeoutMs = 5000;
constexpr uint32_t kAudioSilenceMs = 8000;  // no audio sent for this long: the transcoder is stopped
constexpr uint32_t kTalkRetryMs = 10000;    // a talk without a running transcoder is asked for again
constexpr int kMulticastTalkPort = 12306;
// SendUdpData waits in slices of this length, so it notices a stopped link between two slices
// instead of after the whole send timeout.
constexpr int kUdpWaitSliceMs = 300;

// The text of a talk frame on the control link; the data behind it is DataLen bytes long.
const char kTalkFrameText[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\n\t\t\t\t      <XML_VELMOR>\n<MESSAGE_HEADER\nMsg_type=\"MEDIA_DATA_MESSAGE\"\nMsg_code=\"3\"\nMsg_flag=\"0\"\n\t\t\t\t\t  />\n<MESSAGE_BODY>\n<POS\nStartPos=\"0\"\nDataLen=\"%d\"\n/>\n</MESSAGE_BODY>\n</XML_VELMOR>\n";
// An upper bound for the filled-in text. sizeof already counts the closing zero and the two
// characters of %d, and the longest int has 11 characters, so the number adds at most 9 of the 16
// spare bytes.
constexpr size_t kTalkFrameTextMax = sizeof kTalkFrameText + 16;
// Zero bytes between the text and the media header. DataLen does not count them.
constexpr size_t kTalkFrameSeparator = 4;

// The RA_START_PARAM body for a connect type (0, 1 or 2) and an audio type. The attribute
// AudioForamt is spelled the way devices read it; RTPSendPort is 0 but for a multicast talk.
std::string TalkStartBody(int connectType, int audioType, int channels, int sampleRate, const char* groupIp,
                          const std::string& sessionId) {
    const char* sid = sessionId.c_str();
    // Audio types from AUDIO_PCM upwards are announced as PCM with the given channels and rate.
    // Lower ones are announced as G711, where both arguments are ignored and the fixed values 1
    // and 8000 go out.
    const bool pcm = audioType >= AUDIO_PCM;
    switch (connectType) {
    case 1:
        if (pcm)
            return StrFormat("<RA_START_PARAM\nAudioForamt=\"PCM\"\nChannels=\"%d\"\nSampleRate=\"%d\"\nBitrate=\"16000\"\nRTPSendPort=\"%d\"  ConnectType=\"1\"\nSessionid=\"%s\"\n/>",
                             channels, sampleRate, 0, sid);
        return StrFormat("<RA_START_PARAM\nAudioForamt=\"G711\"\nChannels=\"1\"\nSampleRate=\"8000\"\nBitrate=\"64000\"\nRTPSendPort=\"%d\"  ConnectType=\"1\"\nSessionid=\"%s\"\n/>",
                         0, sid);
    // The only form without a ConnectType attribute. The multicast form below carries ConnectType
    // 1 as well and differs from case 1 by its group address and port.
    case 0:
        if (pcm)
            return StrFormat("<RA_START_PARAM\nAudioForamt=\"PCM\"\nChannels=\"%d\"\nSampleRate=\"%d\"\nBitrate=\"16000\"\nRTPSendPort=\"%d\"\nSessionid=\"%s\"\n/>",
                             channels, sampleRate, 0, sid);
        return StrFormat("<RA_START_PARAM\nAudioForamt=\"G711\"\nChannels=\"1\"\nSampleRate=\"8000\"\nBitrate=\"64000\"\nRTPSendPort=\"%d\"\nSessionid=\"%s\"\n/>",
                         0, sid);
    case 2:
        if (pcm)
            return StrFormat("<RA_START_PARAM\nAudioForamt=\"PCM\"\nChannels=\"%d\"\nSampleRate=\"%d\"\nBitrate=\"16000\"\n MULTICASTIP=\"%s\"\nRTPSendPort=\"%d\"  ConnectType=\"1\"\nSessionid=\"%s\"\n/>",
                             channels, sampleRate, groupIp, kMulticastTalkPort, sid);
        return StrFormat("<RA_START_PARAM\nAudioForamt=\"G711\"\nChannels=\"1\"\nSampleRate=\"8000\"\nBitrate=\"64000\"\n MULTICASTIP=\"%s\"\nRTPSendPort=\"%d\"  ConnectType=\"1\"\nSessionid=\"%s\"\n/>",
                         groupIp, kMulticastTalkPort, sid);
    }
    // Another connect type gives an empty body. StartAudio rejects such types beforehand and
    // TalkWatchdog asks only for 0 and 1.
    return std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Requests

std::string CPTZControlClass::MakeTalkStartRequest(int connectType, const char* groupIp, int audioType,
                                                   int sampleRate, int channels) {
    // Read once, so that the body and the message header carry the same session id.
    const std::string sessionId = SessionId();
    const std::string body =
        TalkStartBody(connectType, audioType, channels, sampleRate, groupIp ? groupIp : "", sessionId);
    return MakeWholeXmlMessage("REVERSE_AUDIO_MESSAGE", "CMD_RA_START", "0", body, sessionId);
}

std::string CPTZControlClass::MakeTalkStopRequest() {
    const std::string sessionId = SessionId();
    const std::string body = StrFormat("<RA_STOP_PARAM\nSessionid=\"%s\"\n/>", sessionId.c_str());
    return MakeWholeXmlMessage("REVERSE_AUDIO_MESSAGE", "CMD_RA_STOP", "0", body, sessionId);
}

// Returns 0 as soon as the request is queued, which says nothing yet about the device's consent:
// that arrives later in OnTalkStartAnswer and is reported as a link event. The checks run from the
// talk already requested, through the link state, to the connect type, and a failed one leaves the
// state untouched.
int CPTZControlClass::StartAudio(int connectType, const char* groupIp, int /*unused1*/, int audioType, int sampleRate,
                                 int channels, int /*unused2*/, DeviceAudioCallback callback, void* user) {
    const char kFn[] = "CPTZControlClass::StartAudio";
    if (m_bTalkRequested.load()) return ERR_TALKING_ERROR;
    const int state = m_nLinkState.load();
    // Below 1 there is no connection, at 1 there is one without a login, and from 2 on requests
    // are accepted.
    if (state < 1) {
        QX_DEBUG(kFn, this, "CPTZControlClass::StartAudio():failed, not connected!");
        return ERR_NOT_CONNECTED_ERROR;
    }
    if (state < 2) {
        QX_DEBUG(kFn, this, "CPTZControlClass::StartAudio():failed, not log in!");
        return ERR_NOT_LOGIN_ERROR;
    }
    if (connectType < 0 || connectType > 2) {
        QX_DEBUG(kFn, this, "CPTZControlClass::StartAudio(): connect type %d has no talk form", connectType);
        return ERR_INPUT_PARAM_ERROR;
    }
    QX_DEBUG(kFn, this, "CPTZControlClass::StartAudio():m_nAudioType = %d!", audioType);
    const std::string request = MakeTalkStartRequest(connectType, groupIp, audioType, sampleRate, channels);

    // The state goes in together with the request, so that neither a quick answer nor the
    // watchdog can meet the talk half set up.
    CNamedLockGuard g(*this, kActionLock);
    // Asked again under the lock, because two callers can both pass the first test before either
    // has set the flag.
    if (m_bTalkRequested.load()) return ERR_TALKING_ERROR;
    m_nDestAudioType = audioType;
    m_dwLastAudioSendTick = 0;
    m_pfnDeviceAudio = callback;
    m_pDeviceAudioUser = user;
    m_nConnectType = connectType;
    // TalkWatchdog measures its retry period from here, so the device has more than 10 seconds to
    // answer before the request is repeated.
    m_dwTalkStartTick = plat::TickCount32();
    // Set after the fields above, since TalkWatchdog and NotifyAudioQueued look at this flag
    // without the lock and go on to read the connect type.
    m_bTalkRequested = 1;
    QueueAction(request);
    return 0;
}

// Either pointer can still be null: OnTalkStartAnswer makes the transcoder for connect types 0 and
// 1, and the UDP sender for type 0 alone.
void CPTZControlClass::KillTalkThreads(int waitMs) {
    if (CAudioThread* t = m_pAudioThread.load()) t->Kill(waitMs);
    if (CUdpAudioSendThread* u = m_pUdpAudioThread.load()) u->Kill(waitMs);
}

// Works in two locked steps with the thread stop between them. The first withdraws the talk and
// queues the stop request, the second clears what the device had answered. A start answer handled
// after the first step is dropped by OnTalkStartAnswer, so it cannot revive the threads.
int CPTZControlClass::StopAudio() {
    if (!m_bTalkRequested.load()) return ERR_NOT_TALKING_ERROR;
    const std::string request = MakeTalkStopRequest();
    {
        CNamedLockGuard g(*this, kActionLock);
        m_bTalkRequested = 0;
        QueueAction(request);
    }
    // Called with the lock free, so that the link thread, which takes the same lock for answers
    // and retries, is not held up while the threads are being stopped.
    KillTalkThreads(-1);

    CNamedLockGuard g(*this, kActionLock);
    if (m_bTalkRequested.load()) return 0;  // a new talk was asked for meanwhile: its state stays
    m_nDeviceRecvPort = 0;
    // No connect type has this value, so NotifyAudioQueued and CheckAndSendAudioBuffer do nothing
    // and UpdAudioThread refuses to run until the next StartAudio.
    m_nConnectType = -1;
    m_nSrcAudioType = AUDIO_PCM;
    m_nDestAudioType = AUDIO_PCM;
    m_nSamplerate = 0;
    m_nBitsPerSample = 0;
    m_nChannels = 0;
    m_bTalkRunning = 0;
    return 0;
}

// Returns 1 when rate, sample size and channels all equal the stored ones, otherwise logs both
// sets and returns 0. With 8000/16/1 stored, 8000/16/2 gives 0. StopAudio sets the stored values
// to 0, so a real format does not match until a start answer has filled them again.
int CPTZControlClass::CheckAudioParamSame(int /*unused*/, int sampleRate, int bitsPerSample, int channels) {
    if (sampleRate == m_nSamplerate.load() && bitsPerSample == m_nBitsPerSample.load() &&
        channels == m_nChannels.load())
        return 1;
    const char kFn[] = "CPTZControlClass::CheckAudioParamSame";
    QX_DEBUG(kFn, this, "CheckAudioParamSame m_nSamplerate = %d m_nChannels = %d,m_nBitsPerSample = %d",
             m_nSamplerate.load(), m_nChannels.load(), m_nBitsPerSample.load());
    QX_DEBUG(kFn, this, "CheckAudioParamSame nSamplerrate = %d nChannel = %d,nBitspersample = %d", sampleRate, channels,
             bitsPerSample);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Frame handler

int CPTZControlClass::OnAudioFrame(int audioType, const void* data, int len) {
    // Stored even when the frame is refused below. Both senders read it while building a packet,
    // the control link sender to decide whether an audio frame header goes in.
    m_nSrcAudioType = audioType;
    CAudioThread* t = m_pAudioThread.load();
    if (t && t->IsRunning()) return t->OnAudioFrame(audioType, data, len);
    return -1;
}

int CPTZControlClass::OnAudioReport(int, const char*) { return 0; }

void CPTZControlClass::NotifyAudioQueued() {
    // Over UDP the sender thread looks at the queue on its own; before the login nothing is sent.
    if (m_nConnectType.load() != 1 || !m_bTalkRequested.load() || m_nLinkState.load() != 2) return;
    // The flag goes first, so that a thread woken by the event already finds it set.
    m_bAudioPosted = true;
    m_requestEvent.Set();
}

int CPTZControlClass::OnAudioStop() { return StopAudio(); }

// ---------------------------------------------------------------------------------------------
// Answers and watchdog (link thread)

int CPTZControlClass::OnTalkStartAnswer(const char* message, const char* flagText) {
    // Returns the device's flag when it refuses, -1 when its parameters cannot be read, and 0 when
    // the talk was started or the answer came too late. Neither failure clears the requested
    // state.
    const char* peer = m_strPeer.c_str();
    const int flag = ParseInt32(flagText);
    if (flag != 0) {
        std::string text;
        switch (flag) {
        case -1:
            text = StrFormat("%s StartAudio not allowed,for device is busy!", peer);
            PostLinkEventMsg(LINK_EVENT_TALK_BUSY, text.c_str());
            // Queued directly and not through StopAudio, which would withdraw the talk and so end
            // the retries.
            QueueAction(MakeTalkStopRequest());
            break;
        case -2:
            text = StrFormat("%s StartAudio not allowed for audio param error!", peer);
            PostLinkEventMsg(LINK_EVENT_TALK_PARAM_ERROR, text.c_str());
            break;
        case -3:
            text = StrFormat("%s StartAudio not allow for device's audio disabled!", peer);
            PostLinkEventMsg(LINK_EVENT_TALK_DISABLED, text.c_str());
            break;
        // Other codes have no event of their own. The three above post two events, their own and
        // the general failure below.
        default:
            text = StrFormat("%s StartAudio refused by the device, code=%s!", peer, flagText);
            break;
        }
        // The talk stays requested: the watchdog asks again.
        QX_DEBUG(kLinkFn, this, "STARTAUDIOFAILED1");
        QX_DEBUG(kLinkFn, this, "%s", text.c_str());
        PostLinkEventMsg(LINK_EVENT_TALK_FAILED, text.c_str());
        return flag;
    }

    QX_DEBUG(kLinkFn, this, "%s", MaskSecrets(message).c_str());
    // The port goes in with the value stored so far, so if the reader leaves it unwritten the
    // earlier port is stored again below. The other values start from 0.
    int32_t port = m_nDeviceRecvPort.load();
    int32_t codec = 0, rate = 0, bits = 0, channels = 0, connectionType = 0;
    if (GetRaStartResponse(message, &port, &codec, &rate, &bits, &channels, &connectionType) != 0) {
        const std::string text = StrFormat("%s: startaudio ERROR,get audio param error!", peer);
        QX_DEBUG(kLinkFn, this, "%s", text.c_str());
        QX_DEBUG(kLinkFn, this, "STARTAUDIOFAILED2");
        PostLinkEventMsg(LINK_EVENT_TALK_FAILED, text.c_str());
        return -1;
    }
    {
        // Under the request lock: a StopAudio either came before (the answer is dropped) or stops
        // what is started here.
        CNamedLockGuard g(*this, kActionLock);
        if (!m_bTalkRequested.load()) {
            QX_DEBUG(kLinkFn, this, "%s talk start answer after the talk stop: ignored", peer);
            return 0;
        }
        // The device's values take the place of the ones asked for, codec included. Both senders
        // and a later repeated request from TalkWatchdog work with these.
        m_nDeviceRecvPort = port;
        m_nDestAudioType = codec;
        m_nSamplerate = rate;
        m_nBitsPerSample = bits;
        m_nChannels = channels;
        QX_DEBUG(kLinkFn, this,
                 "StartAudio OK, recv port=%d, audiotype=%d, samplerate=%d, bits=%d, channels=%d,use same port=%d", port,
                 codec, rate, bits, channels, connectionType);
        m_bTalkRunning = 1;
        const int connectType = m_nConnectType.load();
        if (connectType == 0 || connectType == 1) {
            CAudioThread* t = m_pAudioThread.load();
            // Tried every 10 ms until the memory is there, so t is not null afterwards. The object
            // is kept and started again by later answers.
            while (!t) {
                TranscoderOwnerFields fields;
                fields.srcAudioType = &m_nSrcAudioType;
                // The transcoder gets the addresses of the members and not their values, so it
                // follows later changes, and this connection has to outlive it.
                fields.destAudioType = &m_nDestAudioType;
                fields.sampleRate = &m_nSamplerate;
                fields.channels = &m_nChannels;
                fields.talkRunning = &m_bTalkRunning;
                fields.lastAudioSendTick = &m_dwLastAudioSendTick;
                fields.queue = m_SendAudioBuffList;
                fields.queued = [this] { NotifyAudioQueued(); };
                t = new (std::nothrow) CAudioThread(this, fields);
                if (t) m_pAudioThread = t;
                else plat::SleepMs(10);
            }
            QX_DEBUG(kLinkFn, this, "use default auxptz socket(port=%d) to send audio buffer to ipc!", port);
            t->Start();
        }
        if (connectType == 0) {
            // The datagrams go to the device's address: a host name is not looked up again, the
            // control link's peer is that device.
            in_addr ip;
            char peerIp[64] = "";
            uint16_t peerPort = 0;
            // An IPv4 literal as host is used directly, otherwise the address comes from the
            // control socket's peer. If both fail, 0 is stored, which SendUdpData takes as no
            // address and answers with an error.
            if (plat::ParseIPv4(m_strHost.c_str(), &ip)) {
                m_nUdpTalkAddress = ip.s_addr;
            } else if (plat::PeerAddress(m_hLinkSocket.load(), peerIp, sizeof peerIp, &peerPort) &&
                       plat::ParseIPv4(peerIp, &ip)) {
                m_nUdpTalkAddress = ip.s_addr;
            } else {
                m_nUdpTalkAddress = 0;
            }
            CUdpAudioSendThread* u = m_pUdpAudioThread.load();
            while (!u) {
                u = new (std::nothrow) CUdpAudioSendThread(this);
                if (u) m_pUdpAudioThread = u;
                else plat::SleepMs(10);
            }
            // Started after the address and port are stored, because its first datagram may go out
            // at once.
            u->Start();
        }
        // Starts the watchdog's silence period now. StartAudio left 0 here, and measured from 0
        // the talk could count as silent for more than 8 seconds at its first check. Answers and
        // watchdog share the link thread, so no check can fall between Start and this line.
        m_dwLastAudioSendTick = plat::TickCount32();
    }
    PostLinkEventMsg(LINK_EVENT_TALK_STARTED, message);
    return 0;
}

// The talk counts as no longer running whatever the device says, but the transcoder is stopped
// here only on flag 0. The flag is returned as it came.
int CPTZControlClass::OnTalkStopAnswer(const char* flagText) {
    const char* peer = m_strPeer.c_str();
    const int flag = ParseInt32(flagText);
    if (flag == 0) {
        const std::string text = StrFormat("%s Stop audio OK!", peer);
        QX_DEBUG(kLinkFn, this, "%s", text.c_str());
        PostLinkEventMsg(LINK_EVENT_TALK_STOPPED, text.c_str());
        if (CAudioThread* t = m_pAudioThread.load()) {
            t->Kill(0);
            t->Kill(-1);
        }
    } else {
        const std::string text = StrFormat("%s Stop audio error,code=%s!", peer, flagText);
        QX_DEBUG(kLinkFn, this, "%s", text.c_str());
        PostLinkEventMsg(LINK_EVENT_TALK_STOP_FAILED, text.c_str());
    }
    m_bTalkRunning = 0;
    return flag;
}

// Has two stages: a running transcoder that sent nothing for too long is stopped, and a later call
// that finds none running repeats the start request. Returns true only when the retry period had
// passed and was started anew. Multicast talks are left out, as they use neither of the threads
// here.
bool CPTZControlClass::TalkWatchdog() {
    if (!m_bTalkRequested.load() || m_nConnectType.load() == 2) return false;
    CAudioThread* t = m_pAudioThread.load();
    if (t && t->IsRunning()) {
        // The unsigned difference stays right when the 32-bit tick wraps: with the last send 1000
        // ms before the wrap and now at 7500, it gives 8500, which is over the limit.
        if (plat::TickCount32() - m_dwLastAudioSendTick.load() > kAudioSilenceMs) {
            t->Kill(0);
            QX_DEBUG(kLinkFn, this, "audio send to ipc fail more than %d seconds", static_cast<int>(kAudioSilenceMs / 1000));
        }
        return false;
    }
    // Counted from the last request, not from the moment the transcoder stopped. A request at tick
    // 50000 is repeated from 60001 on, and a talk that fell silent after minutes is asked for
    // again on the next call.
    if (plat::TickCount32() - m_dwTalkStartTick.load() <= kTalkRetryMs) return false;

    CNamedLockGuard g(*this, kActionLock);
    // Both conditions are tested again under the lock, since a StopAudio or a fresh StartAudio may
    // have come in after the first look.
    if (!m_bTalkRequested.load() || plat::TickCount32() - m_dwTalkStartTick.load() <= kTalkRetryMs) return false;
    const int connectType = m_nConnectType.load();
    if (connectType == 0 || connectType == 1) {
        // These two connect types put no group address in the request, hence the empty one.
        QueueAction(MakeTalkStartRequest(connectType, "", m_nDestAudioType.load(), m_nSamplerate.load(),
                                         m_nChannels.load()),
                    true);
    }
    m_dwTalkStartTick = plat::TickCount32();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Senders

int CPTZControlClass::CheckAndSendAudioBuffer(plat::Socket s) {
    // The buffer is made on first use and kept for later calls. Returns 1 when the pass took
    // something from the queue, and 0 when it did not, when the connect type is not 1 or when
    // there is no transcoder.
    while (!m_pTransBuffer) {
        m_pTransBuffer = new (std::nothrow) char[kAudioSendBufferSize];
        if (!m_pTransBuffer) plat::SleepMs(10);
    }
    if (m_nConnectType.load() != 1) return 0;
    CAudioThread* t = m_pAudioThread.load();
    if (!t) return 0;

    AudioSendPass pass;
    pass.lockOwner = t;
    pass.queue = m_SendAudioBuffList;
    pass.logObject = this;
    pass.mayGoOn = [this] { return IsLinkRunning() != 0; };
    pass.build = [this](const AudioSendBuffer& r, uint8_t* out) -> size_t {
        // Read once for the whole frame, so that the computed size and the header written further
        // down agree even if OnAudioFrame changes the type meanwhile.
        const int src = m_nSrcAudioType.load();
        const bool withHeader = src > AUDIO_PCM;
        const size_t headers = sizeof(MediaPacketHeader) + (withHeader ? sizeof(AudioFrameHeader) : 0);
        const size_t length = r.length > 0 ? static_cast<size_t>(r.length) : 0;
        // Checked before anything is written, with the upper bound of the text in place of its
        // real length. A record that does not fit is reported as 0 bytes built.
        if (kTalkFrameTextMax + kTalkFrameSeparator + headers + length > kAudioSendBufferSize) return 0;
        // DataLen covers the media header, the optional audio header and the audio itself.
        const int textLen = snprintf(reinterpret_cast<char*>(out), kTalkFrameTextMax, kTalkFrameText,
                                     static_cast<int>(headers + length));
        if (textLen <= 0 || static_cast<size_t>(textLen) >= kTalkFrameTextMax) return 0;
        size_t at = static_cast<size_t>(textLen);
        memset(out + at, 0, kTalkFrameSeparator);
        at += kTalkFrameSeparator;
        MediaPacketHeader h;
        h.timeStamp = r.tick;
        h.timeStamp2 = r.tick;
        h.sequence = r.sequence;
        // Counts the audio bytes alone, unlike DataLen, which includes the headers.
        h.dataLength = static_cast<uint16_t>(length);
        h.packType = kMediaPackWhole;
        h.keyFrame = 1;
        h.stream = 1;
        h.reserved = 1;
        h.frameIndex = r.frameIndex;
        WriteMediaPacketHeader(out + at, h);
        at += sizeof(MediaPacketHeader);
        if (withHeader) {
            WriteAudioFrameHeader(out + at, src, m_nSamplerate.load(), m_nChannels.load());
            at += sizeof(AudioFrameHeader);
            QX_DEBUG("CPTZControlClass::CheckAndSendAudioBuffer", this,
                     "CPTZControlClass::CheckAndSendAudioBuffer Header Len = %d", static_cast<int>(at));
        }
        if (length) memcpy(out + at, r.data, length);
        return at + length;
    };
    pass.transmit = [this, s](const uint8_t* bytes, size_t len) {
        const int n = send_with_header(s, reinterpret_cast<const char*>(bytes), static_cast<int>(len), kSendTimeoutMs);
        // A partial send is a failure too, since the device would find the next frame's text
        // inside this one's data.
        if (n == static_cast<int>(len)) return true;
        QX_DEBUG("CPTZControlClass::CheckAndSendAudioBuffer", this, "send audio data error!");
        return false;
    };
    auto* buffer = reinterpret_cast<uint8_t*>(m_pTransBuffer);
    return RunAudioSendPass(pass, buffer) > 0 ? 1 : 0;
}

// The UDP sender's loop: each turn runs one pass over the queue and waits briefly if nothing was
// taken. The connect type is checked on entry alone; after that the loop ends when its thread
// object stops running.
int CPTZControlClass::UpdAudioThread() {
    const char kFn[] = "CPTZControlClass::UpdAudioThread";
    QX_DEBUG(kFn, this, "CPTZControlClass::UpdAudioThread() Enter Thread!");
    if (m_nConnectType.load() != 0) {
        QX_DEBUG(kFn, this, "CPTZControlClass::UpdAudioThread() connectType error!");
        return -1;
    }
    CUdpAudioSendThread* self = m_pUdpAudioThread.load();
    auto running = [self] { return self && self->IsRunning(); };
    plat::Socket s = plat::kInvalidSocket;
    // Tries again every 10 ms while the thread is to run. The early return has no socket to close
    // and no buffer to free.
    while ((s = plat::OpenUdpSocket()) == plat::kInvalidSocket) {
        if (!running()) return 0;
        plat::SleepMs(10);
    }

    uint8_t* buffer = nullptr;  // this sender's own: the link thread uses m_pTransBuffer meanwhile
    while (running()) {
        int taken = 0;
        // Fetched anew on each turn, so a transcoder made after this thread started is picked up.
        if (CAudioThread* t = m_pAudioThread.load()) {
            AudioSendPass pass;
            pass.lockOwner = t;
            pass.queue = m_SendAudioBuffList;
            pass.logObject = this;
            pass.mayGoOn = [this] { return IsLinkRunning() != 0; };
            pass.build = [this](const AudioSendBuffer& r, uint8_t* out) {
                return BuildAudioDatagram(r, out, m_nSrcAudioType.load(), m_nDestAudioType.load(),
                                          m_nSamplerate.load(), m_nChannels.load());
            };
            pass.transmit = [this, s, kFn](const uint8_t* bytes, size_t len) {
                const int n = SendUdpData(s, reinterpret_cast<const char*>(bytes), static_cast<int>(len), kSendTimeoutMs, 0);
                if (n != static_cast<int>(len)) {
                    QX_DEBUG(kFn, this, "send audio data error!");
                    return false;
                }
                QX_DEBUG(kFn, this, "send audio data sendAudioRet = %d,alllen =%d", n, static_cast<int>(len));
                return true;
            };
            taken = RunAudioSendPass(pass, buffer);
        }
        // This tick keeps TalkWatchdog quiet. Turns that took nothing leave it alone, so a dry
        // queue shows up as silence after 8 seconds. self is not null here because running() has
        // tested it.
        if (taken > 0) m_dwLastAudioSendTick = plat::TickCount32();
        else self->WaitForExit(10, 10);
    }
    plat::CloseSocket(s);
    // May still be null, for instance if there was no transcoder during the loop; delete[] then
    // does nothing.
    delete[] buffer;
    return 0;
}

// Returns len when everything went out and 0 for empty input, an expired time limit or a stopped
// link. Other failures return the error code or what the send call gave. The caller compares with
// len, so it treats them all alike.
int CPTZControlClass::SendUdpData(plat::Socket s, const char* data, int len, int timeoutMs, int /*unused*/) {
    if (!data || len <= 0) return 0;
    const uint32_t address = m_nUdpTalkAddress.load();
    if (address == 0) {
        QX_DEBUG("CPTZControlClass::SendUdpData", this, "%s no address for the talk datagrams (host %s)", Label(),
                 m_strHost.c_str());
        return ERR_SOCKET_ERROR;
    }
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    // The address was stored in network byte order and is copied as it is, while the port is a
    // host number and needs htons. The mask keeps its low 16 bits, so 70536 would become 5000.
    to.sin_addr.s_addr = address;
    to.sin_port = htons(static_cast<uint16_t>(m_nDeviceRecvPort.load() & 0xFFFF));

    const uint32_t start = plat::TickCount32();
    int sent = 0;
    while (sent < len) {
        // Tested once per turn, so the limit can be passed by part of a slice: with 5000 ms and a
        // socket that stays blocked, the turns begin at about 0, 300 and so on up to 4800, and the
        // call ends near 5100. A timeout of -1 switches the limit off.
        if (timeoutMs != -1 && plat::TickCount32() - start >= static_cast<uint32_t>(timeoutMs)) return 0;
        if (m_pLinkThread && !m_pLinkThread->IsRunning()) return 0;
        const int ready = plat::PollWritable(s, kUdpWaitSliceMs);
        if (ready < 0) return ERR_SOCKET_ERROR;
        if (ready == 0) continue;
        const long n = plat::SendTo(s, data + sent, static_cast<size_t>(len - sent), to);
        if (n <= 0) {
            QX_DEBUG("CPTZControlClass::SendUdpData", this, "%s send_with_header() send data error, ret=%d", Label(),
                     static_cast<int>(n));
            return static_cast<int>(n);
        }
        sent += static_cast<int>(n);
        plat::SleepMs(1);
    }
    return sent;
}

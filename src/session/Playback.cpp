// Playback of the recordings stored on the device: the start and control requests, the replies
// with the stream parameters, and the media packets reassembled into frames for the host.
#include <memory>
#include <new>
#include <string>

#include "common/StringFormat.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_errors.h"
#include "session/MessageBodyReaders.h"
#include "session/PTZControlClass.h"
#include "session/ReplayMedia.h"
#include "session/RequestText.h"

namespace {

// StartPlayback sends this text as it stands, so PlayFile must escape the name before it goes in.
// The raw name goes to StartPlayback separately.
const char kStartByFile[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\t<XML_VELMOR>\t<MESSAGE_HEADER\tMsg_type=\"REPLAY_CONTROL_MESSAGE\"\tMsg_code=\"%d\"\tMsg_flag=\"0\"\t/><MESSAGE_BODY>\t<REQUEST_PARAM\tFileName = \"%s\"\tStartPos=\"0\"\tPlayParam=\"1\"\t/>\t</MESSAGE_BODY>\t</XML_VELMOR>";
const char kStartByTime[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\t<XML_VELMOR>\t<MESSAGE_HEADER\tMsg_type=\"TIMELINE_REPLAY_CONTROL_MESSAGE\"\tMsg_code=\"%d\"\tMsg_flag=\"0\"\t/><MESSAGE_BODY>\t<REQUEST_PARAM\tPlayTimestampInsec = \"%d\"\tPlayParam=\"1\"\t/>\t</MESSAGE_BODY>\t</XML_VELMOR>";
// Control of a playback by file (REPLAY_CONTROL_MESSAGE) or by time (TIMELINE_REPLAY_CONTROL_MESSAGE).
const char kControl[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\t\t\t\t\t\t <XML_VELMOR>\t\t\t\t\t\t <MESSAGE_HEADER \t\t\t\t\t\t Msg_type=\"%s\"\t\t\t\t\t\t Msg_code=\"%d\" \t\t\t\t\t\t Msg_flag=\"0\" \t\t\t\t\t\t /><MESSAGE_BODY>\t\t\t\t\t\t <REQUEST_PARAM \t\t\t\t\t\t FileName = \"%s\" \t\t\t\t\t\t StartPos=\"%d\" \t\t\t\t\t\t PlayParam=\"%d\" \t\t\t\t\t\t />\t\t\t\t\t\t </MESSAGE_BODY>\t\t\t\t\t\t </XML_VELMOR>";
// Indexed by ControlPlay's mode: 0 for a playback by file, 1 for one by time.
const char* const kControlTypes[] = {"REPLAY_CONTROL_MESSAGE", "TIMELINE_REPLAY_CONTROL_MESSAGE"};

// A playback request is built within this many bytes; a longer one is refused.
constexpr size_t kRequestBufferSize = 10240;
// The name of a playback by time.
const char kTimePlaybackName[] = "test";
// The kind-2 code the play-action callback gets when stream parameters came with a reply.
constexpr int kPlayActionParams = 12;

}  // namespace

// Common path of both PlayFile overloads. A return of 0 means only that the request was queued;
// the device's answer arrives later in OnReplayControlReply. The checks come first, so a refused
// start leaves the stored name and the buffer as they were.
int CPTZControlClass::StartPlayback(const std::string& name, const std::string& request) {
    const char kFn[] = "CPTZControlClass::PlayFile";
    if (m_FrontReplaySupport.load() != 1) return ERR_PLAY_BY_TIME_ERROR;
    if (const int rc = CheckLoggedIn(kFn)) return rc;
    // The raw name may hold up to 511 bytes. The request is measured after escaping, which can
    // make it several times longer than the name.
    if (!RequestNameFits(name.c_str()) || request.size() >= kRequestBufferSize) {
        QX_DEBUG(kFn, this, "recording name of %zu bytes is too long", name.size());
        return ERR_INPUT_PARAM_ERROR;
    }
    // The buffer must exist before the request is queued, because OnRecvMediaData rejects media
    // without it. A later start reuses the same buffer.
    if (!m_pForRecvPlayBack.load()) {
        // Blocks the caller, trying again every 10 ms until the memory is there. The bytes start
        // as zeros, so a header read from the buffer before the first packet is all zeros.
        char* buffer;
        while (!(buffer = new (std::nothrow) char[kReplayBufferSize]())) plat::SleepMs(10);
        m_pForRecvPlayBack = buffer;
    }
    {
        // Stored unescaped; ControlPlay copies it under the same lock and escapes it when it
        // builds its own request.
        std::lock_guard<std::mutex> g(m_textLock);
        m_strReplayFileName = name;
    }
    QueueAction(request);
    return 0;
}

int CPTZControlClass::PlayFile(const std::string& fileName) {
    return StartPlayback(fileName, StrFormat(kStartByFile, 0, EscapedAttributeText(fileName.c_str()).c_str()));
}

// The start time travels in seconds as PlayTimestampInsec.
int CPTZControlClass::PlayFile(int time) { return StartPlayback(kTimePlaybackName, StrFormat(kStartByTime, 0, time)); }

// Controls the playback whose name StartPlayback stored last; for one by time that name is "test".
// As with a start, 0 means queued.
int CPTZControlClass::ControlPlay(int code, int mode, int value) {
    const char kFn[] = "CPTZControlClass::ControlPlay";
    std::string name;
    {
        std::lock_guard<std::mutex> g(m_textLock);
        name = m_strReplayFileName;
    }
    if (name.empty()) return ERR_NO_REPLAY_ERROR;
    if (const int rc = CheckLoggedIn(kFn)) return rc;
    // The cast also refuses negative codes: -1 becomes a huge unsigned value, well above 7.
    if (static_cast<unsigned>(code) > 7) return ERR_PLAY_CMD_ERROR;
    // The mode indexes kControlTypes below, so no other value may pass.
    if (mode != 0 && mode != 1) {
        QX_DEBUG(kFn, this, "undefined playback mode %d", mode);
        return ERR_INPUT_PARAM_ERROR;
    }
    int startPos = 0, playParam = 0;
    // The code decides which attribute carries value, and the other stays 0. Code 5 with value 30
    // gives StartPos="30" and PlayParam="0"; code 3 with value 2 gives StartPos="0" and
    // PlayParam="2".
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
        playParam = value;
        break;
    case 5:
        startPos = value;
        break;
    default:  // 0 and 7 (stop) carry nothing
        break;
    }
    const std::string text =
        StrFormat(kControl, kControlTypes[mode], code, EscapedAttributeText(name.c_str()).c_str(), startPos, playParam);
    if (text.size() >= kRequestBufferSize) return ERR_INPUT_PARAM_ERROR;
    QueueAction(text);
    return 0;
}

int CPTZControlClass::OnRecvMediaData(const char* packet, int length) {
    char* buffer = m_pForRecvPlayBack.load();
    if (!buffer) {
        QX_DEBUG("CPTZControlClass::OnRecvMediaData", this,
                 "have not call replay,but recv playback data, m_pForRecvPlayBack==NULL.");
        return -1;
    }
    ReplayFrame frame;
    // Assembly runs even without an event sink, so its state keeps up with the packets. Only a
    // completed frame (1) is posted; a stored part and a dropped packet both end in a return of 0.
    if (AssembleReplayPacket(buffer, m_ReplayAssembly, packet, length, this, &frame) == 1 && m_pEventSink)
        m_pEventSink->PostReplayData(this, frame.kind, frame.data, frame.length, &frame.info);
    return 0;
}

// A body that gives kind 0 is ignored without telling the host.
int CPTZControlClass::OnReplayParamsReply(const char* body) {
    ReplayStreamInfo record;
    const int kind = ReadReplayParamsReply(body, &record);
    const ReplayDataInfo info{};
    if (kind && m_pEventSink) m_pEventSink->PostReplayData(this, kind, &record, sizeof record, &info);
    return 0;
}

int CPTZControlClass::OnReplayControlReply(const char* message, int code, int flag) {
    if (!m_pEventSink) return 0;
    // A nonzero code goes to the host without a body, and the body is not looked at.
    if (code != 0) {
        m_pEventSink->PostReplayControlMsg(this, code, flag, nullptr);
        return 0;
    }
    char* bodyText = nullptr;
    if (GetMessageBody(message, &bodyText) != 0) {
        m_pEventSink->PostReplayControlMsg(this, 0, flag, nullptr);
        return 0;
    }
    // Frees the body on return, so the pointer handed to the posts below belongs to this method.
    const std::unique_ptr<char[]> body(bodyText);
    ReplayStreamInfo record;
    // With both parameter records present the host gets three posts in this order: the stream
    // record, code 12, then code 0 with the flag. Otherwise it gets just the last one.
    if (ReadReplayControlParams(body.get(), &record)) {
        const ReplayDataInfo info{};
        m_pEventSink->PostReplayData(this, kReplayKindVideoAndAudio, &record, sizeof record, &info);
        m_pEventSink->PostReplayControlMsg(this, kPlayActionParams, 0, body.get());
    }
    // With the device's flag: a refused start must not reach the host as accepted.
    m_pEventSink->PostReplayControlMsg(this, 0, flag, body.get());
    return 0;
}

// CPTZControlClass: one device session. It keeps the address and credentials, owns the link
// thread and the request queues, and holds the link state, the login results and the state of
// talk, file transfer and playback on that link. Everything the device sends back leaves through
// the event sink CPTZControlEventClass.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>

#include "audio/AudioFrameHandler.h"
#include "platform/net.h"
#include "platform/socket_wake.h"
#include "sdk/ThreadClass.h"
#include "session/ReplayMedia.h"

// A frame on the control link: the marker, a signed 32-bit payload length, then the payload, all
// little-endian. The receive array has this many spare bytes behind the payload, so that the caller
// can terminate the text in place.
constexpr uint32_t kLinkFrameMarker = 0x51589158;
constexpr int kLinkFrameHeaderSize = 8;
constexpr int kLinkFrameMaxLength = 0xF00000;
constexpr int kLinkFrameSpareBytes = 20;
// The longest a socket wait blocks before it looks at the clock and at the stop request again.
constexpr int kLinkWaitSliceMs = 300;

class CPTZControlClass;
class CAudioThread;
class CFileTransportThread;
class CUdpAudioSendThread;
struct AlarmItem;

// The 24-byte replay information record handed with playback data.
struct ReplayDataInfo;

// The interface through which a connection reports everything the device sends.
class CPTZControlEventClass {
public:
    virtual ~CPTZControlEventClass() = default;
    virtual int PostLinkEventMsg(CPTZControlClass* conn, int code, const char* text) = 0;
    virtual int PostPTZResponseMsg(CPTZControlClass* conn, int code, int flag, const char* body) = 0;
    virtual int PostAuxResponseMsg(CPTZControlClass* conn, int code, int flag, const char* body) = 0;
    virtual int PostAlarmMsg(CPTZControlClass* conn, AlarmItem* item) = 0;
    virtual int PostReplayData(CPTZControlClass* conn, int kind, const void* data, int length,
                               const ReplayDataInfo* info) = 0;
    virtual int PostReplayControlMsg(CPTZControlClass* conn, int code, int flag, const char* body) = 0;
    virtual int PostExtraMsg(int a, int b, int c) = 0;
    // True while the calling thread is delivering status events (it holds that callback table's
    // lock): a wait there for a thread that reports a status event would never end.
    virtual bool InsideStatusEventDelivery() const { return false; }

    int SetTimeSync(int enable, int toleranceSeconds, int intervalSeconds);

    std::atomic<int32_t> m_bTimeSync{0};            // 0: the link does not query the device time
    std::atomic<int32_t> m_nTimeSyncInterval{60};   // seconds between device-time queries
    std::atomic<int32_t> m_nTimeSyncTolerance{10};  // seconds; stored only
};

// The link thread of one connection; its body is the connection's LinkThread.
class CIpcLinkThread : public CThreadClass {
public:
    explicit CIpcLinkThread(CPTZControlClass* owner);
    int Thread() override;

private:
    CPTZControlClass* m_pOwner;
};

// The file-transfer block of a connection. Host threads, the link thread and the file-transfer
// thread all reach it: the two names are written and read under the connection's named lock
// "download_file_handle", every other field is atomic.
struct FileUploadParam {
    std::atomic<int32_t> m_bUpload{0};          // direction of the current or last transfer: 1 upload, 0 download
    char LocalFileName[512] = {};               // file on the PC
    char RemoteFileName[512] = {};              // file on the device (empty for an upload)
    std::atomic<int32_t> m_nFileType{0};        // file type of an upload
    std::atomic<int32_t> m_nReplyPort{0};       // port named by the device's reply; 0 while none came
    std::atomic<uint32_t> m_dwProgressTick{0};  // when the request was queued / in-order data last arrived
    std::atomic<int32_t> m_bIdle{1};            // 1 no transfer runs
    std::atomic<int64_t> m_nFileSize{0};        // total size in bytes (the wire forms hold 32 bits)
    std::atomic<int64_t> m_nFileTransSize{0};   // bytes transferred so far
    std::atomic<int32_t> m_nTransKind{0};       // 0 separate connection, otherwise in-band
    std::atomic<int32_t> m_nRestartPos{0};      // restart position of an in-band download
    std::atomic<int32_t> m_bRestartPending{0};  // a restart of an in-band download is pending
    std::atomic<uint32_t> m_dwRestartTick{0};   // when the last restart was requested
    std::atomic<int64_t> m_llFileStartPos{0};   // default file start position of in-band download data
    // The stops of a transfer so far, counted under m_endLock once the stop has asked the transfer
    // thread to end. A run of the thread marks the session idle at its end only when no stop came
    // since it was started: after a stop the session is idle already, and a transfer begun since
    // (a stop inside a status-event callback does not wait for the run) stays busy.
    std::mutex m_endLock;
    uint32_t m_nStops = 0;
};

// Callback receiving audio the device sends back during a talk.
typedef int (*DeviceAudioCallback)(void* data, int len, void* user);

class CPTZControlClass : public CAudioFrameHandler {
    friend class CFileTransportThread;

public:
    CPTZControlClass(CPTZControlEventClass* sink, int autoReconnect);
    ~CPTZControlClass() override;
    CPTZControlClass(const CPTZControlClass&) = delete;
    CPTZControlClass& operator=(const CPTZControlClass&) = delete;

    // Frame handler (talk audio).
    int OnAudioFrame(int audioType, const void* data, int len) override;
    int OnAudioReport(int code, const char* text) override;
    int OnAudioStop() override;

    virtual int Stop(int timeoutMs);
    virtual int recv_with_header(plat::Socket s, char** payload, int timeoutMs);
    virtual int send_with_header(plat::Socket s, const char* data, int len, int timeoutMs);
    virtual int LinkThread();
    virtual int SetAutoReconnect(int flag);
    virtual int Restart();
    virtual int Connect(const char* host, int port, const char* user, const char* password, int loginMode);
    virtual int Lock(std::string name);
    virtual int Unlock(std::string name);
    virtual int IsLinkRunning();
    virtual int DoSendCmdList(plat::Socket s);
    virtual int CheckAndSendAudioBuffer(plat::Socket s);
    virtual int CheckUploadAndDownload(plat::Socket s, char* transBuffer, int sentThisPass);
    virtual int UpdAudioThread();
    // The talk watchdog of each logged-in pass: restarts a talk that stopped flowing. True when it
    // asked for the talk again (the pass then counts as having sent).
    virtual bool TalkWatchdog();

    // Talk. StartAudio queues the talk request (connectType 0 UDP, 1 the control link, 2 the
    // multicast group groupIp) for audio of audioType; the device's answer starts the transcoder
    // and, for UDP, the UDP sender. The third and seventh arguments are not read. 0 queued, or
    // ERR_TALKING_ERROR, ERR_NOT_CONNECTED_ERROR, ERR_NOT_LOGIN_ERROR, ERR_INPUT_PARAM_ERROR (a
    // connect type other than 0, 1 and 2).
    int StartAudio(int connectType, const char* groupIp, int unused1, int audioType, int sampleRate, int channels,
                   int unused2, DeviceAudioCallback callback, void* user);
    // Queues the talk stop and ends the transcoder and the UDP sender; 0, or ERR_NOT_TALKING_ERROR.
    int StopAudio();
    // One datagram to the device's talk port, within timeoutMs (-1: no limit): the bytes sent, 0
    // on time-out or when the link thread stopped, ERR_SOCKET_ERROR or the failed send's result.
    int SendUdpData(plat::Socket s, const char* data, int len, int timeoutMs, int unused);
    // 1 when rate, bits and channels are those of the device's last talk answer.
    int CheckAudioParamSame(int unused, int sampleRate, int bitsPerSample, int channels);

    // Socket waits of the framing.
    int WaitWritable(plat::Socket s, int ms);
    int WaitReadable(plat::Socket s, int ms);
    int WaitSocketReady(int forWrite, plat::Socket s, uint32_t startTick, int timeoutMs);

    // Forwarders to the sink (-1 without one).
    int PostLinkEventMsg(int code, const char* text);
    int PostPTZResponseMsg(int code, int flag, const char* body);
    int PostAlarmMsg(AlarmItem* item);
    // Interprets the replies the connection itself waits for, then forwards to the sink.
    int PostAuxResponseMsg(int code, int flag, const char* body);

    // Requests (queued; the link thread sends them). 0 queued, or ERR_NOT_CONNECTED_ERROR,
    // ERR_NOT_LOGIN_ERROR, ERR_MSG_TYPE_ERROR. A factory reset (system control 1027) is kept
    // apart and accepted in every link state.
    int WriteAUXStringEx(const char* msgType, const char* msgCode, const char* msgFlag, const char* body);
    // System control request with code and flag as numbers. Once queued, 1007 marks a reboot
    // pending, 1027 a factory reset, and 1036 (serial stop) clears the serial state.
    int SendControlMessage(int code, int flag, const char* body);
    // A copy of text without space, tab, line feed, vertical tab, form feed and carriage return.
    static std::string StripWhiteSpace(const std::string& text);
    // Pan-tilt-zoom command text or serial data as the body of PTZ_CONTROL_MESSAGE / PTZ_CMD,
    // queued behind every other request. ERR_INPUT_PARAM_ERROR for a null body.
    int WritePTZString(const char* body);
    // Configuration get and set by command code, with the caller's body.
    int GetDeviceConfig(int code, const char* body);
    int SetDeviceConfig(int code, const char* body);
    // A key frame on the stream (system control 1032).
    int CreateIFrame(int stream);
    // State of an alarm input (1085) or output (1086) channel.
    int GetIOInputStatus(int channel);
    int GetIOOutputStatus(int channel);
    // Writes length bytes of user data to the device (1033) as hex text. ERR_INPUT_PARAM_ERROR for
    // a negative length or data whose message would not fit one frame.
    int SetUserData(const unsigned char* data, int length);
    // Reads the device's user data (1034) and waits up to 5 s for the answer, which is copied into
    // buffer (at most *length - 1 bytes and a NUL) with *length set to the bytes copied; 0 and an
    // empty buffer when none came. A null buffer or *length <= 0 only queues the request; on the
    // connection's own link thread (a callback) the answer cannot come while the call waits, so
    // there it only queues and sets *length to 0. ERR_INPUT_PARAM_ERROR for a null length.
    int GetUserData(char* buffer, int* length);
    // The last PTZ and auxiliary reply texts and their lengths; -3 while connected but not logged in.
    int GetLastPTZResponse(std::string& out);
    int GetLastAUXResponse(std::string& out);
    // The device confirmed the serial start and no serial stop was queued since.
    int IsSerialStarted() const { return m_bSerialStarted.load(); }
    // A stop request to every thread of the connection, then a wait for them without limit.
    int StopAndWait() {
        Stop(0);
        return Stop(-1);
    }

    // The device's user data (answer to system control 1034). 0 while the answer is awaited;
    // otherwise 1 with at most *length - 1 bytes and a NUL copied into buffer and *length set to
    // the bytes copied (0 and an empty buffer when the answer held none).
    int CopyUserData(char* buffer, int* length);
    // Drops the stored answer: the next answer is awaited.
    void ResetUserData();

    // File transfer, one file at a time (the data moves over the transfer connection or in-band).
    // Starts: 0 queued, or the refusal (ERR_FILE_NOT_FOUND_ERROR, ERR_INPUT_PARAM_ERROR,
    // ERR_UPLOAD_BUSY_ERROR, ERR_DOWNLOAD_BUSY_ERROR, and for a download ERR_NOT_CONNECTED_ERROR,
    // ERR_NOT_LOGIN_ERROR, ERR_TALKING_ERROR), which leaves the state as it was.
    int UploadFile(int fileType, const char* localPath);
    int DownloadFile(int fileType, const char* remoteName, const char* localPath);
    // Ends the running transfer; (a, b) choose the cancel notice: (-1, -2) the host's download stop,
    // never refused; (0, 1) the end of an upload; (0, 0) of a download. 0 or ERR_TRANSFER_IDLE_ERROR.
    int StopFileTransfer(int a, int b);
    // 101 idle, ERR_TRANSFER_TYPE_ERROR for the other direction, else the percent done (0 for size 0).
    int GetTransferPercent(int upload);
    // 101 idle, ERR_TRANSFER_TYPE_ERROR for the other direction, else 0.
    int CheckTransferState(int upload);
    // The common end of an in-band transfer (link thread): closes the file, puts a complete
    // download in place or removes the temporary file, and reports the result. 0.
    int PostFileTransferResult(int errorCode, std::string errorText);
    int StopFileThread();
    int GetDownloadFileProgress(int flag);
    int GetUploadFileProgress(int flag);
    // Asks the device to remove a file (system control 1024). 0, -1 null name, ERR_INPUT_PARAM_ERROR
    // a name of 512 bytes or more, -3 connected but not logged in.
    int RemoveFile(const char* fileName);

    // Playback of a recording by file name or from a time in seconds: 0 queued,
    // ERR_PLAY_BY_TIME_ERROR, ERR_NOT_CONNECTED_ERROR, ERR_NOT_LOGIN_ERROR, ERR_INPUT_PARAM_ERROR.
    int PlayFile(const std::string& fileName);
    int PlayFile(int time);
    // Playback control (code 0 to 7) of the running playback; mode 0 by file, 1 by time.
    virtual int ControlPlay(int code, int mode, int value);
    // One packet of playback media (media data code 4). 0, or -1 when no playback was started.
    virtual int OnRecvMediaData(const char* packet, int length);

    void SetRandomData(const std::string& text);
    int GetFrontReplaySupport() const { return m_FrontReplaySupport.load(); }
    int IsUserGroupKnown() const { return m_bUserGroupKnown.load(); }
    int GetUserGroup(char* buffer, int size);

    // The label of the connection's log lines and event texts.
    const char* Label() const { return m_bstrName.c_str(); }
    void SetLabel(const std::string& label) { m_bstrName = label; }
    void SetChallengeLogin(int on) { m_bChallengeLogin = on; }
    CIpcLinkThread* LinkThreadObject() const { return m_pLinkThread; }
    // Hands the connection a link thread of the test's own (the connection deletes it).
    void SetLinkThreadForTesting(CIpcLinkThread* thread) { m_pLinkThread = thread; }
    // Test seam for a peer the test plays itself: with a connector set (before Connect), the control
    // link and the transfer connection take their socket from it instead of connecting to the
    // device. It gets the port the connection would connect to and returns a connected stream
    // socket, which the connection then owns, or plat::kInvalidSocket for a connect that failed.
    // The link's waits between connection cycles go through its link thread's WaitForExit, which a
    // test's link thread (SetLinkThreadForTesting) may shorten.
    using ConnectorForTesting = plat::Socket (*)(void* user, int port);
    void SetConnectorForTesting(ConnectorForTesting connector, void* user) {
        m_pConnectorUser = user;
        m_pfnConnector = connector;
    }
    int LinkState() const { return m_nLinkState.load(); }
    // The session id of the last login, copied under its lock.
    std::string SessionId() const;

protected:
    void SetSessionId(const std::string& id);
    // Dispatch of one received message (type, code and flag already read from the envelope).
    int DispatchMessage(plat::Socket s, char* message, int length, const char* type, const char* code,
                        const char* flag);
    // Reads a login answer; returns its flag (0 accepted).
    int HandleLoginAnswer(const char* message, const char* flagText);
    // Hook run when a login was accepted (the capability query is queued here).
    virtual void OnLoginAccepted();
    // Parts of the dispatch.
    void HandlePtzReply(const char* message, const char* code, const char* flag);
    void HandleControlReply(const char* message, int code, int flag);
    void HandleMediaData(plat::Socket s, char* message, int length, const char* code);
    void StoreUserData(const char* body);
    // 0 when logged in; else logs and returns ERR_NOT_CONNECTED_ERROR or ERR_NOT_LOGIN_ERROR.
    int CheckLoggedIn(const char* function);
    int CopyLastResponse(const std::string& last, std::string& out);
    // Appends a request to m_ipcActionList under its lock (with onlyWhenEmpty, only into an empty
    // list); true when it was appended.
    bool QueueAction(const std::string& text, bool onlyWhenEmpty = false);
    // Wakes the link thread's idle waits: a request was queued (or a stop was asked for). Called
    // after every append to a request queue, by any thread.
    void NotifyRequestQueued() {
        m_bRequestPosted = true;
        m_requestEvent.Set();
    }
    // Wakes them too when talk audio for the link was queued (the transcoder's thread calls it
    // after each record), but only while logged in and talking over the link.
    void NotifyAudioQueued();
    // The waits of an idle pass on the link thread. With the link socket, the wait for input;
    // with plat::kInvalidSocket, the pause after it. Both end when the thread is asked to stop,
    // and, while logged in, when talk audio for the link was queued, or when a request was
    // queued, though not sooner than the minimum spacing after the last request sent, so that a
    // burst goes out one request a pass as before.
    // 1 input is waiting, 2 a request was queued, 3 talk audio was queued, 0 the time passed (or a
    // stop), -1 the wait failed.
    int WaitForInputOrRequest(plat::Socket s, int timeoutMs);
    // False for a pass that talk audio woke before the minimum spacing after the last request
    // passed: that pass sends its audio only (no request, time query or heartbeat), so that these
    // keep the pace of the passes as they were.
    bool SendStepDue() const;
    // True when talk audio ended the last wait: that pass sends no in-band upload data, whose
    // pace stays that of the other passes.
    bool WokenByAudio() const { return m_bAudioWake; }
    // The send step of a pass starts: requests queued before now are its own, not a wake-up.
    void BeginSendStep();
    // The audio step of a pass starts: audio queued before now goes out in it, not a wake-up.
    void BeginAudioStep() { m_bAudioPosted = false; }
    // The send step tried a request (sent or not): the minimum spacing runs from now.
    void NoteRequestTried();

    // Routes of the dispatch into the transfer, playback and talk code, which fill them.
    // Reply to an upload (1022) or download (1023) request.
    virtual int OnFileTransferReply(int code, int flag, const char* body);
    // Data of an in-band download (media data code 2; data null when dataLen <= 0); filled by the
    // in-band transfer.
    virtual int OnDownloadData(plat::Socket s, int64_t position, int dataLen, const char* data);
    // Body of a playback parameter reply (NVR_REPLAY_MESSAGE 3012).
    virtual int OnReplayParamsReply(const char* body);
    // A REPLAY_CONTROL_MESSAGE or TIMELINE_REPLAY_CONTROL_MESSAGE reply.
    virtual int OnReplayControlReply(const char* message, int code, int flag);
    // The file-transfer thread, filled by the transfer connection: create its object when there
    // is none; start it unless it runs (0); stop it and wait for its end without a time limit
    // (inside a status-event delivery only ask it to stop: its reports wait for that delivery).
    virtual void CreateFileThread();
    virtual int StartFileThread();
    virtual void KillFileThread();
    // Waits for a run of the file-transfer thread that was asked to stop and is still ending;
    // returns at once when none is, or when called on that thread.
    void AwaitFileThreadEnd();
    // The in-band download asks again from the bytes it holds (reason: 0 stall, 1 early end, 2 gap).
    void RestartInBandDownload(plat::Socket s, int reason, int64_t position = 0);
    // One chunk or the end marker of an in-band upload; false when the upload ended.
    bool SendUploadChunk(plat::Socket s, char* transBuffer, int* ended);
    // The control link that carried an in-band transfer is gone. An upload cannot go on over a
    // new link (the device has no part of it there) and ends as failed; a download ends as failed
    // only when no new link follows (linkEnds), else it asks again from the bytes it holds.
    void EndInBandTransferOnLinkLoss(bool linkEnds);
    // Pieces of the transfer and playback code.
    void CopyTransferNames(std::string* local, std::string* remote);
    void QueueTransferCancel(int b);
    void EndRefusedTransfer(bool upload);
    void StartInBandTransfer(bool upload);
    int StartPlayback(const std::string& name, const std::string& request);
    std::string RemoveFileName() const;
    // Answer to CMD_RA_START while talk is requested.
    virtual int OnTalkStartAnswer(const char* message, const char* flag);
    // Answer to CMD_RA_STOP.
    virtual int OnTalkStopAnswer(const char* flag);
    // The talk threads: stop requests with the wait of CThreadClass::Kill (the transcoder, then
    // the UDP sender).
    void KillTalkThreads(int waitMs);
    // The talk request texts (whole envelopes).
    std::string MakeTalkStartRequest(int connectType, const char* groupIp, int audioType, int sampleRate,
                                     int channels);
    std::string MakeTalkStopRequest();
    // The login request of the link thread; repeated requests use their own form and no session id.
    int SendLoginRequest(plat::Socket s, bool repeated, int* sendError);
    int SendSimpleRequest(plat::Socket s, const char* type, const char* code, int* sendError);
    void GrowReconnectDelay(bool rebootRule);
    void PostLinkText(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

    CPTZControlEventClass* m_pEventSink;
    std::string m_strReplayFileName;  // under m_textLock
    std::string m_strHost;
    int32_t m_nPort = 0;
    std::string m_strUser, m_strPassword;
    std::string m_strSessionId;
    std::string m_bstrName;
    std::atomic<uint32_t> m_dwLastAudioSendTick{0};
    std::atomic<CAudioThread*> m_pAudioThread{nullptr};
    std::atomic<CFileTransportThread*> m_pFileThread{nullptr};
    std::list<std::string> m_resetPendingList, m_ptzCmdList, m_auxPtzList, m_ipcActionList;
    CIpcLinkThread* m_pLinkThread = nullptr;
    std::string m_strRemoveFileName;  // under m_textLock
    std::atomic<int32_t> m_nLinkState{0};
    std::string m_strLastPTZResponse, m_strLastAUXResponse;
    std::atomic<DeviceAudioCallback> m_pfnDeviceAudio{nullptr};
    std::atomic<void*> m_pDeviceAudioUser{nullptr};
    AudioSendList* m_SendAudioBuffList = nullptr;
    FILE* m_pDownloadFile = nullptr;
    std::string m_strTmpFileName;
    std::atomic<int32_t> m_nDownloadError{0};
    std::atomic<uint32_t> m_dwTransActiveTick{0};
    int32_t m_nTransWord2 = 0, m_nTransWord3 = 0;
    std::atomic<char*> m_pForRecvPlayBack{nullptr};  // made by the first playback start
    ReplayAssembly m_ReplayAssembly;                 // link thread only
    FileUploadParam m_FileUploadParam;
    // Talk state.
    std::atomic<int32_t> m_nDeviceRecvPort{0};
    std::atomic<int32_t> m_nConnectType{1};
    std::atomic<int32_t> m_bTalkRequested{0};
    std::atomic<int32_t> m_nSrcAudioType{-1};
    std::atomic<int32_t> m_nDestAudioType{-1};
    std::atomic<int32_t> m_nSamplerate{0};
    std::atomic<int32_t> m_nBitsPerSample{0};
    std::atomic<int32_t> m_nChannels{0};
    std::atomic<int32_t> m_bTalkRunning{0};
    // Where the UDP talk goes: m_strHost as dotted text, else the control link's peer (network order).
    std::atomic<uint32_t> m_nUdpTalkAddress{0};
    std::atomic<int32_t> m_FrontReplaySupport{-1};
    std::string m_strCapability;
    char* m_pUserData = nullptr;
    int32_t m_nUserDataLen = -1;
    std::atomic<int32_t> m_bAutoReconnect{0};
    std::atomic<uint32_t> m_dwHeartbeatTick{0};
    std::atomic<int32_t> m_bSerialStarted{0};
    std::atomic<int32_t> m_bRebootPending{0}, m_bResetPending{0};
    std::atomic<int32_t> m_bUserGroupKnown{0};
    std::atomic<plat::Socket> m_hLinkSocket{0};
    std::string m_strUserGroup;
    char* m_pTransBuffer = nullptr;
    std::atomic<CUdpAudioSendThread*> m_pUdpAudioThread{nullptr};
    std::atomic<int32_t> m_bChallengeLogin{0};
    std::atomic<ConnectorForTesting> m_pfnConnector{nullptr};
    void* m_pConnectorUser = nullptr;
    std::string m_strRandomData;

    // Working state of the link thread, shared with the dispatch it runs (link thread only).
    int m_nReconnectDelay = 300;     // grows each connection cycle; 1000 after a login
    int m_nLoginResendCount = 0;     // login requests repeated without an answer
    uint32_t m_dwLastActivityTick = 0;
    // Last talk start asked for (StartAudio, the watchdog); written by host threads too.
    std::atomic<uint32_t> m_dwTalkStartTick{0};
    bool m_bCloseAfterDelay = false; // a refused login: wait the delay, then close
    std::string m_strPeer;           // "host:port" of the event texts
    // The wake-up of the idle waits (set by any thread), and what the link thread made of it.
    plat::WakeEvent m_requestEvent;
    std::atomic<bool> m_bRequestPosted{false};  // set with the event for a request or a stop
    std::atomic<bool> m_bAudioPosted{false};    // set with the event for talk audio
    bool m_bRequestQueued = false;    // a request was queued since the last send step
    bool m_bAudioWake = false;        // the last wait ended for talk audio
    bool m_bRequestTried = false;     // a request was tried on this connection
    uint32_t m_dwRequestTriedTick = 0;

    // Guards the texts host threads read while the link thread writes them (session id, user
    // group, capability list) and those the link thread reads while a host thread writes them
    // (playback and removed file names).
    mutable std::mutex m_textLock;
    // Guards m_pUserData and m_nUserDataLen.
    std::mutex m_userDataLock;
};

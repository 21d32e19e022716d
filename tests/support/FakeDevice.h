// The fake device: a loopback emulator of a network video device's control link, for the tests of
// the library's link. It listens on 127.0.0.1 (port 0 picks a free one), serves every client
// connection on one thread with poll, answers logins (plain and challenge form), heartbeats and
// time queries, runs the replies a test scripts, sends what a test asks for at any time (alarms,
// media data, raw bytes), closes connections with FIN or RST, and records every frame it receives.
//
// It shares no code with the library: the wire format is written again in FakeWire.h, and the
// login token is checked by a verifier the test supplies.
//
// Handlers and hooks run on the device thread with no lock held; they may call any method of the
// device (replying, closing, reconfiguring), but should not block, since every connection waits
// for them.
//
//   FakeDevice dev;
//   ASSERT_TRUE(dev.Start());                       // 127.0.0.1:dev.Port()
//   dev.SetCredentials("admin", "secret");
//   dev.OnRequest("SYSTEM_CONTROL_MESSAGE", "1020", reply);   // scripted answer
//   ... the library logs in to 127.0.0.1:dev.Port() ...
//   int conn = dev.WaitForLogin();
//   dev.Send(conn, AlarmReport({alarm}));
//   auto hb = dev.WaitForFrame(FakeDevice::Match("AUXPTZ_HEARTBEAT_MESSAGE"));
//   dev.Close(conn, CloseMode::Reset);
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeWire.h"

namespace qxtest {

// 127.0.0.1:port.
sockaddr_in LoopbackAddress(uint16_t port);

enum class CloseMode {
    Fin,    // orderly close: the peer reads the end of the stream
    Reset,  // SO_LINGER 0: the peer gets a reset
};

enum class LoginMode {
    Accept,  // answer flag 0 when the credentials (or the token) check out, else flag -1
    Refuse,  // answer every login with refuseFlag
    Silent,  // never answer a login
};

// Checks a challenge-form login: the user name and the random text as received, the password the
// device holds, and the token as the received hexadecimal text. True accepts.
using TokenVerifier = std::function<bool(const std::string& user, const std::string& password,
                                         const std::string& random, const std::string& tokenHex)>;

struct LoginConfig {
    std::string user = "admin";
    std::string password = "admin";
    LoginMode mode = LoginMode::Accept;
    int refuseFlag = -1;                     // the flag of LoginMode::Refuse
    std::string sessionId;                   // empty: a fresh id for every accepted login
    std::optional<std::string> maxChannels;  // MAXChannels of the answer, left out when unset
    std::string group = "Administrator";     // Group of the answer, left out when empty
    TokenVerifier verifier;                  // without one, challenge logins are refused (-1)
};

enum class ConnEnd {
    Open,
    PeerClosed,   // the client closed (end of stream)
    PeerError,    // the client reset, or a socket error
    DeviceFin,    // the device closed with FIN
    DeviceReset,  // the device closed with RST
    DeviceStop,   // the device was stopped
};

struct ConnectionInfo {
    int id = 0;
    uint16_t peerPort = 0;
    std::chrono::steady_clock::time_point accepted, closed;
    ConnEnd end = ConnEnd::Open;
    int loginRequests = 0;       // login requests seen on this connection
    bool loggedIn = false;       // a login was accepted (stays set after the close)
    bool challenge = false;      // the accepted login was in challenge form
    std::string user;            // user name of the last login request
    std::string sessionId;       // given by the accepted login
    size_t framesReceived = 0;
};

class FakeDevice {
public:
    // A reply computed by the test: called on the device thread for each matching frame.
    using Handler = std::function<void(FakeDevice& dev, const FakeFrame& frame)>;
    using Predicate = std::function<bool(const FakeFrame&)>;
    using LoginHook = std::function<void(FakeDevice& dev, int conn)>;
    using LogSink = std::function<void(const std::string& line)>;

    static constexpr int kDefaultWaitMs = 10000;

    FakeDevice();
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and starts the device thread. False when the
    // port cannot be bound or the device already runs.
    bool Start(uint16_t port = 0);
    // Closes every connection (FIN) and the listener and ends the thread. The record stays.
    void Stop();
    // Stop, then Start on the same port.
    bool Restart();
    bool Running() const { return m_running.load(); }
    uint16_t Port() const { return m_port.load(); }

    // Closes the listening socket (new connects are refused) while open connections go on;
    // ResumeListening binds the same port again.
    void StopListening();
    bool ResumeListening();

    // ---- configuration: thread-safe, takes effect for the next frame ----
    void SetLogin(const LoginConfig& cfg);
    LoginConfig Login() const;
    void SetCredentials(const std::string& user, const std::string& password);
    void SetLoginMode(LoginMode mode, int refuseFlag = -1);
    void SetTokenVerifier(TokenVerifier verifier);
    // Called after an accepted login's answer was queued (e.g. to send an alarm).
    void OnLogin(LoginHook hook);
    // Heartbeat answers on or off, with an Ipcs_stat header attribute when given.
    void SetHeartbeatAnswer(bool answer, std::optional<std::string> ipcsStat = std::nullopt);
    // Device-time (1048) answers on or off; the answer carries the current UTC time.
    void SetTimeAnswer(bool answer);
    // Scripted replies for (type, code); an empty code matches every code of the type, and an
    // empty type and code every frame that nothing more precise matches. A later
    // registration for the same key replaces the earlier one; registrations win over the built-in
    // answers (login, heartbeat, time). In the reply, empty type or code mean the request's.
    void OnRequest(const std::string& type, const std::string& code, FakeMessage reply);
    void OnRequest(const std::string& type, const std::string& code, Handler handler);
    void RemoveHandler(const std::string& type, const std::string& code);
    void ClearHandlers();
    // The built-in handling of a frame (login, heartbeat, time query), for handlers that only
    // want to look at a frame or delay their decision.
    void DefaultHandling(const FakeFrame& frame);
    // While paused the device reads nothing, so the client's sends fill the socket buffers.
    void SetReceivePaused(bool paused);
    // Frames are recorded unless switched off (the benchmarks' load).
    void SetRecording(bool on);
    void SetLog(LogSink sink);

    // ---- sending: thread-safe; messages to one connection go out in call order ----
    // False when the connection is not open.
    bool Send(int conn, const FakeMessage& msg);
    bool SendRaw(int conn, const std::string& bytes);
    // The reply to a received frame: type and code default to the frame's.
    bool Reply(const FakeFrame& to, FakeMessage msg);
    // To every logged-in connection; returns how many.
    int SendToLoggedIn(const FakeMessage& msg);
    // Closes after what was queued before has gone out.
    bool Close(int conn, CloseMode mode = CloseMode::Fin);
    void CloseAll(CloseMode mode = CloseMode::Fin);

    // ---- connections ----
    std::vector<int> OpenConnections() const;
    std::optional<ConnectionInfo> Connection(int conn) const;
    std::vector<ConnectionInfo> Connections() const;  // every connection so far, in accept order
    size_t AcceptedCount() const;
    size_t LoginsAccepted() const;
    // The newest open connection with an accepted login, or 0.
    int LastLoggedIn() const;
    bool WaitForAccepted(size_t count, int timeoutMs = kDefaultWaitMs) const;
    bool WaitForLogins(size_t count, int timeoutMs = kDefaultWaitMs) const;
    // Waits for an accepted login and returns its connection (0 on time-out).
    int WaitForLogin(int timeoutMs = kDefaultWaitMs) const;
    bool WaitForClosed(int conn, int timeoutMs = kDefaultWaitMs) const;
    // Waits until cond holds; it is evaluated (without the device's lock, so it may call the
    // device) at once and after every change of the device's state.
    bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = kDefaultWaitMs) const;

    // ---- record ----
    // Predicates are evaluated under the device's lock: they look at the frame only.
    std::vector<FakeFrame> Frames() const;
    std::vector<FakeFrame> Frames(const Predicate& pred) const;
    size_t FrameCount() const;
    size_t CountFrames(const Predicate& pred) const;
    // The first recorded frame at index from or later that matches.
    std::optional<FakeFrame> WaitForFrame(const Predicate& pred, int timeoutMs = kDefaultWaitMs,
                                          size_t from = 0) const;
    // The first count matching frames at index from or later; fewer on time-out.
    std::vector<FakeFrame> WaitForFrames(const Predicate& pred, size_t count, int timeoutMs = kDefaultWaitMs,
                                         size_t from = 0) const;
    void ClearFrames();  // indexes go on counting
    // Frames that failed the length check (resynchronised past).
    size_t BadFrames() const;

    static Predicate Match(const std::string& type, const std::string& code = "");
    static Predicate OnConnection(int conn, Predicate pred);

private:
    struct Conn;
    struct Scripted {
        std::optional<FakeMessage> reply;
        Handler handler;
    };

    void Loop();
    void AcceptAll();
    void ReadFrom(Conn& c, std::vector<FakeFrame>* frames);
    void WriteTo(Conn& c);
    void Finish(Conn& c, ConnEnd end);
    void Dispatch(const FakeFrame& frame);
    void HandleLogin(const FakeFrame& frame);
    bool QueueLocked(int conn, const std::string& bytes);
    void Wake();
    void Log(const std::string& line);
    bool OpenListener(uint16_t port);
    void CloseListener();
    std::optional<FakeFrame> FindLocked(const Predicate& pred, size_t from) const;
    void NotifyLocked();  // a change of state: wakes every waiter
    bool WaitLocked(const std::function<bool()>& cond, int timeoutMs) const;

    mutable std::mutex m_mu;
    mutable std::condition_variable m_cv;
    uint64_t m_generation = 0;  // counts NotifyLocked calls
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<uint16_t> m_port{0};
    int m_listenFd = -1;   // owned by the device thread while it runs
    bool m_wantListen = false;
    bool m_listenChanged = false;
    int m_wakeFd = -1;

    LoginConfig m_login;
    LoginHook m_onLogin;
    bool m_answerHeartbeat = true;
    std::optional<std::string> m_ipcsStat;
    bool m_answerTime = true;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Scripted>> m_scripts;
    bool m_receivePaused = false;
    bool m_recording = true;
    LogSink m_log;

    std::map<int, std::unique_ptr<Conn>> m_conns;
    int m_nextConn = 1;
    size_t m_loginsAccepted = 0;
    unsigned m_sessionCounter = 0;
    std::deque<FakeFrame> m_frames;
    size_t m_firstIndex = 0;   // index of m_frames.front()
    size_t m_frameCount = 0;   // frames recorded so far, cleared ones included
    size_t m_badFrames = 0;
};

// A listener on 127.0.0.1 that never accepts and whose queue is full, so that a connect to it
// neither succeeds nor fails: Linux drops a SYN to a listener whose accept queue is full, and the
// client retransmits until its own time-out (about two minutes by default). Start fills the queue
// (backlog 0 holds one connection) and returns true only once a probe connect has stayed pending;
// where it returns false the platform answers such connects, and a test of connect time-outs
// should skip rather than wait on a connect that completes.
class NeverAcceptingListener {
public:
    NeverAcceptingListener() = default;
    ~NeverAcceptingListener();
    NeverAcceptingListener(const NeverAcceptingListener&) = delete;
    NeverAcceptingListener& operator=(const NeverAcceptingListener&) = delete;

    bool Start();
    void Stop();
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

}  // namespace qxtest

/*
 * Plays a scripted device on loopback TCP: one thread polls the listener and its connections, cuts
 * what they send into frames, records the frames and answers them. Other threads change settings,
 * queue output and wait for conditions under m_mu, and end a running poll through an eventfd;
 * sockets of connections are read, written and closed on the device thread alone. Answers come
 * from scripts set per type and code or, failing those, from built-in replies to logins,
 * heartbeats and time requests. Handlers, hooks and the log sink run without m_mu, because they
 * may call back into the device. Waiters sleep on m_cv, which each recorded change of state
 * signals.
 */
#include "FakeDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qxtest {

namespace {

using Clock = std::chrono::steady_clock;

// A fixed point on the steady clock, so that repeated wake-ups within one wait do not prolong it.
Clock::time_point Deadline(int timeoutMs) { return Clock::now() + std::chrono::milliseconds(timeoutMs); }

// Adds the flag to those already set. AcceptAll accepts until an error, so a blocking listener
// would hang the device thread there.
bool SetNonBlocking(int fd) {
    int fl = fcntl(fd, F_GETFL, 0);
    return fl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

// Tells which port the kernel picked after a bind to port 0; 0 means the query failed.
uint16_t LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// Lingering with a timeout of zero makes close() drop unsent data and send a reset in place of a
// FIN.
void CloseReset(int fd) {
    linger lg{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(fd);
}

}  // namespace

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// One accepted client. The entry stays in m_conns after its socket is closed (fd is then -1), so
// its info can still be asked for and AcceptedCount can use the size of the map.
struct FakeDevice::Conn {
    ConnectionInfo info;
    int fd = -1;
    // After an orderly close the device has sent its FIN and only reads (and records) until the
    // client closes too, so that late client data does not turn the FIN into a reset.
    bool halfClosed = false;
    bool open() const { return fd >= 0 && !halfClosed; }
    FrameReader reader;
    // Bytes from outPos to the end of out are still to be sent; what lies before outPos is already
    // with the kernel.
    std::string out;
    size_t outPos = 0;
    // Set once a close is asked for: it takes place when out has drained, and QueueLocked accepts
    // nothing more from then on.
    std::optional<CloseMode> closeAfter;
};

FakeDevice::FakeDevice() = default;

FakeDevice::~FakeDevice() {
    // Stop() returns without joining if the loop has already ended, for instance after a handler
    // stopped it, so the thread is joined here as well: destroying a joinable std::thread ends the
    // process. The eventfd goes last because the loop polls it.
    Stop();
    if (m_thread.joinable()) m_thread.join();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

// Port 0 lets the kernel choose. The members change only on success, and m_port keeps the real
// number, so that Restart and ResumeListening come back on the same port.
bool FakeDevice::OpenListener(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    // Lets a restarted device bind its old port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = LoopbackAddress(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, SOMAXCONN) != 0 ||
        !SetNonBlocking(fd)) {
        close(fd);
        return false;
    }
    m_listenFd = fd;
    m_port = LocalPort(fd);
    return true;
}

void FakeDevice::CloseListener() {
    if (m_listenFd >= 0) close(m_listenFd);
    m_listenFd = -1;
}

bool FakeDevice::Start(uint16_t port) {
    if (m_running) return false;
    // A run stopped from a handler leaves its thread unjoined, and assigning over a joinable
    // std::thread would end the process. The join comes before the lock because the loop takes
    // m_mu on its way out.
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> lk(m_mu);
    if (m_wakeFd < 0) m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0 || !OpenListener(port)) return false;
    m_wantListen = true;
    m_listenChanged = false;
    m_stop = false;
    // Set before the thread exists; set later, it could overwrite the false that a quickly ending
    // loop stores.
    m_running = true;
    m_thread = std::thread(&FakeDevice::Loop, this);
    return true;
}

void FakeDevice::Stop() {
    if (!m_running) return;
    m_stop = true;
    // The poll has no timeout, so without this m_stop would go unnoticed until some socket became
    // active.
    Wake();
    if (std::this_thread::get_id() == m_thread.get_id()) return;  // from a handler: the loop ends after it
    if (m_thread.joinable()) m_thread.join();
}

// Keeps the port, the record and the settings. It is refused on the device thread, which cannot
// join itself.
bool FakeDevice::Restart() {
    uint16_t port = m_port;
    if (m_running && std::this_thread::get_id() == m_thread.get_id()) return false;
    Stop();
    return Start(port);
}

// The loop closes the listener itself, since it may be polling that descriptor right now. Other
// threads wait until this is done or the loop has ended; a handler would be waiting for its own
// thread, so it returns at once and the close follows on the next turn.
void FakeDevice::StopListening() {
    std::unique_lock<std::mutex> lk(m_mu);
    m_wantListen = false;
    m_listenChanged = true;
    Wake();
    if (m_running && std::this_thread::get_id() != m_thread.get_id())
        m_cv.wait(lk, [this] { return !m_listenChanged || !m_running; });
}

bool FakeDevice::ResumeListening() {
    std::unique_lock<std::mutex> lk(m_mu);
    if (!m_running) return false;
    // Lets a close that is still pending finish first, so that m_listenFd below shows its outcome.
    if (std::this_thread::get_id() != m_thread.get_id())
        m_cv.wait(lk, [this] { return !m_listenChanged || !m_running; });
    if (m_listenFd >= 0) return true;
    // The loop does not poll the listener while it is closed, so opening it here is safe; the loop
    // takes it up on its next turn.
    if (!OpenListener(m_port)) return false;
    m_wantListen = true;
    Wake();
    return true;
}

// Adds one to the eventfd's counter, which makes poll return. Several wakes before the loop reads
// it merge into one, and none is lost if the loop is not in poll yet, as the counter stays
// readable.
void FakeDevice::Wake() {
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t r = write(m_wakeFd, &one, sizeof one);
        (void)r;
    }
}

// The sink is copied under the lock and called outside it, so it may use the device's own methods.
void FakeDevice::Log(const std::string& line) {
    LogSink sink;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        sink = m_log;
    }
    if (sink) sink(line);
}

// ---- the device thread ----

void FakeDevice::Loop() {
    // fds and ids run in parallel and are rebuilt each turn: entry 0 is the eventfd, id -1 marks
    // the listener, and other ids are those of connections.
    std::vector<pollfd> fds;
    std::vector<int> ids;
    std::vector<FakeFrame> frames;
    while (!m_stop) {
        fds.clear();
        ids.clear();
        {
            std::lock_guard<std::mutex> lk(m_mu);
            if (m_listenChanged) {
                if (!m_wantListen) CloseListener();
                m_listenChanged = false;
                // Releases the callers of StopListening and ResumeListening that wait for
                // m_listenChanged to fall.
                NotifyLocked();
            }
            fds.push_back({m_wakeFd, POLLIN, 0});
            ids.push_back(0);
            if (m_listenFd >= 0) {
                fds.push_back({m_listenFd, POLLIN, 0});
                ids.push_back(-1);
            }
            for (auto& [id, c] : m_conns) {
                if (c->fd < 0) continue;
                // A close asked for with nothing left to send would never get POLLOUT, so it is
                // carried out here. After a FIN the descriptor lives on and is polled for reading;
                // after a reset it is gone.
                if (c->open() && c->closeAfter && c->outPos == c->out.size()) {
                    Finish(*c, *c->closeAfter == CloseMode::Reset ? ConnEnd::DeviceReset : ConnEnd::DeviceFin);
                    if (c->fd < 0) continue;
                }
                short ev = 0;
                // While receiving is paused, data stays in the kernel's buffers and the client's
                // sends back up. Half-closed connections are read regardless, to notice when the
                // client closes.
                if (!m_receivePaused || c->halfClosed) ev |= POLLIN;
                // Asked for only with data pending: an idle socket is nearly always writable, and
                // the loop would spin.
                if (c->outPos < c->out.size()) ev |= POLLOUT;
                fds.push_back({c->fd, ev, 0});
                ids.push_back(id);
            }
        }
        int n = poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            uint64_t v;
            // One read resets the counter and the next fails with EAGAIN, which ends the loop.
            // Left unread, the eventfd would make each following poll return at once.
            while (read(m_wakeFd, &v, sizeof v) > 0) {
            }
        }
        frames.clear();
        {
            std::lock_guard<std::mutex> lk(m_mu);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                if (ids[i] == -1) {
                    if (m_listenFd >= 0) AcceptAll();
                    continue;
                }
                auto it = m_conns.find(ids[i]);
                if (it == m_conns.end() || it->second->fd < 0) continue;
                Conn& c = *it->second;
                if (fds[i].revents & POLLOUT) WriteTo(c);
                // WriteTo may have closed the connection, hence the second look at fd. Errors and
                // hang-ups go to the read path too, where recv tells a failure from an orderly
                // end.
                if (c.fd >= 0 && (fds[i].revents & (POLLIN | POLLERR | POLLHUP))) ReadFrom(c, &frames);
            }
            // Waiters are told before the answers are made, so a test can see a frame that has not
            // been answered yet.
            if (!frames.empty()) NotifyLocked();
        }
        // Runs without m_mu, in order of receipt: the answers go through Send, which takes that
        // lock itself.
        for (const FakeFrame& f : frames) Dispatch(f);
    }
    // Connections the device had not ended before get DeviceStop as their end. m_running falls
    // under the same lock as the notification, so threads waiting for the loop cannot miss it.
    std::lock_guard<std::mutex> lk(m_mu);
    for (auto& [id, c] : m_conns) Finish(*c, ConnEnd::DeviceStop);
    CloseListener();
    m_running = false;
    NotifyLocked();
}

// One readiness event can stand for several pending clients, so it accepts until the kernel has no
// more.
void FakeDevice::AcceptAll() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN, or a connection that went away meanwhile
        int on = 1;
        // Turns off Nagle's algorithm, which could hold back a small answer until earlier data is
        // acknowledged and distort timing tests.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->info.id = m_nextConn++;
        c->info.peerPort = ntohs(peer.sin_port);
        c->info.accepted = Clock::now();
        m_conns[c->info.id] = std::move(c);
        NotifyLocked();
    }
}

void FakeDevice::ReadFrom(Conn& c, std::vector<FakeFrame>* frames) {
    char buf[65536];
    // A few reads per turn keep one busy client from starving the others.
    for (int round = 0; round < 4 && c.fd >= 0; ++round) {
        // Four rounds of 65536 bytes make at most 262144 bytes a turn; poll reports what is left
        // again on the next one.
        ssize_t r = recv(c.fd, buf, sizeof buf, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) Finish(c, ConnEnd::PeerError);
            return;
        }
        if (r == 0) {
            // On a half-closed connection this only closes the descriptor; the recorded end stays
            // DeviceFin.
            Finish(c, ConnEnd::PeerClosed);
            return;
        }
        // The reader counts bad lengths over its lifetime, so only the growth during this read is
        // added to the device's total.
        size_t badBefore = c.reader.BadLengths();
        for (FrameReader::Frame& fr : c.reader.Feed(buf, static_cast<size_t>(r))) {
            FakeFrame f = MakeFrame(fr.skipped, std::move(fr.raw));
            f.conn = c.info.id;
            f.time = Clock::now();
            ++c.info.framesReceived;
            // The index counts recorded frames across all connections. With recording off, a frame
            // is still answered and counted for its connection, but it takes no index.
            if (m_recording) {
                f.index = m_frameCount++;
                m_frames.push_back(f);
            }
            if (!c.halfClosed) frames->push_back(std::move(f));  // a closed connection gets no answers
        }
        m_badFrames += c.reader.BadLengths() - badBefore;
        // A short read suggests the socket is drained, which saves a further recv; if more has
        // come meanwhile, poll reports it.
        if (static_cast<size_t>(r) < sizeof buf) return;
    }
}

// Sends until the kernel takes no more. The rest stays in out, and POLLOUT brings the loop back
// here to go on from outPos.
void FakeDevice::WriteTo(Conn& c) {
    while (c.outPos < c.out.size()) {
        // MSG_NOSIGNAL turns a write to a vanished client into an EPIPE error; by default SIGPIPE
        // would end the test process.
        ssize_t r = send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) Finish(c, ConnEnd::PeerError);
            return;
        }
        c.outPos += static_cast<size_t>(r);
    }
    c.out.clear();
    c.outPos = 0;
    if (c.closeAfter)
        Finish(c, *c.closeAfter == CloseMode::Reset ? ConnEnd::DeviceReset : ConnEnd::DeviceFin);
}

// The device thread calls this with m_mu held. An orderly close passes through twice: DeviceFin
// records the end, sends the FIN and keeps the descriptor for reading; when the client closes too,
// PeerClosed finds halfClosed set, leaves the recorded end and time alone and closes the
// descriptor. Other ends do it all in one call, and a further call finds fd at -1 and does
// nothing.
void FakeDevice::Finish(Conn& c, ConnEnd end) {
    if (c.fd < 0) return;
    if (!c.halfClosed) {
        c.info.end = end;
        c.info.closed = Clock::now();
        // Output still queued is dropped. WriteTo has emptied it before a requested close, so this
        // matters for errors and for a device stop.
        c.out.clear();
        c.outPos = 0;
        NotifyLocked();
    }
    if (end == ConnEnd::DeviceFin && !c.halfClosed) {
        shutdown(c.fd, SHUT_WR);
        c.halfClosed = true;
        return;
    }
    if (end == ConnEnd::DeviceReset)
        CloseReset(c.fd);
    else
        close(c.fd);
    c.fd = -1;
}

// ---- answers ----

void FakeDevice::Dispatch(const FakeFrame& frame) {
    // Shares ownership of the script, so a handler that removes or replaces itself while running
    // does not destroy the function being executed.
    std::shared_ptr<Scripted> s;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        // The narrowest match wins: exact type and code, then the type with an empty code, then
        // the catch-all with both empty. A reply set for SYSTEM_CONFIG_GET_MESSAGE with code ""
        // thus answers code 2001 on the second lookup. A match replaces the default handling
        // altogether, even for logins, and a script with an empty handler leaves the frame
        // unanswered.
        auto it = m_scripts.find({frame.type(), frame.code()});
        if (it == m_scripts.end()) it = m_scripts.find({frame.type(), ""});
        if (it == m_scripts.end()) it = m_scripts.find({"", ""});
        if (it != m_scripts.end()) s = it->second;
    }
    if (!s) {
        DefaultHandling(frame);
    } else if (s->handler) {
        s->handler(*this, frame);
    } else if (s->reply) {
        Reply(frame, *s->reply);
    }
}

// Settings are read under the lock, but Reply is called after its release because Send locks m_mu
// again. Frames of other kinds get no answer.
void FakeDevice::DefaultHandling(const FakeFrame& frame) {
    if (frame.Is("USER_AUTH_MESSAGE", "CMD_USER_AUTH")) {
        HandleLogin(frame);
    } else if (frame.Is("AUXPTZ_HEARTBEAT_MESSAGE")) {
        std::optional<std::string> stat;
        {
            std::lock_guard<std::mutex> lk(m_mu);
            if (!m_answerHeartbeat) return;
            stat = m_ipcsStat;
        }
        Reply(frame, HeartbeatAnswer(stat));
    } else if (frame.Is("SYSTEM_CONTROL_MESSAGE", "1048")) {
        {
            std::lock_guard<std::mutex> lk(m_mu);
            if (!m_answerTime) return;
        }
        Reply(frame, TimeAnswer(std::chrono::system_clock::now()));
    }
}

// Works on copies of the settings, so a change made meanwhile applies to the next login only.
void FakeDevice::HandleLogin(const FakeFrame& frame) {
    LoginConfig cfg;
    LoginHook hook;
    const std::string user = frame.BodyAttr("Username").value_or("");
    const std::string pass = frame.BodyAttr("Password").value_or("");
    const std::optional<std::string> random = frame.BodyAttr("Ramdondata");
    {
        std::lock_guard<std::mutex> lk(m_mu);
        cfg = m_login;
        hook = m_onLogin;
        auto it = m_conns.find(frame.conn);
        if (it == m_conns.end()) return;
        // Counted before the outcome is known, so refused and unanswered logins are included.
        ++it->second->info.loginRequests;
        it->second->info.user = user;
    }
    if (cfg.mode == LoginMode::Silent) {
        Log("login of '" + user + "' left unanswered");
        return;
    }
    if (cfg.mode == LoginMode::Refuse) {
        Log("login of '" + user + "' refused with " + std::to_string(cfg.refuseFlag));
        Send(frame.conn, LoginRefused(cfg.refuseFlag));
        return;
    }
    // A request that carries random data is a challenge login, which only the verifier can judge;
    // with none set it is refused. Without that data the password is compared as plain text.
    bool ok = user == cfg.user;
    if (ok && random)
        ok = cfg.verifier && cfg.verifier(user, cfg.password, *random, pass);
    else if (ok)
        ok = pass == cfg.password;
    if (!ok) {
        Log("login of '" + user + "' refused: bad user or password");
        Send(frame.conn, LoginRefused(-1));
        return;
    }
    std::string sessionId;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        auto it = m_conns.find(frame.conn);
        // The client may have closed in the same turn that read its login, before this dispatch;
        // such a login does not count as accepted.
        if (it == m_conns.end() || !it->second->open()) return;
        // A configured id is given to each login alike. Otherwise the counter supplies a new one:
        // with 4 handed out, the next is 100005.
        sessionId = cfg.sessionId.empty() ? std::to_string(100000 + ++m_sessionCounter) : cfg.sessionId;
        ConnectionInfo& info = it->second->info;
        info.loggedIn = true;
        info.challenge = random.has_value();
        info.sessionId = sessionId;
        ++m_loginsAccepted;
        // Queued under the same lock that sets loggedIn, so whatever another thread sends on
        // seeing the login lands behind this answer.
        QueueLocked(frame.conn, BuildFrame(BuildPayload(LoginAccepted(sessionId, cfg.maxChannels, cfg.group),
                                                         sessionId)));
        NotifyLocked();
    }
    Wake();
    Log("login of '" + user + "' accepted, session " + sessionId);
    // Called last, so that messages the hook sends follow the login answer.
    if (hook) hook(*this, frame.conn);
}

// ---- configuration ----

void FakeDevice::SetLogin(const LoginConfig& cfg) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_login = cfg;
}

LoginConfig FakeDevice::Login() const {
    std::lock_guard<std::mutex> lk(m_mu);
    return m_login;
}

void FakeDevice::SetCredentials(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_login.user = user;
    m_login.password = password;
}

void FakeDevice::SetLoginMode(LoginMode mode, int refuseFlag) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_login.mode = mode;
    m_login.refuseFlag = refuseFlag;
}

void FakeDevice::SetTokenVerifier(TokenVerifier verifier) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_login.verifier = std::move(verifier);
}

void FakeDevice::OnLogin(LoginHook hook) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_onLogin = std::move(hook);
}

void FakeDevice::SetHeartbeatAnswer(bool answer, std::optional<std::string> ipcsStat) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_answerHeartbeat = answer;
    m_ipcsStat = std::move(ipcsStat);
}

void FakeDevice::SetTimeAnswer(bool answer) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_answerTime = answer;
}

// Empty type or code fields in the reply are filled from the request by Reply, so one script can
// serve many codes. A new script object replaces the old one, which a running Dispatch may still
// hold.
void FakeDevice::OnRequest(const std::string& type, const std::string& code, FakeMessage reply) {
    auto s = std::make_shared<Scripted>();
    s->reply = std::move(reply);
    std::lock_guard<std::mutex> lk(m_mu);
    m_scripts[{type, code}] = std::move(s);
}

void FakeDevice::OnRequest(const std::string& type, const std::string& code, Handler handler) {
    auto s = std::make_shared<Scripted>();
    s->handler = std::move(handler);
    std::lock_guard<std::mutex> lk(m_mu);
    m_scripts[{type, code}] = std::move(s);
}

// Removes this exact key only; afterwards a broader script or the default handling takes over.
void FakeDevice::RemoveHandler(const std::string& type, const std::string& code) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_scripts.erase({type, code});
}

void FakeDevice::ClearHandlers() {
    std::lock_guard<std::mutex> lk(m_mu);
    m_scripts.clear();
}

void FakeDevice::SetReceivePaused(bool paused) {
    {
        std::lock_guard<std::mutex> lk(m_mu);
        m_receivePaused = paused;
    }
    // The running poll still has the old set of events; waking it makes the loop build a new one.
    Wake();
}

void FakeDevice::SetRecording(bool on) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_recording = on;
}

void FakeDevice::SetLog(LogSink sink) {
    std::lock_guard<std::mutex> lk(m_mu);
    m_log = std::move(sink);
}

// ---- sending ----

bool FakeDevice::QueueLocked(int conn, const std::string& bytes) {
    // Needs m_mu held. It only appends, so the caller must call Wake afterwards for the loop to
    // ask for POLLOUT. Unknown, closed and closing connections are refused, which keeps output
    // from following a requested close.
    auto it = m_conns.find(conn);
    if (it == m_conns.end() || !it->second->open() || it->second->closeAfter) return false;
    it->second->out += bytes;
    return true;
}

// True means queued, not delivered. The payload carries the session id of the receiving
// connection.
bool FakeDevice::Send(int conn, const FakeMessage& msg) {
    bool ok;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        auto it = m_conns.find(conn);
        if (it == m_conns.end()) return false;
        ok = QueueLocked(conn, BuildFrame(BuildPayload(msg, it->second->info.sessionId)));
    }
    if (ok) Wake();
    return ok;
}

// Bytes go out exactly as given, without framing, so a test can send partial or malformed frames.
bool FakeDevice::SendRaw(int conn, const std::string& bytes) {
    bool ok;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        ok = QueueLocked(conn, bytes);
    }
    if (ok) Wake();
    return ok;
}

bool FakeDevice::Reply(const FakeFrame& to, FakeMessage msg) {
    if (msg.type.empty()) msg.type = to.type();
    if (msg.code.empty()) msg.code = to.code();
    return Send(to.conn, msg);
}

int FakeDevice::SendToLoggedIn(const FakeMessage& msg) {
    int n = 0;
    {
        std::lock_guard<std::mutex> lk(m_mu);
        // Each receiver gets a frame built with its own session id. Ended connections keep their
        // loggedIn mark, but QueueLocked turns them down and they are not counted.
        for (auto& [id, c] : m_conns)
            if (c->info.loggedIn && QueueLocked(id, BuildFrame(BuildPayload(msg, c->info.sessionId)))) ++n;
    }
    if (n) Wake();
    return n;
}

// Only marks the connection: what was queued before still goes out, then the loop closes it. A
// second request returns false and does not change the mode.
bool FakeDevice::Close(int conn, CloseMode mode) {
    {
        std::lock_guard<std::mutex> lk(m_mu);
        auto it = m_conns.find(conn);
        if (it == m_conns.end() || !it->second->open() || it->second->closeAfter) return false;
        it->second->closeAfter = mode;
    }
    Wake();
    return true;
}

void FakeDevice::CloseAll(CloseMode mode) {
    // OpenConnections returns a snapshot and has released m_mu by the time Close takes it.
    for (int id : OpenConnections()) Close(id, mode);
}

// ---- connections ----

std::vector<int> FakeDevice::OpenConnections() const {
    std::lock_guard<std::mutex> lk(m_mu);
    std::vector<int> ids;
    for (auto& [id, c] : m_conns)
        if (c->open()) ids.push_back(id);
    return ids;
}

std::optional<ConnectionInfo> FakeDevice::Connection(int conn) const {
    std::lock_guard<std::mutex> lk(m_mu);
    auto it = m_conns.find(conn);
    if (it == m_conns.end()) return std::nullopt;
    return it->second->info;
}

std::vector<ConnectionInfo> FakeDevice::Connections() const {
    std::lock_guard<std::mutex> lk(m_mu);
    std::vector<ConnectionInfo> out;
    for (auto& [id, c] : m_conns) out.push_back(c->info);
    return out;
}

size_t FakeDevice::AcceptedCount() const {
    std::lock_guard<std::mutex> lk(m_mu);
    return m_conns.size();
}

size_t FakeDevice::LoginsAccepted() const {
    std::lock_guard<std::mutex> lk(m_mu);
    return m_loginsAccepted;
}

int FakeDevice::LastLoggedIn() const {
    std::lock_guard<std::mutex> lk(m_mu);
    // Ids grow with each accept and the map is ordered by them, so going backwards finds the
    // newest connection first.
    for (auto it = m_conns.rbegin(); it != m_conns.rend(); ++it)
        if (it->second->open() && it->second->info.loggedIn) return it->first;
    return 0;
}

void FakeDevice::NotifyLocked() {
    // The count lets WaitUntil notice a change that came while it did not hold the lock.
    ++m_generation;
    m_cv.notify_all();
}

// The condition runs with m_mu held, so it may read members directly but must not call methods
// that lock.
bool FakeDevice::WaitLocked(const std::function<bool()>& cond, int timeoutMs) const {
    std::unique_lock<std::mutex> lk(m_mu);
    return m_cv.wait_until(lk, Deadline(timeoutMs), cond);
}

// Unlike WaitLocked, this runs the condition without the lock, so it may call methods such as
// CountFrames. The generation is read first: if it is 7, the condition fails and a frame then
// makes it 8, the wait below returns at once and the condition is tried again.
bool FakeDevice::WaitUntil(const std::function<bool()>& cond, int timeoutMs) const {
    const auto deadline = Deadline(timeoutMs);
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> lk(m_mu);
            seen = m_generation;
        }
        if (cond()) return true;
        std::unique_lock<std::mutex> lk(m_mu);
        if (!m_cv.wait_until(lk, deadline, [&] { return m_generation != seen; })) {
            lk.unlock();
            // A last try at the deadline, for conditions that depend on something the device does
            // not signal.
            return cond();
        }
    }
}

bool FakeDevice::WaitForAccepted(size_t count, int timeoutMs) const {
    return WaitLocked([&] { return m_conns.size() >= count; }, timeoutMs);
}

bool FakeDevice::WaitForLogins(size_t count, int timeoutMs) const {
    return WaitLocked([&] { return m_loginsAccepted >= count; }, timeoutMs);
}

// Returns the newest open, logged-in connection, which may have logged in before the call; 0 on
// timeout.
int FakeDevice::WaitForLogin(int timeoutMs) const {
    int found = 0;
    WaitLocked(
        [&] {
            for (auto it = m_conns.rbegin(); it != m_conns.rend(); ++it)
                if (it->second->open() && it->second->info.loggedIn) return (found = it->first) != 0;
            return false;
        },
        timeoutMs);
    return found;
}

bool FakeDevice::WaitForClosed(int conn, int timeoutMs) const {
    return WaitLocked(
        [&] {
            auto it = m_conns.find(conn);
            // An unknown id counts as closed, and so does a connection whose FIN is out though the
            // client has not closed yet.
            return it == m_conns.end() || !it->second->open();
        },
        timeoutMs);
}

// ---- record ----

std::vector<FakeFrame> FakeDevice::Frames() const {
    std::lock_guard<std::mutex> lk(m_mu);
    return std::vector<FakeFrame>(m_frames.begin(), m_frames.end());
}

// The predicate runs with m_mu held here and in the other searches of the record, so it must not
// call the device.
std::vector<FakeFrame> FakeDevice::Frames(const Predicate& pred) const {
    std::lock_guard<std::mutex> lk(m_mu);
    std::vector<FakeFrame> out;
    for (const FakeFrame& f : m_frames)
        if (pred(f)) out.push_back(f);
    return out;
}

size_t FakeDevice::FrameCount() const {
    std::lock_guard<std::mutex> lk(m_mu);
    // Not lowered by ClearFrames, so a value taken earlier remains valid as the from argument of
    // the waits.
    return m_frameCount;
}

size_t FakeDevice::CountFrames(const Predicate& pred) const {
    std::lock_guard<std::mutex> lk(m_mu);
    size_t n = 0;
    for (const FakeFrame& f : m_frames)
        if (pred(f)) ++n;
    return n;
}

std::optional<FakeFrame> FakeDevice::FindLocked(const Predicate& pred, size_t from) const {
    // Turns a lasting index into a position in m_frames. With 10 frames cleared, from 12 starts at
    // position 2, while from 4 lies before what is kept and starts at 0.
    for (size_t i = from > m_firstIndex ? from - m_firstIndex : 0; i < m_frames.size(); ++i)
        if (pred(m_frames[i])) return m_frames[i];
    return std::nullopt;
}

std::optional<FakeFrame> FakeDevice::WaitForFrame(const Predicate& pred, int timeoutMs, size_t from) const {
    std::unique_lock<std::mutex> lk(m_mu);
    std::optional<FakeFrame> found;
    m_cv.wait_until(lk, Deadline(timeoutMs), [&] { return (found = FindLocked(pred, from)).has_value(); });
    return found;
}

std::vector<FakeFrame> FakeDevice::WaitForFrames(const Predicate& pred, size_t count, int timeoutMs,
                                                 size_t from) const {
    std::unique_lock<std::mutex> lk(m_mu);
    std::vector<FakeFrame> out;
    // Each wake-up collects anew from the start, since ClearFrames may have shifted the positions.
    // At most count frames come back; after a timeout there are fewer, so callers must check the
    // size.
    m_cv.wait_until(lk, Deadline(timeoutMs), [&] {
        out.clear();
        for (size_t i = from > m_firstIndex ? from - m_firstIndex : 0; i < m_frames.size() && out.size() < count; ++i)
            if (pred(m_frames[i])) out.push_back(m_frames[i]);
        return out.size() >= count;
    });
    return out;
}

void FakeDevice::ClearFrames() {
    std::lock_guard<std::mutex> lk(m_mu);
    // Moves the base along with the removal, so frames recorded later keep matching their index.
    m_firstIndex += m_frames.size();
    m_frames.clear();
}

size_t FakeDevice::BadFrames() const {
    std::lock_guard<std::mutex> lk(m_mu);
    return m_badFrames;
}

FakeDevice::Predicate FakeDevice::Match(const std::string& type, const std::string& code) {
    return [type, code](const FakeFrame& f) { return f.Is(type, code); };
}

FakeDevice::Predicate FakeDevice::OnConnection(int conn, Predicate pred) {
    // An empty pred accepts each frame of the connection.
    return [conn, pred = std::move(pred)](const FakeFrame& f) { return f.conn == conn && (!pred || pred(f)); };
}

// ---- a listener that never accepts ----

NeverAcceptingListener::~NeverAcceptingListener() { Stop(); }

// Returns true only once a connect has been seen to hang on a full queue; any other outcome
// releases the sockets and returns false.
bool NeverAcceptingListener::Start() {
    Stop();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    sockaddr_in a = LoopbackAddress(0);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 0) != 0) {
        Stop();
        return false;
    }
    m_port = LocalPort(m_fd);
    a = LoopbackAddress(m_port);
    // For a listening socket TCP_INFO reports the accept queue's length and its limit.
    auto queueFull = [this] {
        tcp_info ti{};
        socklen_t len = sizeof ti;
        // Strictly greater, because the kernel admits one connection beyond the limit: with a
        // backlog of 0 the queue is full at length 1.
        return getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &ti, &len) == 0 && ti.tcpi_unacked > ti.tcpi_sacked;
    };
    // Fill the accept queue with connections nobody takes, until a connect stays pending while the
    // queue is full: from then on the kernel drops every SYN to this port.
    for (int i = 0; i < 64; ++i) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (c < 0) break;
        int r = connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (r != 0 && errno != EINPROGRESS) {
            close(c);
            break;
        }
        pollfd p{c, POLLOUT, 0};
        // No event within 300 ms means the handshake has not completed. Only together with a full
        // queue does that prove the SYN was dropped; otherwise the machine may just be slow.
        if (r != 0 && poll(&p, 1, 300) == 0) {
            if (queueFull()) {
                close(c);  // the probe hangs
                return true;
            }
            p.revents = 0;
            if (poll(&p, 1, 3000) == 0) {  // a slow machine: give the handshake longer
                close(c);
                break;
            }
        }
        int err = 0;
        socklen_t len = sizeof err;
        // A socket also becomes writable when its connect fails, so the pending error decides
        // whether this one really connected.
        if (getsockopt(c, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            close(c);
            break;
        }
        // Kept open until Stop, to go on holding its place in the queue.
        m_fillers.push_back(c);
    }
    Stop();
    return false;
}

// May be called repeatedly and after a partial Start: the list is emptied and the descriptor reset
// to -1.
void NeverAcceptingListener::Stop() {
    for (int c : m_fillers) close(c);
    m_fillers.clear();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

}  // namespace qxtest

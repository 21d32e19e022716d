/*
 * Wraps the system's IPv4 socket calls in thin functions that hold no state of their own: the
 * caller owns each descriptor and passes it in. Addresses are built by MakeSockAddr, which Bind
 * uses too, while StartConnect takes one ready made. A non-blocking connect runs from StartConnect
 * through a wait for writability to PendingError. The waits share PollRetried, and those on a
 * single socket also share PollOne. Failures come back as false or a negative number, mostly with
 * the reason left in errno.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace plat {

int SocketLayerStart() { return 0; }
void SocketLayerStop() {}

// SOCK_CLOEXEC keeps the descriptor from being inherited by a program this process starts with
// exec.
Socket OpenTcpSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }
Socket OpenUdpSocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP); }

void CloseSocket(Socket s) {
    if (s >= 0) close(s);
}

void ShutdownSocket(Socket s) {
    if (s >= 0) shutdown(s, SHUT_RDWR);
}

bool SetNonBlocking(Socket s, bool on) {
    // The present flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
    // alone would drop the others.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) == 0;
}

static bool SetIntOption(Socket s, int level, int name, int value) {
    return setsockopt(s, level, name, &value, sizeof value) == 0;
}

bool SetReuseAddress(Socket s, bool on) { return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
bool SetBroadcast(Socket s, bool on) { return SetIntOption(s, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
bool SetSendBufferSize(Socket s, int bytes) { return SetIntOption(s, SOL_SOCKET, SO_SNDBUF, bytes); }
bool SetRecvBufferSize(Socket s, int bytes) { return SetIntOption(s, SOL_SOCKET, SO_RCVBUF, bytes); }
bool SetNoDelay(Socket s, bool on) { return SetIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

bool SetLingerReset(Socket s) {
    struct linger lg;
    lg.l_onoff = 1;
    // With a zero linger time, close discards data not yet sent.
    lg.l_linger = 0;
    return setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) == 0;
}

bool SetLinger(Socket s, int seconds) {
    struct linger lg;
    lg.l_onoff = 1;
    lg.l_linger = seconds;
    return setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) == 0;
}

bool SetKeepAlive(Socket s, int idleMs, int intervalMs) {
    // The TCP options count whole seconds and refuse 0, so short times are raised to 1 and others
    // rounded down: 400 ms gives 1, 2500 ms gives 2.
    const int idle = idleMs < 1000 ? 1 : idleMs / 1000;
    const int interval = intervalMs < 1000 ? 1 : intervalMs / 1000;
    // Stops at the first option that fails; those set before it stay in force.
    return SetIntOption(s, SOL_SOCKET, SO_KEEPALIVE, 1) && SetIntOption(s, IPPROTO_TCP, TCP_KEEPIDLE, idle) &&
           SetIntOption(s, IPPROTO_TCP, TCP_KEEPINTVL, interval);
}

bool ResolveIPv4(const char* host, in_addr* out) {
    if (!host || !*host) return false;
    // Numeric text is settled here, so it never costs a name lookup.
    if (inet_pton(AF_INET, host, out) == 1) return true;
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    struct addrinfo* res = nullptr;
    // Only the first address found is used, and it is copied out before the list that holds it is
    // freed.
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

bool ParseIPv4(const char* text, in_addr* out) { return text && inet_pton(AF_INET, text, out) == 1; }

const char* IPv4Text(uint32_t netOrder) {
    in_addr a;
    a.s_addr = netOrder;
    // The next call on the same thread overwrites this text, so two results cannot be used in one
    // expression.
    return inet_ntoa(a);
}

bool MakeSockAddr(const char* host, uint16_t port, sockaddr_in* out) {
    memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    // No host means any local address, which suits binding. On a failed lookup below, family and
    // port are already filled in but the result must not be used.
    if (!host || !*host) {
        out->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ResolveIPv4(host, &out->sin_addr);
}

static bool FormatAddress(const sockaddr_in& a, char* ip, size_t ipSize, uint16_t* port) {
    // A null ip or zero size skips the text, for callers that want the port only. The longest text
    // needs 16 bytes with its terminator; in a buffer too small for the text inet_ntop fails, and
    // the port is then not written.
    if (ip && ipSize > 0 && !inet_ntop(AF_INET, &a.sin_addr, ip, static_cast<socklen_t>(ipSize))) return false;
    if (port) *port = ntohs(a.sin_port);
    return true;
}

bool PeerAddress(Socket s, char* ip, size_t ipSize, uint16_t* port) {
    sockaddr_in a;
    socklen_t len = sizeof a;
    if (getpeername(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return false;
    return FormatAddress(a, ip, ipSize, port);
}

bool LocalAddress(Socket s, char* ip, size_t ipSize, uint16_t* port) {
    sockaddr_in a;
    socklen_t len = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return false;
    return FormatAddress(a, ip, ipSize, port);
}

bool Bind(Socket s, const char* ip, uint16_t port) {
    sockaddr_in a;
    if (!MakeSockAddr(ip, port, &a)) return false;
    return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

int StartConnect(Socket s, const sockaddr_in& addr) {
    int rc;
    do {
        rc = connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    // A connect interrupted by a signal goes on in the system, so the repeated call may answer
    // EALREADY; that is still a connect in progress.
    if (errno == EINPROGRESS || errno == EALREADY) return 1;
    return -1;
}

int PendingError(Socket s) {
    int err = 0;
    socklen_t len = sizeof err;
    // Reading SO_ERROR also clears it, so a second call may return 0 for the same failure; keep
    // the first result.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return -1;
    return err;
}

long Send(Socket s, const void* data, size_t len) {
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a send to a closed connection into EPIPE instead of a SIGPIPE, which
        // by default ends the process. The count may be less than len, and the caller then has to
        // send the rest.
        n = send(s, data, len, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

long SendNoWait(Socket s, const void* data, size_t len) {
    ssize_t n;
    do {
        n = send(s, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n;
}

long SendNoWaitMore(Socket s, const void* data, size_t len) {
    ssize_t n;
    do {
        n = send(s, data, len, MSG_NOSIGNAL | MSG_DONTWAIT | MSG_MORE);
    } while (n < 0 && errno == EINTR);
    return n;
}

long Recv(Socket s, void* buf, size_t len) {
    ssize_t n;
    do {
        n = recv(s, buf, len, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

long SendTo(Socket s, const void* data, size_t len, const sockaddr_in& to) {
    ssize_t n;
    do {
        n = sendto(s, data, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (n < 0 && errno == EINTR);
    return n;
}

long RecvFrom(Socket s, void* buf, size_t len, sockaddr_in* from) {
    sockaddr_in tmp;
    socklen_t alen = sizeof tmp;
    ssize_t n;
    do {
        n = recvfrom(s, buf, len, 0, reinterpret_cast<sockaddr*>(&tmp), &alen);
    } while (n < 0 && errno == EINTR);
    // The sender goes through a local, so *from keeps its old value when the receive fails.
    if (n >= 0 && from) *from = tmp;
    return n;
}

// poll with EINTR retried: a signal restarts the whole wait; callers wait in short slices.
static int PollRetried(struct pollfd* fds, size_t count, int timeoutMs) {
    int rc;
    do {
        rc = poll(fds, static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// One socket: -1 failed (or not a socket), 0 time-out, else 1 with what was found in *revents.
static int PollOne(Socket s, short events, int timeoutMs, short* revents) {
    // poll ignores negative descriptors and would just sit out the time-out, so they are refused
    // first.
    if (s < 0) return -1;
    struct pollfd p;
    p.fd = s;
    p.events = events;
    p.revents = 0;
    const int rc = PollRetried(&p, 1, timeoutMs);
    if (rc <= 0) return rc < 0 ? -1 : 0;
    *revents = p.revents;
    // poll counts a closed descriptor as a result, not as a failure, so it is turned into an error
    // here.
    if (p.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    return 1;
}

int PollReadable(Socket s, int timeoutMs) {
    short revents = 0;
    return PollOne(s, POLLIN, timeoutMs, &revents);
}

int PollWritable(Socket s, int timeoutMs) {
    short revents = 0;
    return PollOne(s, POLLOUT, timeoutMs, &revents);
}

int PollWritableOrError(Socket s, int timeoutMs) {
    short revents = 0;
    const int rc = PollOne(s, POLLOUT, timeoutMs, &revents);
    if (rc <= 0) return rc < 0 ? kPollFailed : kPollTimedOut;
    // The error is tested before writability because both can come together: a refused connect may
    // report POLLOUT with POLLERR and must give kPollInError, not kPollReady.
    return (revents & (POLLERR | POLLHUP)) ? kPollInError : kPollReady;
}

int PollReadableOrError(PollItem* items, size_t count, int timeoutMs) {
    std::vector<struct pollfd> fds(count);
    for (size_t i = 0; i < count; ++i) {
        // Cleared before the wait, so a time-out or failure leaves no marks from an earlier call.
        // An item with a negative socket is ignored by poll and stays unmarked.
        items[i].readable = items[i].error = false;
        fds[i].fd = items[i].s;
        fds[i].events = POLLIN;
        fds[i].revents = 0;
    }
    const int rc = PollRetried(fds.data(), count, timeoutMs);
    if (rc <= 0) return rc < 0 ? -1 : 0;
    int marked = 0;
    for (size_t i = 0; i < count; ++i) {
        items[i].error = (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        items[i].readable = (fds[i].revents & POLLIN) != 0;
        // An item with both marks counts once: of three sockets, one with data and one with data
        // and a hang-up give 2.
        if (items[i].error || items[i].readable) ++marked;
    }
    return marked;
}

uint32_t DottedToAddress(const char* text) { return text ? inet_addr(text) : INADDR_NONE; }

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

const char* ErrorText(int code, char* buf, size_t size) {
    if (!buf || size == 0) return "";
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* s = strerror_r(code, buf, size);
    // This variant may return a fixed string and leave buf untouched, so the text is copied into
    // the caller's buffer.
    if (s != buf) snprintf(buf, size, "%s", s);
#else
    if (strerror_r(code, buf, size) != 0) snprintf(buf, size, "error %d", code);
#endif
    return buf;
}

}  // namespace plat

// POSIX sockets as the library uses them: every send with MSG_NOSIGNAL, EINTR retried, waits
// through poll (never select, which cannot watch descriptors above 1024), non-blocking connects
// decided by SO_ERROR, IPv4 name lookup through getaddrinfo.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace plat {

using Socket = int;
constexpr Socket kInvalidSocket = -1;

// The socket layer needs no start on this platform; these keep the library's set-up shape.
int SocketLayerStart();
void SocketLayerStop();

Socket OpenTcpSocket();
Socket OpenUdpSocket();
void CloseSocket(Socket s);
// Shuts both directions down (the peer sees the end of the stream), without closing.
void ShutdownSocket(Socket s);

bool SetNonBlocking(Socket s, bool on);
bool SetReuseAddress(Socket s, bool on);
bool SetBroadcast(Socket s, bool on);
bool SetSendBufferSize(Socket s, int bytes);
bool SetRecvBufferSize(Socket s, int bytes);
bool SetNoDelay(Socket s, bool on);
// Close with a reset instead of an orderly end (SO_LINGER 0).
bool SetLingerReset(Socket s);
// SO_LINGER on with the given number of seconds.
bool SetLinger(Socket s, int seconds);
// TCP keep-alive on: first probe after idleMs without traffic, then every intervalMs.
bool SetKeepAlive(Socket s, int idleMs, int intervalMs);

// Dotted IPv4 text (or a host name, looked up for IPv4) to an address in network order.
bool ResolveIPv4(const char* host, in_addr* out);
// Dotted IPv4 text only (no name lookup) to an address in network order; false when refused.
bool ParseIPv4(const char* text, in_addr* out);
// An address in network order as dotted text, in the socket library's per-thread static buffer.
const char* IPv4Text(uint32_t netOrder);
bool MakeSockAddr(const char* host, uint16_t port, sockaddr_in* out);
// The peer's and the local address of a connected socket, as dotted text and port.
bool PeerAddress(Socket s, char* ip, size_t ipSize, uint16_t* port);
bool LocalAddress(Socket s, char* ip, size_t ipSize, uint16_t* port);

bool Bind(Socket s, const char* ip, uint16_t port);  // ip nullptr or "" binds to any address

// Starts a connect on a non-blocking socket: 0 connected, 1 in progress, -1 failed.
int StartConnect(Socket s, const sockaddr_in& addr);
// The pending error of a socket (SO_ERROR), 0 when none; -1 when it cannot be read.
int PendingError(Socket s);

// One send or receive, EINTR retried. Send returns the bytes sent or -1; Recv returns the bytes
// received, 0 when the peer closed, -1 on error (errno tells; EAGAIN/EWOULDBLOCK on a
// non-blocking socket without data).
long Send(Socket s, const void* data, size_t len);
long Recv(Socket s, void* buf, size_t len);
long SendTo(Socket s, const void* data, size_t len, const sockaddr_in& to);
// One send that never blocks, whatever the socket's mode (MSG_DONTWAIT), EINTR retried: the bytes
// the socket took, or -1 (WouldBlock() tells when it had no room at all).
long SendNoWait(Socket s, const void* data, size_t len);
// As SendNoWait, for the first part of a message whose rest follows at once: the system holds
// the bytes back until the next send, so the two leave together (without it, a small first part
// goes alone and the rest waits for its acknowledgement, which a peer may delay by 40 ms).
long SendNoWaitMore(Socket s, const void* data, size_t len);
long RecvFrom(Socket s, void* buf, size_t len, sockaddr_in* from);

// Waits up to timeoutMs (negative: no limit) for the socket to become readable or writable.
// Returns 1 ready, 0 time-out, -1 error (the socket reported an error or hang-up without data
// counts as ready: the next receive tells).
int PollReadable(Socket s, int timeoutMs);
int PollWritable(Socket s, int timeoutMs);

// What a wait on sockets found.
enum PollState {
    kPollFailed = -1,   // the wait itself failed (errno tells)
    kPollTimedOut = 0,  // nothing happened within the time-out
    kPollReady = 1,     // readable or writable as asked
    kPollInError = 2,   // the socket reported an error (or a hang-up)
};
// Waits up to timeoutMs (negative: no limit) until the socket is writable or reports an error.
int PollWritableOrError(Socket s, int timeoutMs);

// One socket of a wait on several: what to watch, and what was found.
struct PollItem {
    Socket s = kInvalidSocket;
    bool readable = false;  // set when data (or an end) is waiting
    bool error = false;     // set when the socket reports an error
};
// Waits up to timeoutMs (negative: no limit) until any socket is readable or reports an error and
// marks each item. Returns the number of sockets marked, 0 on time-out, -1 when the wait failed.
int PollReadableOrError(PollItem* items, size_t count, int timeoutMs);

// Dotted text by the classic rules (also the short forms "a.b.c" and "a.b", and octal and hex
// parts) to an address in network order; 0xFFFFFFFF for text that does not read, and for
// "255.255.255.255" itself.
uint32_t DottedToAddress(const char* text);

// True when errno says the operation would block.
bool WouldBlock();

// A text describing a system error code.
const char* ErrorText(int code, char* buf, size_t size);

}  // namespace plat

// CPTZControlClass: one device connection, and CIpcLinkThread, the worker that runs its link. Frames
// are written and read on the control link in waits sliced so that a stop request of the link
// thread is seen within one slice.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net.h"
#include "sdk/ThreadClass.h"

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

// The link thread of one connection. It carries the connection's named locks.
class CIpcLinkThread : public CThreadClass {
public:
    explicit CIpcLinkThread(CPTZControlClass* owner);

    CPTZControlClass* m_pOwner;  // not owned
};

class CPTZControlClass {
public:
    CPTZControlClass();
    // Deletes the link thread, which first waits for it to end.
    virtual ~CPTZControlClass();
    CPTZControlClass(const CPTZControlClass&) = delete;
    CPTZControlClass& operator=(const CPTZControlClass&) = delete;

    // Reads one frame. Returns the payload length, with *ppData a new array of length + 20 bytes
    // holding the payload (terminated at index length); 0 on time-out or stop request; -4 for a
    // length of 0 or less, -5 for one above 0xF00000; ERR_SOCKET_ERROR when the socket failed or
    // the peer closed. On 0 or a negative result *ppData may hold a cut payload too: the caller
    // releases it (delete[]) whenever it is not null. timeoutMs negative: no limit.
    virtual int recv_with_header(plat::Socket s, char** ppData, int timeoutMs);
    // Writes one frame. Returns length when all of it went out; 0 on time-out or stop request (or
    // for a length of 0 or less, after the header); -1 when the header could not be sent in one
    // piece; otherwise the failing wait or send result. Any result other than length is a failed
    // send; the link is left as it is. timeoutMs negative: no limit.
    virtual int send_with_header(plat::Socket s, const char* data, int length, int timeoutMs);

    // One wait of up to ms milliseconds: 1 ready, 0 time-out, ERR_SOCKET_ERROR when the wait failed.
    int WaitWritable(plat::Socket s, int ms);
    int WaitReadable(plat::Socket s, int ms);
    // Waits in slices of 300 ms until the socket is ready (1), the time-out counted from startTick
    // has passed or the link thread was asked to stop (0), or the wait failed (ERR_SOCKET_ERROR).
    int WaitSocketReady(int forWrite, plat::Socket s, uint32_t startTick, int timeoutMs);

    // The label of the connection's log lines: the server text, then ":port" unless the port is 0.
    std::string m_bstrName;
    // The link thread, owned; the stop test of every wait reads its running state.
    CIpcLinkThread* m_pLinkThread = nullptr;
};

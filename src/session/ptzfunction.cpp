// Framing on the control link: the frame writer and reader of a device connection and the socket
// waits below them. Only the link thread and the passes it runs call these, so the socket needs no lock.
#include <cstring>
#include <new>

#include "common/debug_util.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_errors.h"
#include "session/PTZControlClass.h"

// The connection's log lines name the connection's own module as their source.
#define LINK_DEBUG(function, ...) \
    DebugPrint((function), "PTZControlClass.cpp", __LINE__, nullptr, this, __VA_ARGS__)

namespace {

// Folds a poll result into three cases for the waits: ERR_SOCKET_ERROR for a failure, 0 for
// nothing ready yet, and 1 for ready, whatever positive number the poll gave.
int WaitResult(int pollResult) {
    if (pollResult < 0) return ERR_SOCKET_ERROR;
    return pollResult > 0 ? 1 : 0;
}

// Builds the number by shifts, so neither host byte order nor alignment matters. Each byte is
// widened before its shift. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// A new array, retried until the allocation succeeds.
char* NewFrameArray(size_t size) {
    for (;;) {
        if (char* p = new (std::nothrow) char[size]) return p;
        plat::SleepMs(10);
    }
}

}  // namespace

int CPTZControlClass::WaitWritable(plat::Socket s, int ms) { return WaitResult(plat::PollWritable(s, ms)); }

int CPTZControlClass::WaitReadable(plat::Socket s, int ms) { return WaitResult(plat::PollReadable(s, ms)); }

// Polls in slices of kLinkWaitSliceMs, so that a passed deadline or a stopping link thread is
// noticed between slices. Returns 1 when ready, 0 on timeout or stop, otherwise the poll's error.
// The caller supplies startTick, which lets several waits share one time budget. A negative
// timeoutMs sets no deadline; a timeoutMs of 0 returns 0 without polling.
int CPTZControlClass::WaitSocketReady(int forWrite, plat::Socket s, uint32_t startTick, int timeoutMs) {
    for (;;) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        if (timeoutMs >= 0 && plat::TickCount32() - startTick >= static_cast<uint32_t>(timeoutMs)) return 0;
        if (m_pLinkThread && !m_pLinkThread->IsRunning()) return 0;
        const int r = forWrite ? WaitWritable(s, kLinkWaitSliceMs) : WaitReadable(s, kLinkWaitSliceMs);
        if (r != 0) return r;
    }
}

// Sends marker, length and payload under a single deadline. Returns the payload length once
// everything is out. A frame without payload gives 0, as do a timeout and a stopping thread.
int CPTZControlClass::send_with_header(plat::Socket s, const char* data, int length, int timeoutMs) {
    if (!data && length > 0) return -1;
    const uint32_t start = plat::TickCount32();
    int r = WaitSocketReady(1, s, start, timeoutMs);
    if (r <= 0) return r;

    unsigned char header[kLinkFrameHeaderSize];
    WriteLe32(header, kLinkFrameMarker);
    WriteLe32(header + 4, static_cast<uint32_t>(length));
    // The payload follows at once: both go out together.
    const long sent =
        length > 0 ? plat::SendNoWaitMore(s, header, sizeof header) : plat::SendNoWait(s, header, sizeof header);
    // A header sent only in part counts as a failure, since only the payload loop below can resume
    // after a partial send.
    if (sent != kLinkFrameHeaderSize) {
        LINK_DEBUG("CPTZControlClass::send_with_header", "%s send_with_header(): send flag failed. ret=%d",
                   m_bstrName.c_str(), static_cast<int>(sent));
        return -1;
    }
    if (length <= 0) return 0;

    int done = 0;
    while (done < length) {
        // Still measured from the start of the call: if the header used 900 of 1000 ms, 100 ms
        // remain for the payload.
        r = WaitSocketReady(1, s, start, timeoutMs);
        if (r <= 0) return r;
        const long n = plat::SendNoWait(s, data + done, static_cast<size_t>(length - done));
        if (n < 0 && plat::WouldBlock()) continue;  // the room the wait saw is gone: wait again
        if (n <= 0) {
            LINK_DEBUG("CPTZControlClass::send_with_header", "%s send_with_header() send data error, ret=%d",
                       m_bstrName.c_str(), static_cast<int>(n));
            return static_cast<int>(n);
        }
        done += static_cast<int>(n);
        if (done < length) plat::SleepMs(1);
    }
    return done;
}

// Returns the payload length, 0 on timeout or stop, ERR_SOCKET_ERROR when a read yields nothing or
// fails, and -4 or -5 for a bad length. Once the array is allocated it belongs to the caller, even
// if reading the payload then fails, and is freed with delete[].
int CPTZControlClass::recv_with_header(plat::Socket s, char** ppData, int timeoutMs) {
    if (!ppData) return ERR_SOCKET_ERROR;
    *ppData = nullptr;
    const uint32_t start = plat::TickCount32();
    int r = WaitSocketReady(0, s, start, timeoutMs);
    if (r <= 0) return r;

    // The marker, one byte at a time through a 4-byte window: a stream that lost its place
    // finds the next frame.
    unsigned char window[4] = {0, 0, 0, 0};
    long taken = 0;
    for (;;) {
        r = WaitSocketReady(0, s, start, timeoutMs);
        if (r <= 0) return r;
        // The oldest byte drops out and the new one enters at the end, so the window holds the
        // last four bytes in arrival order. With one stray byte before a marker, the match comes
        // on the fifth read.
        memmove(window, window + 1, 3);
        const long n = plat::Recv(s, window + 3, 1);
        if (n <= 0) {
            LINK_DEBUG("CPTZControlClass::recv_with_header", "%s recv_with_header() recv flag failed, ret=%d",
                       m_bstrName.c_str(), static_cast<int>(n));
            return ERR_SOCKET_ERROR;
        }
        ++taken;
        if (ReadLe32(window) == kLinkFrameMarker) break;
    }
    // taken includes the marker's own four bytes, so 7 bytes taken means 3 were skipped.
    if (taken > 4) {
        LINK_DEBUG("CPTZControlClass::recv_with_header", "%s recv_with_header() recv pack skip buffer size=%d",
                   m_bstrName.c_str(), static_cast<int>(taken - 4));
    }

    unsigned char lengthBytes[4];
    size_t got = 0;
    // A stream socket may deliver even these four bytes in pieces.
    while (got < sizeof lengthBytes) {
        r = WaitSocketReady(0, s, start, timeoutMs);
        if (r <= 0) return r;
        const long n = plat::Recv(s, lengthBytes + got, sizeof lengthBytes - got);
        if (n <= 0) {
            LINK_DEBUG("CPTZControlClass::recv_with_header", "%s recv_with_header() recv len failed. ret =%d",
                       m_bstrName.c_str(), static_cast<int>(n));
            return ERR_SOCKET_ERROR;
        }
        got += static_cast<size_t>(n);
    }
    const int length = static_cast<int32_t>(ReadLe32(lengthBytes));
    // Checked before allocating, so the received number cannot request an array beyond the limit.
    // The signed conversion turns FF FF FF FF into -1, which lands in the -4 case.
    if (length <= 0 || length > kLinkFrameMaxLength) {
        // The stream stays where it is: the next call looks for the next marker.
        LINK_DEBUG("CPTZControlClass::recv_with_header", "%s recv_with_header() recv bad len=%d",
                   m_bstrName.c_str(), length);
        return length <= 0 ? -4 : -5;
    }

    // The spare must be at least one byte, for the zero written behind the payload below.
    char* payload = NewFrameArray(static_cast<size_t>(length) + kLinkFrameSpareBytes);
    *ppData = payload;
    int done = 0;
    while (done < length) {
        r = WaitSocketReady(0, s, start, timeoutMs);
        if (r <= 0) return r;
        const long n = plat::Recv(s, payload + done, static_cast<size_t>(length - done));
        if (n <= 0) {
            LINK_DEBUG("CPTZControlClass::recv_with_header", "%s recv_with_header() recv data error, ret=%d",
                       m_bstrName.c_str(), static_cast<int>(n));
            return ERR_SOCKET_ERROR;
        }
        done += static_cast<int>(n);
    }
    payload[length] = 0;
    return length;
}

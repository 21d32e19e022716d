/*
 * Moves one file between a device and the local disk over its own TCP connection, on its own
 * thread. A run waits until the owner's m_FileUploadParam holds a reply port, asking for one
 * through the owner's action queue, then connects, transfers the file, posts a result event and
 * closes the socket. Both directions share one framing: a 4-byte marker, a 4-byte little-endian
 * length, the data, and an end message sent back by the receiving side. Progress, direction, port
 * and idle state live in m_FileUploadParam, shared with the owner. File names and the stop count
 * must be set before the thread starts, because the run reads them without a lock.
 */
#include "session/FileTransportThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "common/debug_util.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "qxnetsdk/qx_events.h"
#include "session/PTZControlClass.h"
#include "session/TransferEvents.h"
#include "session/XMLUtil.h"

namespace {

const char kFn[] = "CFileTransportThread::Thread";

// Ten minutes by default. Upload reads it again on each pass of its end-message loop, so a new
// value also applies to a wait already under way.
std::atomic<int> g_endWaitMs{10 * 60 * 1000};
std::atomic<int> g_portStepMs{20};

constexpr int kReRequestMs = 5000;
constexpr int kConnectSliceMs = 100;
constexpr int kConnectSlices = 300;  // 30 seconds, as the control link
constexpr int kIoWaitMs = 1000;
// Consecutive one-second waits without activity before a transfer is given up, so about 12 seconds
// of silence. Activity starts the count again.
constexpr int kMaxIoTimeouts = 12;
constexpr int kSendAllStallMs = kMaxIoTimeouts * kIoWaitMs;
constexpr int kEndWaitSliceMs = 200;
constexpr size_t kRecvPiece = 4096;              // the unit of a download's progress
// 65536 bytes, held on the stack in Download. One full receive therefore yields 16 progress
// events.
constexpr size_t kRecvBuffer = 16 * kRecvPiece;  // what one receive may take
constexpr size_t kSendPiece = 16384;
// Equals 50 download pieces. The log line appears only when the running total is an exact
// multiple, so receives that are not whole pieces can step over it.
constexpr uint64_t kLogStep = 204800;

// The arguments follow PostProgress: bytes moved so far, full size, local name, remote name. The
// line breaks and spaces are part of the text that receivers get.
const char kProgress[] =
    "<RESPONSE_PARAM start=\"%d\" filesize=\"%d\"  \nLocalFileName=\"%s\" RemoteFileName=\"%s\"   />";
const char kUploadEnd[] = "<RESPONSE_PARAM\nFileType=\"%d\"\nFileName=\"%s\"\n/>";
// The one-line forms are used when the socket could not even be created; other results use the
// multi-line forms.
const char kUploadEndOneLine[] = "<RESPONSE_PARAM FileType=\"%d\" FileName=\"%s\" />";
const char kDownloadEnd[] = "<RESPONSE_PARAM\nRemoteFileName=\"%s\"\nLocalFileName=\"%s\"\n/>";
const char kDownloadEndOneLine[] = "<RESPONSE_PARAM  RemoteFileName=\"%s\" LocalFileName=\"%s\" />";

// Writes by shifting, so the byte order is the same on any host: 300 (0x12C) becomes 2C 01 00 00.
void PutLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetLe32(const unsigned char* p) {
    // Each byte is widened before its shift; a top byte of 0x80 or more shifted as a plain int
    // would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Closes the transfer socket; a transfer that failed resets it so that the close never lingers
// on a peer that reads nothing.
void CloseTransferSocket(plat::Socket s, bool failed) {
    if (failed) plat::SetLingerReset(s);
    plat::CloseSocket(s);
}

}  // namespace

void SetFileTransportEndWaitMs(int ms) { g_endWaitMs = ms > 0 ? ms : 1; }
int FileTransportEndWaitMs() { return g_endWaitMs.load(); }
// Zero and negative steps become 1 ms, so WaitForPort still sleeps between its polls.
void SetFileTransportPortStepMsForTesting(int ms) { g_portStepMs = ms > 0 ? ms : 1; }

CFileTransportThread::CFileTransportThread(CPTZControlClass* owner) : m_pOwner(owner) {
    SetName("CFileTransportThread");
}

// Keeps two forms of each name: m_local is what the transfer opens on disk, while the event forms
// go into events and port requests. Call it only while no run is active, since the thread reads
// these strings unlocked.
void CFileTransportThread::SetNames(const std::string& local, const std::string& remote) {
    m_local = local;
    m_remote = remote;
    const EventNames names(local, remote);
    m_eventLocal = names.local;
    m_eventRemote = names.remote;
}

// Returns length when everything went out and 0 otherwise, even if part was sent, so callers
// compare with length and cannot resume after a failure. It relies on a non-blocking socket; a
// blocking one would hold up the stop check.
int CFileTransportThread::SendAll(plat::Socket s, const char* data, int length) {
    int sent = 0;
    // Measures the time since the last byte accepted, not the whole send, so a slow but moving
    // peer is not cut off. The unsigned difference survives a tick wrap: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    uint32_t progressTick = plat::TickCount32();
    while (sent < length) {
        const long n = plat::Send(s, data + sent, static_cast<size_t>(length - sent));
        if (n > 0) {
            sent += static_cast<int>(n);
            progressTick = plat::TickCount32();
            continue;
        }
        if (n < 0 && !plat::WouldBlock()) return 0;
        // The socket is full: wait for room, but not for ever and not past a stop request.
        if (!IsRunning() || plat::TickCount32() - progressTick > static_cast<uint32_t>(kSendAllStallMs)) return 0;
        // A slice that times out just leads back to another send attempt; its 100 ms bounds how
        // long a stop request goes unnoticed.
        if (plat::PollWritable(s, kConnectSliceMs) < 0) return 0;
    }
    return length;
}

// Waits up to one second for the socket. The caller owns the timeout count and passes the same one
// each time; Again sends it back to its loop condition, where a stop request is seen.
CFileTransportThread::IoWait CFileTransportThread::WaitIo(plat::Socket s, bool forWrite, int* timeouts) {
    const int w = forWrite ? plat::PollWritable(s, kIoWaitMs) : plat::PollReadable(s, kIoWaitMs);
    if (w < 0) {
        if (forWrite) QX_DEBUG(kFn, this, "wait send select failed, error code = %d", plat::LastError());
        else QX_DEBUG(kFn, this, "wait recv select failed, error code = %d", plat::LastError());
        return IoWait::Leave;
    }
    if (w > 0) {
        *timeouts = 0;
        return IoWait::Ready;
    }
    // Eleven timeouts in a row return Again and the twelfth returns Leave, which is why the
    // messages print the limit minus one.
    if (++*timeouts >= kMaxIoTimeouts) {
        if (forWrite)
            QX_DEBUG(kFn, this, "wait send time out more than %d times, stop sending.", kMaxIoTimeouts - 1);
        else
            QX_DEBUG(kFn, this, "wait recv time out more than %d times, stop recving.", kMaxIoTimeouts - 1);
        return IoWait::Leave;
    }
    if (forWrite) QX_DEBUG(kFn, this, "wait send time out.");
    else QX_DEBUG(kFn, this, "wait recv time out.");
    return IoWait::Again;
}

// Returns len once the buffer is full, 0 if the peer closes first even when some bytes had
// arrived, and a negative value on a stop, an error or twelve silent seconds. Callers test for the
// exact length.
long CFileTransportThread::RecvExact(plat::Socket s, void* buf, size_t len) {
    size_t got = 0;
    int timeouts = 0;
    while (got < len) {
        if (!IsRunning()) return -1;
        const int w = plat::PollReadable(s, kIoWaitMs);
        if (w < 0) return -1;
        if (w == 0) {
            if (++timeouts >= kMaxIoTimeouts) return -1;
            continue;
        }
        timeouts = 0;
        const long n = plat::Recv(s, static_cast<char*>(buf) + got, len - got);
        // Readiness can be reported with nothing left to read; that is retried and not counted as
        // a timeout.
        if (n < 0 && plat::WouldBlock()) continue;
        if (n <= 0) return n;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

// The narrowing to int holds because both directions refuse sizes above INT32_MAX before they
// report progress.
void CFileTransportThread::PostProgress(int code) {
    const FileUploadParam& t = m_pOwner->m_FileUploadParam;
    PostTransferEvent(*m_pOwner, code, kProgress, static_cast<int>(t.m_nFileTransSize.load()),
                      static_cast<int>(t.m_nFileSize.load()),
                      m_eventLocal.c_str(), m_eventRemote.c_str());
}

// The argument order differs by direction: an upload gives file type and local name, a download
// gives the remote name before the local one. The type is the copy taken when the run began.
void CFileTransportThread::PostEnd(bool upload, bool ok, bool oneLine) {
    if (upload)
        PostTransferEvent(*m_pOwner, ok ? LINK_EVENT_UPLOAD_OK : LINK_EVENT_UPLOAD_FAILED,
                          oneLine ? kUploadEndOneLine : kUploadEnd, m_nFileType, m_eventLocal.c_str());
    else
        PostTransferEvent(*m_pOwner, ok ? LINK_EVENT_DOWNLOAD_OK : LINK_EVENT_DOWNLOAD_FAILED,
                          oneLine ? kDownloadEndOneLine : kDownloadEnd, m_eventRemote.c_str(), m_eventLocal.c_str());
}

// Polls until another thread stores a non-zero reply port. Returns false when a stop was
// requested, even if the port arrived at the same moment, so no connection is opened after a stop.
bool CFileTransportThread::WaitForPort(bool upload) {
    FileUploadParam& t = m_pOwner->m_FileUploadParam;
    bool asked = false;
    uint32_t askedTick = 0;
    while (IsRunning() && t.m_nReplyPort.load() == 0) {
        const uint32_t now = plat::TickCount32();
        // The flag makes the first request go out at once; later ones follow every 5 seconds while
        // the port is still 0. At the default 20 ms step that is at most 250 polls between
        // requests.
        if (!asked || now - askedTick >= static_cast<uint32_t>(kReRequestMs)) {
            asked = true;
            askedTick = now;
            std::string body;
            if (upload)
                body = StrFormat("<REQUEST_PARAM\nFileType = \"%d\"\nFilePath= \"%s\"\n/>", t.m_nFileType.load(),
                                 m_eventLocal.c_str());
            else
                body = "<REQUEST_PARAM\nFileName = \"" + m_eventRemote + "\"\n/>";
            const std::string request =
                MakeWholeXmlMessage("SYSTEM_CONTROL_MESSAGE", upload ? "1022" : "1023", "0", body, "");
            // A message that could not be built or exceeds 10240 bytes is not queued; the loop
            // goes on waiting and builds it again at the next interval.
            if (!request.empty() && request.size() <= 10240) m_pOwner->QueueAction(request);
        }
        plat::SleepMs(static_cast<uint32_t>(g_portStepMs.load()));
    }
    return IsRunning() != 0;
}

// Returns a connected socket that the caller must close, or kInvalidSocket after posting the
// failure event itself, so Thread must not post a second one.
plat::Socket CFileTransportThread::OpenConnection(bool upload) {
    FileUploadParam& t = m_pOwner->m_FileUploadParam;
    // A connector, when set, replaces all the socket setup below, including the switch to
    // non-blocking mode.
    if (const CPTZControlClass::ConnectorForTesting connector = m_pOwner->m_pfnConnector.load()) {
        const plat::Socket s = connector(m_pOwner->m_pConnectorUser, t.m_nReplyPort.load());
        if (s == plat::kInvalidSocket) PostEnd(upload, false, false);
        return s;
    }
    const plat::Socket s = plat::OpenTcpSocket();
    if (s == plat::kInvalidSocket) {
        QX_DEBUG(kFn, this, "ERR %d: create socket failed!", plat::LastError());
        PostEnd(upload, false, true);
        return plat::kInvalidSocket;
    }
    // The chain stops at the first failing step, leaving its error code in place for the log. Each
    // text is later used as a format string and must hold exactly one %d.
    const char* failure = nullptr;
    if (!plat::SetKeepAlive(s, 5000, 5000)) {
        failure = "SIO_KEEPALIVE_VALS, Err: %d";
        // Zero is what WaitForPort reads as no port yet, so this port is not taken up again.
        t.m_nReplyPort = 0;
    } else if (!plat::SetRecvBufferSize(s, 40960)) {
        failure = "ERR %d: set socket SO_RCVBUF option failed!";
    } else if (!plat::SetSendBufferSize(s, 40960)) {
        failure = "ERR %d: set socket SO_SNDBUF option failed!";
    } else if (!plat::SetReuseAddress(s, true)) {
        failure = "setsockopt SO_REUSEADDR, Err: %d";
    } else if (!plat::SetLinger(s, 10)) {
        failure = "ERR %d: set socket SO_LINGER option failed!";
    } else if (!plat::Bind(s, nullptr, 0)) {
        failure = "ERR %d: bind socket failed!";
    }
    if (!failure) {
        // A connect that does not block: waited for in slices, ended by a stop request.
        sockaddr_in addr;
        int error = 0;
        bool connected = false;
        const uint16_t port = static_cast<uint16_t>(t.m_nReplyPort.load());
        if (!plat::MakeSockAddr(m_pOwner->m_strHost.c_str(), port, &addr) || !plat::SetNonBlocking(s, true)) {
            error = plat::LastError();
        } else {
            // Zero means connected at once, a negative value failed, and a positive one is still
            // in progress; only the last enters the wait loop.
            const int rc = plat::StartConnect(s, addr);
            if (rc == 0) connected = true;
            else if (rc < 0) error = plat::LastError();
            for (int i = 0; rc > 0 && i < kConnectSlices && IsRunning(); ++i) {
                const int w = plat::PollWritable(s, kConnectSliceMs);
                if (w < 0) {
                    error = plat::LastError();
                    break;
                }
                if (w == 0) continue;
                // A socket turns writable when a connect finishes, whether it worked or not, so
                // the pending error decides.
                error = plat::PendingError(s);
                connected = error == 0;
                break;
            }
            // Reached with no error when the 300 slices ran out or a stop was requested; both are
            // logged as a timeout.
            if (!connected && error == 0) error = ETIMEDOUT;
        }
        if (connected) return s;
        // Later calls may have changed the error code, so the saved one is put back for the shared
        // log call below.
        errno = error;
        failure = "ERR %d: connect socket failed!";
    }
    // Logged before the event and the close, since either could overwrite the error code.
    QX_DEBUG(kFn, this, failure, plat::LastError());
    PostEnd(upload, false, false);
    CloseTransferSocket(s, true);
    return plat::kInvalidSocket;
}

// Runs one transfer from start to end. A stop while waiting for the port ends the run without a
// result event; once a connection was tried, exactly one is posted, here or in OpenConnection.
int CFileTransportThread::Thread() {
    FileUploadParam& t = m_pOwner->m_FileUploadParam;
    QX_DEBUG(kFn, this, "CFileTransportThread::Thread start...");
    t.m_nFileSize = 0;
    t.m_nFileTransSize = 0;
    // Direction and file type are read once, so a change to the shared values cannot mix two kinds
    // of transfer within a run.
    const bool upload = t.m_bUpload.load() != 0;
    m_nFileType = t.m_nFileType.load();
    if (WaitForPort(upload)) {
        if (upload)
            QX_DEBUG(kFn, this, "CFileTransportThread::Thread begin send file %s...", m_local.c_str());
        else
            QX_DEBUG(kFn, this, "CFileTransportThread::Thread begin download file %s...", m_local.c_str());
        const plat::Socket s = OpenConnection(upload);
        if (s != plat::kInvalidSocket) {
            QX_DEBUG(kFn, this, "OK: connect socket OK!");
            QX_DEBUG(kFn, this, "FileTransportThread(): enter thread loop...");
            Outcome outcome = Outcome::Failed;
            // A stop that arrives right after connecting skips the transfer, and the outcome stays
            // Failed.
            if (IsRunning()) outcome = upload ? Upload(s) : Download(s);
            QX_DEBUG(kFn, this, "FileTransportThread(): exit thread loop.");
            // Posted before the socket closes and before the idle flag is set, so a receiver of
            // the event may find m_bIdle not yet set.
            PostEnd(upload, outcome == Outcome::Succeeded, false);
            CloseTransferSocket(s, outcome != Outcome::Succeeded);
        }
    }
    {
        std::lock_guard<std::mutex> g(t.m_endLock);
        // The run marks the transfer idle only if the stop count is still the one taken at its
        // start: begun at 3 and now 4, it leaves the flag alone. The lock makes the comparison and
        // the write one step.
        if (t.m_nStops == m_nStopsAtStart) t.m_bIdle = 1;
    }
    return 0;
}

// Checks marker and length, writes the data to a temporary file, renames it into place and only
// then confirms to the device.
CFileTransportThread::Outcome CFileTransportThread::Download(plat::Socket s) {
    FileUploadParam& t = m_pOwner->m_FileUploadParam;
    // Data is written under the suffixed name, so a partial download never appears under the name
    // the user chose.
    const std::string tmp = m_local + kTransferTmpSuffix;
    FILE* file = fopen(tmp.c_str(), "wb");
    if (!file) {
        QX_DEBUG(kFn, this, "open file %s for write failed, error code = %d", m_local.c_str(), plat::LastError());
        return Outcome::Failed;
    }
    // Every way out but a complete file removes the temporary file; the user's file stays.
    auto fail = [&]() {
        if (file) fclose(file);
        file = nullptr;
        remove(tmp.c_str());
        return Outcome::Failed;
    };
    unsigned char word[4];
    if (RecvExact(s, word, 4) != 4) {
        QX_DEBUG(kFn, this, "recv flag failed, error code = %d", plat::LastError());
        return fail();
    }
    const uint32_t marker = GetLe32(word);
    if (marker != kFileTransportMarker) {
        QX_DEBUG(kFn, this, "recv flag = %08x != 0x31589158", marker);
        return fail();
    }
    if (RecvExact(s, word, 4) != 4) {
        QX_DEBUG(kFn, this, "recv len failed, error code = %d", plat::LastError());
        return fail();
    }
    const uint32_t length = GetLe32(word);
    // The events carry the sizes as signed 32-bit numbers.
    if (length > static_cast<uint32_t>(INT32_MAX)) {
        QX_DEBUG(kFn, this, "recv len=%u is more than a transfer can carry", length);
        return fail();
    }
    t.m_nFileSize = static_cast<int32_t>(length);
    t.m_nFileTransSize = 0;
    QX_DEBUG(kFn, this, "recv len=%d", static_cast<int>(length));

    // One receive takes what has arrived, up to kRecvBuffer bytes; progress is counted and
    // reported in pieces of kRecvPiece, as receives of that size would report it.
    char buf[kRecvBuffer];
    uint64_t received = 0;
    int timeouts = 0;
    // A length of 0 skips the loop, and the empty file is still renamed and confirmed.
    while (received < length && IsRunning()) {
        const IoWait w = WaitIo(s, false, &timeouts);
        if (w == IoWait::Leave) break;
        if (w == IoWait::Again) continue;
        const uint64_t left = length - received;
        // Never asks for more than the file still lacks: of 100000 bytes with 65536 received, the
        // next receive takes at most 34464.
        const long n = plat::Recv(s, buf, left < sizeof buf ? static_cast<size_t>(left) : sizeof buf);
        if (n < 0 && plat::WouldBlock()) continue;
        if (n <= 0) {
            QX_DEBUG(kFn, this, "recv data failed, error code = %d", plat::LastError());
            break;
        }
        if (fwrite(buf, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
            QX_DEBUG(kFn, this, "write file failed, error code = %d", plat::LastError());
            break;
        }
        // Runs after the bytes are written. A receive of 10000 bytes counts as 4096, 4096 and
        // 1808, giving three events.
        for (size_t at = 0; at < static_cast<size_t>(n); at += kRecvPiece) {
            const size_t piece = std::min(kRecvPiece, static_cast<size_t>(n) - at);
            received += piece;
            t.m_nFileTransSize += static_cast<int64_t>(piece);
            PostProgress(LINK_EVENT_DOWNLOAD_PROGRESS);
            if (received % kLogStep == 0)
                QX_DEBUG(kFn, this, "recv in %d/%d", static_cast<int>(received), static_cast<int>(length));
        }
    }
    // Closing flushes buffered data, so a full disk may show only here; a failed close therefore
    // counts as a failed download.
    const bool closed = fclose(file) == 0;
    // Cleared so that fail() does not close the file a second time.
    file = nullptr;
    if (received != length || !closed) return fail();
    // One rename puts the complete file in place; when it fails the user's file stays as it was.
    if (rename(tmp.c_str(), m_local.c_str()) != 0) {
        QX_DEBUG(kFn, this, "rename %s to %s failed, error %d", tmp.c_str(), m_local.c_str(), plat::LastError());
        return fail();
    }
    // Sent only after the rename, so the device gets its confirmation once the file is in place. A
    // failure here returns without fail(): the temporary name is gone and the new file stays.
    const int sent = SendAll(s, kFileTransportEnd, kFileTransportEndLen);
    if (sent != kFileTransportEndLen) {
        QX_DEBUG(kFn, this, "send file tranport end message failed, ret=%d, error=%d", sent, plat::LastError());
        return Outcome::Failed;
    }
    QX_DEBUG(kFn, this, "send file tranport end message OK!");
    // Give the device a moment to close its end first.
    for (int i = 0; i < 10 && IsRunning(); ++i) {
        // Waits at most ten slices of 100 ms; data, a close or an error ends the wait early, and
        // nothing is read.
        if (plat::PollReadable(s, 100) != 0) break;
    }
    return Outcome::Succeeded;
}

// Sends marker, length and data, then succeeds only if the device answers with the exact end
// message or closes without sending a byte.
CFileTransportThread::Outcome CFileTransportThread::Upload(plat::Socket s) {
    FileUploadParam& t = m_pOwner->m_FileUploadParam;
    FILE* file = plat::OpenFileForReading(m_local.c_str());
    if (!file) {
        QX_DEBUG(kFn, this, "open file %s for read failed, error code = %d", m_local.c_str(), plat::LastError());
        return Outcome::Failed;
    }
    // Closes the file on every return below.
    const std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
    // Measures the file by seeking to its end. The size must fit the signed 32-bit values used in
    // events, and the rewind must work or the first read would find nothing.
    const off_t size = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
    if (size < 0 || size > INT32_MAX || fseeko(file, 0, SEEK_SET) != 0) {
        QX_DEBUG(kFn, this, "upload file %s: size %lld not usable", m_local.c_str(), static_cast<long long>(size));
        return Outcome::Failed;
    }
    QX_DEBUG(kFn, this, "upload flen=%d", static_cast<int>(size));
    t.m_nFileSize = static_cast<int32_t>(size);
    t.m_nFileTransSize = 0;

    unsigned char word[4];
    PutLe32(word, kFileTransportMarker);
    if (SendAll(s, reinterpret_cast<const char*>(word), 4) != 4) {
        QX_DEBUG(kFn, this, "send flag failed, error code = %d", plat::LastError());
        return Outcome::Failed;
    }
    PutLe32(word, static_cast<uint32_t>(size));
    if (SendAll(s, reinterpret_cast<const char*>(word), 4) != 4) {
        QX_DEBUG(kFn, this, "send length failed, error code = %d", plat::LastError());
        return Outcome::Failed;
    }
    std::unique_ptr<char[]> buf;
    while (!(buf.reset(new (std::nothrow) char[kSendPiece]), buf)) plat::SleepMs(20);

    uint64_t sent = 0;
    int timeouts = 0;
    while (sent < static_cast<uint64_t>(size) && IsRunning()) {
        // Room is awaited before the file is read, so a timeout never loses a piece that was
        // already taken from it.
        const IoWait w = WaitIo(s, true, &timeouts);
        if (w == IoWait::Leave) break;
        if (w == IoWait::Again) continue;
        const size_t n = fread(buf.get(), 1, kSendPiece, file);
        // The length has already been announced, so a file that ends or fails early cannot be
        // completed and the upload fails.
        if (n == 0) {
            QX_DEBUG(kFn, this, "read file failed, read_len=%d, error code = %d", 0, plat::LastError());
            break;
        }
        if (SendAll(s, buf.get(), static_cast<int>(n)) != static_cast<int>(n)) {
            QX_DEBUG(kFn, this, "send data failed, error code = %d", plat::LastError());
            break;
        }
        sent += n;
        t.m_nFileTransSize += static_cast<int64_t>(n);
        // With full 16384-byte pieces the total meets a multiple of 204800 only every 25 pieces,
        // at 409600 bytes.
        if (sent % kLogStep == 0)
            QX_DEBUG(kFn, this, "send out %d/%d", static_cast<int>(sent), static_cast<int>(size));
        PostProgress(LINK_EVENT_UPLOAD_PROGRESS);
        // Paces the upload: one piece per 20 ms caps it at about 819200 bytes a second.
        plat::SleepMs(20);
    }
    // Covers a stop, a timeout and read or send errors alike. An empty file passes with 0 equal to
    // 0 and goes straight to the end message.
    if (sent != static_cast<uint64_t>(size)) return Outcome::Failed;

    // The device's end message, gathered across receives, waited for in slices under the bound.
    char end[kFileTransportEndLen];
    int got = 0;
    const uint32_t start = plat::TickCount32();
    while (got < kFileTransportEndLen) {
        // The bound counts from the start of the wait, and bytes that arrive do not extend it. A
        // stop is noticed within one 200 ms slice.
        if (!IsRunning() || plat::TickCount32() - start >= static_cast<uint32_t>(FileTransportEndWaitMs())) {
            QX_DEBUG(kFn, this, "recv file tranport end message failed, ret = %d, error=%d", got, ETIMEDOUT);
            return Outcome::Failed;
        }
        const int w = plat::PollReadable(s, kEndWaitSliceMs);
        if (w == 0) continue;
        const long n = w < 0 ? -1 : plat::Recv(s, end + got, static_cast<size_t>(kFileTransportEndLen - got));
        // The test of w keeps a failed poll from being retried because of whatever error code it
        // left behind.
        if (n < 0 && w > 0 && plat::WouldBlock()) continue;
        // A close before any end byte counts as success; one in the middle of the message leaves
        // it short and ends in the failure at the bottom.
        if (n == 0 && got == 0) {
            QX_DEBUG(kFn, this, "recv file transport end message while peer close socket.");
            return Outcome::Succeeded;
        }
        if (n == 0) break;
        if (n < 0) {
            QX_DEBUG(kFn, this, "recv file tranport end message failed, ret = %d, error=%d", static_cast<int>(n),
                     plat::LastError());
            return Outcome::Failed;
        }
        got += static_cast<int>(n);
    }
    if (got == kFileTransportEndLen && memcmp(end, kFileTransportEnd, kFileTransportEndLen) == 0) {
        QX_DEBUG(kFn, this, "recv file tranport end message OK.");
        return Outcome::Succeeded;
    }
    // The buffer has no terminator, so the string is built from the received count, and it is
    // masked before it reaches the log.
    QX_DEBUG(kFn, this, "recv bad file tranport end message: %s ", MaskSecrets(std::string(end, got).c_str()).c_str());
    return Outcome::Failed;
}

// ---------------------------------------------------------------------------------------------
// The connection's hooks

void CPTZControlClass::CreateFileThread() {
    // Returns only when a thread object exists, retrying a failed allocation every 10 ms, so
    // StartFileThread can use the pointer unchecked. An existing object is reused for later runs.
    while (!m_pFileThread.load()) {
        CFileTransportThread* thread = new (std::nothrow) CFileTransportThread(this);
        if (thread) m_pFileThread = thread;
        else plat::SleepMs(10);
    }
}

// Returns 0 and changes nothing while a transfer is running; otherwise returns what Start gives.
int CPTZControlClass::StartFileThread() {
    CreateFileThread();
    CFileTransportThread* thread = m_pFileThread.load();
    if (thread->IsRunning()) return 0;
    // The names belong to a run that is still ending until it has returned.
    AwaitFileThreadEnd();
    std::string local, remote;
    CopyTransferNames(&local, &remote);
    thread->SetNames(local, remote);
    {
        std::lock_guard<std::mutex> g(m_FileUploadParam.m_endLock);
        // Taken before Start, so a stop counted at any point from here on keeps the ending run
        // from marking the transfer idle.
        thread->SetStopCount(m_FileUploadParam.m_nStops);
    }
    return thread->Start(0);
}

// Does nothing if no thread was ever created. Outside an event callback it waits for the run to
// end; waiting inside one would leave the two threads blocked on each other.
void CPTZControlClass::KillFileThread() {
    CFileTransportThread* thread = m_pFileThread.load();
    if (!thread) return;
    // The thread's next report waits for the status-event delivery this thread is in: the stop is
    // only asked for there, and the run ends (with its result event) once the callback returned.
    thread->Kill(m_pEventSink && m_pEventSink->InsideStatusEventDelivery() ? 0 : -1);
}

void CPTZControlClass::AwaitFileThreadEnd() {
    CFileTransportThread* thread = m_pFileThread.load();
    // Waits only in the gap where a stop was requested but the run has not returned. The last test
    // keeps the transfer thread from waiting for itself.
    if (thread && !thread->IsRunning() && !thread->IsExitThread() && !thread->IsOwnThread()) thread->Kill(-1);
}

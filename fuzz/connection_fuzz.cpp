// Plays the device of a whole connection. The link connects through the connection's test seam to
// one end of a socket pair; this side drives the other end. It answers the login (and the capability
// query, naming playback support), the host then starts what the first input byte chooses, and the
// rest of the input is everything the device sends next: the dispatch of any message, playback
// packets, in-band transfer data, talk answers. This side reads all the link sends until the link
// closes its end; a link that does not close, or a connection that does not end, is a hang.
//
// Input: a byte of flags, then the device's bytes.
//   bit 0   the host starts a playback by file
//   bit 1   the host starts a download (in-band or over the transfer connection, as the device answers)
//   bit 2   the host starts an upload of a small file (unless a download runs)
//   bit 3   the host starts a talk over the control link, audio type from bits 4-5
//   bit 6   the link queries the device time
//   bit 7   the bytes are pieces between separators "\n#frame\n", each sent as one frame;
//           otherwise they are sent as they stand (the framing is the input's own)
// Behind a separator "\n#transfer\n", the bytes the device sends over the transfer connection,
// which the first connect to the transfer port gets (a second one fails).
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "qxnetsdk/qx_alarm.h"
#include "qxnetsdk/qx_events.h"
#include "session/FileTransportThread.h"
#include "session/PTZControlClass.h"
#include "session/XMLUtil.h"

namespace {

using Clock = std::chrono::steady_clock;
// Generous: a slow machine running several fuzzers is no hang. Every wait ends early when done.
constexpr auto kDeadline = std::chrono::seconds(10);
const char kSeparator[] = "\n#frame\n";
const char kTransferSeparator[] = "\n#transfer\n";

[[noreturn]] void Hang(const char* what) {
    fprintf(stderr, "connection_fuzz: %s\n", what);
    abort();
}

// Every text and buffer the connection reports is read whole.
unsigned Touch(const void* data, size_t length) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i) sum += static_cast<const unsigned char*>(data)[i];
    return sum;
}

class FuzzSink : public CPTZControlEventClass {
public:
    int PostLinkEventMsg(CPTZControlClass*, int code, const char* text) override {
        if (!text) abort();
        m_touched += Touch(text, strlen(text));
        if (code == LINK_EVENT_LOGIN_OK) m_loggedIn = true;
        return 0;
    }
    int PostPTZResponseMsg(CPTZControlClass*, int, int, const char* body) override { return Text(body); }
    int PostAuxResponseMsg(CPTZControlClass*, int code, int, const char* body) override {
        if (code == 1020) m_capabilities = true;
        return Text(body);
    }
    int PostAlarmMsg(CPTZControlClass*, AlarmItem* item) override {
        if (!item || strnlen(item->Alarm_data, sizeof item->Alarm_data) == sizeof item->Alarm_data) abort();
        return 0;
    }
    int PostReplayData(CPTZControlClass*, int, const void* data, int length, const ReplayDataInfo*) override {
        if (length < 0 || (length > 0 && !data)) abort();
        m_touched += Touch(data, static_cast<size_t>(length));
        return 0;
    }
    // A reply without a body comes with none (the session list hands the host an empty text).
    int PostReplayControlMsg(CPTZControlClass*, int, int, const char* body) override {
        return body ? Text(body) : 0;
    }
    int PostExtraMsg(int, int, int) override { return 0; }

    bool Ready() const { return m_loggedIn.load() && m_capabilities.load(); }

private:
    int Text(const char* body) {
        if (!body) abort();
        m_touched += Touch(body, strlen(body));
        return 0;
    }
    std::atomic<bool> m_loggedIn{false}, m_capabilities{false};
    std::atomic<unsigned> m_touched{0};
};

// A link thread that never waits between connection cycles: the device end here never needs time.
class QuickLinkThread : public CIpcLinkThread {
public:
    using CIpcLinkThread::CIpcLinkThread;
    int WaitForExit(unsigned, int) override { return IsRunning() ? 1 : 0; }
};

struct Pair {
    std::mutex lock;  // the link thread and the transfer thread connect
    int link = -1;    // handed to the connection, which closes it
    int device = -1;  // this side
    int connects = 0;
    std::string transferBytes;
    int transferDevice = -1;  // this side of the transfer connection, once made
};

plat::Socket Connector(void* user, int) {
    auto* pair = static_cast<Pair*>(user);
    std::lock_guard<std::mutex> g(pair->lock);
    // The control link once (a second cycle finds no device), then the transfer connection once.
    if (pair->connects++ == 0) {
        const int s = pair->link;
        pair->link = -1;
        return s;
    }
    if (pair->transferDevice >= 0) return plat::kInvalidSocket;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return plat::kInvalidSocket;
    // The transfer socket of a real connect is left non-blocking; the device's bytes are all
    // there at once (an input is far smaller than the socket's buffer), then its end of writing.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    size_t done = 0;
    while (done < pair->transferBytes.size()) {
        const ssize_t n = send(fds[1], pair->transferBytes.data() + done, pair->transferBytes.size() - done,
                               MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    shutdown(fds[1], SHUT_WR);
    pair->transferDevice = fds[1];
    return fds[0];
}

// The device end: writes while it reads everything the link sends, so that neither side blocks.
class DeviceEnd {
public:
    explicit DeviceEnd(int fd) : m_fd(fd) {}

    // False when the link closed its end before everything was written.
    bool Write(const char* data, size_t size) {
        const Clock::time_point until = Clock::now() + kDeadline;
        while (size > 0) {
            if (!Pump(POLLOUT, until)) return false;
            const ssize_t n = send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                data += n;
                size -= static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return false;
            }
        }
        return true;
    }
    bool WriteFrame(const std::string& payload) {
        std::string frame(kLinkFrameHeaderSize, '\0');
        const uint32_t words[2] = {kLinkFrameMarker, static_cast<uint32_t>(payload.size())};
        memcpy(&frame[0], words, sizeof words);  // little-endian, as the wire
        frame += payload;
        return Write(frame.data(), frame.size());
    }
    // Reads until done() holds or the link closed its end; false when neither came in time.
    template <class Done>
    bool ReadUntil(Done done) {
        const Clock::time_point until = Clock::now() + kDeadline;
        while (!done()) {
            if (!Pump(0, until)) return !m_open;
            if (!m_open) return true;
        }
        return true;
    }
    void EndWriting() { shutdown(m_fd, SHUT_WR); }
    bool LinkOpen() const { return m_open; }

private:
    // One wait of at most 100 us, reading what came. False once the link closed its end; true when
    // the wanted event (0: none) came or the step passed.
    bool Pump(short want, Clock::time_point until) {
        if (Clock::now() > until) Hang("the link stopped reading or writing");
        if (!m_open) return false;
        pollfd p{m_fd, static_cast<short>(POLLIN | want), 0};
        const timespec step{0, 100 * 1000};
        if (ppoll(&p, 1, &step, nullptr) < 0) return errno == EINTR;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[65536];
            const ssize_t n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                m_open = false;
                return false;
            }
        }
        return true;
    }

    int m_fd;
    bool m_open = true;
};

std::string Message(const char* type, const char* code, const char* flag, const std::string& body) {
    return MakeWholeXmlMessage(type, code, flag, body, "fuzz-session");
}

// Files of the transfers, in a directory of this process.
struct Files {
    Files() {
        char dir[] = "/tmp/qx_connection_fuzz.XXXXXX";
        if (!mkdtemp(dir)) abort();
        directory = dir;
        upload = directory + "/upload.bin";
        download = directory + "/download.bin";
        FILE* f = fopen(upload.c_str(), "wb");
        if (!f) abort();
        for (int i = 0; i < 20000; ++i) fputc(i * 7, f);
        fclose(f);
    }
    std::string directory, upload, download;
};

int DeviceAudio(void* data, int length, void*) { return static_cast<int>(Touch(data, static_cast<size_t>(length))); }

void SendDeviceBytes(DeviceEnd& device, const uint8_t* data, size_t size, bool framed) {
    const char* text = reinterpret_cast<const char*>(data);
    if (!framed) {
        device.Write(text, size);
        return;
    }
    const std::string all(text, size);
    size_t at = 0;
    while (device.LinkOpen()) {
        const size_t end = all.find(kSeparator, at);
        if (!device.WriteFrame(all.substr(at, end == std::string::npos ? std::string::npos : end - at))) return;
        if (end == std::string::npos) return;
        at = end + sizeof kSeparator - 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Files files;
    static const bool quick = (CThreadClass::SetPollStepMsForTesting(1), SetFileTransportPortStepMsForTesting(1), true);
    (void)quick;
    if (size == 0) return 0;
    const unsigned flags = data[0];
    ++data;
    --size;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    Pair pair;
    pair.link = fds[0];
    pair.device = fds[1];
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t transfer = input.find(kTransferSeparator);
    if (transfer != std::string::npos) {
        pair.transferBytes = input.substr(transfer + sizeof kTransferSeparator - 1);
        size = transfer;
    }
    DeviceEnd device(pair.device);

    FuzzSink sink;
    if (flags & 64) sink.SetTimeSync(1, 10, 60);
    auto conn = std::make_unique<CPTZControlClass>(&sink, 0);
    conn->SetLinkThreadForTesting(new QuickLinkThread(conn.get()));
    conn->SetConnectorForTesting(&Connector, &pair);
    conn->Connect("127.0.0.1", 1, "admin", "fuzz-password", 0);

    // The login answer, then the answer to the capability query the login queues.
    const std::string login = Message("USER_AUTH_MESSAGE", "CMD_USER_AUTH", "0",
                                      "<USER_AUTH_RESPONSE Sessionid=\"fuzz-session\" Group=\"Administrator\" "
                                      "MAXChannels=\"4\" />");
    const std::string capabilities = Message("SYSTEM_CONTROL_MESSAGE", "1020", "0", "talk+front_replay+ptz");
    if (!device.WriteFrame(login) || !device.WriteFrame(capabilities) ||
        !device.ReadUntil([&] { return sink.Ready(); }) || !sink.Ready())
        Hang("no login");

    if (flags & 1) conn->PlayFile(std::string("record/fuzz.mp4"));
    if (flags & 2) conn->DownloadFile(0, "remote.bin", files.download.c_str());
    else if (flags & 4) conn->UploadFile(1, files.upload.c_str());
    if (flags & 8) conn->StartAudio(1, nullptr, 0, (flags >> 4) & 3, 8000, 1, 0, &DeviceAudio, nullptr);

    SendDeviceBytes(device, data, size, (flags & 128) != 0);
    device.EndWriting();
    if (!device.ReadUntil([] { return false; })) Hang("the link did not close");

    const Clock::time_point until = Clock::now() + kDeadline;
    while (!conn->LinkThreadObject()->IsExitThread()) {
        if (Clock::now() > until) Hang("the link thread did not end");
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    conn.reset();
    close(pair.device);
    if (pair.transferDevice >= 0) close(pair.transferDevice);
    if (pair.link >= 0) close(pair.link);
    return 0;
}

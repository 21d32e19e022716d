// File transfer against the fake device and its transfer peer, through the exported calls:
// - download/ours: a file over the separate transfer connection, from the device's reply to the
//   end event; download/peer: a plain loopback TCP copy of the same file from the same peer into a
//   file (connect, read, write, end message, close), measured in the same run;
// - upload and in-band upload keep the pacing they are built with (a 16 KiB piece, then 20 ms; in
//   band 5 chunks of 160 KiB a link pass, and an idle pass lasts the 200 ms wait for input and the
//   100 ms pause): their rates stand beside the rate that pacing allows (of_pacing = rate / limit);
// - in-band download: the device sends as fast as it can, the library's link thread keeps up.
// QX_BENCH_SMOKE=1 moves small files.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "FakeTransfer.h"
#include "device_session.h"
#include "test_util.h"

namespace {

using qxbench::Clock;
using qxbench::Smoke;
using qxtest::FakeDevice;
using qxtest::FakeFrame;
using qxtest::FakeMessage;
using qxtest::FakeTransfer;

constexpr double kPieceBytes = 16384;         // upload over the transfer connection: one piece ...
constexpr double kPieceSleepS = 0.020;        // ... then this sleep
constexpr double kInBandChunk = 163840;       // in-band upload: chunks of this size ...
constexpr double kInBandChunksPerPass = 5;    // ... this many a pass ...
constexpr double kIdlePassS = 0.200 + 0.100;  // ... and an idle pass: the wait for input, the pause
constexpr size_t kInBandDownloadPiece = 65536;
constexpr int kWaitMs = 120000;

std::string RandomBytes(size_t n) {
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

long long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The session and the device's answers to transfer requests: the reply names the port and kind
// set for the next transfer, and its time is noted. In-band download data follows the reply at
// once, as fast as the device can send it.
class TransferSession : public qxbench::DeviceSession {
public:
    bool Open() {
        for (const char* code : {"1022", "1023"})
            device.OnRequest("SYSTEM_CONTROL_MESSAGE", code, [this](FakeDevice& dev, const FakeFrame& f) { Answer(dev, f); });
        return DeviceSession::Open();
    }
    // The next transfer: the reply's port and kind, the file length a download reply names, and
    // for an in-band download the bytes the device sends after it.
    void Next(int port, int kind, size_t length, const std::string* inBandData = nullptr) {
        std::lock_guard<std::mutex> g(m_mu);
        m_port = port;
        m_kind = kind;
        m_length = length;
        m_stream.clear();
        if (inBandData) m_stream = InBandStream(*inBandData);
        m_replied = false;
        events.Clear();
    }
    // A download into local (type 1) or an upload of file (a configuration file) that ends well:
    // the time from the device's reply to the end event.
    bool Download(const std::string& local, size_t size, double* seconds) {
        return QX_NETSDK_IPC_GetFileByName(handle, 1, "/mnt/rec/down.bin", local.c_str()) == 0 &&
               WaitEnd(LINK_EVENT_DOWNLOAD_OK, LINK_EVENT_DOWNLOAD_FAILED, seconds) &&
               FileSize(local) == static_cast<long long>(size);
    }
    bool Upload(const std::string& file, double* seconds) {
        return QX_NETSDK_IPC_SetConfigFile(handle, file.c_str()) == 0 &&
               WaitEnd(LINK_EVENT_UPLOAD_OK, LINK_EVENT_UPLOAD_FAILED, seconds);
    }

private:
    // Waits for the transfer's end event (ok: the success code) and for the session to be idle;
    // the time from the device's reply to the event.
    bool WaitEnd(int ok, int failed, double* seconds) {
        int code = 0;
        Clock::time_point end;
        if (!events.Wait({ok, failed}, kWaitMs, &code, &end) || code != ok) return false;
        for (int i = 0; i < 1000 && (QX_NETSDK_IPC_GetUpgradeState(handle) != 101); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard<std::mutex> g(m_mu);
        if (!m_replied) return false;
        *seconds = qxbench::Seconds(end - m_replyTime);
        return true;
    }

    // MEDIA_DATA_MESSAGE code 2 pieces of the file, then the end message, as one byte stream.
    std::string InBandStream(const std::string& data) {
        const int conn = device.LastLoggedIn();
        const std::string sid = device.Connection(conn) ? device.Connection(conn)->sessionId : std::string();
        std::string out;
        for (size_t at = 0; at < data.size(); at += kInBandDownloadPiece) {
            const FakeMessage m = qxtest::MediaData(2, data.substr(at, kInBandDownloadPiece), static_cast<long long>(at));
            out += qxtest::BuildFrame(qxtest::BuildPayload(m, sid));
        }
        out += qxtest::BuildFrame(qxtest::BuildPayload(qxtest::MediaData(2, "", static_cast<long long>(data.size()), 0), sid));
        return out;
    }
    void Answer(FakeDevice& dev, const FakeFrame& f) {
        std::lock_guard<std::mutex> g(m_mu);
        const int code = f.code() == "1022" ? 1022 : 1023;
        m_replyTime = Clock::now();
        m_replied = true;
        dev.Reply(f, qxtest::TransferReply(code, 0, m_port, m_kind, static_cast<long long>(m_length)));
        if (!m_stream.empty()) dev.SendRaw(f.conn, m_stream);
    }

    std::mutex m_mu;
    int m_port = 0, m_kind = 0;
    size_t m_length = 0;
    std::string m_stream;
    bool m_replied = false;
    Clock::time_point m_replyTime;
};

// A paced transfer's rate beside the rate its pacing allows.
void ReportPacing(benchmark::State& state, size_t bytes, double totalSeconds, double limitBps) {
    const double moved = static_cast<double>(state.iterations()) * static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(moved));
    state.counters["pacing_limit_Bps"] = limitBps;
    state.counters["of_pacing"] = totalSeconds > 0 ? moved / totalSeconds / limitBps : 0;
}

// The transfer peer of a download: it sends the file and closes once the end message is in.
FakeTransfer::Script Sender(const std::string& data) {
    FakeTransfer::Script script;
    script.mode = FakeTransfer::Mode::Send;
    script.data = data;
    script.closeAfterAnswer = true;
    return script;
}

size_t DownloadBytes() { return Smoke() ? (1u << 20) : (32u << 20); }

void BM_DownloadOurs(benchmark::State& state) {
    TransferSession session;
    if (!session.Open()) return state.SkipWithError("no logged-in session");
    qxtest::TempDir dir;
    const std::string data = RandomBytes(DownloadBytes());
    const std::string local = dir.File("down.bin");
    for (auto _ : state) {
        FakeTransfer peer;
        if (!peer.Start(Sender(data))) return state.SkipWithError("no transfer peer");
        session.Next(peer.Port(), 0, data.size());
        double seconds = 0;
        if (!session.Download(local, data.size(), &seconds)) return state.SkipWithError("download failed");
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel("goal: ours/peer >= 0.5");
}

// A plain copy from the transfer peer: connect, the 8-byte head, the data into a file, the end
// message, the peer's close.
bool PlainCopy(uint16_t port, const std::string& path, size_t expect) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    const sockaddr_in a = qxtest::LoopbackAddress(port);
    bool ok = connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    auto readAll = [s](char* p, size_t n) {
        for (size_t got = 0; got < n;) {
            const ssize_t r = recv(s, p + got, n - got, 0);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    char head[8];
    ok = ok && readAll(head, sizeof head);
    uint32_t length = 0;
    memcpy(&length, head + 4, 4);
    ok = ok && length == expect;
    FILE* f = ok ? fopen(path.c_str(), "wb") : nullptr;
    static char buf[65536];
    size_t got = 0;
    while (f && got < length) {
        const ssize_t r = recv(s, buf, std::min(sizeof buf, length - got), 0);
        if (r <= 0 || fwrite(buf, 1, static_cast<size_t>(r), f) != static_cast<size_t>(r)) break;
        got += static_cast<size_t>(r);
    }
    if (f) ok = fclose(f) == 0 && got == length;
    ok = ok && send(s, "FILE TRANSPORT OK!", 18, MSG_NOSIGNAL) == 18;
    ok = ok && recv(s, buf, sizeof buf, 0) == 0;
    close(s);
    return ok;
}

void BM_DownloadPeer(benchmark::State& state) {
    qxtest::TempDir dir;
    const std::string data = RandomBytes(DownloadBytes());
    const std::string local = dir.File("down.bin");
    for (auto _ : state) {
        FakeTransfer peer;
        if (!peer.Start(Sender(data))) return state.SkipWithError("no transfer peer");
        const Clock::time_point t0 = Clock::now();
        if (!PlainCopy(peer.Port(), local, data.size())) return state.SkipWithError("copy failed");
        state.SetIterationTime(qxbench::Seconds(Clock::now() - t0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Upload(benchmark::State& state) {
    TransferSession session;
    if (!session.Open()) return state.SkipWithError("no logged-in session");
    qxtest::TempDir dir;
    const size_t pieces = Smoke() ? 4 : 64;
    const std::string data = RandomBytes(pieces * static_cast<size_t>(kPieceBytes));
    const std::string file = dir.File("up.bin");
    qxtest::WriteFile(file, data);
    double total = 0;
    for (auto _ : state) {
        FakeTransfer peer;
        if (!peer.Start(FakeTransfer::Script{})) return state.SkipWithError("no transfer peer");
        session.Next(peer.Port(), 0, 0);
        double seconds = 0;
        if (!session.Upload(file, &seconds) || peer.Received() != data) return state.SkipWithError("upload failed");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    ReportPacing(state, data.size(), total, kPieceBytes / kPieceSleepS);
    state.SetLabel("goal: within 10 % of the pacing limit (16 KiB, then 20 ms)");
}

void BM_InBandUpload(benchmark::State& state) {
    TransferSession session;
    if (!session.Open()) return state.SkipWithError("no logged-in session");
    qxtest::TempDir dir;
    const size_t passes = Smoke() ? 1 : 4;
    const std::string data = RandomBytes(passes * static_cast<size_t>(kInBandChunk * kInBandChunksPerPass));
    const std::string file = dir.File("up.bin");
    qxtest::WriteFile(file, data);
    double total = 0;
    for (auto _ : state) {
        session.Next(0, 1, 0);
        double seconds = 0;
        if (!session.Upload(file, &seconds)) return state.SkipWithError("upload failed");
        state.SetIterationTime(seconds);
        total += seconds;
        session.device.ClearFrames();
    }
    ReportPacing(state, data.size(), total, kInBandChunk * kInBandChunksPerPass / kIdlePassS);
    state.SetLabel("goal: within 10 % of the pacing limit (5 chunks of 160 KiB an idle pass of 300 ms)");
}

void BM_InBandDownload(benchmark::State& state) {
    TransferSession session;
    if (!session.Open()) return state.SkipWithError("no logged-in session");
    qxtest::TempDir dir;
    const std::string data = RandomBytes(Smoke() ? (1u << 20) : (16u << 20));
    const std::string local = dir.File("down.bin");
    for (auto _ : state) {
        session.Next(0, 1, data.size(), &data);
        double seconds = 0;
        if (!session.Download(local, data.size(), &seconds)) return state.SkipWithError("download failed");
        state.SetIterationTime(seconds);
        session.device.ClearFrames();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel("no goal: the device sets the pace (64 KiB messages); compare download/peer");
}

BENCHMARK(BM_DownloadOurs)->Name("download/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadPeer)->Name("download/peer")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload)->Name("transfer/upload")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InBandUpload)->Name("transfer/inband_upload")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InBandDownload)->Name("transfer/inband_download")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

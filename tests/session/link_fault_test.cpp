// Faults of the device made on purpose, against the fake device on loopback: a device that dies in
// the middle of a frame, a frame that trickles in slower than the receive limit, the largest frame
// the link allows, an alarm flood, a reset in the middle of a transfer or a talk, and a reboot in
// the middle of a burst of requests. Every test is bounded in time (a hang aborts it with its
// name), leaves no descriptor open, and shows that nothing is lost unreported: each request
// reaches the device or raises its send failure, each transfer ends with its result event.
// The receive limit of 5 s is crossed by moving the library's tick, not by waiting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeTalk.h"
#include "FakeTransfer.h"
#include "platform/clock.h"
#include "qxnetsdk/qx_events.h"
#include "transfer_test_support.h"

namespace qxtest {
namespace {

constexpr int kLongWaitMs = 60000;
const char kRemote[] = "/mnt/rec/fault.bin";

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

FakeAlarm Alarm(const std::string& data) {
    FakeAlarm a;
    a.code = 3;
    a.data = data;
    return a;
}

// A message with a body (type and code empty: the request's in a scripted reply).
FakeMessage WithBody(const std::string& type, const std::string& code, const std::string& body) {
    FakeMessage m;
    m.type = type;
    m.code = code;
    m.body = body;
    return m;
}

// Moves the library's tick forward by ms.
void AdvanceTick(int64_t ms) { plat::SetTickOffsetForTesting(plat::TickOffsetForTesting() + ms); }

class LinkFaultTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // Counted without the connection (it holds a descriptor of its own from its start):
        // the device's listener and wake-up descriptor included.
        conn.reset();
        m_fdsBefore = OpenDescriptorCount();
        Reconnecting(1);
        upFile = dir.File("up.bin");
        local = dir.File("down.bin");
    }
    void TearDown() override {
        {
            HangGuard guard("the connection's stop", 60000);
            conn.reset();
        }
        peer.Stop();
        plat::SetTickOffsetForTesting(0);
        // The device closes its side of each connection once it has seen the library's close.
        EXPECT_TRUE(WaitFor([&] { return OpenDescriptorCount() == m_fdsBefore; }, 10000))
            << "descriptors before " << m_fdsBefore << ", after " << OpenDescriptorCount();
        SessionFixture::TearDown();
    }
    // A fresh connection with reconnection on or off, in place of the fixture's.
    void Reconnecting(int on) {
        conn.reset(new TransferConnection(&sink, on));
        conn->SetLabel("127.0.0.1:" + std::to_string(device.Port()));
        conn->realFileThread = true;
    }
    // The frame of an alarm report as the device would send it on connection c.
    std::string AlarmFrame(int c, const std::string& data) {
        const auto info = device.Connection(c);
        return BuildFrame(BuildPayload(AlarmReport({Alarm(data)}), info ? info->sessionId : ""));
    }
    std::vector<std::string> AlarmTexts() {
        std::vector<std::string> out;
        for (const AlarmItem& a : sink.Alarms()) out.push_back(a.Alarm_data);
        return out;
    }
    int Count(int code) { return static_cast<int>(LinkTexts(code).size()); }
    // Waits for the count-th accepted login and the capability query it brings; its connection.
    int WaitForNthLogin(size_t count) {
        EXPECT_TRUE(device.WaitForLogins(count, kLongWaitMs));
        EXPECT_GE(sink.WaitForLink(LINK_EVENT_LOGIN_OK, static_cast<int>(count), kLongWaitMs), 0);
        EXPECT_GE(sink.WaitFor(
                      [](const SinkEvent& e) {
                          return e.kind == SinkEvent::Link && e.code == LINK_EVENT_REQUEST_SENT &&
                                 e.text.find("Msg_code=\"1020\"") != std::string::npos;
                      },
                      static_cast<int>(count), kLongWaitMs),
                  0);
        return device.LastLoggedIn();
    }

    std::string upFile, local;
    FakeTransfer peer;
    size_t m_fdsBefore = 0;
};

// The device dies with a frame half sent, cut in the marker, in the length or in the payload, and
// closes in order or with a reset: the link reports the loss, reconnects and logs in again, and
// the torn frame is never handed on.
TEST_F(LinkFaultTest, DeviceDiesMidFrame) {
    HangGuard guard("DeviceDiesMidFrame", 120000);
    struct Row {
        const char* name;
        size_t keep;  // bytes of the frame sent before the device dies (0: half of it)
        CloseMode mode;
    } rows[] = {
        {"in the marker, FIN", 2, CloseMode::Fin},   {"in the length, FIN", 6, CloseMode::Fin},
        {"in the payload, FIN", 0, CloseMode::Fin},  {"in the marker, reset", 3, CloseMode::Reset},
        {"in the length, reset", 7, CloseMode::Reset}, {"in the payload, reset", 0, CloseMode::Reset},
    };
    int c = LogIn();
    size_t logins = 1;
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string frame = AlarmFrame(c, std::string("torn ") + row.name);
        ASSERT_TRUE(device.SendRaw(c, frame.substr(0, row.keep ? row.keep : frame.size() / 2)));
        ASSERT_TRUE(device.Close(c, row.mode));
        c = WaitForNthLogin(++logins);
        ASSERT_NE(0, c);
        const std::string after = std::string("after ") + row.name;
        ASSERT_TRUE(device.Send(c, AlarmReport({Alarm(after)})));
        expected.push_back(after);
        ASSERT_GE(sink.WaitFor([&](const SinkEvent& e) { return e.kind == SinkEvent::Alarm && e.text == after; }), 0);
    }
    EXPECT_EQ(expected, AlarmTexts());
    EXPECT_EQ(static_cast<int>(logins - 1), Count(LINK_EVENT_SOCKET_ERROR));
    EXPECT_EQ(static_cast<int>(logins - 1), Count(LINK_EVENT_RECONNECTING));
}

// A frame slower than the 5 s receive limit is dropped, and the next frame is read as it comes:
// one that trickles in a byte a second, and one that stops half-way for longer than the limit.
TEST_F(LinkFaultTest, FrameSlowerThanTheLimitIsDroppedAndTheStreamResynchronises) {
    HangGuard guard("FrameSlowerThanTheLimit", 120000);
    device.SetHeartbeatAnswer(false);  // nothing else comes between the slow bytes
    const int c = LogIn();
    struct Row {
        const char* name;
        bool trickle;  // a byte a second throughout; otherwise half, a pause of 6 s, the rest
    } rows[] = {{"a byte a second", true}, {"half, a pause, the rest", false}};
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string slow = AlarmFrame(c, std::string("slow ") + row.name);
        if (row.trickle) {
            for (char byte : slow) {
                ASSERT_TRUE(device.SendRaw(c, std::string(1, byte)));
                plat::SleepMs(5);
                AdvanceTick(1000);
            }
        } else {
            ASSERT_TRUE(device.SendRaw(c, slow.substr(0, slow.size() / 2)));
            plat::SleepMs(1000);  // the receive has begun
            AdvanceTick(6000);
            plat::SleepMs(1000);  // the receive looks at the clock every 300 ms
            ASSERT_TRUE(device.SendRaw(c, slow.substr(slow.size() / 2)));
        }
        // Whatever receive is under way runs out of time before the next frame comes.
        plat::SleepMs(400);
        AdvanceTick(6000);
        plat::SleepMs(1000);
        const std::string next = std::string("next after ") + row.name;
        ASSERT_TRUE(device.Send(c, AlarmReport({Alarm(next)})));
        expected.push_back(next);
        ASSERT_GE(sink.WaitFor([&](const SinkEvent& e) { return e.kind == SinkEvent::Alarm && e.text == next; }), 0);
    }
    EXPECT_EQ(expected, AlarmTexts());
    // The link stayed up all the while.
    EXPECT_EQ(0, Count(LINK_EVENT_SOCKET_ERROR));
    EXPECT_EQ(1u, device.AcceptedCount());
}

// A reply of the largest payload the link allows reaches the host whole, and the link goes on.
TEST_F(LinkFaultTest, LargestLegalFrameIsDeliveredWhole) {
    HangGuard guard("LargestLegalFrame", 240000);
    const int c = LogIn();
    const std::string sessionId = device.Connection(c)->sessionId;
    FakeMessage reply = WithBody("", "", "<V a=\"\"/>");
    const size_t overhead = BuildPayload(WithBody("SYSTEM_CONFIG_GET_MESSAGE", "1090", reply.body),
                                         sessionId).size();
    const std::string body = "<V a=\"" + std::string(static_cast<size_t>(kMaxFrameLength) - overhead, 'q') + "\"/>";
    reply.body = body;
    ASSERT_EQ(static_cast<size_t>(kMaxFrameLength),
              BuildPayload(WithBody("SYSTEM_CONFIG_GET_MESSAGE", "1090", body), sessionId).size());
    device.OnRequest("SYSTEM_CONFIG_GET_MESSAGE", "1090", reply);
    ASSERT_EQ(0, conn->GetDeviceConfig(1090, ""));
    const int at = sink.WaitFor([](const SinkEvent& e) { return e.kind == SinkEvent::Aux && e.code == 1090; }, 1,
                                120000);
    ASSERT_GE(at, 0);
    const SinkEvent e = sink.At(at);
    EXPECT_EQ(body.size() + 2, e.text.size()) << "the body with the line break on each side";
    EXPECT_NE(std::string::npos, e.text.find(body));
    // The link is still up and answers the next request.
    device.OnRequest("SYSTEM_CONFIG_GET_MESSAGE", "1091", WithBody("", "", "<W/>"));
    ASSERT_EQ(0, conn->GetDeviceConfig(1091, ""));
    EXPECT_GE(sink.WaitFor([](const SinkEvent& e) { return e.kind == SinkEvent::Aux && e.code == 1091; }), 0);
    EXPECT_EQ(0, Count(LINK_EVENT_SOCKET_ERROR));
    EXPECT_EQ(c, device.LastLoggedIn());
}

// Thousands of alarm reports back to back: every one reaches the host, in order, and requests
// queued meanwhile still go out while the flood lasts.
TEST_F(LinkFaultTest, AlarmFloodIsDeliveredInOrderAndRequestsStillGoOut) {
    HangGuard guard("AlarmFlood", 240000);
    constexpr int kAlarms = 5000, kRequests = 20;
    const int c = LogIn();
    std::string first, second;
    for (int i = 0; i < kAlarms; ++i) (i < kAlarms / 2 ? first : second) += AlarmFrame(c, std::to_string(i));
    ASSERT_TRUE(device.SendRaw(c, first));
    // Requests queued while the flood comes in, the second half of it still to come.
    ASSERT_GE(sink.WaitFor([](const SinkEvent& e) { return e.kind == SinkEvent::Alarm; }), 0);
    for (int i = 0; i < kRequests; ++i) ASSERT_EQ(0, conn->GetDeviceConfig(2000 + i, ""));
    ASSERT_TRUE(device.SendRaw(c, second));
    const auto requests = device.WaitForFrames(FakeDevice::Match("SYSTEM_CONFIG_GET_MESSAGE"), kRequests, kLongWaitMs);
    ASSERT_EQ(static_cast<size_t>(kRequests), requests.size());
    ASSERT_GE(sink.WaitFor([](const SinkEvent& e) { return e.kind == SinkEvent::Alarm; }, kAlarms, 180000), 0);
    // The first request was sent before the last alarm had been handed on.
    const auto events = sink.Events();
    int alarmsBeforeFirstRequest = 0;
    for (const SinkEvent& e : events) {
        if (e.kind == SinkEvent::Link && e.code == LINK_EVENT_REQUEST_SENT &&
            e.text.find("Msg_code=\"2000\"") != std::string::npos)
            break;
        if (e.kind == SinkEvent::Alarm) ++alarmsBeforeFirstRequest;
    }
    EXPECT_LT(alarmsBeforeFirstRequest, kAlarms);
    const auto texts = AlarmTexts();
    ASSERT_EQ(static_cast<size_t>(kAlarms), texts.size());
    for (int i = 0; i < kAlarms; ++i) ASSERT_EQ(std::to_string(i), texts[static_cast<size_t>(i)]) << i;
    for (int i = 0; i < kRequests; ++i) EXPECT_EQ(std::to_string(2000 + i), requests[static_cast<size_t>(i)].code());
}

// The device reboots (resets every connection and refuses connects for a while) in the middle of
// a burst of requests from several host threads: every request the connection accepted reaches
// the device or is reported as not sent (event 20) — except the few the reboot cut off in the
// socket after they went out (event 10 on the link that was reset) — and none arrives twice.
TEST_F(LinkFaultTest, RebootDuringARequestBurstLosesNothingUnreported) {
    HangGuard guard("RebootDuringARequestBurst", 180000);
    // The device answers every request, so the link's passes follow one another without pause.
    for (const char* type : {"SYSTEM_CONFIG_GET_MESSAGE", "SYSTEM_CONTROL_MESSAGE", "PTZ_CONTROL_MESSAGE"})
        device.OnRequest(type, "", WithBody("", "", ""));
    LogIn();
    constexpr int kThreads = 4;
    std::atomic<bool> stop{false};
    std::mutex mu;
    std::set<std::string> accepted;  // bodies of the requests the connection took
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                const std::string body = "<R reqid=\"" + std::to_string(t) + "-" + std::to_string(i) + "\"/>";
                int rc;
                switch (i % 3) {
                    case 0: rc = conn->GetDeviceConfig(1100 + t, body.c_str()); break;
                    case 1: rc = conn->SendControlMessage(1200 + t, 0, body.c_str()); break;
                    default: rc = conn->WritePTZString(body.c_str()); break;
                }
                if (rc == 0) {
                    std::lock_guard<std::mutex> g(mu);
                    accepted.insert(body);
                }
                plat::SleepMs(60);
            }
        });
    plat::SleepMs(500);
    device.StopListening();
    device.CloseAll(CloseMode::Reset);
    plat::SleepMs(1000);
    ASSERT_TRUE(device.ResumeListening());
    WaitForNthLogin(2);
    plat::SleepMs(300);  // requests on the new link too
    stop = true;
    for (auto& t : threads) t.join();

    // The queues drain after the new login.
    std::map<std::string, int> arrived;
    auto countArrived = [&] {
        arrived.clear();
        for (const FakeFrame& f : device.Frames())
            if (auto id = FindAttribute(f.body(), "reqid")) ++arrived["<R reqid=\"" + *id + "\"/>"];
    };
    auto sentOrFailed = [&](int code) {
        std::set<std::string> out;
        for (const std::string& text : LinkTexts(code))
            if (auto id = FindAttribute(text, "reqid")) out.insert("<R reqid=\"" + *id + "\"/>");
        return out;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto sent = sentOrFailed(LINK_EVENT_REQUEST_SENT), failed = sentOrFailed(LINK_EVENT_SEND_FAILED);
            return std::all_of(accepted.begin(), accepted.end(),
                               [&](const std::string& b) { return sent.count(b) || failed.count(b); });
        },
        kLongWaitMs))
        << accepted.size() << " accepted, " << sentOrFailed(LINK_EVENT_REQUEST_SENT).size() << " sent, "
        << sentOrFailed(LINK_EVENT_SEND_FAILED).size() << " failed";
    plat::SleepMs(1000);  // the last ones sent are still on their way
    countArrived();
    const auto sent = sentOrFailed(LINK_EVENT_REQUEST_SENT), failed = sentOrFailed(LINK_EVENT_SEND_FAILED);
    // Sent before the reboot's reset, on the first connection, and not seen by the device.
    const auto firstConn = device.Connections().front();
    int cutOff = 0;
    for (const std::string& b : accepted) {
        SCOPED_TRACE(b);
        EXPECT_LE(arrived[b], 1) << "arrived twice";
        if (arrived[b] == 1) continue;
        if (failed.count(b)) continue;
        EXPECT_TRUE(sent.count(b)) << "neither arrived nor reported";
        ++cutOff;
    }
    // What a reset can swallow is what the sockets held: a few small requests.
    EXPECT_LE(cutOff, 40);
    EXPECT_EQ(ConnEnd::DeviceReset, firstConn.end);
    EXPECT_GT(accepted.size(), 40u);
}

// A reset of the device in the middle of a transfer: each transfer ends with its result event,
// except an in-band download over a link that comes back, which asks again from the bytes it
// holds and completes. No upload goes on over the new link as if nothing had happened.
TEST_F(LinkFaultTest, ResetDuringAnInBandTransferEndsItWithItsResult) {
    HangGuard guard("ResetDuringAnInBandTransfer", 240000);
    struct Row {
        const char* name;
        bool upload;
        int reconnect;
        int event;  // the one result event
    } rows[] = {
        {"upload, link comes back", true, 1, LINK_EVENT_UPLOAD_FAILED},
        {"upload, link ends", true, 0, LINK_EVENT_UPLOAD_FAILED},
        {"download, link comes back", false, 1, LINK_EVENT_DOWNLOAD_OK},
        {"download, link ends", false, 0, LINK_EVENT_DOWNLOAD_FAILED},
    };
    constexpr size_t kPiece = 65536;
    const std::string data = RandomBytes(4 * kPiece + 77, 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reconnecting(row.reconnect);
        const size_t loginsBefore = device.LoginsAccepted();
        const int eventsBefore = Count(row.event);
        const int exitsBefore = Count(LINK_EVENT_LINK_EXIT);
        const int anyEndBefore = Count(LINK_EVENT_UPLOAD_OK) + Count(LINK_EVENT_UPLOAD_FAILED) +
                                 Count(LINK_EVENT_DOWNLOAD_OK) + Count(LINK_EVENT_DOWNLOAD_FAILED);
        WriteFile(upFile, data);
        WriteFile(local, "old");
        Connect();
        const int c = WaitForNthLogin(loginsBefore + 1);
        const size_t from = device.FrameCount();
        conn->pumpUploads = false;  // the reset comes between two bursts of upload chunks
        if (row.upload) {
            ASSERT_EQ(0, conn->UploadFile(7, upFile.c_str()));
            Next("SYSTEM_CONTROL_MESSAGE", "1022", from);
            ASSERT_TRUE(device.Send(c, TransferReply(1022, 0, 0, 1, 0)));
        } else {
            ASSERT_EQ(0, conn->DownloadFile(3, kRemote, local.c_str()));
            Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
            ASSERT_TRUE(device.Send(c, TransferReply(1023, 0, 0, 1, static_cast<long long>(data.size()))));
            ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
            ASSERT_TRUE(device.Send(c, MediaData(2, data.substr(0, kPiece), 0)));
            ASSERT_TRUE(device.Send(c, MediaData(2, data.substr(kPiece, kPiece), kPiece)));
            ASSERT_TRUE(WaitFor([&] { return conn->Param().m_nFileTransSize.load() == static_cast<int>(2 * kPiece); }));
        }
        ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
        // A device asked again after the reset answers from the position asked for.
        device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1023", [&](FakeDevice& dev, const FakeFrame& f) {
            const long long pos = std::stoll(FindAttribute(f.body(), "StartPos").value_or("0"));
            for (size_t p = static_cast<size_t>(pos); p < data.size(); p += kPiece)
                dev.Send(f.conn, MediaData(2, data.substr(p, kPiece), static_cast<long long>(p) - pos));
            dev.Send(f.conn, MediaData(2, "", 0, 0));
        });
        ASSERT_TRUE(device.Close(c, CloseMode::Reset));
        int c2 = 0;
        if (row.reconnect) {
            c2 = WaitForNthLogin(loginsBefore + 2);
            conn->pumpUploads = true;
            if (!row.upload) AdvanceTick(6000);  // the stalled download asks again
        } else {
            ASSERT_GE(sink.WaitForLink(LINK_EVENT_LINK_EXIT, exitsBefore + 1, kLongWaitMs), 0);
            ASSERT_TRUE(WaitFor([&] { return !conn->IsLinkRunning(); }, kLongWaitMs));
            conn->pumpUploads = true;
        }
        EXPECT_TRUE(WaitFor([&] { return Count(row.event) == eventsBefore + 1; }, kLongWaitMs));
        EXPECT_TRUE(WaitFor([&] { return conn->CheckTransferState(row.upload) == 101; }, kLongWaitMs)) << "idle";
        plat::SleepMs(500);
        const int anyEnd = Count(LINK_EVENT_UPLOAD_OK) + Count(LINK_EVENT_UPLOAD_FAILED) +
                           Count(LINK_EVENT_DOWNLOAD_OK) + Count(LINK_EVENT_DOWNLOAD_FAILED);
        EXPECT_EQ(anyEndBefore + 1, anyEnd) << "exactly one result event";
        if (row.upload && c2) {
            // The upload's cancel notice may follow; its data does not.
            EXPECT_EQ(0u, device.CountFrames(FakeDevice::OnConnection(c2, [](const FakeFrame& f) {
                return f.Is("MEDIA_DATA_MESSAGE", "1") && f.BodyAttr("DataLen").value_or("") != "-1";
            }))) << "no upload data on the new link";
        }
        if (!row.upload) {
            EXPECT_FALSE(Exists(local + ".tmp"));
            if (row.event == LINK_EVENT_DOWNLOAD_OK) {
                EXPECT_TRUE(ReadFile(local) == data);
            } else {
                EXPECT_EQ("old", ReadFile(local));
            }
        }
        device.RemoveHandler("SYSTEM_CONTROL_MESSAGE", "1023");
        conn->Stop(-1);
        plat::SetTickOffsetForTesting(0);
    }
}

// An upload and a download, with the failure event each ends with.
struct TransferRow {
    const char* name;
    bool upload;
    int event;
};
const TransferRow kTransferRows[] = {{"upload", true, LINK_EVENT_UPLOAD_FAILED},
                                     {"download", false, LINK_EVENT_DOWNLOAD_FAILED}};

// A transfer whose request went out but got no answer when the link ended for good (no
// reconnection) can get none any more: it ends with its failure event.
TEST_F(LinkFaultTest, TransferAwaitingItsAnswerEndsWithTheLink) {
    HangGuard guard("TransferAwaitingItsAnswerEndsWithTheLink", 120000);
    WriteFile(upFile, "data");
    for (const TransferRow& row : kTransferRows) {
        SCOPED_TRACE(row.name);
        Reconnecting(0);
        const size_t loginsBefore = device.LoginsAccepted();
        const int eventsBefore = Count(row.event);
        Connect();
        const int c = WaitForNthLogin(loginsBefore + 1);
        const size_t from = device.FrameCount();
        if (row.upload) {
            ASSERT_EQ(0, conn->UploadFile(7, upFile.c_str()));
            Next("SYSTEM_CONTROL_MESSAGE", "1022", from);
        } else {
            ASSERT_EQ(0, conn->DownloadFile(3, kRemote, local.c_str()));
            Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
        }
        ASSERT_TRUE(device.Close(c, CloseMode::Reset));
        EXPECT_TRUE(WaitFor([&] { return Count(row.event) == eventsBefore + 1; }, kLongWaitMs));
        EXPECT_EQ(101, conn->CheckTransferState(row.upload));
        conn->Stop(-1);
        EXPECT_EQ(eventsBefore + 1, Count(row.event));
    }
}

// The same over the separate transfer connection: the device resets the control link and the
// transfer connection with it; the transfer thread reports the failure.
TEST_F(LinkFaultTest, ResetDuringATransferOverItsOwnConnectionReportsTheFailure) {
    HangGuard guard("ResetDuringATransferOverItsOwnConnection", 240000);
    const std::string data = RandomBytes(3 * 1024 * 1024, 5);
    for (const TransferRow& row : kTransferRows) {
        SCOPED_TRACE(row.name);
        Reconnecting(1);
        const size_t loginsBefore = device.LoginsAccepted();
        const int eventsBefore = Count(row.event);
        WriteFile(upFile, data);
        WriteFile(local, "old");
        FakeTransfer::Script script;
        script.mode = row.upload ? FakeTransfer::Mode::Silent : FakeTransfer::Mode::Send;
        script.data = data;
        script.sendLimit = data.size() / 3;  // the device stops part way
        FakeTransfer peer;  // one per transfer
        ASSERT_TRUE(peer.Start(script));
        Connect();
        const int c = WaitForNthLogin(loginsBefore + 1);
        const size_t from = device.FrameCount();
        if (row.upload) {
            ASSERT_EQ(0, conn->UploadFile(7, upFile.c_str()));
            Next("SYSTEM_CONTROL_MESSAGE", "1022", from);
            ASSERT_TRUE(device.Send(c, TransferReply(1022, 0, peer.Port(), 0, 0)));
        } else {
            ASSERT_EQ(0, conn->DownloadFile(3, kRemote, local.c_str()));
            Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
            ASSERT_TRUE(device.Send(c, TransferReply(1023, 0, peer.Port(), 0, static_cast<long long>(data.size()))));
        }
        ASSERT_TRUE(WaitFor([&] { return peer.Accepted(); }, kLongWaitMs));
        const int progress = row.upload ? LINK_EVENT_UPLOAD_PROGRESS : LINK_EVENT_DOWNLOAD_PROGRESS;
        ASSERT_TRUE(WaitFor([&] { return Count(progress) > 0; }, kLongWaitMs)) << ::testing::PrintToString(sink.LinkCodes());
        ASSERT_TRUE(device.Close(c, CloseMode::Reset));
        peer.Stop();  // the transfer connection goes with the device
        WaitForNthLogin(loginsBefore + 2);
        EXPECT_TRUE(WaitFor([&] { return Count(row.event) == eventsBefore + 1; }, kLongWaitMs));
        EXPECT_TRUE(WaitFor([&] { return conn->CheckTransferState(row.upload) == 101; }, kLongWaitMs));
        if (!row.upload) {
            EXPECT_EQ("old", ReadFile(local));
            EXPECT_FALSE(Exists(local + ".tmp"));
        }
        conn->Stop(-1);
        conn.reset();
    }
}

// A reset while talk audio flows over the control link: the talk's threads end with the link, the
// talk is asked for again after the new login and its audio flows again; the logout afterwards
// leaves nothing running.
TEST_F(LinkFaultTest, ResetDuringATalk) {
    HangGuard guard("ResetDuringATalk", 120000);
    FakeTalk talk(device);
    TalkAnswer answer;
    answer.codec = "G711";
    talk.SetAnswer(answer);
    const int c = LogIn();
    ASSERT_EQ(0, conn->StartAudio(1, "", 0, AUDIO_G711U, 8000, 1, 0, nullptr, nullptr));
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        std::vector<char> block(640, 0x11);
        while (!stop) {
            conn->OnAudioFrame(AUDIO_PCM, block.data(), static_cast<int>(block.size()));
            plat::SleepMs(20);
        }
    });
    EXPECT_TRUE(device.WaitUntil([&] { return !talk.LinkPackets().empty(); }, kLongWaitMs));
    const size_t startsBefore = talk.StartRequests().size();
    ASSERT_TRUE(device.Close(c, CloseMode::Reset));
    const int c2 = WaitForNthLogin(2);
    EXPECT_TRUE(device.WaitUntil([&] { return talk.StartRequests().size() > startsBefore; }, kLongWaitMs))
        << "the talk is asked for again";
    EXPECT_TRUE(device.WaitUntil(
        [&] {
            return device.CountFrames(FakeDevice::OnConnection(c2, FakeDevice::Match("MEDIA_DATA_MESSAGE", "3"))) > 0;
        },
        kLongWaitMs))
        << "audio flows on the new link";
    stop = true;
    producer.join();
    EXPECT_EQ(0, conn->StopAudio());
}

}  // namespace
}  // namespace qxtest

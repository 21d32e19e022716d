// Files over the separate transfer connection and in-band on the control link, against the fake
// device and its transfer peer: exact bytes, progress and end events, stops that leave no
// temporary file, late messages after a stop, restarts after gaps, and silent devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "FakeTransfer.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "qxnetsdk/qx_events.h"
#include "session/FileTransportThread.h"
#include "transfer_test_support.h"

namespace qxtest {
namespace {

// Runs uploads and downloads against a fake device and checks the bytes on both sides, the events
// reported and what is left on disk. A test logs in, starts a transfer through StartUpload or
// StartDownload, and the reply it hands over picks the route: a port of a FakeTransfer peer, or
// in-band on the control link. From there events arrive on other threads, so tests wait on the
// recording sink or poll the connection rather than read state once. Frame counts are taken before
// an action, so that a later wait cannot be met by an older frame. The tick offset and the end
// wait are process-wide and have to be put back after use.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The fixed seed makes a run repeatable: the same n and seed give the same bytes. The contents
// include zero bytes and non-text values, so a path that treats file data as a C string would not
// pass the comparisons.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// Milliseconds a call takes.
template <class F>
long long TimeMs(F f) {
    // steady_clock is not touched by the tick offset that some tests shift, so a measured stop is
    // real elapsed time.
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// Checked against real time, so it has to stay far below the waits a stop interrupts, or a stop
// that merely sat one out would pass.
constexpr long long kBoundMs = 5000;  // a stop must return well within this
// An upper limit for waits on an end event, not a delay: it matters when the event fails to come.
constexpr int kLongWaitMs = 60000;
const char kRemote[] = "/mnt/rec/a.bin";

// Shared set-up for both routes. The in-band download tests derive from it, so a change here
// reaches them too.
class FileTransportTest : public SessionFixture {
protected:
    // The base set-up has to run first because it supplies conn and dir. The two paths are only
    // names at this point; a test that needs a file there writes it itself.
    void SetUp() override {
        SessionFixture::SetUp();
        conn->realFileThread = true;
        upFile = dir.File("up.bin");
        local = dir.File("down.bin");
    }
    // Restores the end wait to ten minutes (600000 ms) even when a test that shortened it stopped
    // early at a failed ASSERT.
    void TearDown() override {
        SetFileTransportEndWaitMs(10 * 60 * 1000);
        SessionFixture::TearDown();
    }
    // Requests the upload, waits until the device has seen request 1022, then sends the reply, so
    // the reply cannot overtake its request. A failed ASSERT ends only this helper; the calling
    // test runs on to its next check.
    void StartUpload(int c, const FakeMessage& reply) {
        const size_t from = device.FrameCount();
        ASSERT_EQ(0, conn->UploadFile(7, upFile.c_str()));
        Next("SYSTEM_CONTROL_MESSAGE", "1022", from);
        ASSERT_TRUE(device.Send(c, reply));
    }
    // The same handshake as StartUpload with request 1023. The reply carries the file length,
    // which a download needs and an upload leaves at 0.
    void StartDownload(int c, const FakeMessage& reply) {
        const size_t from = device.FrameCount();
        ASSERT_EQ(0, conn->DownloadFile(3, kRemote, local.c_str()));
        Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
        ASSERT_TRUE(device.Send(c, reply));
    }
    // 101 is the answer these tests take as no transfer running.
    bool Idle() { return conn->CheckTransferState(1) == 101; }
    // With no such event this gives an empty string, so a comparison fails normally where back()
    // on an empty list would be undefined.
    std::string LastText(int code) {
        const auto texts = LinkTexts(code);
        return texts.empty() ? std::string() : texts.back();
    }

    std::string upFile, local;
    FakeTransfer peer;
};

// ---------------------------------------------------------------------------------------------
// The separate transfer connection

TEST_F(FileTransportTest, UploadOverTheTransferConnectionIsExact) {
    // 2097275 bytes: 128 full blocks of 16384 and a rest of 123, so the short last block is
    // covered as well.
    const std::string data = RandomBytes(2 * 1024 * 1024 + 123, 1);
    WriteFile(upFile, data);
    FakeTransfer::Script script;
    script.endPiece = 5;  // the end message comes in pieces
    ASSERT_TRUE(peer.Start(script));
    const int c = LogIn();
    // The third argument is the peer's port and the fourth is 0 for this route. The in-band tests
    // pass port 0 and a fourth argument of 1.
    StartUpload(c, TransferReply(1022, 0, peer.Port(), 0, 0));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_UPLOAD_OK, 1, kLongWaitMs), 0);
    EXPECT_EQ(data.size(), peer.ReceivedLength());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two megabytes of binary data.
    EXPECT_TRUE(peer.Received() == data);
    EXPECT_EQ("<RESPONSE_PARAM\nFileType=\"7\"\nFileName=\"" + upFile + "\"\n/>", LastText(LINK_EVENT_UPLOAD_OK));
    const auto progress = LinkTexts(LINK_EVENT_UPLOAD_PROGRESS);
    // Rounds up: (2097275 + 16383) / 16384 = 129, one progress event for each block including the
    // short one.
    ASSERT_EQ((data.size() + 16383) / 16384, progress.size());
    EXPECT_EQ("<RESPONSE_PARAM start=\"" + std::to_string(data.size()) + "\" filesize=\"" +
                  std::to_string(data.size()) + "\"  \nLocalFileName=\"" + upFile + "\" RemoteFileName=\"\"   />",
              progress.back());
    // Polled, because the end event comes from the transfer thread and the test does not assume
    // that the state has changed by the time it sees the event.
    EXPECT_TRUE(WaitFor([&] { return Idle(); }));
    EXPECT_TRUE(LinkTexts(LINK_EVENT_UPLOAD_FAILED).empty());
    // Progress and end come from the transfer thread, not from the link thread.
    std::thread::id linkThread, endThread, progressThread;
    // Later events overwrite earlier ones, so the comparison below uses the thread of the last
    // event of each code.
    for (const SinkEvent& e : sink.Events()) {
        if (e.kind != SinkEvent::Link) continue;
        if (e.code == LINK_EVENT_REQUEST_SENT) linkThread = e.thread;
        if (e.code == LINK_EVENT_UPLOAD_OK) endThread = e.thread;
        if (e.code == LINK_EVENT_UPLOAD_PROGRESS) progressThread = e.thread;
    }
    EXPECT_NE(linkThread, endThread);
    EXPECT_EQ(progressThread, endThread);
}

// After the last byte the device's answer settles the result. The exact text, or a close with no
// text at all, counts as success; different text or a text cut off by the close counts as failure.
// The refused text is 18 characters long like the accepted one, so length alone cannot decide.
TEST_F(FileTransportTest, TheDevicesEndOfAnUploadDecides) {
    struct Case {
        const char* name;
        std::string reply;
        bool closeAfterReply;
        int event;
    } cases[] = {
        {"end message", "FILE TRANSPORT OK!", false, LINK_EVENT_UPLOAD_OK},
        {"close without error", "", true, LINK_EVENT_UPLOAD_OK},
        {"other text", "FILE TRANSPORT NO!", false, LINK_EVENT_UPLOAD_FAILED},
        {"short text, then close", "FILE TRANS", true, LINK_EVENT_UPLOAD_FAILED},
    };
    WriteFile(upFile, RandomBytes(40000, 2));
    const int c = LogIn();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh peer per case has its own script and port, while the control link stays logged
        // in across the cases.
        FakeTransfer p;
        FakeTransfer::Script script;
        script.endReply = k.reply;
        script.closeAfterReply = k.closeAfterReply;
        ASSERT_TRUE(p.Start(script));
        // Events pile up in the sink over the cases. The second success case starts with one
        // earlier event and so must wait for the second, or it would pass on the first case's
        // result.
        const int before = static_cast<int>(LinkTexts(k.event).size());
        StartUpload(c, TransferReply(1022, 0, p.Port(), 0, 0));
        ASSERT_GE(sink.WaitForLink(k.event, before + 1, kLongWaitMs), 0);
        // The next case starts an upload on the same connection, so this one has to be over first.
        ASSERT_TRUE(WaitFor([&] { return Idle(); }));
        p.Stop();
    }
}

TEST_F(FileTransportTest, DownloadOverTheTransferConnectionReplacesTheFile) {
    const std::string data = RandomBytes(3 * 1024 * 1024 + 7, 3);
    // An existing file shows that a finished download replaces the content instead of appending to
    // it or refusing.
    WriteFile(local, "old");
    FakeTransfer::Script script;
    script.mode = FakeTransfer::Mode::Send;
    script.data = data;
    ASSERT_TRUE(peer.Start(script));
    const int c = LogIn();
    // The last argument announces the length, 3145735 bytes here, and matches what the peer sends.
    StartDownload(c, TransferReply(1023, 0, peer.Port(), 0, static_cast<long long>(data.size())));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_DOWNLOAD_OK, 1, kLongWaitMs), 0);
    EXPECT_TRUE(ReadFile(local) == data);
    EXPECT_FALSE(Exists(local + ".tmp"));
    // The peer reads the closing answer on its own side, so Answer() is compared after the peer
    // has finished.
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_EQ("FILE TRANSPORT OK!", peer.Answer());
    EXPECT_EQ(std::string("<RESPONSE_PARAM\nRemoteFileName=\"") + kRemote + "\"\nLocalFileName=\"" + local +
                  "\"\n/>",
              LastText(LINK_EVENT_DOWNLOAD_OK));
    const auto progress = LinkTexts(LINK_EVENT_DOWNLOAD_PROGRESS);
    ASSERT_FALSE(progress.empty());
    EXPECT_NE(std::string::npos, progress.back().find("start=\"" + std::to_string(data.size()) + "\""));
    // Progress comes in steps of at most 4096 bytes, however much one receive took.
    long long last = 0;
    for (const std::string& p : progress) {
        // A missing start attribute becomes -1, which fails the rising check below rather than
        // passing as 0.
        const long long at = std::atoll(FindAttribute(p, "start").value_or("-1").c_str());
        ASSERT_GT(at, last) << p;
        ASSERT_LE(at - last, 4096) << p;
        last = at;
    }
    EXPECT_TRUE(WaitFor([&] { return Idle(); }));
}

// Three bytes are announced and three are sent, so the length gives no reason to fail; the changed
// marker has to be what rejects the download. The earlier file must survive, which means the
// received bytes may not go straight into it.
TEST_F(FileTransportTest, ABadMarkerFailsAndKeepsTheFile) {
    WriteFile(local, "old");
    FakeTransfer::Script script;
    script.mode = FakeTransfer::Mode::Send;
    script.data = "abc";
    script.marker = 0x31589158u;
    ASSERT_TRUE(peer.Start(script));
    const int c = LogIn();
    StartDownload(c, TransferReply(1023, 0, peer.Port(), 0, 3));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_DOWNLOAD_FAILED, 1, kLongWaitMs), 0);
    EXPECT_EQ("old", ReadFile(local));
    EXPECT_FALSE(Exists(local + ".tmp"));
    EXPECT_TRUE(LinkTexts(LINK_EVENT_DOWNLOAD_OK).empty());
}

TEST_F(FileTransportTest, AStopMidDownloadLeavesNoTemporaryFile) {
    WriteFile(local, "old");
    FakeTransfer::Script script;
    script.mode = FakeTransfer::Mode::Send;
    script.data = RandomBytes(1024 * 1024, 4);
    // Under a third of the 1048576 announced bytes arrive, so the download is still waiting for
    // data when the stop comes.
    script.sendLimit = 300000;  // then the device goes quiet
    ASSERT_TRUE(peer.Start(script));
    const int c = LogIn();
    StartDownload(c, TransferReply(1023, 0, peer.Port(), 0, 1024 * 1024));
    // Waiting for the count proves that data was taken in and makes the check for the temporary
    // file meaningful. Without it the stop could come before the file exists.
    ASSERT_TRUE(WaitFor([&] { return conn->Param().m_nFileTransSize.load() >= 300000; }));
    EXPECT_TRUE(Exists(local + ".tmp"));
    // The arguments -1, -2 stop a download in these tests; an upload is stopped with 0, 1.
    EXPECT_LT(TimeMs([&] { EXPECT_EQ(0, conn->StopFileTransfer(-1, -2)); }), kBoundMs);
    // Checked without waiting: the temporary file has to be gone by the time the stop returns.
    EXPECT_FALSE(Exists(local + ".tmp"));
    EXPECT_EQ("old", ReadFile(local));
    // On this route a stopped download still reports a failure. The in-band stop further down
    // expects no such event.
    EXPECT_GE(sink.WaitForLink(LINK_EVENT_DOWNLOAD_FAILED), 0);
    EXPECT_TRUE(LinkTexts(LINK_EVENT_DOWNLOAD_OK).empty());
}

// Covers three places where a transfer can hang: sending to a peer that does not read, waiting for
// the end message, and waiting for the first data. The stop or the logout has to break into that
// wait instead of sitting it out.
TEST_F(FileTransportTest, ASilentDeviceHoldsUpNeitherStopNorLogout) {
    struct Case {
        const char* name;
        FakeTransfer::Mode mode;
        bool download;
        bool logout;  // else the transfer's stop
    } cases[] = {
        {"upload, device reads nothing, stop", FakeTransfer::Mode::Silent, false, false},
        {"upload, no end message, logout", FakeTransfer::Mode::Receive, false, true},
        {"download, device sends nothing, logout", FakeTransfer::Mode::Silent, true, true},
    };
    WriteFile(upFile, RandomBytes(1024 * 1024, 5));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeTransfer p;
        FakeTransfer::Script script;
        script.mode = k.mode;
        // With no end text, the peer in Receive mode takes the file and then leaves the uploader
        // waiting.
        script.endReply.clear();
        ASSERT_TRUE(p.Start(script));
        // A logout case destroys the connection, so the third case needs a new one, with the real
        // file thread switched on as in SetUp. The second case goes on with the connection of the
        // first.
        if (!conn) {
            conn.reset(new TransferConnection(&sink, 1));
            conn->realFileThread = true;
        }
        const int c = LogIn();
        ASSERT_TRUE(WaitFor([&] { return conn->LinkState() >= 2; }));
        if (k.download) StartDownload(c, TransferReply(1023, 0, p.Port(), 0, 1000));
        else StartUpload(c, TransferReply(1022, 0, p.Port(), 0, 0));
        ASSERT_TRUE(WaitFor([&] { return p.Accepted(); }));
        // Once the peer has the whole file, what remains for the uploader is the wait for the end
        // message, which is the point this case wants to interrupt.
        if (k.mode == FakeTransfer::Mode::Receive) {
            ASSERT_TRUE(p.WaitDone());
        }
        // No event tells when the transfer thread has entered its wait, so a short pause gives it
        // time to get there.
        plat::SleepMs(300);
        if (k.logout) {
            // Destroying the connection is the logout. The time limit therefore also covers ending
            // its threads.
            EXPECT_LT(TimeMs([&] { conn.reset(); }), kBoundMs);
        } else {
            EXPECT_LT(TimeMs([&] { EXPECT_EQ(0, conn->StopFileTransfer(0, 1)); }), kBoundMs);
            EXPECT_TRUE(Idle());
        }
        EXPECT_FALSE(Exists(local + ".tmp"));
        p.Stop();
    }
}

TEST_F(FileTransportTest, TheWaitForTheEndMessageIsBounded) {
    // Shortens the wait for the whole process, so the timeout is reached in 300 ms; TearDown sets
    // it back.
    SetFileTransportEndWaitMs(300);
    WriteFile(upFile, RandomBytes(1000, 6));
    FakeTransfer::Script script;
    script.endReply.clear();  // takes the file, never answers
    ASSERT_TRUE(peer.Start(script));
    const int c = LogIn();
    StartUpload(c, TransferReply(1022, 0, peer.Port(), 0, 0));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_UPLOAD_FAILED, 1, kLongWaitMs), 0);
    EXPECT_TRUE(WaitFor([&] { return Idle(); }));
}

TEST_F(FileTransportTest, AThreadStartedBeforeThePortReAsksEveryFiveSeconds) {
    const int c = LogIn();
    (void)c;
    // The request is left unanswered on purpose, so the connection has learned no port when the
    // file thread starts.
    ASSERT_EQ(0, conn->DownloadFile(3, kRemote, local.c_str()));
    Next("SYSTEM_CONTROL_MESSAGE", "1023");
    // The port is not known yet: the thread asks again at once, then every 5000 ms.
    const size_t from = device.FrameCount();
    ASSERT_EQ(0, conn->StartRealFileThread());
    FakeFrame f = Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
    EXPECT_EQ(std::string("<REQUEST_PARAM\nFileName = \"") + kRemote + "\"\n/>", f.BodyContent());
    EXPECT_EQ("", f.sessionId());
    // Counted after the immediate request and before the clock moves, so that the next match has
    // to be the timed one.
    const size_t again = device.FrameCount();
    // Moves the tick clock past the 5000 ms interval, so the test does not have to sit through it.
    plat::SetTickOffsetForTesting(6000);
    Next("SYSTEM_CONTROL_MESSAGE", "1023", again);
    plat::SetTickOffsetForTesting(0);
    EXPECT_LT(TimeMs([&] { EXPECT_EQ(0, conn->StopFileTransfer(-1, -2)); }), kBoundMs);
}

// ---------------------------------------------------------------------------------------------
// In-band

// The upload data frames the device received, put together by their positions.
std::string Reassemble(const std::vector<FakeFrame>& frames) {
    // Places each chunk by its StartPos, so order does not matter and a missing chunk shows up as
    // zero bytes. The end marker has no data and changes nothing.
    std::string out;
    for (const FakeFrame& f : frames) {
        const size_t pos = std::stoul(f.BodyAttr("StartPos").value_or("0"));
        // The string has to grow first: replace() throws when pos lies beyond the end. A chunk of
        // 163840 bytes at position 163840 makes the length 327680.
        if (out.size() < pos + f.data.size()) out.resize(pos + f.data.size());
        out.replace(pos, f.data.size(), f.data);
    }
    return out;
}

TEST_F(FileTransportTest, InBandUploadIsExact) {
    // 1049575 bytes: six chunks of 163840 and a rest of 66535.
    const std::string data = RandomBytes(1024 * 1024 + 999, 7);
    WriteFile(upFile, data);
    const int c = LogIn();
    const size_t from = device.FrameCount();
    StartUpload(c, TransferReply(1022, 0, 0, 1, 0));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_UPLOAD_OK, 1, kLongWaitMs), 0);
    const auto chunks = device.WaitForFrames(
        [&](const FakeFrame& f) { return f.index >= from && f.Is("MEDIA_DATA_MESSAGE", "1"); },
        data.size() / 163840 + 2);
    // 1049575 / 163840 = 6, plus the short chunk and the end marker, gives 8 frames.
    ASSERT_EQ(data.size() / 163840 + 2, chunks.size());
    // The end marker is an empty frame positioned at the file's length.
    EXPECT_EQ("0", chunks.back().BodyAttr("DataLen").value_or(""));
    EXPECT_EQ(std::to_string(data.size()), chunks.back().BodyAttr("StartPos").value_or(""));
    EXPECT_TRUE(Reassemble(chunks) == data);
    // Full chunks, the last short one and the end marker differ in their tabs.
    const size_t n = chunks.size();
    // Full chunks indent with four tabs, the short one puts eight before the body tag and the end
    // marker five. The negative checks stop a deeper indent from passing as a shallower one.
    EXPECT_NE(std::string::npos, chunks[0].text.find("\n\t\t\t\tMsg_type"));
    EXPECT_EQ(std::string::npos, chunks[0].text.find("\t\t\t\t\t"));
    EXPECT_NE(std::string::npos, chunks[n - 2].text.find("\n\t\t\t\t\t\t\t\t<MESSAGE_BODY>"));
    EXPECT_NE(std::string::npos, chunks[n - 1].text.find("\n\t\t\t\t\t<MESSAGE_BODY>"));
    EXPECT_EQ(std::string::npos, chunks[n - 1].text.find("\t\t\t\t\t\t"));
    // Six events: the short chunk and the end marker report no progress, unlike the transfer
    // connection, where the last block counts too.
    EXPECT_EQ(data.size() / 163840, LinkTexts(LINK_EVENT_UPLOAD_PROGRESS).size());
    EXPECT_EQ("<upload start=\"163840\" filesize=\"" + std::to_string(data.size()) + "\" filename=\"" + upFile +
                  "\" />",
              LinkTexts(LINK_EVENT_UPLOAD_PROGRESS).front());
    EXPECT_TRUE(Idle());
}

// Plays the device's side of an in-band download by hand. Begin logs in and opens the transfer,
// then SendPieces and single messages set the pace. In those messages a data length of 0 means the
// end and -1 a cancel.
class InBandDownloadTest : public FileTransportTest {
protected:
    static constexpr size_t kPiece = 65536;
    void Begin(const std::string& data) {
        c = LogIn();
        StartDownload(c, TransferReply(1023, 0, 0, 1, static_cast<long long>(data.size())));
        // Returns once the local file is open, so a test starts from a download that is really
        // under way.
        ASSERT_TRUE(WaitFor([&] { return conn->FileOpen(); }));
    }
    // Sends the bytes from up to to, with a shorter last piece if needed. The offset is taken off
    // the reported position: after a restart at 65536, the byte at 65536 goes out as position 0.
    void SendPieces(const std::string& data, size_t from, size_t to, long long offset = 0) {
        for (size_t p = from; p < to; p += kPiece)
            ASSERT_TRUE(device.Send(c, MediaData(2, data.substr(p, std::min(kPiece, to - p)),
                                                 static_cast<long long>(p) - offset)));
    }
    int c = 0;
};

TEST_F(InBandDownloadTest, IsExactAndReplacesTheFile) {
    const std::string data = RandomBytes(2 * 1024 * 1024 + 5, 8);
    WriteFile(local, "old");
    Begin(data);
    SendPieces(data, 0, data.size());
    ASSERT_TRUE(device.Send(c, MediaData(2, "", static_cast<long long>(data.size()), 0)));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_DOWNLOAD_OK, 1, kLongWaitMs), 0);
    EXPECT_TRUE(ReadFile(local) == data);
    EXPECT_FALSE(Exists(local + ".tmp"));
    // 2097157 bytes make 32 full pieces and one of 5, so 33 progress events: here the short piece
    // counts.
    EXPECT_EQ((data.size() + kPiece - 1) / kPiece, LinkTexts(LINK_EVENT_DOWNLOAD_PROGRESS).size());
}

// The piece at 131072 arrives while 65536 bytes are held. It must not be written; the connection
// cancels the running transfer and asks for the rest from 65536.
TEST_F(InBandDownloadTest, AGapAsksAgainFromTheBytesHeld) {
    const std::string data = RandomBytes(6 * kPiece, 9);
    Begin(data);
    const size_t from = device.FrameCount();
    SendPieces(data, 0, kPiece);
    SendPieces(data, 2 * kPiece, 3 * kPiece);  // a gap
    FakeFrame cancel = Next("MEDIA_DATA_MESSAGE", "2", from);
    EXPECT_EQ("-1", cancel.BodyAttr("DataLen").value_or(""));
    FakeFrame again = Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
    EXPECT_NE(std::string::npos, again.BodyContent().find("StartPos=\"" + std::to_string(kPiece) + "\""));
    // The device counts from the position asked for.
    SendPieces(data, kPiece, data.size(), static_cast<long long>(kPiece));
    // The end is sent after all 393216 bytes are counted. It carries position 0, whereas the plain
    // download ends at the file's length, and both have to complete.
    ASSERT_TRUE(WaitFor([&] { return conn->Param().m_nFileTransSize.load() == static_cast<int>(data.size()); }));
    ASSERT_TRUE(device.Send(c, MediaData(2, "", 0, 0)));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_DOWNLOAD_OK, 1, kLongWaitMs), 0);
    EXPECT_TRUE(ReadFile(local) == data);
}

TEST_F(InBandDownloadTest, AStallAsksAgainAndRetriesAfterTenSeconds) {
    const std::string data = RandomBytes(3 * kPiece, 13);
    Begin(data);
    SendPieces(data, 0, kPiece);
    // The byte count has to settle before the clock moves, since the new request names it as its
    // start position.
    ASSERT_TRUE(WaitFor([&] { return conn->Param().m_nFileTransSize.load() == static_cast<int>(kPiece); }));
    const size_t from = device.FrameCount();
    plat::SetTickOffsetForTesting(6000);
    FakeFrame cancel = Next("MEDIA_DATA_MESSAGE", "2", from);
    EXPECT_NE(std::string::npos, cancel.text.find("Filename=\"" + std::string(kRemote) + "\"\n/>"));
    FakeFrame again = Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
    EXPECT_NE(std::string::npos, again.BodyContent().find("StartPos=\"" + std::to_string(kPiece) + "\""));
    const size_t retry = device.FrameCount();
    // 17000 is 11000 ms after the previous shift, just past the ten seconds. The first repeat was
    // left unanswered, which is why another is due.
    plat::SetTickOffsetForTesting(17000);
    Next("SYSTEM_CONTROL_MESSAGE", "1023", retry);
    plat::SetTickOffsetForTesting(0);
}

TEST_F(InBandDownloadTest, AnEarlyEndAsksAgain) {
    const std::string data = RandomBytes(3 * kPiece, 10);
    Begin(data);
    const size_t from = device.FrameCount();
    SendPieces(data, 0, kPiece);
    // An end after 65536 of 196608 bytes must count as a break in the transfer and not as
    // completion.
    ASSERT_TRUE(device.Send(c, MediaData(2, "", static_cast<long long>(kPiece), 0)));
    FakeFrame again = Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
    EXPECT_NE(std::string::npos, again.BodyContent().find("StartPos=\"" + std::to_string(kPiece) + "\""));
    EXPECT_TRUE(LinkTexts(LINK_EVENT_DOWNLOAD_OK).empty());
}

TEST_F(InBandDownloadTest, AStopLeavesTheOldFileAndLateMessagesAreIgnored) {
    const std::string data = RandomBytes(4 * kPiece, 11);
    WriteFile(local, "old");
    Begin(data);
    SendPieces(data, 0, 2 * kPiece);
    // Makes sure that the stop hits a download with 131072 bytes already written.
    ASSERT_TRUE(WaitFor([&] { return conn->Param().m_nFileTransSize.load() == static_cast<int>(2 * kPiece); }));
    EXPECT_EQ(0, conn->StopFileTransfer(-1, -2));
    EXPECT_FALSE(Exists(local + ".tmp"));
    // Late data, a late end and a late cancel.
    SendPieces(data, 2 * kPiece, 4 * kPiece);
    ASSERT_TRUE(device.Send(c, MediaData(2, "", 0, 0)));
    // A length of -1 is a cancel, which would report a failure if a download were still running.
    ASSERT_TRUE(device.Send(c, MediaData(2, "", 0, -1)));
    // A marker request: its reply proves the late messages were read before it.
    const size_t from = device.FrameCount();
    ASSERT_EQ(0, conn->RemoveFile("marker"));
    Next("SYSTEM_CONTROL_MESSAGE", "1024", from);
    // Leaves the link thread time to work through the late messages before the checks that nothing
    // has changed.
    plat::SleepMs(200);
    EXPECT_EQ("old", ReadFile(local));
    EXPECT_FALSE(Exists(local + ".tmp"));
    EXPECT_TRUE(LinkTexts(LINK_EVENT_DOWNLOAD_OK).empty());
    EXPECT_TRUE(LinkTexts(LINK_EVENT_DOWNLOAD_FAILED).empty());
}

TEST_F(InBandDownloadTest, ADeviceCancelKeepsTheOldFile) {
    const std::string data = RandomBytes(2 * kPiece, 12);
    WriteFile(local, "old");
    Begin(data);
    SendPieces(data, 0, kPiece);
    ASSERT_TRUE(device.Send(c, MediaData(2, "", 0, -1)));
    ASSERT_GE(sink.WaitForLink(LINK_EVENT_DOWNLOAD_FAILED, 1, kLongWaitMs), 0);
    // The failure text states how far the download got, 65536 of 131072 bytes, along with the
    // error code for a cancel by the device.
    EXPECT_EQ(std::string("<RESPONSE_PARAM\nRemoteFileName=\"") + kRemote + "\"\nLocalFileName=\"" + local +
                  "\" \n recv=" + std::to_string(kPiece) + ",all=" + std::to_string(data.size()) +
                  " ErrorCode=\"-3\"\n/>",
              LastText(LINK_EVENT_DOWNLOAD_FAILED));
    EXPECT_EQ("old", ReadFile(local));
    EXPECT_FALSE(Exists(local + ".tmp"));
}

}  // namespace
}  // namespace qxtest

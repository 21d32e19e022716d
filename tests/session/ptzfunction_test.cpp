// Framing on the control link: frames read and written over a socket pair, with the peer's side
// written by hand, byte for byte.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "qxnetsdk/qx_errors.h"
#include "session/PTZControlClass.h"
#include "test_util.h"

namespace {

const char kLabel[] = "127.0.0.1:30001";

// Shifting puts the low byte first whatever the byte order of the host: 0xF00001 becomes 01 00 F0
// 00.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The length is given apart from the payload, so a test can announce more than it sends, as in
// Frame(10, "abc"), or a length that is not valid at all.
std::string Frame(int32_t length, const std::string& payload) {
    return Le32(kLinkFrameMarker) + Le32(static_cast<uint32_t>(length)) + payload;
}

// The step of 7 alone would repeat after 26 bytes. The shift after each 251 bytes breaks that
// rhythm, so a block that is lost, doubled or swapped shows up in the comparison.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    return s;
}

// Both ends of a connected stream; the test writes and reads the peer's end by hand.
struct SocketPair {
    // A stream socket keeps no message boundaries, as on a real link. EXPECT is used because
    // gtest's ASSERT macros cannot be used in a constructor.
    SocketPair() { EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd)); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    int local() const { return fd[0]; }
    // Goes on after short writes. It blocks once the socket buffer is full, so large frames need a
    // reader running at the same time.
    void Write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd[1], bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<size_t>(n);
        }
    }
    // Writes in pieces of at most chunk bytes with a pause between them, so that the reader gets
    // them one by one.
    void WriteSlowly(const std::string& bytes, size_t chunk) {
        for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
            Write(bytes.substr(pos, chunk));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Blocks until n bytes have come, or returns what it has at the end of the stream or on an
    // error, so the caller's comparison fails instead of the helper.
    std::string Read(size_t n) {
        std::string out;
        char buf[4096];
        while (out.size() < n) {
            ssize_t got = read(fd[1], buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
    // Bytes already written can still be read at the local end, followed by the end of the stream.
    // The -1 stops the destructor from closing a descriptor number that may be in use again.
    void ClosePeer() {
        close(fd[1]);
        fd[1] = -1;
    }
    int fd[2] = {-1, -1};
};

// A link thread whose body is whatever the test gives it.
class TestLinkThread : public CIpcLinkThread {
public:
    TestLinkThread(CPTZControlClass* owner, std::function<int()> body)
        : CIpcLinkThread(owner), m_body(std::move(body)) {}
    int Thread() override {
        // Set before the body runs, so a test knows that the call is about to start. The result is
        // stored only after the body has returned.
        m_entered = true;
        m_result = m_body();
        return 0;
    }
    std::function<int()> m_body;
    std::atomic<bool> m_entered{false};
    // The start value means that the body has not returned yet.
    std::atomic<int> m_result{12345};
};

class LinkFramingTest : public ::testing::Test {
protected:
    LinkFramingTest() { m_conn.SetLabel(kLabel); }

    // One receive; the payload (when there is one) goes to *payload, the array is released.
    int Recv(SocketPair& pair, std::string* payload, int timeoutMs = 5000) {
        char* data = nullptr;
        const int r = m_conn.recv_with_header(pair.local(), &data, timeoutMs);
        // On 0 or an error the string is left as it was, so a reused one may still hold an earlier
        // payload.
        if (r > 0 && payload) payload->assign(data, static_cast<size_t>(r));
        if (r > 0) {
            // The array has one zero byte after the payload, which lets callers treat it as text;
            // the returned length does not count it.
            EXPECT_EQ(0, data[r]);
        }
        // The array is released whatever the result, since a time-out can hand one over too.
        // Deleting a null pointer does nothing.
        delete[] data;
        return r;
    }

    LogCapture m_log;
    CPTZControlClass m_conn{nullptr, 0};
};

TEST_F(LinkFramingTest, ReceiveResultsForWhatThePeerSent) {
    struct Case {
        const char* name;
        std::string wire;  // everything the peer sends before it closes
        int result;
        std::string payload;
        std::string logLine;  // empty: nothing but the frame
    };
    const std::string label = std::string(kLabel) + " recv_with_header() ";
    // Bytes before the marker are skipped and counted, including a marker that breaks off after
    // three bytes. The refused length 15728641 is 0xF00001, one above the largest accepted one. A
    // bad length gives -4 or -5, a closed link ERR_SOCKET_ERROR.
    const std::vector<Case> cases = {
        {"a frame", Frame(5, "hello"), 5, "hello", ""},
        {"three stray bytes first", "\x01\x02\x03" + Frame(5, "hello"), 5, "hello", label + "recv pack skip buffer size=3"},
        {"a broken marker first", std::string("\x58\x91\x58", 3) + Frame(2, "ok"), 2, "ok",
         label + "recv pack skip buffer size=3"},
        {"length 0", Frame(0, ""), -4, "", label + "recv bad len=0"},
        {"negative length", Frame(-7, "xxxxxxx"), -4, "", label + "recv bad len=-7"},
        {"length above the bound", Frame(0xF00001, "x"), -5, "", label + "recv bad len=15728641"},
        {"peer closes in the marker", std::string("\x58\x91", 2), ERR_SOCKET_ERROR, "",
         label + "recv flag failed, ret=0"},
        {"peer closes in the length", Le32(kLinkFrameMarker) + "\x05\x00", ERR_SOCKET_ERROR, "",
         label + "recv len failed. ret =0"},
        {"peer closes in the payload", Frame(10, "abcd"), ERR_SOCKET_ERROR, "", label + "recv data error, ret=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case keeps a line logged by an earlier case from satisfying this one.
        LogCapture log;
        SocketPair pair;
        pair.Write(c.wire);
        // Everything is written and closed before the receive starts. That works on one thread
        // because these frames are small enough for the socket buffer.
        pair.ClosePeer();
        std::string payload;
        EXPECT_EQ(c.result, Recv(pair, &payload));
        EXPECT_EQ(c.payload, payload);
        if (c.logLine.empty())
            EXPECT_FALSE(log.Contains("recv_with_header()")) << log.Text();
        else
            EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
    }
}

TEST_F(LinkFramingTest, LargestFrameIsAccepted) {
    SocketPair pair;
    const std::string payload = Pattern(0xF00000);
    // The 15 MB do not fit into the socket buffer, so the write has to run beside the receive or
    // both would wait forever.
    std::thread writer([&] { pair.Write(Frame(0xF00000, payload)); });
    std::string got;
    EXPECT_EQ(0xF00000, Recv(pair, &got, 20000));
    writer.join();
    // Compared inside EXPECT_TRUE so that a failure does not print both 15 MB strings.
    EXPECT_TRUE(got == payload);
}

TEST_F(LinkFramingTest, NextCallFindsTheFrameAfterARefusedLength) {
    SocketPair pair;
    // The refused frame has no payload, so only its 8 header bytes are used up. The second call
    // then skips the four bytes of junk and finds the next marker: a refused length does not end
    // the link.
    pair.Write(Frame(0xF00001, "") + "junk" + Frame(3, "abc"));
    std::string got;
    EXPECT_EQ(-5, Recv(pair, &got));
    EXPECT_EQ(3, Recv(pair, &got));
    EXPECT_EQ("abc", got);
    EXPECT_TRUE(m_log.Contains("recv pack skip buffer size=4")) << m_log.Text();
}

TEST_F(LinkFramingTest, FrameArrivingInSmallPiecesIsReassembled) {
    const std::string payload = Pattern(300);
    // The sizes cut the stream at different places. Two stray bytes come first, so pieces of 3
    // split the marker after its first byte, and pieces of 7 split the length after its first
    // byte.
    for (size_t chunk : {1, 3, 7}) {
        SCOPED_TRACE(chunk);
        SocketPair pair;
        // The count of 2 is needed because the first stray byte is zero and would otherwise end
        // the string.
        std::thread writer([&] { pair.WriteSlowly(std::string("\0\x01", 2) + Frame(300, payload), chunk); });
        std::string got;
        EXPECT_EQ(300, Recv(pair, &got, -1));
        writer.join();
        EXPECT_EQ(payload, got);
    }
}

TEST_F(LinkFramingTest, TimeOutReturnsZeroAndHandsOverTheCutPayload) {
    {
        SocketPair silent;
        EXPECT_EQ(0, Recv(silent, nullptr, 100));
    }
    SocketPair pair;
    pair.Write(Frame(10, "abc"));
    char* data = nullptr;
    // Ten bytes are announced and three arrive. The result is 0, just as on a silent link, but the
    // array is set and now belongs to the caller, who must delete it even though nothing complete
    // was received.
    EXPECT_EQ(0, m_conn.recv_with_header(pair.local(), &data, 300));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ("abc", std::string(data, 3));
    delete[] data;
}

TEST_F(LinkFramingTest, SendWritesMarkerLengthAndPayload) {
    SocketPair pair;
    EXPECT_EQ(3, m_conn.send_with_header(pair.local(), "abc", 3, 5000));
    // The literal is split because a and b are hex digits too and would be drawn into the last
    // \x00 escape. The result of 3 counts the payload without the 8 header bytes.
    EXPECT_EQ(std::string("\x58\x91\x58\x51\x03\x00\x00\x00" "abc", 11), pair.Read(11));
    // An empty payload can be sent and gives a bare header, although the receiving side refuses
    // length 0.
    EXPECT_EQ(0, m_conn.send_with_header(pair.local(), "", 0, 5000));
    EXPECT_EQ(std::string("\x58\x91\x58\x51\x00\x00\x00\x00", 8), pair.Read(8));
}

TEST_F(LinkFramingTest, LargeFrameRoundTrip) {
    SocketPair pair;
    // The extra 17 bytes leave a remainder for any even block size, so the last piece is a partial
    // one.
    const std::string payload = Pattern(3 * 1024 * 1024 + 17);
    std::atomic<int> sent{0};
    std::thread sender([&] {
        // The sender has its own object, so the two directions share nothing but the socket pair.
        CPTZControlClass peer(nullptr, 0);
        sent = peer.send_with_header(pair.fd[1], payload.data(), static_cast<int>(payload.size()), 20000);
    });
    std::string got;
    EXPECT_EQ(static_cast<int>(payload.size()), Recv(pair, &got, 20000));
    sender.join();
    EXPECT_EQ(static_cast<int>(payload.size()), sent.load());
    EXPECT_TRUE(got == payload);
}

TEST_F(LinkFramingTest, SendToAClosedPeerFailsWithoutSignal) {
    SocketPair pair;
    pair.ClosePeer();
    // Writing to a closed peer raises SIGPIPE by default, which would end the whole test program.
    // Reaching the next line shows that the call only reports the failure.
    const int r = m_conn.send_with_header(pair.local(), "abc", 3, 5000);
    EXPECT_EQ(-1, r);
    EXPECT_TRUE(m_log.Contains(std::string(kLabel) + " send_with_header(): send flag failed. ret=-1")) << m_log.Text();
}

// A stop request of the link thread ends a send or receive that waits, without a time-out.
TEST_F(LinkFramingTest, StopRequestEndsAWaitingCall) {
    struct Case {
        const char* name;
        std::string before;  // what the peer sends before the stop
        bool send;
    };
    const std::vector<Case> cases = {
        {"receive on a silent link", "", false},
        {"receive in the marker search", "\x01\x02", false},
        {"receive in the payload", Frame(100, "abc"), false},
        {"send into a full socket", "", true},
    };
    // Nobody reads the peer's end in the send case, so 8 MB fill the socket buffer and the call
    // has to wait.
    const std::string big = Pattern(8 * 1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        pair.Write(c.before);
        CPTZControlClass conn(nullptr, 0);
        // The body holds references to this round's variables, so the thread must have ended
        // before they go out of scope. The test hands the object to conn and does not delete it.
        auto* thread = new TestLinkThread(&conn, [&] {
            if (c.send) return conn.send_with_header(pair.local(), big.data(), static_cast<int>(big.size()), -1);
            char* data = nullptr;
            const int r = conn.recv_with_header(pair.local(), &data, -1);
            delete[] data;
            return r;
        });
        // The thread is set before it starts, so the waiting call can find the one whose stop
        // request it has to notice.
        conn.SetLinkThreadForTesting(thread);
        ASSERT_EQ(0, thread->Start());
        ASSERT_TRUE(qxtest::WaitFor([&] { return thread->m_entered.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // well inside a wait slice
        EXPECT_EQ(12345, thread->m_result.load()) << "the call ended before the stop";

        const auto stopped = std::chrono::steady_clock::now();
        thread->Stop();
        // The result is read only after the thread has ended. The wait of 10 seconds is longer
        // than the limit below, so a slow stop fails on its duration.
        ASSERT_TRUE(qxtest::WaitFor([&] { return thread->IsExitThread() != 0; }, 10000));
        const auto took = std::chrono::steady_clock::now() - stopped;
        // A stopped call returns 0, the same as a time-out, so the result alone does not tell the
        // two apart.
        EXPECT_EQ(0, thread->m_result.load());
        EXPECT_LT(took, std::chrono::seconds(3));
    }
}

}  // namespace

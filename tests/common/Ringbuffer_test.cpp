/*
 * Checks a packet ring and the buffer pool, first on one thread and then with one writer and one
 * reader thread. Packets are generated from a sequence number stored in their first four bytes, so
 * a reader can rebuild what it should have received and compare. A ring made with N slots holds at
 * most N - 1 unread packets, and a write beyond that drops the oldest. A reader that finds the
 * ring empty waits until the prebuffer count is reached. The single-threaded ring tests send the
 * library's log to a temporary directory, because several expectations are on its lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/Ringbuffer.h"
#include "common/debug_util.h"
#include "test_util.h"

namespace {

// Larger than the longest packet used (5000 bytes) plus the 8 zeros that Read appends, so a packet
// is cut only where a test passes a smaller size.
constexpr int kReaderBuffer = 102400;

// A packet whose bytes tell its sequence number.
std::vector<uint8_t> Packet(uint32_t seq, size_t length) {
    std::vector<uint8_t> p(length);
    // The value wraps at 256, and neighbouring packets differ by 7 in each patterned byte. A
    // packet shorter than 4 bytes carries no sequence number, so ReadSeq does not suit it.
    for (size_t i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(seq * 7 + i);
    if (length >= 4) memcpy(p.data(), &seq, 4);
    return p;
}

int32_t WritePacket(CRingBuffer& ring, uint32_t seq, size_t length, int type = 1) {
    // The time stamp is ten times the sequence number, so readers can check it without keeping a
    // list.
    const std::vector<uint8_t> p = Packet(seq, length);
    return ring.Write(p.data(), static_cast<int>(p.size()), type, seq * 10.0);
}

// Reads one packet; its sequence number, or -1 when nothing was read.
int64_t ReadSeq(CRingBuffer& ring, std::vector<uint8_t>& buf) {
    int type = -1;
    double ts = -1;
    const int32_t n = ring.Read(buf.data(), static_cast<int>(buf.size()), &type, &ts);
    // An empty ring, a waiting reader and an error all become -1. The 64-bit result keeps that
    // apart from every 32-bit sequence number.
    if (n <= 0) return -1;
    uint32_t seq;
    memcpy(&seq, buf.data(), 4);
    return seq;
}

class RingBufferTest : public testing::Test {
protected:
    void SetUp() override { DebugSetMode(1, m_dir.path().c_str()); }
    // Runs before m_dir is destroyed, so logging has moved away from the directory by then.
    void TearDown() override {
        DebugSetMode(0, nullptr);
        DebugSetLogDir(QX_DEFAULT_LOG_DIR);  // closes the test's log file
    }
    std::string Log() const {
        // Reads the whole directory again at each call, so a search can also match a line logged
        // earlier in the same test.
        std::string text;
        for (const std::string& name : m_dir.List()) text += qxtest::ReadFile(m_dir.File(name));
        return text;
    }

    qxtest::TempDir m_dir;
    std::vector<uint8_t> m_buf = std::vector<uint8_t>(kReaderBuffer);
};

TEST_F(RingBufferTest, NewRingReadsNothingUntilTheFirstWrite) {
    CRingBuffer ring(30);
    int type = 0;
    double ts = 0;
    EXPECT_EQ(0, ring.Read(m_buf.data(), kReaderBuffer, &type, &ts));
    EXPECT_EQ(0, ring.IsReadable());

    const std::vector<uint8_t> p = Packet(5, 160);
    ASSERT_EQ(0, ring.Write(p.data(), 160, 2, 1234.5));
    EXPECT_EQ(1, ring.GetCount());
    // The filler shows how far Read writes: 160 data bytes, zeros at 160 to 167, and byte 168
    // untouched.
    std::fill(m_buf.begin(), m_buf.end(), 0xEE);
    EXPECT_EQ(160, ring.Read(m_buf.data(), kReaderBuffer, &type, &ts));
    EXPECT_TRUE(std::equal(p.begin(), p.end(), m_buf.begin()));
    for (int i = 160; i < 168; ++i) EXPECT_EQ(0, m_buf[i]) << i;
    EXPECT_EQ(0xEE, m_buf[168]);
    EXPECT_EQ(2, type);
    EXPECT_EQ(1234.5, ts);
    EXPECT_EQ(0, ring.GetCount());

    // Empty again: the reader waits, and the next write (threshold 1) ends the wait.
    EXPECT_EQ(0, ring.Read(m_buf.data(), kReaderBuffer, &type, &ts));
    ASSERT_EQ(0, WritePacket(ring, 6, 20));
    EXPECT_EQ(6, ReadSeq(ring, m_buf));
}

TEST_F(RingBufferTest, FullRingDropsTheOldestPacket) {
    CRingBuffer ring(30);
    // 29 packets fill a ring of 30, since one slot always stays free.
    for (uint32_t seq = 1; seq <= 29; ++seq) ASSERT_EQ(0, WritePacket(ring, seq, 100));
    EXPECT_EQ(29, ring.GetCount());
    EXPECT_EQ(1, ring.IsFull());
    EXPECT_EQ(std::string::npos, Log().find("overflow"));

    ASSERT_EQ(0, WritePacket(ring, 30, 100));  // the thirtieth unread packet
    EXPECT_EQ(29, ring.GetCount());
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("CRingBuffer::Write(): m_pWrite == m_pRead, m_nReadCount=29, m_nMaxCount=30"));
    EXPECT_NE(std::string::npos, log.find("CRingBuffer,overflow buffer skip it 2"));

    // After packet 100 the 29 newest remain, so the oldest is 100 - 29 + 1 = 72. The lengths
    // differ from packet to packet, so slots are reused with other sizes.
    for (uint32_t seq = 31; seq <= 100; ++seq) ASSERT_EQ(0, WritePacket(ring, seq, 50 + seq));
    EXPECT_EQ(29, ring.GetCount());
    for (int64_t seq = 72; seq <= 100; ++seq) EXPECT_EQ(seq, ReadSeq(ring, m_buf));
    EXPECT_EQ(-1, ReadSeq(ring, m_buf));
}

TEST_F(RingBufferTest, AfterRunningEmptyTheReaderWaitsForThePrebufferCount) {
    CRingBuffer ring(30);
    // The call returns the count it applied. 100 is cut to 29, the most a ring of 30 can hold; a
    // higher threshold would never be reached.
    EXPECT_EQ(29, ring.SetPrebufferCount(100));
    EXPECT_EQ(3, ring.SetPrebufferCount(3));
    EXPECT_EQ(3, ring.GetPrebufferCount());
    // The first round starts from a new ring, the second from one that was read empty; both must
    // wait for three packets.
    for (uint32_t round = 0; round < 2; ++round) {
        const uint32_t base = round * 10;
        ASSERT_EQ(0, WritePacket(ring, base + 1, 40));
        ASSERT_EQ(0, WritePacket(ring, base + 2, 40));
        EXPECT_EQ(-1, ReadSeq(ring, m_buf));
        EXPECT_EQ(0, ring.IsReadable());
        double ts = 0;
        // Two packets are stored, yet the peek reports nothing while the reader waits.
        EXPECT_EQ(0, ring.PeekTimeStamp(&ts));
        ASSERT_EQ(0, WritePacket(ring, base + 3, 40));
        EXPECT_EQ(1, ring.IsReadable());
        EXPECT_EQ(1, ring.PeekTimeStamp(&ts));
        EXPECT_EQ((base + 1) * 10.0, ts);
        for (uint32_t seq = base + 1; seq <= base + 3; ++seq) EXPECT_EQ(seq, ReadSeq(ring, m_buf));
        EXPECT_EQ(-1, ReadSeq(ring, m_buf));  // empty: waits for three again
    }
}

TEST_F(RingBufferTest, ShortReaderBufferCutsThePacketAndNullReaderPeeksItsLength) {
    CRingBuffer ring(30);
    ASSERT_EQ(0, WritePacket(ring, 9, 2000));
    // With a null buffer the length is returned and the packet stays in the ring.
    EXPECT_EQ(2000, ring.Read(nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(1, ring.GetCount());
    EXPECT_NE(std::string::npos, Log().find("CRingBuffer,pBuffer == NULL"));
    EXPECT_EQ(0, ring.Read(m_buf.data(), 7, nullptr, nullptr));  // no room for the closing zeros
    EXPECT_EQ(1, ring.GetCount());

    std::fill(m_buf.begin(), m_buf.end(), 0xEE);
    // Eight of the 1000 bytes are kept for the closing zeros, which leaves 992 for data. The rest
    // of the packet is lost, as the count of 0 below shows. The logged need is 2000 + 8.
    EXPECT_EQ(992, ring.Read(m_buf.data(), 1000, nullptr, nullptr));
    const std::vector<uint8_t> p = Packet(9, 2000);
    EXPECT_TRUE(std::equal(p.begin(), p.begin() + 992, m_buf.begin()));
    for (int i = 992; i < 1000; ++i) EXPECT_EQ(0, m_buf[i]) << i;
    EXPECT_EQ(0xEE, m_buf[1000]);
    EXPECT_EQ(0, ring.GetCount());
    EXPECT_NE(std::string::npos, Log().find("CRingBuffer, not enough memory need 2008,but input only 1000!"));
}

// Slots keep their buffers; a longer packet or another type makes a slot change buffer. Each
// packet must come out whole (the sanitizers watch the copies).
TEST_F(RingBufferTest, SlotsChangeBuffersForLongerPacketsAndOtherTypes) {
    // Two slots hold one unread packet, so each write is read back at once and the same two slots
    // serve all 27 packets.
    CRingBuffer ring(2);
    const size_t lengths[] = {10, 200, 400, 109, 110, 3000, 1, 0, 5000};
    uint32_t seq = 0;
    for (size_t length : lengths) {
        for (int type : {1, 0, 7}) {
            ++seq;
            ASSERT_EQ(0, WritePacket(ring, seq, length, type));
            int gotType = -1;
            double ts = 0;
            // For length 0 the result equals that of an empty ring; the type and time stamp below
            // show that a packet was really taken.
            ASSERT_EQ(static_cast<int>(length), ring.Read(m_buf.data(), kReaderBuffer, &gotType, &ts));
            const std::vector<uint8_t> p = Packet(seq, length);
            EXPECT_TRUE(std::equal(p.begin(), p.end(), m_buf.begin())) << length;
            EXPECT_EQ(type, gotType);
            EXPECT_EQ(seq * 10.0, ts);
        }
    }
}

TEST_F(RingBufferTest, ZeroCopyWriteAndRead) {
    CRingBuffer ring(3);
    uint8_t* w = ring.LockWriteBuffer(100, 1);
    ASSERT_NE(nullptr, w);
    memset(w, 0x42, 100);
    uint8_t other[4];
    // A foreign pointer and an excessive length are both refused without giving up the lock, so
    // the correct commit after them still succeeds.
    EXPECT_EQ(-1, ring.UnLockWriteBuffer(other, 100, 1, 1.0));
    EXPECT_EQ(-1, ring.UnLockWriteBuffer(w, 1000, 1, 1.0));  // longer than the buffer handed out
    // The type given at the commit is the one stored: the buffer was requested for type 1, but the
    // reader gets 3.
    EXPECT_EQ(0, ring.UnLockWriteBuffer(w, 100, 3, 7.5));
    EXPECT_EQ(-1, ring.UnLockWriteBuffer(w, 100, 3, 7.5));  // already committed
    EXPECT_EQ(1, ring.GetCount());

    int length = -1, type = -1;
    double ts = 0;
    // The pointer leads to the packet inside the ring. The packet counts as unread until
    // UnLockReadBuffer, so the peeks below still see it.
    uint8_t* r = ring.LockReadBuffer(&length, &type, &ts);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(100, length);
    EXPECT_EQ(3, type);
    EXPECT_EQ(7.5, ts);
    EXPECT_EQ(0x42, r[99]);
    EXPECT_EQ(1, ring.GetCount());  // not consumed yet
    int peekType = 0;
    EXPECT_EQ(1, ring.PeekType(&peekType));
    EXPECT_EQ(3, peekType);
    EXPECT_EQ(100, ring.PeekFront(&ts));
    // A wrong pointer must not release the packet; the right one works once and is then refused.
    EXPECT_EQ(-1, ring.UnLockReadBuffer(other));
    EXPECT_EQ(0, ring.UnLockReadBuffer(r));
    EXPECT_EQ(-1, ring.UnLockReadBuffer(r));
    EXPECT_EQ(0, ring.GetCount());
    EXPECT_EQ(nullptr, ring.LockReadBuffer(&length, &type, &ts));
    EXPECT_EQ(0, length);

    // A full ring: the commit drops the oldest packet with its own line.
    ASSERT_EQ(0, WritePacket(ring, 1, 10));
    ASSERT_EQ(0, WritePacket(ring, 2, 10));
    // A buffer is handed out even though both usable places are taken. The oldest packet is
    // dropped at the commit, which leaves 2 and 3.
    w = ring.LockWriteBuffer(10, 1);
    ASSERT_NE(nullptr, w);
    const std::vector<uint8_t> p = Packet(3, 10);
    memcpy(w, p.data(), 10);
    EXPECT_EQ(0, ring.UnLockWriteBuffer(w, 10, 1, 30.0));
    EXPECT_EQ(2, ring.GetCount());
    EXPECT_NE(std::string::npos, Log().find("CRingBuffer overflow buffer skip it"));
    EXPECT_EQ(2, ReadSeq(ring, m_buf));
    EXPECT_EQ(3, ReadSeq(ring, m_buf));
}

TEST_F(RingBufferTest, ResetNameAndAFailedInit) {
    CRingBuffer ring(30);
    for (uint32_t seq = 1; seq <= 5; ++seq) ASSERT_EQ(0, WritePacket(ring, seq, 30));
    // Discards the five unread packets; the ring stays usable, and one new packet is enough to
    // read again.
    EXPECT_EQ(0, ring.Reset());
    EXPECT_EQ(0, ring.GetCount());
    EXPECT_EQ(-1, ReadSeq(ring, m_buf));
    ASSERT_EQ(0, WritePacket(ring, 6, 30));
    EXPECT_EQ(6, ReadSeq(ring, m_buf));

    EXPECT_STREQ("CRingBuffer", ring.Name());
    // An empty or null name leaves the current one in place, while a long one is cut to 99
    // characters.
    ring.SetName("");
    ring.SetName(nullptr);
    EXPECT_STREQ("CRingBuffer", ring.Name());
    ring.SetName(std::string(150, 'n').c_str());
    EXPECT_EQ(std::string(99, 'n'), ring.Name());

    // A ring without slots must refuse reads and writes instead of touching memory, until Init
    // gives it some.
    CRingBuffer empty(0);
    EXPECT_NE(std::string::npos, Log().find("CRingBuffer new RING_BUFFER_ITEM[0] return NULL"));
    EXPECT_EQ(RING_BUFFER_NO_MEMORY, WritePacket(empty, 1, 10));
    EXPECT_EQ(-1, ReadSeq(empty, m_buf));
    double ts = 1;
    // Even on failure the time stamp is written, so the caller does not keep the old 1.
    EXPECT_EQ(-1, empty.PeekFront(&ts));
    EXPECT_EQ(0, ts);
    EXPECT_EQ(nullptr, empty.LockWriteBuffer(10, 1));
    empty.Init(4);
    ASSERT_EQ(0, WritePacket(empty, 2, 10));
    EXPECT_EQ(2, ReadSeq(empty, m_buf));
}

// ---------------------------------------------------------------------------------------------
// The pool

TEST(BufferPoolTest, KeepsSixSparesAndFreesTheLowestAddressed) {
    CBufferPool pool;
    std::vector<uint8_t*> buffers;
    for (int i = 0; i < 7; ++i) {
        uint8_t* b = pool.GetBuffer(64);
        ASSERT_NE(nullptr, b);
        memset(b, i, 64 + 16);  // capacity + 16 bytes are the caller's
        buffers.push_back(b);
    }
    for (int i = 0; i < 6; ++i) pool.PutBuffer(buffers[i]);
    // The minimum is taken over the six spares already held. The seventh buffer is kept whatever
    // its address, and one of the earlier six makes room for it.
    const uint8_t* lowest = *std::min_element(buffers.begin(), buffers.begin() + 6);
    pool.PutBuffer(buffers[6]);

    std::set<uint8_t*> expected(buffers.begin(), buffers.end());
    // The pool has freed this buffer by now, so just its address is used.
    expected.erase(const_cast<uint8_t*>(lowest));
    std::vector<uint8_t*> got;
    for (int i = 0; i < 6; ++i) got.push_back(pool.GetBuffer(64));
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));  // lowest address first
    EXPECT_EQ(expected, std::set<uint8_t*>(got.begin(), got.end()));
    for (uint8_t* b : got) pool.PutBuffer(b);
    // Clear returns how many spares it freed, so the six just returned are counted once and a
    // second call finds none.
    EXPECT_EQ(6, pool.Clear());
    EXPECT_EQ(0, pool.Clear());
}

TEST(BufferPoolTest, GetFitBufferSearchesAndGetBufferReplacesASmallerSpare) {
    CBufferPool pool;
    uint8_t* small1 = pool.GetBuffer(16);
    uint8_t* small2 = pool.GetBuffer(16);
    uint8_t* large = pool.GetBuffer(500);
    pool.PutBuffer(small1);
    pool.PutBuffer(small2);
    pool.PutBuffer(large);
    // Takes large out of the pool, so that the two 16-byte spares are all that is left for the
    // next request.
    EXPECT_EQ(large, pool.GetFitBuffer(300));  // passes the smaller spares by

    // Only smaller spares: the lowest one is freed and a new buffer made.
    uint8_t* fresh = pool.GetBuffer(200);
    ASSERT_NE(nullptr, fresh);
    memset(fresh, 0x7E, 200 + 16);
    // One small spare was freed to make way for fresh and one remains. fresh and large are held by
    // the test, so Clear does not reach them.
    EXPECT_EQ(1, pool.Clear());
    pool.PutBuffer(fresh);
    pool.PutBuffer(large);
    EXPECT_EQ(2, pool.Clear());
}

// ---------------------------------------------------------------------------------------------
// One writer thread, one reader thread

struct Received {
    // The reader thread alone fills this, and the test looks at it after the join, so it needs no
    // lock.
    std::vector<int64_t> seqs;
    size_t corrupt = 0;
};

// Reads until the packet `last` arrives (or a generous time passes), checking every packet.
void ReadUntil(CRingBuffer& ring, uint32_t last, Received* out) {
    std::vector<uint8_t> buf(kReaderBuffer);
    // The time limit keeps a lost last packet from hanging the test; the reader then returns with
    // what it has.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        int type = -1;
        double ts = 0;
        const int32_t n = ring.Read(buf.data(), kReaderBuffer, &type, &ts);
        if (n <= 0) {
            std::this_thread::yield();
            continue;
        }
        uint32_t seq;
        memcpy(&seq, buf.data(), 4);
        // Rebuilds the packet from the number just read. The length runs from 4 to 400, so the
        // number always fits: packet 397 has 4 bytes again.
        const std::vector<uint8_t> p = Packet(seq, 4 + seq % 397);
        if (n != static_cast<int32_t>(p.size()) || !std::equal(p.begin(), p.end(), buf.begin()) ||
            type != static_cast<int>(seq % 3) || ts != seq * 10.0)
            ++out->corrupt;
        // Corrupt packets are recorded too, so the order checks see everything that was read.
        out->seqs.push_back(seq);
        if (seq == last) return;
    }
}

void WriteSeq(CRingBuffer& ring, uint32_t seq) {
    WritePacket(ring, seq, 4 + seq % 397, static_cast<int>(seq % 3));
}

// Runs writeAll on a writer thread while a reader thread reads up to packet count - 1.
Received Transfer(CRingBuffer& ring, uint32_t count, const std::function<void()>& writeAll) {
    Received got;
    // The reader stops at packet count - 1, so writeAll must end by writing it or the reader runs
    // to its time limit. Both threads are joined before got is returned.
    std::thread reader(ReadUntil, std::ref(ring), count - 1, &got);
    std::thread writer(writeAll);
    writer.join();
    reader.join();
    return got;
}

TEST(RingBufferThreadTest, PacedWriterLosesNothingAndDuplicatesNothing) {
    CRingBuffer ring(30);
    constexpr uint32_t kCount = 100000;
    const Received got = Transfer(ring, kCount, [&] {
        for (uint32_t seq = 0; seq < kCount; ++seq) {
            while (ring.IsFull()) std::this_thread::yield();
            // With a single writer the ring can only get emptier between the IsFull check and this
            // write, so nothing is dropped.
            WriteSeq(ring, seq);
        }
    });
    // Must come before the loop, which indexes seqs up to kCount.
    ASSERT_EQ(kCount, got.seqs.size());
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(i, got.seqs[i]);
    EXPECT_EQ(0u, got.corrupt);
}

// The writer writes the moment the reader has emptied the ring, which is when the reader sets
// its waiting flag: a packet written then must still be read, not wait for the next write.
TEST(RingBufferThreadTest, APacketWrittenAsTheReaderRunsEmptyIsRead) {
    CRingBuffer ring(30);
    constexpr uint32_t kCount = 200000;
    // kCount is no packet number, so it stands for "none stuck". The writer sets it, and it is
    // read after the join.
    uint32_t stuck = kCount;
    const Received got = Transfer(ring, kCount, [&] {
        for (uint32_t seq = 0; seq < kCount; ++seq) {
            WriteSeq(ring, seq);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Spins without yielding, so that the next write follows as closely as possible on the
            // read that emptied the ring.
            while (ring.GetCount() != 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    stuck = seq;
                    WriteSeq(ring, kCount - 1);  // releases the reader
                    return;
                }
            }
        }
    });
    EXPECT_EQ(kCount, stuck) << "packet " << stuck << " was never read";
    EXPECT_EQ(0u, got.corrupt);
}

TEST(RingBufferThreadTest, UnpacedWriterOnlyDropsOldPackets) {
    CRingBuffer ring(30);
    constexpr uint32_t kCount = 100000;
    const Received got = Transfer(ring, kCount, [&] {
        for (uint32_t seq = 0; seq < kCount; ++seq) WriteSeq(ring, seq);
    });
    ASSERT_FALSE(got.seqs.empty());
    // No later write can push out the last packet, so it must arrive however many were dropped
    // before it.
    EXPECT_EQ(kCount - 1, got.seqs.back());
    // Looks for a neighbour that is not greater than the one before it. Gaps are allowed, as in 3,
    // 4, 9; a repeat or a step back is not.
    EXPECT_TRUE(std::adjacent_find(got.seqs.begin(), got.seqs.end(), [](int64_t a, int64_t b) { return b <= a; }) ==
                got.seqs.end());  // in order, none twice
    // A drop that meets a read in progress must not hand the reader a mix of two packets.
    EXPECT_EQ(0u, got.corrupt);
}

}  // namespace

#include "audio/FixDatalen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Collects what the re-chunker hands on.
struct Sink {
    std::vector<std::vector<uint8_t>> units;
    std::vector<const void*> where;
    static int Callback(void* user, const void* data, int len, int flag) {
        auto* self = static_cast<Sink*>(user);
        EXPECT_EQ(0, flag);
        const auto* p = static_cast<const uint8_t*>(data);
        self->units.emplace_back(p, p + len);
        self->where.push_back(data);
        return 0;
    }
};

// A stream whose every byte tells its position, so that a lost, doubled or moved byte shows.
std::vector<uint8_t> Stream(size_t n) {
    std::vector<uint8_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return s;
}

// Feeds the blocks (InputData then OutputData, as the transcoder does) and checks that the units
// handed on are the stream cut into whole units, with the rest pending.
void ExpectWholeUnits(unsigned unit, const std::vector<size_t>& blocks) {
    size_t total = 0;
    for (size_t b : blocks) total += b;
    const std::vector<uint8_t> stream = Stream(total);

    Sink sink;
    CFixDatalen chunker(&sink, unit, &Sink::Callback);
    ASSERT_EQ(0, chunker.Init());
    size_t at = 0;
    for (size_t b : blocks) {
        chunker.InputData(stream.data() + at, static_cast<unsigned>(b));
        chunker.OutputData();
        at += b;
    }
    std::vector<uint8_t> out;
    for (const auto& u : sink.units) {
        EXPECT_EQ(unit, u.size());
        out.insert(out.end(), u.begin(), u.end());
    }
    const size_t whole = total / unit * unit;
    ASSERT_EQ(whole, out.size()) << "units handed on";
    EXPECT_TRUE(std::equal(out.begin(), out.end(), stream.begin())) << "the stream, in order";
    EXPECT_EQ(static_cast<int>(total - whole), chunker.Pending());
}

TEST(FixDatalen, HandsOnTheStreamInWholeUnits) {
    const std::vector<std::vector<size_t>> cases = {
        {640, 640, 640, 640, 640, 640, 640},  // the seventh block completes the first unit
        {4096},
        {8192, 4096},
        {1000, 3000, 5000, 7},
        {100, 4096, 4096},
        {4000, 4096, 96},
        {50000},                  // far more than the buffer holds
        {4480, 17000},            // a unit pending behind the start, then a large block
        {1, 4095, 4095, 1, 4096},
        {1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280, 1280},
        {3, 20477, 20480, 20481},
    };
    for (const auto& blocks : cases) {
        SCOPED_TRACE(::testing::PrintToString(blocks));
        ExpectWholeUnits(4096, blocks);
    }
}

TEST(FixDatalen, RandomBlockSizesLoseNothing) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<size_t> size(1, 30000);
    for (int round = 0; round < 20; ++round) {
        std::vector<size_t> blocks(40);
        for (size_t& b : blocks) b = size(rng);
        SCOPED_TRACE(round);
        ExpectWholeUnits(4096, blocks);
    }
}

TEST(FixDatalen, SeventhSmallBlockMakesTheFirstUnit) {
    const std::vector<uint8_t> block = Stream(640);
    Sink sink;
    CFixDatalen chunker(&sink, 4096, &Sink::Callback);
    ASSERT_EQ(0, chunker.Init());
    for (int i = 1; i <= 6; ++i) {
        chunker.InputData(block.data(), 640);
        chunker.OutputData();
        EXPECT_TRUE(sink.units.empty()) << i;
    }
    chunker.InputData(block.data(), 640);
    chunker.OutputData();
    EXPECT_EQ(1u, sink.units.size());
    EXPECT_EQ(384, chunker.Pending());
}

TEST(FixDatalen, WholeUnitsOfTheInputGoOnInPlace) {
    const std::vector<uint8_t> stream = Stream(8192 + 100);
    Sink sink;
    CFixDatalen chunker(&sink, 4096, &Sink::Callback);
    ASSERT_EQ(0, chunker.Init());

    chunker.InputData(stream.data(), 8192);
    chunker.OutputData();
    ASSERT_EQ(2u, sink.where.size());
    EXPECT_EQ(stream.data(), sink.where[0]);
    EXPECT_EQ(stream.data() + 4096, sink.where[1]);

    // With 100 bytes pending, a block of 8192 first completes that unit from a copy, then hands
    // the next whole unit on in place and keeps the last 100 bytes.
    std::vector<uint8_t> second = Stream(8192);
    chunker.InputData(stream.data() + 8192, 100);
    chunker.InputData(second.data(), 8192);
    ASSERT_EQ(4u, sink.where.size());
    EXPECT_NE(second.data(), sink.where[2]);
    EXPECT_EQ(second.data() + 3996, sink.where[3]);
    EXPECT_EQ(100, chunker.Pending());
}

TEST(FixDatalen, UnitZeroPassesEveryBlockAsItIs) {
    const std::vector<uint8_t> stream = Stream(1000);
    Sink sink;
    CFixDatalen chunker(&sink, 0, &Sink::Callback);
    ASSERT_EQ(0, chunker.Init());
    chunker.InputData(stream.data(), 7);
    chunker.InputData(stream.data() + 7, 993);
    chunker.OutputData();
    ASSERT_EQ(2u, sink.units.size());
    EXPECT_EQ(7u, sink.units[0].size());
    EXPECT_EQ(993u, sink.units[1].size());
    EXPECT_EQ(stream.data() + 7, sink.where[1]);
}

TEST(FixDatalen, WriteBufferLiesBehindThePendingBytes) {
    const std::vector<uint8_t> stream = Stream(100);
    Sink sink;
    CFixDatalen chunker(&sink, 4096, &Sink::Callback);
    EXPECT_EQ(nullptr, chunker.GetWriteBuffer(1)) << "no buffer before Init";
    ASSERT_EQ(0, chunker.Init());
    chunker.InputData(stream.data(), 100);
    uint8_t* at = chunker.GetWriteBuffer(1000);
    ASSERT_NE(nullptr, at);
    EXPECT_EQ(0, memcmp(at - 100, stream.data(), 100)) << "the pending bytes stand right before it";
    EXPECT_NE(nullptr, chunker.GetWriteBuffer(5 * 4096 - 100));
    EXPECT_EQ(nullptr, chunker.GetWriteBuffer(5 * 4096 - 99));
}

}  // namespace

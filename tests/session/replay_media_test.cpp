// Reassembly of playback media packets into frames, and the stream-parameter records of the
// playback replies, without a link.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeWire.h"
#include "session/ReplayMedia.h"

namespace qxtest {
namespace {

// Reads four bytes in the machine's own order, as Trailer writes them. The memcpy allows for an
// offset that is not a multiple of 4; at + 4 must not pass the end of the string.
uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v;
    memcpy(&v, s.data() + at, 4);
    return v;
}

// The time stamp starts at 0xF0000000, above the range of a signed 32-bit value. Index 40 gives
// 4026531880, which a signed conversion on the way to the double would turn negative.
FakeMediaPacket Packet(uint8_t type, uint16_t seq, uint32_t index, const std::string& data) {
    FakeMediaPacket p;
    p.packType = type;
    p.sequence = seq;
    p.frameIndex = index;
    p.data = data;
    p.timeStamp = 0xF0000000u + index;
    return p;
}

// A 2 MiB buffer of its own (so that the sanitizer sees a write past it) and the frames it gave.
class Assembler {
public:
    // The trailing parentheses zero the buffer, so a test never reads indeterminate bytes.
    Assembler() : m_buffer(new char[kReplayBufferSize]()) {}
    // Feeds one packet; the result of the reassembly.
    int Feed(const std::string& packet) {
        ReplayFrame frame;
        const int r = AssembleReplayPacket(m_buffer.get(), m_state, packet.data(), static_cast<int>(packet.size()),
                                           nullptr, &frame);
        // A result of 1 means a finished frame, 0 a packet taken in and -1 a dropped one; frame is
        // looked at for 1 alone.
        if (r == 1) {
            EXPECT_GE(frame.length, kMediaPacketHeaderSize + kReplayFrameTrailerSize);
            EXPECT_LE(frame.length, kReplayBufferSize);
            // The bytes are copied into a string of their own, so packets fed later cannot change
            // a frame already collected.
            frames.push_back({std::string(frame.data, static_cast<size_t>(frame.length)), frame.kind, frame.info});
        }
        return r;
    }
    int Feed(const FakeMediaPacket& p) { return Feed(MediaPacketBytes(p)); }

    struct Frame {
        std::string bytes;
        int kind;
        ReplayDataInfo info;
    };
    std::vector<Frame> frames;

private:
    std::unique_ptr<char[]> m_buffer;
    // Carried from one Feed to the next together with the buffer. A test that wants a fresh start
    // makes a new Assembler.
    ReplayAssembly m_state;
};

// The 16 bytes expected behind a frame's data. The frame's index is the third word and the index
// of the last key frame the fourth, so tests find them 8 and 4 bytes before the end of the frame.
std::string Trailer(uint32_t index, uint32_t lastKey) {
    std::string t(16, '\0');
    const uint32_t words[4] = {0x1A2B3C4D, 0, index, lastKey};
    memcpy(&t[0], words, 16);
    return t;
}

// Pack type 1 opens a frame, 0 continues it and 16 closes it, with sequences rising by one. The
// first two packets return 0 and the closing one 1.
TEST(ReplayAssembly, FrameInThreePacketsIsHandedOnOnceExactly) {
    Assembler a;
    FakeMediaPacket first = Packet(1, 7, 40, "first-");
    first.keyFrame = 1;
    FakeMediaPacket middle = Packet(0, 8, 40, "middle-");
    middle.keyFrame = 1;
    FakeMediaPacket last = Packet(16, 9, 40, "last");
    last.keyFrame = 1;
    EXPECT_EQ(0, a.Feed(first));
    EXPECT_EQ(0, a.Feed(middle));
    EXPECT_EQ(1, a.Feed(last));
    ASSERT_EQ(1u, a.frames.size());

    // The finished frame has one header in front: the first packet's, with pack type 17 as for a
    // whole frame and the sequence of the last packet, 9. The headers of the middle and last
    // packets are not in the output.
    FakeMediaPacket header = first;
    header.packType = 17;
    header.sequence = 9;
    header.data = "first-middle-last";
    header.dataLength = 6;  // the header is the first packet's
    EXPECT_EQ(MediaPacketBytes(header) + Trailer(40, 40), a.frames[0].bytes);
    // 20 header bytes, the three data parts of 6, 7 and 4 bytes and the 16 trailer bytes make 53.
    EXPECT_EQ(20u + 6 + 7 + 4 + 16, a.frames[0].bytes.size());
    EXPECT_EQ(0, a.frames[0].kind);
    EXPECT_EQ(1, a.frames[0].info.KeyFrame);
    EXPECT_EQ(static_cast<double>(0xF0000000u + 40), a.frames[0].info.TimeStamp);
}

TEST(ReplayAssembly, WholeFramePacketIsHandedOnAsItCame) {
    Assembler a;
    FakeMediaPacket p = Packet(17, 3, 9, "abc");
    p.stream = 1;
    const std::string bytes = MediaPacketBytes(p) + "tail";  // bytes behind the data travel along
    EXPECT_EQ(1, a.Feed(bytes));
    ASSERT_EQ(1u, a.frames.size());
    // The trailer follows the whole packet as fed, so the four bytes of "tail" stand between the
    // data and the trailer.
    EXPECT_EQ(bytes + Trailer(9, 9), a.frames[0].bytes);
    EXPECT_EQ(1, a.frames[0].kind);
    EXPECT_EQ(0, a.frames[0].info.KeyFrame);
}

// Frame 100 is a key frame, so 101 and 102 name 100 as their last key frame, 102 although it comes
// in two packets. A frame of stream 1 names its own index instead, here 55, key frame or not.
TEST(ReplayAssembly, LastKeyFrameIndexFollowsTheVideoStream) {
    Assembler a;
    FakeMediaPacket key = Packet(17, 1, 100, "k");
    key.keyFrame = 1;
    a.Feed(key);
    a.Feed(Packet(17, 2, 101, "p"));
    a.Feed(Packet(1, 3, 102, "p1"));
    a.Feed(Packet(16, 4, 102, "p2"));
    FakeMediaPacket audio = Packet(17, 5, 55, "a");
    audio.stream = 1;
    a.Feed(audio);
    ASSERT_EQ(4u, a.frames.size());
    const uint32_t expected[][2] = {{100, 100}, {101, 100}, {102, 100}, {55, 55}};
    for (size_t i = 0; i < 4; ++i) {
        const std::string& f = a.frames[i].bytes;
        // The last 8 bytes of a frame are the two index words of the trailer: its own index, then
        // that of the last key frame.
        EXPECT_EQ(expected[i][0], Le32(f, f.size() - 8)) << i;
        EXPECT_EQ(expected[i][1], Le32(f, f.size() - 4)) << i;
    }
}

// Each case gives the packets and the number of frames they must yield. A packet dropped for its
// frame index or pack type does not advance the expected sequence, which is why the packet after
// it repeats the number: 7, 8 (dropped), 8. A gap such as 8 to 10 ends the frame, and its last
// packet completes nothing.
TEST(ReplayAssembly, PacketsOutOfOrderOrOfAnotherFrameAreDropped) {
    struct Case {
        const char* what;
        std::vector<FakeMediaPacket> packets;
        size_t frames;
    } cases[] = {
        {"a gap in the middle loses the frame", {Packet(1, 7, 1, "a"), Packet(0, 8, 1, "b"), Packet(0, 10, 1, "c"),
                                                  Packet(16, 11, 1, "d")}, 0},
        {"a middle packet of another frame is dropped alone",
         {Packet(1, 7, 1, "a"), Packet(0, 8, 2, "x"), Packet(16, 8, 1, "b")}, 1},
        {"a last packet without a first one", {Packet(16, 1, 1, "a")}, 0},
        {"a middle packet after a whole frame", {Packet(17, 1, 1, "a"), Packet(0, 2, 1, "b"), Packet(16, 3, 1, "c")},
         1},
        {"an unknown pack type", {Packet(1, 1, 1, "a"), Packet(5, 2, 1, "b"), Packet(16, 2, 1, "c")}, 1},
        {"the sequence wraps at 65536", {Packet(1, 65535, 1, "a"), Packet(16, 0, 1, "b")}, 1},
    };
    // A new Assembler for each case, so no sequence or half-built frame carries over from the case
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Assembler a;
        for (const FakeMediaPacket& p : c.packets) a.Feed(p);
        EXPECT_EQ(c.frames, a.frames.size());
    }
    // The frame after the dropped packet of another frame carries only its own packets.
    Assembler a;
    a.Feed(Packet(1, 7, 1, "a"));
    a.Feed(Packet(0, 8, 2, "x"));
    a.Feed(Packet(16, 8, 1, "b"));
    ASSERT_EQ(1u, a.frames.size());
    // The data begins behind the 20-byte header; the "x" of the dropped packet would stand between
    // "a" and "b" if it had been taken in.
    EXPECT_EQ("ab", a.frames[0].bytes.substr(20, 2));
    EXPECT_EQ(20u + 2 + 16, a.frames[0].bytes.size());
}

// Packets a device must not send: each is dropped, and with it the frame being assembled, whose
// last packet then completes nothing; a frame started afresh comes through whole.
TEST(ReplayAssembly, BadPacketsAreDroppedWithTheFrameBeingAssembled) {
    const std::string chunk(65535, 'm');
    // The header announces 4 bytes of data while 3 follow. Setting dataLength replaces the length
    // that MediaPacketBytes would take from the data.
    FakeMediaPacket lying = Packet(0, 2, 1, "abc");
    lying.dataLength = 4;
    FakeMediaPacket lyingWhole = Packet(17, 2, 1, "abc");
    lyingWhole.dataLength = 65535;
    struct Case {
        const char* what;
        std::vector<std::string> before;  // packets after the first, taken in
        std::string bad;
    } cases[] = {
        {"empty packet", {}, std::string()},
        {"one byte", {}, std::string(1, '\x11')},
        {"a header less one byte", {}, MediaPacketBytes(Packet(17, 2, 1, "")).substr(0, 19)},
        {"a data length beyond the packet", {}, MediaPacketBytes(lying)},
        {"a whole frame whose data length lies", {}, MediaPacketBytes(lyingWhole)},
        {"a whole frame larger than the buffer", {}, MediaPacketBytes(Packet(17, 2, 1, std::string(kReplayBufferSize, 'w')))},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // A frame that grows past the buffer: behind the first packet 31 middle packets of 65535 bytes
    // fit with the trailer, the 32nd does not.
    Case grow{"a frame growing past the buffer", {}, std::string()};
    // Sequences 2 to 32 are the 31 packets that fit: 20 + 5 for "start" + 31 * 65535 + 16 =
    // 2031626 of 2097152 bytes. With the 32nd the header and data come to 2097145, which would
    // still fit, but the 16 trailer bytes bring it to 2097161. A check that forgot the trailer
    // would let this packet through.
    for (uint16_t seq = 2; seq < 33; ++seq) grow.before.push_back(MediaPacketBytes(Packet(0, seq, 1, chunk)));
    grow.bad = MediaPacketBytes(Packet(0, 33, 1, chunk));
    all.push_back(grow);

    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        Assembler a;
        EXPECT_EQ(0, a.Feed(Packet(1, 1, 1, "start")));
        for (const std::string& p : c.before) ASSERT_EQ(0, a.Feed(p));
        EXPECT_EQ(-1, a.Feed(c.bad));
        // The sequence the frame would have expected next: 2 when nothing came before the bad
        // packet, 33 for the growing frame. With the right number, the refusal below can come only
        // from the frame being lost, not from a gap.
        const uint16_t next = static_cast<uint16_t>(c.before.size() + 2);
        EXPECT_EQ(-1, a.Feed(Packet(16, next, 1, "end"))) << "the frame being assembled is gone";
        // An opening packet may carry any sequence, so the new frame starts at 1 again.
        EXPECT_EQ(0, a.Feed(Packet(1, 1, 2, "again")));
        EXPECT_EQ(1, a.Feed(Packet(16, 2, 2, "!")));
        ASSERT_EQ(1u, a.frames.size());
        EXPECT_EQ("again!", a.frames[0].bytes.substr(20, 6));
    }
    // The largest frame that fits is handed on whole.
    Assembler a;
    a.Feed(Packet(1, 1, 1, ""));
    // Room for data is 2097152 - 20 - 16 = 2097116 bytes. That holds 31 chunks, as 32 would need
    // 2097120, and leaves 65531 bytes for the last packet, so the frame ends exactly at the end of
    // the buffer.
    const int fitting = (kReplayBufferSize - 20 - 16) / 65535;
    for (int i = 0; i < fitting; ++i) ASSERT_EQ(0, a.Feed(Packet(0, static_cast<uint16_t>(2 + i), 1, chunk)));
    const int rest = kReplayBufferSize - 20 - 16 - fitting * 65535;
    EXPECT_EQ(1, a.Feed(Packet(16, static_cast<uint16_t>(2 + fitting), 1, std::string(rest, 'e'))));
    ASSERT_EQ(1u, a.frames.size());
    EXPECT_EQ(static_cast<size_t>(kReplayBufferSize), a.frames[0].bytes.size());
}

// ---------------------------------------------------------------------------------------------
// Stream-parameter records

// The text of a reply body whose root element carries the records.
std::string Body(const std::optional<std::string>& video, const std::optional<std::string>& audio) {
    return ReplayParamsReply(video, audio).body;
}

// The four raw bytes of the value in the machine's order, for placing into a record.
std::string Int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// An older audio record of n bytes: rate, bits, channels, the field at 48 and the one at 52.
std::string OlderAudio(int32_t rate, int32_t bits, int32_t channels, int32_t at48, size_t n = 56) {
    std::string t(n, '\0');
    t.replace(0, 4, "skip");
    t.replace(4, 32, std::string(32, 'H'));
    t.replace(36, 4, Int32(rate));
    t.replace(40, 4, Int32(bits));
    t.replace(44, 4, Int32(channels));
    t.replace(48, 4, Int32(at48));
    t.replace(52, 4, Int32(777));
    return t;
}

// The return value tells which records came: 2 both, 3 video, 4 audio, 0 none. The bits per sample
// at offset 260 count for validity when both records came; an audio record alone is valid even
// with 12 bits. The same info is used for each case, so flags left from the case before would
// show.
TEST(ReplayRecords, ParamsReplyKindsAndValidity) {
    ReplayStreamInfo info;
    std::string audio(276, '\0');
    audio.replace(260, 4, Int32(16));
    audio.replace(264, 4, Int32(1));
    std::string badAudio = audio;
    badAudio.replace(260, 4, Int32(12));
    const std::string video(536, 'v');
    struct Case {
        const char* what;
        std::string body;
        int kind, videoValid, audioValid;
    } cases[] = {
        {"both", Body(video, audio), 2, 1, 1},
        {"both, odd bits", Body(video, badAudio), 2, 1, 0},
        {"only video", Body(video, std::nullopt), 3, 1, 0},
        {"only audio", Body(std::nullopt, badAudio), 4, 0, 1},
        {"neither", Body(std::nullopt, std::nullopt), 0, 0, 0},
        {"no XML", "VideoParam=\"AAAA\"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.kind, ReadReplayParamsReply(c.body.c_str(), &info));
        EXPECT_EQ(c.videoValid, info.VideoValid);
        EXPECT_EQ(c.audioValid, info.AudioValid);
    }
    ASSERT_EQ(2, ReadReplayParamsReply(Body(video, audio).c_str(), &info));
    EXPECT_EQ(0, memcmp(&info.Video, video.data(), 536));
    EXPECT_EQ(1, info.Audio.Channels);
}

TEST(ReplayRecords, RecordsLongerThanTheirPlaceAreCutToIt) {
    const std::string huge(5000, 'z');
    ReplayStreamInfo info;
    ASSERT_EQ(2, ReadReplayParamsReply(Body(huge, huge).c_str(), &info));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&info);
    // The records fill bytes 36 to 847, as 536 + 276 = 812. Checking each byte of the structure
    // shows a copy that runs past its place, and that a single flag, at byte 32, is set.
    for (size_t i = 0; i < sizeof info; ++i) {
        const bool record = i >= 36 && i < 848;
        ASSERT_EQ(record ? 'z' : (i == 32 ? 1 : 0), bytes[i]) << i;
    }
    // The control reply converts a record of that length as the older layout.
    ASSERT_TRUE(ReadReplayControlParams(Body(huge, huge).c_str(), &info));
    EXPECT_EQ(0, info.Reserved2[0]);
}

TEST(ReplayRecords, ControlReplyPlacesCurrentRecordsAsTheyAreAndConvertsOlderOnes) {
    ReplayStreamInfo info;
    const std::string video(536, 'v'), audio(276, 'a');
    ASSERT_TRUE(ReadReplayControlParams(Body(video, audio).c_str(), &info));
    // Records of the current sizes are placed but not marked valid here, unlike in the params
    // reply.
    EXPECT_EQ(0, info.VideoValid);
    EXPECT_EQ(0, info.AudioValid);
    EXPECT_EQ(0, memcmp(&info.Video, video.data(), 536));
    EXPECT_EQ(0, memcmp(&info.Audio, audio.data(), 276));
    // Both records are needed: without the audio one the reading fails.
    EXPECT_FALSE(ReadReplayControlParams(Body(video, std::nullopt).c_str(), &info));

    // The older video record of 316 bytes.
    std::string t(316, '\0');
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a field copied
    // from a nearby wrong offset is noticed. Byte 40, for example, is 281 - 256 = 25.
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char>(i * 7 + 1);
    ASSERT_TRUE(ReadReplayControlParams(Body(t, audio).c_str(), &info));
    EXPECT_EQ(1, info.VideoValid);
    const unsigned char* v = reinterpret_cast<const unsigned char*>(&info.Video);
    // Compares n bytes at offset to of the converted record with those at offset from of the older
    // one.
    auto same = [&](size_t to, size_t from, size_t n) { return memcmp(v + to, t.data() + from, n) == 0; };
    EXPECT_TRUE(same(0, 4, 32));
    EXPECT_TRUE(same(256, 36, 4));
    EXPECT_TRUE(same(260, 40, 4));
    EXPECT_EQ(0, info.Video.Fields[2]) << "offset 264 stays 0";
    EXPECT_TRUE(same(268, 44, 4));
    EXPECT_TRUE(same(272, 52, 4));
    EXPECT_TRUE(same(276, 56, 256));
    EXPECT_TRUE(same(532, 312, 4));
    // The older head gives 32 bytes; the room behind it up to offset 256 stays zero.
    for (size_t i = 32; i < 256; ++i) ASSERT_EQ(0, v[i]) << i;

    // A short video record is placed as it is and not valid.
    ASSERT_TRUE(ReadReplayControlParams(Body(std::string(100, 's'), audio).c_str(), &info));
    EXPECT_EQ(0, info.VideoValid);
    EXPECT_EQ('s', info.Video.Head[0]);
    // Unused starts at offset 32 of the record, so this is offset 100, the first byte behind the
    // short record.
    EXPECT_EQ(0, info.Video.Unused[100 - 32]);
}

// The refused records of 56 bytes have one bad value each: a rate of 44100 or 7000, 8 or 12 bits,
// 0 or 9 channels, or a zero at 48. 300 bytes still pass as the older layout, while 55 bytes, one
// short of it, do not.
TEST(ReplayRecords, OlderAudioRecordValidity) {
    struct Case {
        std::string record;
        int valid;
    } cases[] = {
        {OlderAudio(8000, 16, 2, 1), 1},   {OlderAudio(44100, 16, 2, 1), 0}, {OlderAudio(48000, 32, 8, 5), 1},
        {OlderAudio(8000, 8, 1, 1), 0},    {OlderAudio(8000, 12, 1, 1), 0},  {OlderAudio(8000, 16, 0, 1), 0},
        {OlderAudio(8000, 16, 9, 1), 0},   {OlderAudio(8000, 16, 1, 0), 0},  {OlderAudio(7000, 16, 1, 1), 0},
        {OlderAudio(8000, 16, 2, 1, 300), 1},
        {std::string(55, 'x'), 0},
    };
    const std::string video(536, 'v');
    for (const Case& c : cases) {
        ReplayStreamInfo info;
        ASSERT_TRUE(ReadReplayControlParams(Body(video, c.record).c_str(), &info));
        // The record in Base64 tells which case failed, as the cases have no names.
        EXPECT_EQ(c.valid, info.AudioValid) << Base64(c.record);
    }
    ReplayStreamInfo info;
    // The values 777 and 9 differ so that the swap shows: the field at 52 comes before the one at
    // 48 in the converted record.
    ASSERT_TRUE(ReadReplayControlParams(Body(video, OlderAudio(8000, 16, 2, 9)).c_str(), &info));
    EXPECT_EQ(8000, info.Audio.SampleRate);
    EXPECT_EQ(16, info.Audio.BitsPerSample);
    EXPECT_EQ(2, info.Audio.Channels);
    EXPECT_EQ(777, info.Audio.Extra[0]) << "offset 268 from 52";
    EXPECT_EQ(9, info.Audio.Extra[1]) << "offset 272 from 48";
    EXPECT_EQ(std::string(32, 'H'), std::string(reinterpret_cast<const char*>(info.Audio.Head), 32));
}

}  // namespace
}  // namespace qxtest

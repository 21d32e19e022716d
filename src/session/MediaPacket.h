// The header in front of every media packet on the control link: the playback packets the device
// sends and the talk audio the library sends. 20 bytes, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "media packets are read and written in place");

struct MediaPacketHeader {
    uint32_t TimeStamp;   // time stamp of the frame
    uint32_t TimeStamp2;  // talk writes the same value as TimeStamp; playback does not read it
    uint16_t Sequence;    // packet number: the packets of a frame are consecutive, wrapping at 65536
    uint16_t DataLength;  // data bytes behind the header in this packet
    uint8_t PackType;     // kPackWhole, kPackFirst, kPackMiddle or kPackLast
    uint8_t KeyFrame;     // 1 key frame
    uint8_t Stream;       // kMediaStreamVideo, or another stream (talk writes kMediaStreamAudio)
    uint8_t Reserved;     // not read; talk writes 1
    uint32_t FrameIndex;  // number of the frame the packet belongs to
};

constexpr int kMediaPacketHeaderSize = 20;
static_assert(sizeof(MediaPacketHeader) == kMediaPacketHeaderSize, "MediaPacketHeader is 20 bytes");
static_assert(offsetof(MediaPacketHeader, TimeStamp2) == 4 && offsetof(MediaPacketHeader, Sequence) == 8 &&
                  offsetof(MediaPacketHeader, DataLength) == 10 && offsetof(MediaPacketHeader, PackType) == 12 &&
                  offsetof(MediaPacketHeader, KeyFrame) == 13 && offsetof(MediaPacketHeader, Stream) == 14 &&
                  offsetof(MediaPacketHeader, Reserved) == 15 && offsetof(MediaPacketHeader, FrameIndex) == 16,
              "MediaPacketHeader layout");

// Pack types.
constexpr uint8_t kPackMiddle = 0;  // a middle packet of a frame
constexpr uint8_t kPackFirst = 1;   // the first packet of a frame
constexpr uint8_t kPackLast = 16;   // the last packet of a frame
constexpr uint8_t kPackWhole = 17;  // a whole frame in one packet

// Stream bytes.
constexpr uint8_t kMediaStreamVideo = 0;
constexpr uint8_t kMediaStreamAudio = 1;

// The 20-byte header at the start of every media packet on the control link: playback packets
// from the device and the talk audio packets the library sends. Little-endian on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MediaPacketHeader {
    uint32_t timeStamp;   // time stamp of the frame
    uint32_t timeStamp2;  // the talk path writes the same value; playback does not read it
    uint16_t sequence;    // packet number; consecutive within a frame, wrapping at 65536
    uint16_t dataLength;  // data bytes following the header in this packet
    uint8_t packType;     // kMediaPackWhole, kMediaPackFirst, kMediaPackMiddle, kMediaPackLast
    uint8_t keyFrame;     // 1 key frame
    uint8_t stream;       // 0 video; the talk path writes 1 for audio
    uint8_t reserved;     // the talk path writes 1
    uint32_t frameIndex;  // number of the frame the packet belongs to
};
#pragma pack(pop)
static_assert(sizeof(MediaPacketHeader) == 20, "MediaPacketHeader is 20 bytes on the wire");
static_assert(offsetof(MediaPacketHeader, sequence) == 8 && offsetof(MediaPacketHeader, dataLength) == 10 &&
                  offsetof(MediaPacketHeader, packType) == 12 && offsetof(MediaPacketHeader, frameIndex) == 16,
              "MediaPacketHeader layout");

constexpr uint8_t kMediaPackWhole = 17;
constexpr uint8_t kMediaPackFirst = 1;
constexpr uint8_t kMediaPackMiddle = 0;
constexpr uint8_t kMediaPackLast = 16;

// Writes and reads the header's 20 bytes in wire order (little-endian), whatever the host's order.
void WriteMediaPacketHeader(uint8_t* out, const MediaPacketHeader& h);
MediaPacketHeader ReadMediaPacketHeader(const uint8_t* in);

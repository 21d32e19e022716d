/*
 * Converts the packet header between its struct and its 20 wire bytes field by field, using shifts
 * on single bytes, so neither host byte order nor padding matters.
 */
#include "session/MediaPacketHeader.h"

namespace {
void Put16(uint8_t* p, uint16_t v) {
    // 0x1234 is stored as 0x34, 0x12.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v));
    Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The high half is widened first; as a promoted int, 0x8000 << 16 would reach the sign bit.
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }
}  // namespace

// Both functions need 20 accessible bytes, at any alignment.
void WriteMediaPacketHeader(uint8_t* out, const MediaPacketHeader& h) {
    Put32(out, h.timeStamp);
    Put32(out + 4, h.timeStamp2);
    Put16(out + 8, h.sequence);
    Put16(out + 10, h.dataLength);
    out[12] = h.packType;
    out[13] = h.keyFrame;
    out[14] = h.stream;
    out[15] = h.reserved;
    Put32(out + 16, h.frameIndex);
}

MediaPacketHeader ReadMediaPacketHeader(const uint8_t* in) {
    MediaPacketHeader h;
    h.timeStamp = Get32(in);
    h.timeStamp2 = Get32(in + 4);
    h.sequence = Get16(in + 8);
    h.dataLength = Get16(in + 10);
    h.packType = in[12];
    h.keyFrame = in[13];
    h.stream = in[14];
    h.reserved = in[15];
    h.frameIndex = Get32(in + 16);
    return h;
}

// The media packet header of playback and talk, and the names the playback code reads it by.
#pragma once

#include "session/MediaPacketHeader.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "media packets are read and written in place");

constexpr int kMediaPacketHeaderSize = static_cast<int>(sizeof(MediaPacketHeader));

// Pack types.
constexpr uint8_t kPackMiddle = kMediaPackMiddle;  // a middle packet of a frame
constexpr uint8_t kPackFirst = kMediaPackFirst;    // the first packet of a frame
constexpr uint8_t kPackLast = kMediaPackLast;      // the last packet of a frame
constexpr uint8_t kPackWhole = kMediaPackWhole;    // a whole frame in one packet

// Stream bytes.
constexpr uint8_t kMediaStreamVideo = 0;
constexpr uint8_t kMediaStreamAudio = 1;

// Playback media from the device: the reassembly of media packets into whole frames in the
// connection's buffer, and the stream-parameter record read from the playback replies.
#pragma once

#include <cstdint>

#include "qxnetsdk/qx_callbacks.h"
#include "qxnetsdk/qx_transfer.h"
#include "session/MediaPacket.h"

// The reassembly buffer of a connection.
constexpr int kReplayBufferSize = 0x200000;

// The trailer behind every frame handed to the host.
constexpr uint32_t kReplayFrameMarker = 0x1A2B3C4D;
struct ReplayFrameTrailer {
    uint32_t Marker;             // kReplayFrameMarker
    uint32_t Reserved;           // 0
    uint32_t FrameIndex;         // the frame's index
    uint32_t LastKeyFrameIndex;  // video: the latest key frame's index; other streams: FrameIndex
};
constexpr int kReplayFrameTrailerSize = 16;
static_assert(sizeof(ReplayFrameTrailer) == kReplayFrameTrailerSize, "ReplayFrameTrailer is 16 bytes");

// Kinds of the parameter records handed with ReplayStreamInfo.
constexpr int kReplayKindVideoAndAudio = 2;
constexpr int kReplayKindVideo = 3;
constexpr int kReplayKindAudio = 4;

// What is being assembled in a buffer.
struct ReplayAssembly {
    int32_t fill = 0;                // bytes of the frame being assembled, its header included; 0 none
    uint32_t lastKeyFrameIndex = 0;  // index of the latest video key frame
};

// A frame ready for the host: its bytes (header, data, trailer) in the buffer.
struct ReplayFrame {
    const char* data = nullptr;
    int length = 0;
    int kind = 0;  // the stream byte
    ReplayDataInfo info{};
};

// Takes one media packet (header and data, length bytes) into buffer, which holds
// kReplayBufferSize bytes. 1: the packet completed a frame, described by *frame; 0: taken in as a
// part of a frame; -1: dropped (logged under logObject). A packet shorter than its header, one
// whose data length passes its end, or one that would carry the frame past the buffer is dropped
// together with the frame being assembled; a packet out of order or of another frame is dropped
// alone.
int AssembleReplayPacket(char* buffer, ReplayAssembly& state, const char* packet, int length, const void* logObject,
                         ReplayFrame* frame);

// The parameter reply (NVR_REPLAY_MESSAGE 3012) body: fills a zeroed *info and returns its kind, or
// 0 when the body does not parse or its root element has neither VideoParam nor AudioParam.
int ReadReplayParamsReply(const char* body, ReplayStreamInfo* info);
// The body of an accepted playback control reply: true, with *info filled (older, shorter device
// records converted), when its root element carries both VideoParam and AudioParam.
bool ReadReplayControlParams(const char* body, ReplayStreamInfo* info);

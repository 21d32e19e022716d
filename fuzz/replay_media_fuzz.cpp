// Feeds playback media packets to the reassembly, as the link thread hands them on, and checks every
// frame it completes; then reads the input as the body of the two playback replies.
//
// Input: records of a little-endian 16-bit length n, a byte k and n bytes; the packet is those n
// bytes followed by k * 16384 zero bytes (so that short inputs reach frames of several MiB).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "session/ReplayMedia.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

void CheckFrame(const ReplayFrame& f, const char* buffer) {
    Check(f.data == buffer);
    Check(f.length >= kMediaPacketHeaderSize + kReplayFrameTrailerSize && f.length <= kReplayBufferSize);
    MediaPacketHeader h;
    memcpy(&h, f.data, sizeof h);
    ReplayFrameTrailer t;
    memcpy(&t, f.data + f.length - kReplayFrameTrailerSize, sizeof t);
    Check(h.packType == kPackWhole);
    Check(t.Marker == kReplayFrameMarker && t.Reserved == 0 && t.FrameIndex == h.frameIndex);
    Check(f.kind >= 0 && f.kind <= 255);
    Check(f.info.KeyFrame >= 0 && f.info.KeyFrame <= 255);
    // Every byte of the frame is readable.
    unsigned sum = 0;
    for (int i = 0; i < f.length; ++i) sum += static_cast<unsigned char>(f.data[i]);
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<char[]> buffer(new char[kReplayBufferSize]);
    ReplayAssembly state;
    std::vector<char> packet;
    size_t at = 0;
    while (at + 3 <= size) {
        const size_t n = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
        const size_t pad = static_cast<size_t>(data[at + 2]) * 16384;
        at += 3;
        const size_t take = n < size - at ? n : size - at;
        packet.assign(data + at, data + at + take);
        packet.resize(take + pad, 0);
        at += take;
        ReplayFrame frame;
        const int r = AssembleReplayPacket(buffer.get(), state, packet.data(), static_cast<int>(packet.size()), nullptr,
                                           &frame);
        Check(r >= -1 && r <= 1);
        Check(state.fill >= 0 && state.fill <= kReplayBufferSize - kReplayFrameTrailerSize);
        if (r == 1) CheckFrame(frame, buffer.get());
    }

    const std::string body(reinterpret_cast<const char*>(data), size);
    ReplayStreamInfo info;
    const int kind = ReadReplayParamsReply(body.c_str(), &info);
    Check(kind == 0 || kind == kReplayKindVideoAndAudio || kind == kReplayKindVideo || kind == kReplayKindAudio);
    Check(info.VideoValid <= 1 && info.AudioValid <= 1);
    if (ReadReplayControlParams(body.c_str(), &info)) Check(info.VideoValid <= 1 && info.AudioValid <= 1);
    for (unsigned char b : info.Reserved2) Check(b == 0);
    return 0;
}

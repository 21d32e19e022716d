/*
 * Turns media packets into complete frames inside a buffer the caller owns, and decodes the stream
 * parameters found in playback replies. Packets must be fed one at a time with the same buffer and
 * ReplayAssembly: the fill count lives in the state, while the frame index and the latest sequence
 * number live in the header at the start of the buffer. A finished frame gets a trailer and is
 * described by pointers into that buffer. The reply readers parse the XML, decode the Base64
 * attributes and copy them into a zeroed record, either unchanged or field by field from an older
 * layout.
 */
#include "session/ReplayMedia.h"

#include <tinyxml.h>

#include <climits>
#include <cstring>
#include <vector>

#include "common/TextCodec.h"
#include "common/debug_util.h"
#include "session/XMLUtil.h"

namespace {

const char kMediaFn[] = "CPTZControlClass::OnRecvMediaData";

// Drops the packet and the frame being assembled.
int DropWithFrame(ReplayAssembly& state, const void* logObject, const char* what, int length, int value) {
    QX_DEBUG(kMediaFn, logObject, "replay packet of %d bytes dropped with the frame being assembled: %s (%d)", length,
             what, value);
    // With fill at 0, later middle and last packets of this frame are refused until a first packet
    // starts a new one.
    state.fill = 0;
    return -1;
}

// Appends the trailer behind the frame's end and describes the frame; last is the packet that
// completed it.
void FinishFrame(char* buffer, int end, ReplayAssembly& state, const MediaPacketHeader& last, ReplayFrame* frame) {
    // Updated before the trailer is built, so a key frame names itself. After key frame 40, video
    // frame 43 gets the indexes 43 and 40, while an audio frame 44 gets 44 twice.
    if (last.stream == kMediaStreamVideo && last.keyFrame == 1) state.lastKeyFrameIndex = last.frameIndex;
    const ReplayFrameTrailer trailer = {kReplayFrameMarker, 0, last.frameIndex,
                                        last.stream == kMediaStreamVideo ? state.lastKeyFrameIndex : last.frameIndex};
    // Callers must leave 16 bytes free behind end; both size checks in AssembleReplayPacket
    // reserve them.
    memcpy(buffer + end, &trailer, sizeof trailer);
    state.fill = 0;
    // Points into the assembly buffer, so the frame must be used before the next packet is taken
    // in.
    frame->data = buffer;
    frame->length = end + kReplayFrameTrailerSize;
    frame->kind = last.stream;
    frame->info = ReplayDataInfo{};
    frame->info.KeyFrame = last.keyFrame;
    frame->info.TimeStamp = static_cast<double>(last.timeStamp);
}

}  // namespace

int AssembleReplayPacket(char* buffer, ReplayAssembly& state, const char* packet, int length, const void* logObject,
                         ReplayFrame* frame) {
    if (!packet || length < kMediaPacketHeaderSize)
        return DropWithFrame(state, logObject, "shorter than its header", length, kMediaPacketHeaderSize);
    MediaPacketHeader h;
    memcpy(&h, packet, sizeof h);
    const int dataLength = h.dataLength;
    // A packet may be longer than its data length says, but not shorter: 1000 bytes announced with
    // 900 behind the header drops it.
    if (dataLength > length - kMediaPacketHeaderSize)
        return DropWithFrame(state, logObject, "data length beyond the packet", length, dataLength);
    const char* data = packet + kMediaPacketHeaderSize;

    switch (h.packType) {
    case kPackWhole:
        // The packet is handed on as it came, behind it the trailer.
        if (length > kReplayBufferSize - kReplayFrameTrailerSize)
            return DropWithFrame(state, logObject, "whole frame beyond the buffer", length, kReplayBufferSize);
        // Overwrites any frame still being assembled, and FinishFrame then sets fill to 0, so the
        // unfinished frame is gone.
        memcpy(buffer, packet, static_cast<size_t>(length));
        FinishFrame(buffer, length, state, h, frame);
        return 1;
    case kPackFirst:
        // Header and data always fit: the data length is 16 bits.
        memcpy(buffer, packet, static_cast<size_t>(kMediaPacketHeaderSize + dataLength));
        // Starts over even if an earlier frame never got its last packet.
        state.fill = kMediaPacketHeaderSize + dataLength;
        return 0;
    case kPackMiddle:
    case kPackLast: {
        MediaPacketHeader first;
        memcpy(&first, buffer, sizeof first);
        if (state.fill == 0 || h.frameIndex != first.frameIndex) break;
        // The buffered header holds the sequence of the last packet taken in, not of the first.
        // The cast makes the count wrap from 65535 to 0.
        const uint16_t expected = static_cast<uint16_t>(first.sequence + 1);
        if (h.sequence != expected) {
            if (h.packType == kPackMiddle)
                QX_DEBUG(kMediaFn, logObject, "pack seq=%d!=%d,error----------1", expected, h.sequence);
            else
                QX_DEBUG(kMediaFn, logObject, "pack seq=%d!=%d,error----------2", expected, h.sequence);
            // The frame is kept. If 7 is expected and 8 arrives, 8 is lost, but a 7 that comes
            // later is still appended.
            return -1;
        }
        // Leaves room for the trailer: 2097152 - 16 = 2097136 bytes. With fill at 2097000, 136
        // more bytes fit and 137 drop the frame.
        if (dataLength > kReplayBufferSize - kReplayFrameTrailerSize - state.fill)
            return DropWithFrame(state, logObject, "frame beyond the buffer", state.fill + dataLength,
                                 kReplayBufferSize);
        memcpy(buffer + state.fill, data, static_cast<size_t>(dataLength));
        state.fill += dataLength;
        // Moves the expected sequence on for the next packet. The header's data length stays that
        // of the first packet; the full size is in fill and later in frame->length.
        first.sequence = h.sequence;
        // The host then sees the same pack type as for a frame that came in one packet.
        if (h.packType == kPackLast) first.packType = kPackWhole;
        memcpy(buffer, &first, sizeof first);
        if (h.packType == kPackMiddle) return 0;
        FinishFrame(buffer, state.fill, state, h, frame);
        return 1;
    }
    default:
        break;
    }
    // Reached by an unknown pack type, and by a middle or last packet with no frame open or with
    // another frame's index. A frame being assembled is left untouched.
    MediaPacketHeader first;
    memcpy(&first, buffer, sizeof first);
    QX_DEBUG(kMediaFn, logObject, "pack type=%d,frame index=%d,last pack frame index=%d,recv data error!", h.packType,
             static_cast<int>(h.frameIndex), static_cast<int>(first.frameIndex));
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Parameter records

namespace {

// The bytes of a Base64 attribute, decoded into a buffer sized from the text.
std::vector<unsigned char> DecodeRecord(const char* text) {
    const size_t size = strlen(text);
    const int characters = size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    std::vector<unsigned char> out(static_cast<size_t>(Base64DecodedLength(characters)) + 1);
    const int n = Base64Decode(text, reinterpret_cast<char*>(out.data()), characters, static_cast<int>(out.size()));
    // A failed decode gives an empty vector, which leaves the caller's zeroed record as it was.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// The decoded record as it is, at most size bytes of it.
void PlaceAsIs(const std::vector<unsigned char>& bytes, void* record, size_t size) {
    // A short record leaves the remaining bytes at the caller's zeros; a long one is cut.
    memcpy(record, bytes.data(), bytes.size() < size ? bytes.size() : size);
}

// One field of an older, shorter device record and where it goes in the current one.
struct Move {
    // Byte offsets and a byte count: {256, 36, 4} copies bytes 36 to 39 of the older record to 256
    // to 259.
    size_t to, from, size;
};
// The older video record: at least 316 bytes; its bytes 0 to 3 and 48 to 51 are not used.
constexpr Move kOlderVideo[] = {{0, 4, 32},    {256, 36, 4},   {260, 40, 4}, {268, 44, 4},
                                {272, 52, 4},  {276, 56, 256}, {532, 312, 4}};
// The end of the last field read, 312 + 4. Convert does no bounds check, so a shorter record must
// not reach it.
constexpr size_t kOlderVideoSize = 316;
// The older audio record: at least 56 bytes; rate, bits, channels, then the two device fields
// in the other order.
constexpr Move kOlderAudio[] = {{0, 4, 32}, {256, 36, 4}, {260, 40, 4}, {264, 44, 4}, {272, 48, 4}, {268, 52, 4}};
// Likewise 52 + 4, the furthest byte kOlderAudio reads.
constexpr size_t kOlderAudioSize = 56;

template <size_t N>
void Convert(const std::vector<unsigned char>& older, void* record, const Move (&moves)[N]) {
    for (const Move& m : moves) memcpy(static_cast<unsigned char*>(record) + m.to, older.data() + m.from, m.size);
}

int32_t Int32At(const std::vector<unsigned char>& bytes, size_t offset) {
    int32_t v;
    memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// The root element's VideoParam and AudioParam of a reply body; false when it does not parse.
bool ReadParamAttributes(const char* body, TiXmlDocument& doc, const char** video, const char** audio) {
    *video = *audio = nullptr;
    if (!body || ParseUntrustedXml(doc, body) != XmlParseResult::kParsed) return false;
    const TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    *video = root->Attribute("VideoParam");
    *audio = root->Attribute("AudioParam");
    // VideoSeconds, the length of the recording, is not used.
    return true;
}

}  // namespace

int ReadReplayParamsReply(const char* body, ReplayStreamInfo* info) {
    memset(info, 0, sizeof *info);
    // Owns the attribute texts that video and audio point to, so it must outlive their decoding.
    TiXmlDocument doc;
    const char *video, *audio;
    if (!ReadParamAttributes(body, doc, &video, &audio) || (!video && !audio)) return 0;
    if (video) PlaceAsIs(DecodeRecord(video), &info->Video, sizeof info->Video);
    if (audio) PlaceAsIs(DecodeRecord(audio), &info->Audio, sizeof info->Audio);
    if (video && audio) {
        const int32_t bits = info->Audio.BitsPerSample;
        info->VideoValid = 1;
        // Tested only when both records came: one channel of 16 bits is valid, 24 bits is not.
        // Audio alone is marked valid below without this test.
        info->AudioValid = info->Audio.Channels > 0 && (bits == 8 || bits == 16 || bits == 32) ? 1 : 0;
        return kReplayKindVideoAndAudio;
    }
    if (video) {
        info->VideoValid = 1;
        return kReplayKindVideo;
    }
    info->AudioValid = 1;
    return kReplayKindAudio;
}

// Unlike ReadReplayParamsReply, this needs both attributes and recognises older records by their
// size.
bool ReadReplayControlParams(const char* body, ReplayStreamInfo* info) {
    memset(info, 0, sizeof *info);
    TiXmlDocument doc;
    const char *video, *audio;
    if (!ReadParamAttributes(body, doc, &video, &audio) || !video || !audio) return false;

    const std::vector<unsigned char> v = DecodeRecord(video);
    // Only the size tells the layouts apart. A 316-byte record is converted; one of 300 bytes is
    // copied as it is, with zeros behind it and VideoValid left at 0.
    if (v.size() == sizeof info->Video || v.size() < kOlderVideoSize) {
        PlaceAsIs(v, &info->Video, sizeof info->Video);
    } else {
        Convert(v, &info->Video, kOlderVideo);
        info->VideoValid = 1;
    }

    const std::vector<unsigned char> a = DecodeRecord(audio);
    if (a.size() == sizeof info->Audio || a.size() < kOlderAudioSize) {
        PlaceAsIs(a, &info->Audio, sizeof info->Audio);
    } else {
        Convert(a, &info->Audio, kOlderAudio);
        const int32_t rate = info->Audio.SampleRate, bits = info->Audio.BitsPerSample;
        const int32_t channels = info->Audio.Channels;
        // Offset 48 is read from the device's record, where it is the field that kOlderAudio moves
        // to 272. One channel of 16 bits at 8000 passes if that field is positive; 12 bits fails,
        // as 12 % 8 is 4. A failed test clears only AudioValid: the fields stay filled and the
        // result is still true.
        const bool valid = channels >= 1 && channels <= 8 && Int32At(a, 48) > 0 && bits % 8 == 0 && bits > 8 &&
                           rate % 1000 == 0 && rate >= 8000;
        info->AudioValid = valid ? 1 : 0;
    }
    return true;
}

/*
 * Supplies the settings and the log hook that adapt the shared transcoder to the multicast talk;
 * the ring, the thread loop and the conversions come from CAudioTranscoder.
 */
#include "audio/AudioThreadEx.h"

#include <cstdarg>
#include <cstdio>

#include "common/debug_util.h"

const TranscoderTraits CAudioThreadEx::kTraits = {
    11,     // trimAtCount
    5,      // trimToCount
    false,  // stampsLastSendTick
    false,  // logsFrameTypes
    false,  // gatedByTalkRunning
    true,   // passesUnknownDest
    false,  // logsG711Pieces
    true,   // logsEachAacPiece
};

CAudioThreadEx::CAudioThreadEx(CAudioMulticastThread* owner, const TranscoderOwnerFields& fields)
    : CAudioTranscoder(owner, fields, kTraits, "CAudioThreadEx") {}

void CAudioThreadEx::DebugLogEx(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // A longer line is cut to 511 characters and the terminator, so it cannot overrun the buffer.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    QX_DEBUG("CAudioThreadEx::DebugLogEx", this, "%s", text);
}

void CAudioThreadEx::OnUnit(int len) { DebugLogEx("com_talk_playex frame_len =%d", len); }

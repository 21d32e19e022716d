// CAudioThreadEx: the transcoder of the multicast talk. It converts like the connection's
// CAudioThread, but keeps less backlog, queues without waiting for a talk-running flag, passes
// frames for an unknown destination on unchanged and logs every re-chunked unit.
#pragma once

#include "audio/AudioThread.h"

class CAudioMulticastThread;

class CAudioThreadEx : public CAudioTranscoder {
public:
    CAudioThreadEx(CAudioMulticastThread* owner, const TranscoderOwnerFields& fields);

    // One log line of this transcoder.
    void DebugLogEx(const char* format, ...) __attribute__((format(printf, 2, 3)));

    static const TranscoderTraits kTraits;

protected:
    void OnUnit(int len) override;
};

// CUdpAudioSendThread: the thread that sends a device connection's talk audio as UDP datagrams.
// Its body is the connection's UpdAudioThread; the connection owns it and stops it before it goes.
#pragma once

#include "sdk/ThreadClass.h"

class CPTZControlClass;

class CUdpAudioSendThread : public CThreadClass {
public:
    explicit CUdpAudioSendThread(CPTZControlClass* owner);
    // The owner stops the thread first; this wait only keeps a forgotten run off a dead object.
    ~CUdpAudioSendThread() override { Kill(-1); }
    int Thread() override;

private:
    CPTZControlClass* m_pOwner;
};

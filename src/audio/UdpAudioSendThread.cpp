/*
 * Forwards the thread body to the owner's method; a null owner ends the run at once with -1.
 */
#include "audio/UdpAudioSendThread.h"

#include "session/PTZControlClass.h"

CUdpAudioSendThread::CUdpAudioSendThread(CPTZControlClass* owner) : m_pOwner(owner) {
    SetName("CUdpAudioSendThread");
}

int CUdpAudioSendThread::Thread() { return m_pOwner ? m_pOwner->UpdAudioThread() : -1; }

#include "session/PTZControlClass.h"

CIpcLinkThread::CIpcLinkThread(CPTZControlClass* owner) : m_pOwner(owner) { SetName("CIpcLinkThread"); }

CPTZControlClass::CPTZControlClass() = default;

CPTZControlClass::~CPTZControlClass() {
    delete m_pLinkThread;
    m_pLinkThread = nullptr;
}

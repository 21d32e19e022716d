// CThreadClass: the base of every worker thread. It owns one operating-system thread at a time,
// starts it, lets other threads ask it to stop and wait for it, offers a ready handshake and
// carries a table of named locks created on first use.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/locks.h"
#include "platform/threads.h"

class CThreadClass {
public:
    CThreadClass();
    virtual ~CThreadClass();
    CThreadClass(const CThreadClass&) = delete;
    CThreadClass& operator=(const CThreadClass&) = delete;

    virtual int SetName(const char* name);
    virtual int IsRunning();
    virtual int IsExitThread();
    virtual int Stop();
    virtual int Kill(int waitMs);
    virtual int Thread();
    virtual int Start(unsigned stackSize = 0);
    virtual int WaitForExit(unsigned timeoutMs, int stepMs);
    virtual int WaitForReady(int timeoutMs);
    virtual int GetReadyState();
    virtual int SetReady();
    virtual int RunThread();

    int Lock(std::string name);
    int Unlock(std::string name);
    int DeleteLock(std::string name);
    int Lock(int name);
    int Unlock(int name);
    int DeleteLock(int name);

    int ShowThreadTime();
    int SaveThreadTimes();

    const char* Name() const { return m_szThreadName; }
    // The steps of the two polls around a thread's life: a new thread looks every 20 ms for its
    // start to be recorded, a waiting Kill every 10 ms for the thread's end. A test that starts
    // and stops threads thousands of times may set one shorter step for both (at least 1 ms; 0
    // restores the defaults).
    static void SetPollStepMsForTesting(unsigned ms);
    // True when called on this worker's own thread.
    bool IsOwnThread() const;

protected:
    static uint32_t TheThread(void* param);

    plat::CriticalSection m_critical;
    std::atomic<int8_t> m_isStoping{0};
    char m_szThreadName[100];
    std::atomic<plat::OsThread*> m_hThread{nullptr};
    std::atomic<uint32_t> m_ThreadId{0};
    std::atomic<int> m_isExitThread{1};
    std::atomic<int> m_isRunning{0};
    std::atomic<int> m_nReadyState{0};
    std::map<std::string, std::unique_ptr<plat::CriticalSection>> m_lockMap;
    plat::CriticalSection m_lockMapLock;
    uint64_t m_kernelTimeStart = 0;
    uint64_t m_kernelTimeEnd = 0;
    uint64_t m_userTimeStart = 0;
    uint64_t m_userTimeEnd = 0;

private:
    plat::CriticalSection* FindOrCreateLock(const std::string& name);
    // A Start made on the worker's own thread while its run is ending: the thread begins the
    // next run itself once the current one has returned.
    std::atomic<bool> m_startPending{false};
};

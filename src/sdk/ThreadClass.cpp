/*
 * Runs a worker body on an operating-system thread and lets other threads start it, ask it to
 * stop, wait for its end and wait for a ready signal. Start creates the thread, TheThread enters
 * RunThread, and RunThread calls Thread once per run. Stopping is cooperative: Kill sets atomic
 * flags and waits until RunThread sets m_isExitThread. Handle and id are published and cleared
 * under a named status lock, taken from the same table of named locks that Lock and Unlock offer
 * to callers.
 */
#include "sdk/ThreadClass.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/debug_util.h"
#include "platform/clock.h"

namespace {
constexpr uint32_t kStillActive = plat::kThreadStillActive;
// This name lives in the same table as the callers' locks, so no caller may use or delete a lock
// called this.
const char kStatusLock[] = "thread_statusvar";
std::atomic<unsigned> g_pollStepMs{0};  // 0: the defaults
uint32_t PollStep(uint32_t defaultMs) {
    const unsigned ms = g_pollStepMs.load();
    return ms ? ms : defaultMs;
}
}  // namespace

// The step is shared by all objects; 0 brings back the defaults of 10 ms in Kill and 20 ms in
// RunThread.
void CThreadClass::SetPollStepMsForTesting(unsigned ms) { g_pollStepMs = ms; }

CThreadClass::CThreadClass() { memset(m_szThreadName, 0, sizeof m_szThreadName); }

CThreadClass::~CThreadClass() {
    // Waits without limit, because the worker uses the members, the lock table among them, until
    // it sets m_isExitThread.
    Kill(-1);
    plat::CriticalSectionGuard g(m_lockMapLock);
    m_lockMap.clear();
}

// A name that is too long is cut to leave room for the terminator, null counts as empty, and the
// stored length is returned.
int CThreadClass::SetName(const char* name) {
    if (!name) name = "";
    size_t n = strnlen(name, sizeof m_szThreadName - 1);
    memcpy(m_szThreadName, name, n);
    m_szThreadName[n] = 0;
    return static_cast<int>(n);
}

// A stop request clears m_isRunning, so this gives 0 while the body may still be finishing; only
// m_isExitThread tells that the thread is done with the object.
int CThreadClass::IsRunning() { return (m_isRunning.load() && !m_isExitThread.load()) ? 1 : 0; }

int CThreadClass::IsExitThread() { return m_isExitThread.load(); }

int CThreadClass::Stop() {
    Kill(0);
    return 0;
}

bool CThreadClass::IsOwnThread() const {
    uint32_t id = m_ThreadId.load();
    return id != 0 && id == plat::CurrentThreadId();
}

// With 0 it only asks for the stop; a positive time limits when the overdue line is logged, not
// the wait; a negative time waits silently. Returns 1 when the thread was seen to end in time, and
// 0 for a mere request, a late end or a thread that had already ended.
int CThreadClass::Kill(int waitMs) {
    // A waiting Kill on the worker's own thread would wait for itself: it is a stop request.
    if (waitMs != 0 && IsOwnThread()) waitMs = 0;

    // Cancels a restart the worker asked for from its own body; otherwise RunThread would begin
    // another run after the stop.
    m_startPending = false;
    m_isRunning = 0;
    m_isStoping = 1;
    QX_DEBUG("CThreadClass::Kill", this,
             "CThreadClass::Kill():[%s] begin kill thread, m_isStoping=%d, m_isExitThread=%d, sleepTime=%d",
             m_szThreadName, 1, m_isExitThread.load(), waitMs);
    // An object that was never started must have this flag set as well, or the destructor's
    // Kill(-1) would wait forever.
    if (m_isExitThread.load()) {
        QX_DEBUG("CThreadClass::Kill", this, "CThreadClass::Kill():[%s] end kill thread, m_isExitThread == TRUE",
                 m_szThreadName);
        return 0;
    }
    if (waitMs == 0) return 0;

    const uint32_t start = plat::TickCount32();
    bool seenEnded = false;
    bool terminateLogged = false;
    for (;;) {
        if (m_isExitThread.load()) {
            seenEnded = true;
            break;
        }
        if (waitMs > 0 && !terminateLogged && plat::TickCount32() - start >= static_cast<uint32_t>(waitMs)) {
            // A thread cannot be terminated safely here (it would leave its locks held): the line the
            // termination would write is kept, and the wait goes on until the thread has ended.
            Lock(kStatusLock);
            // Tested again under the status lock, since the thread may have ended between the time
            // check and here.
            if (!m_isExitThread.load() && m_hThread.load()) {
                QX_DEBUG("CThreadClass::Kill", this, "%s::Kill() Exit Thread Error,Call TerminateThread,m_critical=lc:%d,th:%lu!",
                         m_szThreadName, m_critical.LockCount(), static_cast<unsigned long>(m_critical.OwnerThread()));
            }
            Unlock(kStatusLock);
            terminateLogged = true;
        }
        // Repeated on each turn because a Start called inside the worker can set the pending flag
        // again, and RunThread would then raise the running flag.
        m_isStoping = 1;
        m_isRunning = 0;
        m_startPending = false;
        plat::SleepMs(PollStep(10));
    }

    QX_DEBUG("CThreadClass::Kill", this, "CThreadClass::Kill():[%s] end kill thread, m_isStoping=%d, m_isExitThread=%d",
             m_szThreadName, static_cast<int>(m_isStoping.load()), m_isExitThread.load());
    return (seenEnded && !terminateLogged) ? 1 : 0;
}

// One run's body; its return ends the run. This default ends at once with -1. A long body has to
// watch the stop flags, since Kill has no other means of ending it.
int CThreadClass::Thread() { return -1; }

// Returns 0 when the thread was created or a restart was noted, -1 when a run is still active, and
// -2 when no thread could be created.
int CThreadClass::Start(unsigned stackSize) {
    if (IsOwnThread()) {
        // Called from the worker's own body (for instance from a callback it runs): the run that
        // is ending would otherwise mark the new one as ended. The next run starts when it returns.
        m_isRunning = 0;
        m_isStoping = 1;
        m_startPending = true;
        QX_DEBUG("CThreadClass::Start", this, "CThreadClass::Start(): [%s] Start thread m_isStoping=%d, m_ThreadId=%d",
                 m_szThreadName, static_cast<int>(m_isStoping.load()), static_cast<int>(m_ThreadId.load()));
        return 0;
    }

    if (m_isRunning.load() && !m_isExitThread.load()) {
        Lock(kStatusLock);
        uint32_t code = 0;
        // The flags alone are not trusted: the system is asked whether the thread is still active.
        // The status lock keeps RunThread from closing the handle during the query.
        bool active = m_hThread.load() && plat::GetOsThreadExitCode(m_hThread.load(), &code) && code == kStillActive;
        Unlock(kStatusLock);
        if (active) {
            m_nReadyState = 0;
            QX_DEBUG("CThreadClass::Start", this, "CThreadClass::Start(): [%s] Start thread is running!", m_szThreadName);
            return -1;
        }
    }

    // The previous run must be over before the flags are reset, or its final write would mark the
    // new run as ended. The status lock must not be held here, because the ending thread needs it.
    Kill(-1);

    Lock(kStatusLock);
    m_isRunning = 1;
    m_isStoping = 0;
    m_isExitThread = 0;
    m_hThread = nullptr;
    m_ThreadId = 0;

    plat::OsThread* handle = nullptr;
    uint32_t tid = 0;
    // Up to 100 tries with 10 ms pauses, so about a second of sleeping before giving up, with the
    // status lock held throughout.
    for (int attempt = 0; attempt < 100; ++attempt) {
        handle = plat::CreateOsThread(stackSize, &CThreadClass::TheThread, this, &tid);
        if (handle) break;
        plat::SleepMs(10);
    }
    int result = 0;
    if (!handle || tid == 0) {
        if (handle) plat::CloseOsThread(handle);
        QX_DEBUG("CThreadClass::Start", this, "%s::Create thread Error,code=%d!", m_szThreadName, plat::LastError());
        m_isRunning = 0;
        m_isStoping = 1;
        // With no thread to set this flag, it is set here so that later Kill calls return at once.
        m_isExitThread = 1;
        result = -2;
    } else {
        // Handle first, then id: RunThread waits for a nonzero id and then reads the handle.
        m_hThread = handle;
        m_ThreadId = tid;
    }
    Unlock(kStatusLock);
    QX_DEBUG("CThreadClass::Start", this, "CThreadClass::Start(): [%s] Start thread m_isStoping=%d, m_ThreadId=%d",
             m_szThreadName, static_cast<int>(m_isStoping.load()), static_cast<int>(m_ThreadId.load()));
    return result;
}

uint32_t CThreadClass::TheThread(void* param) {
    if (!param) {
        DebugPrint("CThreadClass::TheThread", QxSourceBaseName(__FILE__), __LINE__, nullptr, nullptr,
                   "Create Thread Error,RTPRecvThread not find in TheThread!");
        return static_cast<uint32_t>(-1);
    }
    // The flags were set by Start under the status lock; they are not set again here, so that a
    // stop request made before this thread began is not undone.
    static_cast<CThreadClass*>(param)->RunThread();
    // The object may be gone now: nothing here touches it.
    return 0;
}

int CThreadClass::RunThread() {
    const uint32_t begin = plat::TickCount32();
    while (m_ThreadId.load() == 0) plat::SleepMs(PollStep(20));
    // These start times are the base that ShowThreadTime subtracts.
    if (m_hThread.load()) plat::GetOsThreadTimes(m_hThread.load(), &m_kernelTimeStart, &m_userTimeStart);
    QX_DEBUG("CThreadClass::RunThread", this,
             "CThreadClass::RunThread():[%s] start thread take it %d mi seconds! m_isStoping=%d", m_szThreadName,
             static_cast<int>(plat::TickCount32() - begin), static_cast<int>(m_isStoping.load()));

    int result;
    for (;;) {
        result = Thread();
        // Must run before the handle is taken and closed below.
        ShowThreadTime();
        m_isStoping = 1;

        Lock(kStatusLock);
        // The restart request is read and cleared in one step under the status lock. Handle and id
        // stay in place for the next run, and m_isExitThread stays 0, so a waiting Kill goes on
        // waiting.
        if (m_startPending.exchange(false)) {
            // A start asked for on this thread: the next run begins here, on the same thread.
            m_isRunning = 1;
            m_isStoping = 0;
            Unlock(kStatusLock);
            QX_DEBUG("CThreadClass::RunThread", this, "CThreadClass::Start(): [%s] Start thread m_isStoping=%d, m_ThreadId=%d",
                     m_szThreadName, 0, static_cast<int>(m_ThreadId.load()));
            continue;
        }
        plat::OsThread* h = m_hThread.exchange(nullptr);
        if (h) plat::CloseOsThread(h);
        m_ThreadId = 0;
        m_isRunning = 0;
        // Last write: from here on the owner may delete the object.
        Unlock(kStatusLock);
        // Set after Unlock because Unlock still uses the lock table inside the object; any
        // earlier, the owner could delete the table during that call.
        m_isExitThread = 1;
        break;
    }
    return result;
}

// Returns 0 as soon as IsRunning gives 0, which a stop request causes before the body has
// returned, and 1 on timeout. To be sure the thread has ended, use Kill(-1).
int CThreadClass::WaitForExit(unsigned timeoutMs, int stepMs) {
    if (stepMs <= 0) stepMs = 1;
    const uint32_t start = plat::TickCount32();
    while (IsRunning()) {
        if (plat::TickCount32() - start > timeoutMs) return 1;
        plat::SleepMs(static_cast<uint32_t>(stepMs));
    }
    return 0;
}

int CThreadClass::WaitForReady(int timeoutMs) {
    if (!IsRunning()) return -1;
    // A negative state means someone is waiting, and SetReady moves it to 1 only then. A limit of
    // 0 or less waits until the worker is ready or stops; both a timeout and a stop give -2.
    m_nReadyState = -1;
    const uint32_t start = plat::TickCount32();
    while (m_nReadyState.load() <= 0) {
        if (!IsRunning()) break;
        if (timeoutMs > 0 && plat::TickCount32() - start > static_cast<uint32_t>(timeoutMs)) break;
        plat::SleepMs(100);
    }
    return m_nReadyState.load() > 0 ? 0 : -2;
}

int CThreadClass::GetReadyState() { return m_nReadyState.load(); }

// Returns 0 only when it answered a waiter. A call made before WaitForReady leaves no trace and
// returns 1, so the worker has to call again. The exchange fails if the state changed after it was
// read.
int CThreadClass::SetReady() {
    int expected = m_nReadyState.load();
    if (expected < 0 && m_nReadyState.compare_exchange_strong(expected, 1)) return 0;
    return 1;
}

plat::CriticalSection* CThreadClass::FindOrCreateLock(const std::string& name) {
    plat::CriticalSectionGuard g(m_lockMapLock);
    for (;;) {
        auto it = m_lockMap.find(name);
        if (it != m_lockMap.end() && it->second) return it->second.get();
        try {
            // The map entry can exist with an empty pointer if the allocation throws, which is why
            // the lookup above also tests the pointer. The attempt is repeated every 10 ms until
            // it works.
            m_lockMap[name].reset(new plat::CriticalSection);
        } catch (...) {
            plat::SleepMs(10);
        }
    }
}

int CThreadClass::Lock(std::string name) {
    plat::CriticalSection* cs = FindOrCreateLock(name);
    // Waiting here with the table lock held would block the holder's Unlock, which needs that
    // lock, and neither thread could go on.
    cs->Enter();  // entered after the table lock is left
    return 0;
}

// An unknown name is ignored and still returns 0.
int CThreadClass::Unlock(std::string name) {
    plat::CriticalSectionGuard g(m_lockMapLock);
    auto it = m_lockMap.find(name);
    if (it != m_lockMap.end() && it->second) it->second->Leave();
    return 0;
}

int CThreadClass::DeleteLock(std::string name) {
    plat::CriticalSectionGuard g(m_lockMapLock);
    // Destroys the lock itself, so no thread may hold it or be waiting for it.
    m_lockMap.erase(name);
    return 0;
}

static std::string IntName(int name) {
    char buf[100];
    snprintf(buf, sizeof buf, "%d", name);
    return buf;
}

// Numbers are turned into decimal names, so Lock(7) and Lock of the text 7 are the same lock.
int CThreadClass::Lock(int name) { return Lock(IntName(name)); }
int CThreadClass::Unlock(int name) { return Unlock(IntName(name)); }
int CThreadClass::DeleteLock(int name) { return DeleteLock(IntName(name)); }

int CThreadClass::ShowThreadTime() {
    plat::OsThread* h = m_hThread.load();
    if (!h) return -1;
    plat::GetOsThreadTimes(h, &m_kernelTimeEnd, &m_userTimeEnd);
    QX_DEBUG("CThreadClass::ShowThreadTime", this, "[%s] kerneltime=%" PRIu64 ",usertime=%" PRIu64 "!", m_szThreadName,
             m_kernelTimeEnd - m_kernelTimeStart, m_userTimeEnd - m_userTimeStart);
    return 0;
}

int CThreadClass::SaveThreadTimes() {
    plat::OsThread* h = m_hThread.load();
    if (!h) return -1;
    // Moves the base forward, so the next ShowThreadTime reports the time used since this call
    // instead of since the start.
    plat::GetOsThreadTimes(h, &m_kernelTimeStart, &m_userTimeStart);
    return 0;
}

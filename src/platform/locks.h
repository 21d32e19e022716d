// Recursive critical sections: the one kind of lock the library uses.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace plat {

// A recursive mutex that also reports how often it is held and by which thread,
// as the thread base's termination line wants to show.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    bool TryEnter();
    void Leave();

    // Recursion depth of the holder, 0 when free (a snapshot, read without the lock).
    int LockCount() const { return m_depth.load(std::memory_order_relaxed); }
    // Identifier of the holding thread, 0 when free.
    uint32_t OwnerThread() const { return m_owner.load(std::memory_order_relaxed); }

private:
    pthread_mutex_t m_mutex;
    std::atomic<int> m_depth{0};
    std::atomic<uint32_t> m_owner{0};
};

// Holds a critical section for the length of a scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CriticalSectionGuard() { m_cs.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& m_cs;
};

}  // namespace plat

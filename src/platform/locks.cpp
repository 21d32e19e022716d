/*
 * Builds a recursive lock on a pthread mutex and mirrors its holder and depth in two atomics,
 * updated between lock and unlock so that other threads can read them without locking.
 */
#include "platform/locks.h"

#include "platform/threads.h"

namespace plat {

CriticalSection::CriticalSection() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&m_mutex); }

void CriticalSection::Enter() {
    pthread_mutex_lock(&m_mutex);
    m_owner.store(CurrentThreadId(), std::memory_order_relaxed);
    m_depth.fetch_add(1, std::memory_order_relaxed);
}

bool CriticalSection::TryEnter() {
    if (pthread_mutex_trylock(&m_mutex) != 0) return false;
    m_owner.store(CurrentThreadId(), std::memory_order_relaxed);
    m_depth.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void CriticalSection::Leave() {
    // fetch_sub returns the old depth, so 1 marks the outermost Leave. Clearing the owner after
    // the unlock could wipe out the next holder's identifier.
    if (m_depth.fetch_sub(1, std::memory_order_relaxed) == 1) m_owner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_mutex);
}

}  // namespace plat

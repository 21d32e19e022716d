// An owned critical section and a scope-bound guard over one.
#pragma once

#include <map>

#include "platform/locks.h"

class CCriticalLock {
public:
    CCriticalLock();
    ~CCriticalLock();
    CCriticalLock(const CCriticalLock&) = delete;
    CCriticalLock& operator=(const CCriticalLock&) = delete;

    int Lock();
    int Unlock();
    plat::CriticalSection* Section() const { return m_pSection; }

private:
    plat::CriticalSection* m_pSection;
};

class CScopedLock {
public:
    explicit CScopedLock(plat::CriticalSection* section);
    explicit CScopedLock(CCriticalLock& lock);
    explicit CScopedLock(CCriticalLock* lock);
    ~CScopedLock();
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    plat::CriticalSection* m_pSection;
};

// A process-wide table of owned objects under a lock of its own; it deletes what it holds when it
// is destroyed. The library makes one at load and nothing ever fills it.
class LockedPointerMap {
public:
    class Object {
    public:
        virtual ~Object() = default;
    };
    LockedPointerMap() = default;
    ~LockedPointerMap() { DeleteAll(); }
    LockedPointerMap(const LockedPointerMap&) = delete;
    LockedPointerMap& operator=(const LockedPointerMap&) = delete;

    void Add(const void* key, Object* object);
    Object* Remove(const void* key);
    void Delete(const void* key);
    void DeleteAll();
    size_t Size();

private:
    CCriticalLock m_lock;
    std::map<const void*, Object*> m_map;
};

extern LockedPointerMap g_LockedPointerMap;

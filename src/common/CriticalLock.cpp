/*
 * Wraps a heap-allocated platform critical section, adds a guard tied to a scope, and builds a map
 * of owned objects on both. The guard constructors all end in the pointer one, and a null section
 * makes the guard do nothing at either end. The map's methods lock for their whole body, except
 * Delete, which destroys the object after Remove has released the lock.
 */
#include "common/CriticalLock.h"

CCriticalLock::CCriticalLock() : m_pSection(new plat::CriticalSection) {}
CCriticalLock::~CCriticalLock() { delete m_pSection; }

int CCriticalLock::Lock() {
    m_pSection->Enter();
    return 0;
}

int CCriticalLock::Unlock() {
    m_pSection->Leave();
    return 0;
}

CScopedLock::CScopedLock(plat::CriticalSection* section) : m_pSection(section) {
    if (m_pSection) m_pSection->Enter();
}
CScopedLock::CScopedLock(CCriticalLock& lock) : CScopedLock(lock.Section()) {}
CScopedLock::CScopedLock(CCriticalLock* lock) : CScopedLock(lock ? lock->Section() : nullptr) {}
CScopedLock::~CScopedLock() {
    if (m_pSection) m_pSection->Leave();
}

void LockedPointerMap::Add(const void* key, Object* object) {
    CScopedLock g(m_lock);
    auto it = m_map.find(key);
    if (it != m_map.end()) {
        // Adding the same pointer again must not delete it, or the map would keep a freed object.
        if (it->second != object) delete it->second;
        it->second = object;
    } else {
        m_map[key] = object;
    }
}

// Ownership passes to the caller.
LockedPointerMap::Object* LockedPointerMap::Remove(const void* key) {
    CScopedLock g(m_lock);
    auto it = m_map.find(key);
    if (it == m_map.end()) return nullptr;
    Object* o = it->second;
    m_map.erase(it);
    return o;
}

void LockedPointerMap::Delete(const void* key) { delete Remove(key); }

void LockedPointerMap::DeleteAll() {
    CScopedLock g(m_lock);
    for (auto& kv : m_map) delete kv.second;
    m_map.clear();
}

size_t LockedPointerMap::Size() {
    CScopedLock g(m_lock);
    return m_map.size();
}

LockedPointerMap g_LockedPointerMap;

/*
 * Passes packets through a fixed ring of slots whose buffers are drawn from and returned to pools
 * chosen by packet type. Packets enter by Write or the write lock pair and leave by Read or the
 * read lock pair. One slot stays free, so n slots hold n - 1 packets, and writing to a full ring
 * drops the oldest. A read that finds the ring empty sets m_bWaiting, which holds readers back
 * until writes bring the count up to m_nPrebufferCount. Slot pointers move under m_lock, while
 * count and flag are also tested without it.
 */
#include "common/Ringbuffer.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/debug_util.h"

namespace {

constexpr size_t kHeaderBytes = sizeof(int32_t);  // the capacity word before the caller's address
constexpr size_t kSlackBytes = 16;                // room behind the capacity
constexpr size_t kMaxSpares = 6;
constexpr int kSizeReserve = 100;                 // asked beyond a packet, for longer ones later
constexpr int kReadTail = 8;                      // zero bytes Read writes behind a packet

}  // namespace

// ---------------------------------------------------------------------------------------------
// CBufferPool

uint8_t* CBufferPool::NewBuffer(int size) {
    if (size < 0) return nullptr;
    // A size of 100 allocates 120 bytes: 4 for the capacity, 100 for data and 16 of slack. The
    // caller's address lies 4 bytes into the block, so it must be released through FreeBuffer and
    // not by a plain free.
    auto* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + kHeaderBytes + kSlackBytes));
    if (!block) return nullptr;
    const int32_t capacity = size;
    memcpy(block, &capacity, sizeof capacity);
    return block + kHeaderBytes;
}

void CBufferPool::FreeBuffer(void* buffer) {
    if (buffer) free(static_cast<uint8_t*>(buffer) - kHeaderBytes);
}

int32_t CBufferPool::CapacityOf(const void* buffer) {
    int32_t capacity;
    memcpy(&capacity, static_cast<const uint8_t*>(buffer) - kHeaderBytes, sizeof capacity);
    return capacity;
}

CBufferPool::~CBufferPool() { Clear(); }

// Takes one spare out of the pool at most. If that one is too small it is freed, not put back, and
// a new buffer is allocated.
uint8_t* CBufferPool::GetBuffer(int size) {
    CScopedLock guard(m_lock);
    if (!m_mapSpares.empty()) {
        // Only the lowest-addressed spare is looked at.
        const auto it = m_mapSpares.begin();
        auto* buffer = reinterpret_cast<uint8_t*>(it->first);
        const int32_t capacity = it->second;
        m_mapSpares.erase(it);
        if (capacity >= size) return buffer;
        FreeBuffer(buffer);
    }
    return NewBuffer(size);
}

int CBufferPool::PutBuffer(void* buffer) {
    if (!buffer) return 0;
    CScopedLock guard(m_lock);
    // With six spares held, the one at the lowest address is freed to make room for the newcomer.
    if (m_mapSpares.size() >= kMaxSpares) {
        const auto lowest = m_mapSpares.begin();
        FreeBuffer(reinterpret_cast<void*>(lowest->first));
        m_mapSpares.erase(lowest);
    }
    m_mapSpares[reinterpret_cast<uintptr_t>(buffer)] = CapacityOf(buffer);
    return 0;
}

// Returns how many spares were freed.
int CBufferPool::Clear() {
    CScopedLock guard(m_lock);
    const int count = static_cast<int>(m_mapSpares.size());
    for (const auto& spare : m_mapSpares) FreeBuffer(reinterpret_cast<void*>(spare.first));
    m_mapSpares.clear();
    return count;
}

// Unlike GetBuffer, this walks the spares in address order, takes the first that is large enough
// and leaves the smaller ones in the pool.
uint8_t* CBufferPool::GetFitBuffer(int size) {
    CScopedLock guard(m_lock);
    for (auto it = m_mapSpares.begin(); it != m_mapSpares.end(); ++it) {
        if (it->second >= size) {
            auto* buffer = reinterpret_cast<uint8_t*>(it->first);
            m_mapSpares.erase(it);
            return buffer;
        }
    }
    return NewBuffer(size);
}

// ---------------------------------------------------------------------------------------------
// CRingBuffer

CRingBuffer::CRingBuffer(int count) {
    // Named first, so that a failing Init already logs the ring's name.
    SetName("CRingBuffer");
    m_nMaxCount = count;
    Init(count);
}

CRingBuffer::~CRingBuffer() {
    CScopedLock guard(m_lock);
    ReleaseItemsLocked();
}

// The caller holds m_lock. The pool's own lock is taken inside it, and pool code takes no ring
// lock, so the order is always ring first, pool second.
void CRingBuffer::ReleaseItemsLocked() {
    if (m_pItems) {
        const int count = m_nMaxCount.load();
        for (int i = 0; i < count; ++i) {
            RING_BUFFER_ITEM& item = m_pItems[i];
            if (item.data) PoolFor(item.type).PutBuffer(item.data);
        }
        delete[] m_pItems;
    }
    m_pItems = m_pWrite = m_pRead = nullptr;
    m_pLockedWrite = m_pLockedRead = nullptr;
    // Cleared only now, because the loop above needs it as the number of slots.
    m_nMaxCount = 0;
    m_nReadCount = 0;
}

void CRingBuffer::Init(int count) {
    CScopedLock guard(m_lock);
    ReleaseItemsLocked();
    // A count below 1 allocates nothing and takes the same path as a failed allocation: a ring
    // without slots and a maximum count of 0.
    if (count >= 1) m_pItems = new (std::nothrow) RING_BUFFER_ITEM[count]();
    if (!m_pItems) {
        QX_DEBUG("CRingBuffer::Init", this, "%s new RING_BUFFER_ITEM[%d] return NULL", m_szName, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        // With 4 slots, slot 3 leads on to slot 0 and slot 0 leads back to slot 3; a single slot
        // links to itself.
        m_pItems[i].next = &m_pItems[(i + 1) % count];
        m_pItems[i].prev = &m_pItems[(i + count - 1) % count];
    }
    m_pWrite = m_pRead = m_pItems;
    m_nMaxCount = count;
}

uint8_t* CRingBuffer::PrepareWriteSlotLocked(int length, int type) {
    RING_BUFFER_ITEM* w = m_pWrite;
    // The upper bound keeps length + kSizeReserve from overflowing an int.
    if (!w || length < 0 || length > INT_MAX - kSizeReserve) return nullptr;
    // The slot keeps its buffer while type and size suit. A first packet of 1000 bytes leaves a
    // capacity of 1100, enough for later ones up to that length. Otherwise the buffer returns to
    // the pool of its old type, so this must run before the type changes.
    if (w->data && (w->capacity < length || w->type != type)) {
        PoolFor(w->type).PutBuffer(w->data);
        w->data = nullptr;
    }
    if (!w->data) {
        w->data = PoolFor(type).GetBuffer(length + kSizeReserve);
        if (!w->data) return nullptr;
        // A recycled buffer may be larger than asked for. The slot records the requested size,
        // while the real capacity stays in the word before the buffer.
        w->capacity = length + kSizeReserve;
    }
    // The slot's type always names the pool its buffer goes back to.
    w->type = type;
    return w->data;
}

// Moves the write slot on; a full ring drops its oldest packet. True when nothing was dropped.
bool CRingBuffer::CommitWriteSlotLocked(bool fromWrite) {
    m_pWrite = m_pWrite->next;
    m_pWrite->length = 0;
    const int32_t maxCount = m_nMaxCount.load();
    // With 4 slots, the fourth unread write brings m_pWrite round to m_pRead with 3 packets
    // counted. The count stays 3 and m_pRead moves on, which gives up the oldest packet and leaves
    // its slot for the next write.
    if (m_pWrite == m_pRead && m_nReadCount.load() >= maxCount - 1) {
        if (fromWrite) {
            QX_DEBUG("CRingBuffer::Write", this,
                     "CRingBuffer::Write(): m_pWrite == m_pRead, m_nReadCount=%d, m_nMaxCount=%d",
                     m_nReadCount.load(), maxCount);
        }
        m_nReadCount = maxCount - 1;
        m_pRead = m_pRead->next;
        if (fromWrite) QX_DEBUG("CRingBuffer::Write", this, "%s,overflow buffer skip it 2", m_szName);
        else QX_DEBUG("CRingBuffer::UnLockWriteBuffer", this, "%s overflow buffer skip it", m_szName);
        return false;
    }
    const int32_t count = ++m_nReadCount;
    // This is where a waiting ring opens for readers again, once enough packets have gathered.
    if (m_bWaiting.load() && count >= m_nPrebufferCount.load()) m_bWaiting = 0;
    return true;
}

// Returns 0 even when the oldest packet had to be dropped. RING_BUFFER_NO_MEMORY stands for
// missing data and a negative length as well as for a ring without slots or a failed allocation.
int32_t CRingBuffer::Write(const void* data, int length, int type, double timestamp) {
    if (length > 0 && !data) return RING_BUFFER_NO_MEMORY;
    CScopedLock guard(m_lock);
    uint8_t* buffer = PrepareWriteSlotLocked(length, type);
    if (!buffer) return RING_BUFFER_NO_MEMORY;
    if (length > 0) memcpy(buffer, data, static_cast<size_t>(length));
    m_pWrite->length = length;
    m_pWrite->timestamp = timestamp;
    CommitWriteSlotLocked(true);
    return 0;
}

// Copies the oldest packet out, removes it and returns the number of bytes copied, without the
// closing zeros. It gives 0 while the ring waits or is empty. With a null pBuffer it returns the
// packet's length and leaves the packet in place.
int32_t CRingBuffer::Read(void* pBuffer, int size, int* type, double* timestamp) {
    if (m_bWaiting.load()) return 0;
    if (m_nReadCount.load() <= 0) {
        // Tested again under the lock: a packet written meanwhile must not stay behind a
        // waiting flag that its write did not see.
        CScopedLock guard(m_lock);
        if (m_nReadCount.load() <= 0) m_bWaiting = 1;
        return 0;
    }
    CScopedLock guard(m_lock);
    RING_BUFFER_ITEM* r = m_pRead;
    if (!pBuffer) {
        QX_DEBUG("CRingBuffer::Read", this, "%s,pBuffer == NULL", m_szName);
        return r->length;
    }
    // A buffer without room for the 8 closing zero bytes takes nothing; the packet stays.
    if (size < kReadTail) return 0;
    int n = r->length;
    if (n > size - kReadTail) {
        QX_DEBUG("CRingBuffer::Read", this, "%s, not enough memory need %d,but input only %d!", m_szName,
                 n + kReadTail, size);
        // The packet is cut to fit and its remainder is lost, since the slot is released below. A
        // size of 100 takes 92 bytes of a 120-byte packet, then 8 zeros.
        n = size - kReadTail;
    }
    auto* out = static_cast<uint8_t*>(pBuffer);
    if (n > 0) memcpy(out, r->data, static_cast<size_t>(n));
    memset(out + n, 0, kReadTail);
    if (type) *type = r->type;
    if (timestamp) *timestamp = r->timestamp;
    // The slot keeps its buffer, so a later write of the same type can reuse it without going to
    // the pool.
    r->length = 0;
    m_pRead = r->next;
    --m_nReadCount;
    return n;
}

// Full means one below the slot count, because of the free slot: a ring of 4 is full at 3.
int32_t CRingBuffer::IsFull() const { return m_nReadCount.load() >= m_nMaxCount.load() - 1 ? 1 : 0; }

int32_t CRingBuffer::IsReadable() const {
    const int32_t count = m_nReadCount.load();
    // While the ring waits, the prebuffer count must be reached; the second test keeps an empty
    // ring unreadable when that count is 0.
    if (m_bWaiting.load()) return count >= m_nPrebufferCount.load() && count > 0 ? 1 : 0;
    return count > 0 ? 1 : 0;
}

int32_t CRingBuffer::SetPrebufferCount(int n) {
    const int32_t maxCount = m_nMaxCount.load();
    // Capped at the most the ring can hold, or a waiting ring could never reach it: with 4 slots,
    // 10 becomes 3. The value in force is returned.
    if (n >= maxCount) n = maxCount - 1;
    m_nPrebufferCount = n;
    return n;
}

// Gives 0 until the prebuffer count is reached, whatever the waiting flag says, and leaves *out
// untouched then.
int32_t CRingBuffer::PeekTimeStamp(double* out) {
    CScopedLock guard(m_lock);
    const int32_t count = m_nReadCount.load();
    if (!m_pRead || count < m_nPrebufferCount.load() || count <= 0) return 0;
    if (out) *out = m_pRead->timestamp;
    return 1;
}

int32_t CRingBuffer::PeekType(int* out) {
    CScopedLock guard(m_lock);
    if (!m_pRead || m_nReadCount.load() < m_nPrebufferCount.load()) return 0;
    if (out) *out = m_pRead->type;
    return 1;
}

// Looks at neither the count nor the waiting flag, but reports what the read slot holds at the
// moment. A result of -1 means that the ring has no slots.
int32_t CRingBuffer::PeekFront(double* out) {
    CScopedLock guard(m_lock);
    if (!m_pItems) {
        if (out) *out = 0;
        return -1;
    }
    if (out) *out = m_pRead->timestamp;
    return m_pRead->length;
}

int32_t CRingBuffer::Reset() {
    CScopedLock guard(m_lock);
    m_nReadCount = 0;
    // Moving the write position to the read position empties the ring while the slots keep their
    // buffers. With the locked pointers cleared, a later unlock of a buffer handed out before gets
    // -1.
    m_pWrite = m_pRead;
    m_pLockedWrite = m_pLockedRead = nullptr;
    return 0;
}

void CRingBuffer::SetName(const char* name) {
    // A null or empty name leaves the current one in place; a long one is cut to the size of
    // m_szName.
    if (!name || !*name) return;
    CScopedLock guard(m_lock);
    snprintf(m_szName, sizeof m_szName, "%s", name);
}

// Hands out the write slot's own buffer, so the caller can fill it without a second copy. m_lock
// is released on return, and the packet does not count until UnLockWriteBuffer commits it with its
// final length.
uint8_t* CRingBuffer::LockWriteBuffer(int size, int type) {
    CScopedLock guard(m_lock);
    m_pLockedWrite = PrepareWriteSlotLocked(size, type);
    return m_pLockedWrite;
}

int32_t CRingBuffer::UnLockWriteBuffer(void* buffer, int length, int type, double timestamp) {
    CScopedLock guard(m_lock);
    // The buffer must be the one last handed out and still belong to the current write slot. If a
    // Write has moved the slot on in between, the commit is refused.
    if (!buffer || buffer != m_pLockedWrite || !m_pWrite || m_pWrite->data != buffer) return -1;
    // The packet must fit the buffer handed out, or a read would run past its end.
    if (length < 0 || length > m_pWrite->capacity) return -1;
    m_pWrite->length = length;
    m_pWrite->type = type;
    m_pWrite->timestamp = timestamp;
    m_pLockedWrite = nullptr;
    CommitWriteSlotLocked(false);
    return 0;
}

// Lends the oldest packet without copying or removing it; UnLockReadBuffer takes it out of the
// ring. While the ring waits or is empty, the result is null with a length of 0, and type and
// timestamp are not set.
uint8_t* CRingBuffer::LockReadBuffer(int* length, int* type, double* timestamp) {
    CScopedLock guard(m_lock);
    const int32_t count = m_nReadCount.load();
    if (m_bWaiting.load() || count <= 0 || !m_pRead) {
        if (length) *length = 0;
        if (count <= 0) m_bWaiting = 1;
        return nullptr;
    }
    if (length) *length = m_pRead->length;
    if (type) *type = m_pRead->type;
    if (timestamp) *timestamp = m_pRead->timestamp;
    m_pLockedRead = m_pRead->data;
    return m_pLockedRead;
}

int32_t CRingBuffer::UnLockReadBuffer(void* buffer) {
    CScopedLock guard(m_lock);
    // A second unlock of the same buffer gets -1, because the first one cleared m_pLockedRead.
    if (!buffer || buffer != m_pLockedRead || m_nReadCount.load() <= 0) return -1;
    m_pRead->length = 0;
    m_pRead = m_pRead->next;
    --m_nReadCount;
    m_pLockedRead = nullptr;
    return 0;
}

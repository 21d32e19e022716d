// A fixed ring of typed, time-stamped packets between one writer thread and one reader thread,
// and the pools of spare buffers behind it. A full ring drops its oldest packet.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "common/CriticalLock.h"

// Result of CRingBuffer::Write when no buffer could be had.
constexpr int32_t RING_BUFFER_NO_MEMORY = -19909;

// Spare buffers for reuse. A pool buffer is one heap block: a 32-bit capacity followed by
// capacity + 16 bytes; callers hold the address behind the capacity word.
class CBufferPool {
public:
    CBufferPool() = default;
    ~CBufferPool();
    CBufferPool(const CBufferPool&) = delete;
    CBufferPool& operator=(const CBufferPool&) = delete;

    // A buffer of at least size bytes: the lowest-addressed spare when it is large enough
    // (a smaller one is freed), else a new one. Null when none can be had.
    uint8_t* GetBuffer(int size);
    // Hands a buffer back; the pool keeps at most 6 spares, freeing the lowest-addressed.
    int PutBuffer(void* buffer);
    // Frees every spare; returns how many there were.
    int Clear();
    // Like GetBuffer, but takes the lowest-addressed spare that is large enough.
    uint8_t* GetFitBuffer(int size);

private:
    static uint8_t* NewBuffer(int size);
    static void FreeBuffer(void* buffer);
    static int32_t CapacityOf(const void* buffer);

    std::map<uintptr_t, int32_t> m_mapSpares;  // buffer address -> capacity, lowest first
    CCriticalLock m_lock;
};

// One slot of the ring.
struct RING_BUFFER_ITEM {
    uint8_t* data;           // pool buffer holding the packet, or null
    int32_t length;          // bytes held; 0 when the slot is empty
    int32_t type;            // packet type given by the writer; selects the pool (zero or not)
    double timestamp;        // time stamp given by the writer
    RING_BUFFER_ITEM* next;  // next slot of the circle
    RING_BUFFER_ITEM* prev;  // previous slot of the circle
    int32_t capacity;        // size asked of the pool for data
};

class CRingBuffer {
public:
    explicit CRingBuffer(int count);
    ~CRingBuffer();
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    // Rebuilds the ring with count slots (at most count - 1 packets held).
    void Init(int count);
    // Queues a copy of the packet, dropping the oldest one when the ring is full. 0, or
    // RING_BUFFER_NO_MEMORY when no buffer could be had.
    int32_t Write(const void* data, int length, int type, double timestamp);
    // Takes the oldest packet into pBuffer (size bytes, of which 8 are set to zero behind the
    // packet; a longer packet is cut); the bytes copied, 0 when nothing is to be read. With a
    // null pBuffer, the oldest packet's length, leaving the packet in place.
    int32_t Read(void* pBuffer, int size, int* type, double* timestamp);
    int32_t GetCount() const { return m_nReadCount.load(); }

    int32_t IsFull() const;
    int32_t IsReadable() const;
    int32_t SetPrebufferCount(int n);
    int32_t GetPrebufferCount() const { return m_nPrebufferCount.load(); }
    int32_t PeekTimeStamp(double* out);
    int32_t PeekType(int* out);
    int32_t PeekFront(double* out);
    int32_t Reset();
    void SetName(const char* name);
    const char* Name() const { return m_szName; }

    // Zero-copy use: fill the write slot's buffer in place, then commit it; look at the oldest
    // packet in place, then consume it.
    uint8_t* LockWriteBuffer(int size, int type);
    int32_t UnLockWriteBuffer(void* buffer, int length, int type, double timestamp);
    uint8_t* LockReadBuffer(int* length, int* type, double* timestamp);
    int32_t UnLockReadBuffer(void* buffer);

private:
    CBufferPool& PoolFor(int type) { return type != 0 ? m_typedPool : m_untypedPool; }
    void ReleaseItemsLocked();
    uint8_t* PrepareWriteSlotLocked(int length, int type);
    bool CommitWriteSlotLocked(bool fromWrite);

    RING_BUFFER_ITEM* m_pItems = nullptr;
    RING_BUFFER_ITEM* m_pWrite = nullptr;
    RING_BUFFER_ITEM* m_pRead = nullptr;
    std::atomic<int32_t> m_nMaxCount{0};
    // Read by the reader's first tests without the lock, so atomic.
    std::atomic<int32_t> m_nReadCount{0};
    std::atomic<int32_t> m_nPrebufferCount{1};
    std::atomic<int32_t> m_bWaiting{1};
    mutable CCriticalLock m_lock;
    uint8_t* m_pLockedWrite = nullptr;
    char m_szName[100] = {0};
    uint8_t* m_pLockedRead = nullptr;
    CBufferPool m_typedPool;    // buffers of slots whose type is non-zero
    CBufferPool m_untypedPool;  // buffers of slots whose type is 0
};

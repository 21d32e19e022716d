/*
 * Regroups incoming bytes into fixed-length units and passes each to the callback synchronously,
 * in input order. InputData first completes a pending unit in the buffer, then delivers whole
 * units straight from the caller's block and appends the tail. Delivered pointers refer to the
 * caller's block or to reused buffer space, so the callback must copy what it keeps. Init must
 * precede any buffering.
 */
#include "audio/FixDatalen.h"

#include <cstdlib>
#include <cstring>

CFixDatalen::CFixDatalen(void* user, unsigned unit, FixDatalenCallback callback)
    : m_pUser(user),
      m_nUnit(unit),
      m_pfnCallback(callback),
      m_nCapacity(unit <= 0x7FFFFFFFu / 5 ? static_cast<int32_t>(5 * unit) : 0) {}

CFixDatalen::~CFixDatalen() { free(m_pBuffer); }

int CFixDatalen::Init() {
    if (!m_pBuffer) {
        // At least one byte is requested, so null means failure even with capacity 0.
        m_pBuffer = static_cast<uint8_t*>(malloc(m_nCapacity > 0 ? static_cast<size_t>(m_nCapacity) : 1));
        if (!m_pBuffer) return -1;
    }
    // A repeated Init keeps the allocation but discards pending bytes.
    m_pRead = m_pBuffer;
    m_nPending = 0;
    return 0;
}

void CFixDatalen::Deliver(const void* data, unsigned len) {
    if (m_pfnCallback) m_pfnCallback(m_pUser, data, static_cast<int>(len), 0);
}

// Compacts only when the tail is too short. With unit 160 (capacity 800) and m_pRead at 800, 100
// more bytes restart at offset 0.
bool CFixDatalen::MakeRoom(unsigned n) {
    if (!m_pBuffer) return false;
    const uint8_t* end = m_pBuffer + m_nCapacity;
    if (m_pRead < m_pBuffer || m_pRead > end) {
        m_pRead = m_pBuffer;
        m_nPending = 0;
    }
    const size_t used = static_cast<size_t>(m_pRead - m_pBuffer) + static_cast<size_t>(m_nPending);
    if (used + n <= static_cast<size_t>(m_nCapacity)) return true;
    if (static_cast<size_t>(m_nPending) + n > static_cast<size_t>(m_nCapacity)) return false;
    memmove(m_pBuffer, m_pRead, static_cast<size_t>(m_nPending));
    m_pRead = m_pBuffer;
    return true;
}

void CFixDatalen::Append(const uint8_t* data, unsigned n) {
    memcpy(m_pRead + m_nPending, data, n);
    m_nPending += static_cast<int32_t>(n);
}

// Example: unit 160, 100 pending, 400 arriving: 60 complete the first unit, two go in place, 20
// stay pending.
void CFixDatalen::InputData(const void* data, unsigned len) {
    if (!data) return;
    if (m_nUnit == 0) {
        Deliver(data, len);
        return;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    if (m_nPending > 0) {
        // Complete the unit begun by earlier blocks. Less than one unit is ever pending, and the
        // buffer holds five.
        const unsigned missing = m_nPending < static_cast<int32_t>(m_nUnit) ? m_nUnit - static_cast<unsigned>(m_nPending) : 0;
        const unsigned take = len < missing ? len : missing;
        if (take > 0 && MakeRoom(take)) {
            Append(p, take);
            p += take;
            len -= take;
        }
        if (m_nPending < static_cast<int32_t>(m_nUnit)) return;
        OutputData();
    }
    // Whole units of the input go on in place, without a copy.
    while (len >= m_nUnit) {
        Deliver(p, m_nUnit);
        p += m_nUnit;
        len -= m_nUnit;
    }
    if (len > 0 && MakeRoom(len)) Append(p, len);
}

void CFixDatalen::OutputData() {
    if (m_nUnit == 0) {
        if (m_nPending > 0) {
            Deliver(m_pRead, static_cast<unsigned>(m_nPending));
            m_nPending = 0;
        }
        return;
    }
    while (m_nPending >= static_cast<int32_t>(m_nUnit)) {
        Deliver(m_pRead, m_nUnit);
        m_pRead += m_nUnit;
        m_nPending -= static_cast<int32_t>(m_nUnit);
    }
}

// The pointer is good only until pending bytes next move or grow; m_nPending is unchanged here.
uint8_t* CFixDatalen::GetWriteBuffer(unsigned n) {
    if (!MakeRoom(n)) return nullptr;
    return m_pRead + m_nPending;
}

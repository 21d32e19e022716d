// CFixDatalen: cuts a stream of blocks of any size into units of one fixed length. Whole units
// of the input are handed on in place; a unit begun by one block is completed from the next ones.
#pragma once

#include <cstdint>

// Receives each unit; flag is always 0.
typedef int (*FixDatalenCallback)(void* user, const void* data, int len, int flag);

class CFixDatalen {
public:
    // unit 0: every input is handed on as it is.
    CFixDatalen(void* user, unsigned unit, FixDatalenCallback callback);
    virtual ~CFixDatalen();
    CFixDatalen(const CFixDatalen&) = delete;
    CFixDatalen& operator=(const CFixDatalen&) = delete;

    // Allocates the buffer (5 units); 0, or -1 when it cannot be had.
    virtual int Init();

    // Takes a block: completes the pending unit from it, hands on the whole units it holds and
    // keeps the rest pending. Nothing is lost, whatever the block's size.
    void InputData(const void* data, unsigned len);
    // Hands on every whole unit still pending (with unit 0, whatever is pending).
    void OutputData();
    // Where n more bytes could be written behind the pending ones (moving them to the buffer
    // start when needed); null when they do not fit.
    uint8_t* GetWriteBuffer(unsigned n);

    int Pending() const { return m_nPending; }
    unsigned Unit() const { return m_nUnit; }

private:
    // Makes room for n bytes behind the pending ones; false when they cannot fit.
    bool MakeRoom(unsigned n);
    void Append(const uint8_t* data, unsigned n);
    void Deliver(const void* data, unsigned len);

    void* m_pUser;
    unsigned m_nUnit;
    FixDatalenCallback m_pfnCallback;
    uint8_t* m_pBuffer = nullptr;
    int32_t m_nCapacity;
    uint8_t* m_pRead = nullptr;  // first pending byte
    int32_t m_nPending = 0;
};

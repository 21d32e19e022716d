/*
 * Packs queued talk frames into datagrams and drains a sender's queue in bounded passes. A
 * producer makes records with NewAudioSendBuffer; RunAudioSendPass takes them off the front, has
 * the sender's build function copy each into the send buffer, frees the record and then transmits.
 * The queue is touched only under the named lock of pass.lockOwner, so without an owner a pass
 * does nothing.
 */
#include "audio/AudioFrameHandler.h"

#include <cstring>
#include <new>

#include "common/debug_util.h"
#include "platform/clock.h"
#include "sdk/ThreadClass.h"

const char kSendAudioBuffListLock[] = "m_SendAudioBuffList";

void WriteAudioFrameHeader(uint8_t* out, int audioType, int sampleRate, int channels) {
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = static_cast<uint8_t>(v & 0xFF);
        out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    // Written byte by byte, so neither host byte order nor the alignment of out matters: the magic
    // goes out as DD AA BB EE, and a rate of 8000 (0x1F40) as 40 1F.
    put16(0, kAudioFrameMagic & 0xFFFF);
    put16(2, kAudioFrameMagic >> 16);
    put16(4, static_cast<uint32_t>(audioType));
    put16(6, static_cast<uint32_t>(sampleRate));
    put16(8, static_cast<uint32_t>(channels));
    put16(10, 0);
}

size_t BuildAudioDatagram(const AudioSendBuffer& record, uint8_t* out, int srcType, int destType, int sampleRate,
                          int channels) {
    const size_t length = record.length > 0 ? static_cast<size_t>(record.length) : 0;
    // Checked before anything is written; the largest payload that fits is 512000 - 12 = 511988
    // bytes.
    if (sizeof(AudioFrameHeader) + length > kAudioSendBufferSize) return 0;
    // Source type 5 is sent as 5, but PCM (3) with destination type 0 is sent as 0, since its
    // payload was converted.
    WriteAudioFrameHeader(out, srcType > AUDIO_PCM ? srcType : destType, sampleRate, channels);
    if (length) memcpy(out + sizeof(AudioFrameHeader), record.data, length);
    return sizeof(AudioFrameHeader) + length;
}

AudioSendBuffer* NewAudioSendBuffer(const void* data, int length, uint16_t sequence, uint32_t frameIndex) {
    if (length < 0) length = 0;
    AudioSendBuffer* b = nullptr;
    while (!(b = new (std::nothrow) AudioSendBuffer)) plat::SleepMs(10);
    uint8_t* payload = nullptr;
    while (!(payload = new (std::nothrow) uint8_t[static_cast<size_t>(length) + 2])) plat::SleepMs(10);
    if (length > 0 && data) memcpy(payload, data, static_cast<size_t>(length));
    b->length = length;
    b->tick = plat::TickCount32();
    b->sequence = sequence;
    b->frameIndex = frameIndex;
    b->data = payload;
    return b;
}

void FreeAudioSendBuffer(AudioSendBuffer* buffer) {
    if (!buffer) return;
    delete[] buffer->data;
    delete buffer;
}

void FreeAudioSendList(AudioSendList& list) {
    for (AudioSendBuffer* b : list) FreeAudioSendBuffer(b);
    list.clear();
}

int RunAudioSendPass(const AudioSendPass& pass, uint8_t*& sendBuffer) {
    if (!pass.lockOwner || !pass.queue) return 0;
    if (!sendBuffer) {
        while (!(sendBuffer = new (std::nothrow) uint8_t[kAudioSendBufferSize])) plat::SleepMs(10);
    }
    int sent = 0;
    for (int i = 0; i < 40; ++i) {
        // The lock is released before mayGoOn runs, so the queue may have been emptied meanwhile
        // and is tested again below.
        pass.lockOwner->Lock(kSendAudioBuffListLock);
        const size_t waiting = pass.queue->size();
        pass.lockOwner->Unlock(kSendAudioBuffListLock);
        if (waiting == 0) break;
        if (pass.mayGoOn && !pass.mayGoOn()) break;

        pass.lockOwner->Lock(kSendAudioBuffListLock);
        if (pass.queue->empty()) {
            pass.lockOwner->Unlock(kSendAudioBuffListLock);
            break;
        }
        AudioSendBuffer* record = pass.queue->front();
        pass.queue->pop_front();
        // The record is freed right after this, so build must copy the payload and not keep a
        // pointer to it.
        size_t len = pass.build(*record, sendBuffer);
        if (len > kAudioSendBufferSize) len = 0;  // a builder never writes past the buffer
        FreeAudioSendBuffer(record);
        pass.lockOwner->Unlock(kSendAudioBuffListLock);

        // Sending outside the lock keeps a slow network from blocking whoever fills the queue. A
        // failed record is not queued again.
        if (len > 0 && !pass.transmit(sendBuffer, len)) {
            QX_DEBUG("RunAudioSendPass", pass.logObject, "audio send of %d bytes failed", static_cast<int>(len));
        }
        // Counts records taken, including failed or empty ones, so a return of 0 tells the caller
        // that nothing was taken.
        ++sent;
    }

    pass.lockOwner->Lock(kSendAudioBuffListLock);
    // With 61 waiting at the start and none added, 40 are taken, 21 remain and the oldest 16 are
    // dropped; 20 remaining would all be kept.
    if (pass.queue->size() > 20) {
        int dropped = 0;
        while (pass.queue->size() > 5) {
            FreeAudioSendBuffer(pass.queue->front());
            pass.queue->pop_front();
            ++dropped;
        }
        QX_DEBUG("RunAudioSendPass", pass.logObject, "skip audio send buffer count=%d", dropped);
    }
    pass.lockOwner->Unlock(kSendAudioBuffListLock);
    return sent;
}

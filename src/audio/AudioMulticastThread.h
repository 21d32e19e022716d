// CAudioMulticastThread: the multicast talk. Audio handed to its frame handler goes through its
// own transcoder (CAudioThreadEx) into its queue; the thread sends every queued frame, behind the
// 12-byte audio frame header, as one UDP datagram to the talk's group at port 12306 on one socket
// per local adapter. Each socket also joins the group 239.1.1.130.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "audio/AudioFrameHandler.h"
#include "platform/net.h"
#include "sdk/ThreadClass.h"

class CAudioThreadEx;
class CPTZObjectList;

class CAudioMulticastThread : public CThreadClass, public CAudioFrameHandler {
public:
    static constexpr uint16_t kSendPort = 12306;
    static const char kMembershipGroup[];  // "239.1.1.130"
    static constexpr int kSendTimeoutMs = 5000;
    static constexpr int kWaitSliceMs = 300;
    static constexpr int kSocketError = -1234567;

    // A local adapter: its address, network order.
    struct AdapterInfo {
        uint32_t address;
    };

    explicit CAudioMulticastThread(CPTZObjectList* owner);
    ~CAudioMulticastThread() override;

    // Takes the group and the format, starts this thread and its transcoder. 0.
    int StartTalk(const char* groupIp, int audioType, int sampleRate, int bits, int channels);

    int OnAudioFrame(int audioType, const void* data, int len) override;
    int OnAudioReport(int code, const char* text) override;
    int OnAudioStop() override { return 0; }
    int Thread() override;

    // The local IPv4 adapters by address (network order, ascending as 32-bit values).
    std::map<uint32_t, AdapterInfo> GetLocalAddresses();
    // A UDP socket sending multicast through the adapter with this address, member of 239.1.1.130
    // there; kInvalidSocket when it cannot be made.
    plat::Socket broadcastserver(uint32_t address);
    // Sends the bytes to the group at port 12306: the bytes sent, 0 on the time-out, kSocketError
    // when the socket fails, or the failing send's result.
    int SendAudioData(plat::Socket s, const char* data, int len, int timeoutMs, int unused);

    const char* GroupIp() const { return m_szGroupIp; }
    CAudioThreadEx* Transcoder() const { return m_pAudioThreadEx.load(); }

private:
    [[maybe_unused]] CPTZObjectList* m_pOwner;  // the list that made it
    std::atomic<CAudioThreadEx*> m_pAudioThreadEx{nullptr};
    char m_szGroupIp[256] = {0};
    std::atomic<uint32_t> m_nGroupAddress{0};
    std::atomic<int32_t> m_nSrcAudioType{0};
    std::atomic<int32_t> m_nDestAudioType{0};
    std::atomic<int32_t> m_nSampleRate{8000};
    std::atomic<int32_t> m_nBitsPerSample{16};
    std::atomic<int32_t> m_nChannels{1};
    uint8_t* m_pSendBuffer = nullptr;  // the thread's, made on first use
    AudioSendList m_SendAudioBuffList;  // guarded by the transcoder's "m_SendAudioBuffList"
};

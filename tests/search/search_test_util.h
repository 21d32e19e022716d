// Shared pieces of the search tests: the record a reply should give, and a recorder of the
// search-status callback.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "FakeSearchDevice.h"
#include "qxnetsdk/qx_search.h"

namespace qxtest {

inline void SetField(char* field, size_t size, const std::string& text) {
    memset(field, 0, size);
    memcpy(field, text.data(), std::min(text.size(), size - 1));
}
#define QX_SET_FIELD(field, text) ::qxtest::SetField((field), sizeof(field), (text))

// The record a reply of this device makes: its fields, and 0 in every other byte.
inline IpcInfo ExpectedRecord(const FakeIpc& d) {
    IpcInfo r;
    memset(&r, 0, sizeof r);
    QX_SET_FIELD(r.SerialNumber, d.serial);
    QX_SET_FIELD(r.PLATFORMID, d.platformId);
    QX_SET_FIELD(r.P2PID, d.p2pId);
    QX_SET_FIELD(r.DeviceType, d.deviceType);
    QX_SET_FIELD(r.VERSION, d.version);
    r.P2PSTATUS = d.p2pStatus;
    r.runtime = d.runtime;
    r.UserConfig.count = 1;
    QX_SET_FIELD(r.UserConfig.Account[0].Username, d.user);
    QX_SET_FIELD(r.UserConfig.Account[0].Password, d.password);
    QX_SET_FIELD(r.UserConfig.Account[0].Group, d.group);
    QX_SET_FIELD(r.UserConfig.Account[0].Status, d.status);
    r.MediaStreamConfig.VideoPort = d.videoPort;
    r.MediaStreamConfig.RTPOverRTSP = d.rtpOverRtsp;
    r.MediaStreamConfig.PTZPort = d.ptzPort;
    r.MediaStreamConfig.WEBPort = d.webPort;
    QX_SET_FIELD(r.LANConfig.MacAddress, d.mac);
    r.LANConfig.DHCP = static_cast<int16_t>(d.dhcp);
    QX_SET_FIELD(r.LANConfig.IPAddress, d.ip);
    QX_SET_FIELD(r.LANConfig.Netmask, d.netmask);
    QX_SET_FIELD(r.LANConfig.Gateway, d.gateway);
    QX_SET_FIELD(r.LANConfig.DNS1, d.dns1);
    QX_SET_FIELD(r.LANConfig.DNS2, d.dns2);
    return r;
}

inline bool SameRecord(const IpcInfo& a, const IpcInfo& b) { return memcmp(&a, &b, sizeof a) == 0; }

// What the search-status callback was called with, in order; the record as it was then.
class SearchEvents {
public:
    struct Event {
        int code;
        int index;
        IpcInfo record;
        const IpcInfo* pointer;
    };

    static void QX_CALLBACK Callback(int code, int index, IpcInfo* record, void* user) {
        static_cast<SearchEvents*>(user)->Add(code, index, record);
    }

    void Add(int code, int index, const IpcInfo* record) {
        Event e{code, index, {}, record};
        if (record) e.record = *record;
        std::lock_guard<std::mutex> g(m_mu);
        m_events.push_back(e);
        m_cv.notify_all();
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_events;
    }
    // Waits for the n-th event (0-based) and returns it; code -1 when it did not come.
    Event WaitFor(size_t n, int timeoutMs = 15000) {
        std::unique_lock<std::mutex> g(m_mu);
        if (!m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_events.size() > n; }))
            return Event{-1, -1, {}, nullptr};
        return m_events[n];
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

}  // namespace qxtest

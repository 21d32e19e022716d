// A session of the library logged in to the fake device, for the benchmarks of file transfer and
// talk: the status events it reports with the time each arrived, and the small helpers they share.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <vector>

#include "FakeDevice.h"
#include "qxnetsdk.h"

namespace qxbench {

using Clock = std::chrono::steady_clock;

// QX_BENCH_SMOKE=1: a brief run that only shows the benchmark works.
inline bool Smoke() {
    const char* v = getenv("QX_BENCH_SMOKE");
    return v && strcmp(v, "1") == 0;
}

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The status events of the library: when each code first came since the last Clear, and how
// often each came. Only a code's first event wakes a waiter, so that a stream of progress
// events costs the reporting thread little.
class StatusEvents {
public:
    static void QX_CALLBACK Callback(QX_LONG, int code, void*, void* user) {
        static_cast<StatusEvents*>(user)->Add(code);
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mu);
        m_first.clear();
        m_count.clear();
    }
    // The first event since the last Clear whose code is one of codes: its code and time.
    bool Wait(std::initializer_list<int> codes, int timeoutMs, int* code, Clock::time_point* at) {
        std::unique_lock<std::mutex> g(m_mu);
        return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
            const Clock::time_point* best = nullptr;
            for (int c : codes) {
                auto it = m_first.find(c);
                if (it == m_first.end() || (best && *best <= it->second)) continue;
                best = &it->second;
                if (code) *code = c;
            }
            if (best && at) *at = *best;
            return best != nullptr;
        });
    }
    long Count(int code) {
        std::lock_guard<std::mutex> g(m_mu);
        auto it = m_count.find(code);
        return it == m_count.end() ? 0 : it->second;
    }

private:
    void Add(int code) {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> g(m_mu);
        ++m_count[code];
        if (m_first.emplace(code, now).second) m_cv.notify_all();
    }
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::map<int, Clock::time_point> m_first;
    std::map<int, long> m_count;
};

// The fake device and one session logged in to it whose login traffic is over. Handlers the
// benchmark needs go on the device before Open; Open starts the device unless it runs already.
class DeviceSession {
public:
    bool Open() {
        if ((!device.Running() && !device.Start()) || QX_NETSDK_IPC_Init() != 0) return false;
        QX_NETSDK_IPC_SetStatusEventCallBack(&StatusEvents::Callback, &events);
        handle = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
        if (!handle || !device.WaitForLogin()) return false;
        return device.WaitForFrame(qxtest::FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1020")).has_value();
    }
    ~DeviceSession() {
        QX_NETSDK_IPC_LogoutAll();
        QX_NETSDK_IPC_Cleanup();
        device.Stop();
    }

    qxtest::FakeDevice device;
    StatusEvents events;
    QX_LONG handle = 0;
};

}  // namespace qxbench

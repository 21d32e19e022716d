// A session of the library logged in to the fake device, for the benchmarks of file transfer and
// talk: the status events it reports with the time each arrived, and the small helpers they share.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

// The status events of the library, each with the time the callback got it.
class StatusEvents {
public:
    static void QX_CALLBACK Callback(QX_LONG, int code, void*, void* user) {
        static_cast<StatusEvents*>(user)->Add(code);
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mu);
        m_events.clear();
    }
    // The first event since the last Clear whose code is one of codes: its code and time.
    bool Wait(std::initializer_list<int> codes, int timeoutMs, int* code, Clock::time_point* at) {
        std::unique_lock<std::mutex> g(m_mu);
        return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
            for (const Event& e : m_events)
                if (std::find(codes.begin(), codes.end(), e.code) != codes.end()) {
                    if (code) *code = e.code;
                    if (at) *at = e.time;
                    return true;
                }
            return false;
        });
    }

private:
    struct Event {
        int code;
        Clock::time_point time;
    };
    void Add(int code) {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> g(m_mu);
        m_events.push_back({code, now});
        m_cv.notify_all();
    }
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

// The fake device and one session logged in to it whose login traffic is over. Handlers the
// benchmark needs go on the device before Open.
class DeviceSession {
public:
    bool Open() {
        if (!device.Start() || QX_NETSDK_IPC_Init() != 0) return false;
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

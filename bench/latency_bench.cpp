// Request latency on an idle, logged-in link: from the export call that queues a request to the
// fake device receiving it, and the spacing of a burst of requests as the device sees it.
// QX_BENCH_SMOKE=1 takes a few requests only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FakeDevice.h"
#include "qxnetsdk.h"

namespace {

using Clock = std::chrono::steady_clock;
using qxtest::FakeDevice;
using qxtest::FakeFrame;

bool Smoke() {
    const char* v = getenv("QX_BENCH_SMOKE");
    return v && strcmp(v, "1") == 0;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::atomic<int> g_loggedIn{0};
void QX_CALLBACK OnStatus(QX_LONG, int code, void*, void*) {
    if (code == LINK_EVENT_LOGIN_OK) ++g_loggedIn;
}

// A logged-in session whose login traffic is over.
class IdleSession {
public:
    bool Open() {
        if (!device.Start()) return false;
        QX_NETSDK_IPC_Init();
        QX_NETSDK_IPC_SetStatusEventCallBack(OnStatus, nullptr);
        g_loggedIn = 0;
        handle = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
        if (!handle || !device.WaitForLogin()) return false;
        return device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1020")).has_value();
    }
    ~IdleSession() {
        QX_NETSDK_IPC_LogoutAll();
        QX_NETSDK_IPC_Cleanup();
        device.Stop();
    }
    // Queues a configuration read and returns when the device has it, with the time it arrived.
    bool Request(int code, Clock::time_point* arrived) {
        const size_t from = device.FrameCount();
        if (QX_NETSDK_IPC_GetDeviceConfig(handle, code) != 0) return false;
        auto f = device.WaitForFrame(FakeDevice::Match("SYSTEM_CONFIG_GET_MESSAGE", std::to_string(code)), 10000, from);
        if (!f) return false;
        *arrived = f->time;
        return true;
    }

    FakeDevice device;
    QX_LONG handle = 0;
};

void BM_RequestLatency(benchmark::State& state) {
    const int requests = Smoke() ? 3 : 30;
    const int burst = Smoke() ? 3 : 6;
    IdleSession session;
    if (!session.Open()) {
        state.SkipWithError("no logged-in session");
        return;
    }
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> gap(400, 700);  // idle between requests, at varying phases of a pass
    for (auto _ : state) {
        std::vector<double> latencies;
        for (int i = 0; i < requests; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
            const Clock::time_point t0 = Clock::now();
            Clock::time_point arrived;
            if (!session.Request(2001 + i % 50, &arrived)) {
                state.SkipWithError("a request did not arrive");
                return;
            }
            latencies.push_back(Ms(arrived - t0));
        }
        // A burst queued at once: the device sees it paced one request a pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const size_t from = session.device.FrameCount();
        for (int i = 0; i < burst; ++i) QX_NETSDK_IPC_GetDeviceConfig(session.handle, 3001 + i);
        auto frames = session.device.WaitForFrames(FakeDevice::Match("SYSTEM_CONFIG_GET_MESSAGE"), burst, 20000, from);
        if (frames.size() != static_cast<size_t>(burst)) {
            state.SkipWithError("the burst did not arrive");
            return;
        }
        std::vector<double> spacing;
        for (size_t i = 1; i < frames.size(); ++i) spacing.push_back(Ms(frames[i].time - frames[i - 1].time));
        state.counters["latency_median_ms"] = Median(latencies);
        state.counters["latency_max_ms"] = *std::max_element(latencies.begin(), latencies.end());
        state.counters["burst_spacing_min_ms"] = *std::min_element(spacing.begin(), spacing.end());
        state.counters["burst_spacing_median_ms"] = Median(spacing);
    }
    state.SetLabel("goal: latency median < 5 ms; a burst keeps one request a pass (~300 ms to a silent device)");
}
BENCHMARK(BM_RequestLatency)->Name("request/latency")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

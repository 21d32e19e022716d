// Talk against the fake device (FakeTalk), through the exported calls: one session talks while
// the host feeds 16-bit PCM at 8 kHz in 20 ms frames (QX_NETSDK_IPC_InputAudioData) at the pace
// of real time, in G.711 or AAC, over UDP or over the control link.
// - cpu_pct_core: CPU time of the library's threads (every thread the library started, read
//   from /proc) and of the feeding calls, per second of audio, in percent of one core;
// - latency: from the InputAudioData call to the fake device receiving the audio, median. G.711
//   turns each call into one packet; AAC is re-chunked into 4096-byte units (256 ms), so its
//   latency counts from the call that completes a unit to the first packet after it.
// QX_BENCH_SMOKE=1 talks for a second.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeTalk.h"
#include "device_session.h"

namespace {

using qxbench::Clock;
using qxbench::Smoke;
using qxtest::FakeDevice;
using qxtest::FakeFrame;

constexpr int kRate = 8000;
constexpr int kFrameMs = 20;
constexpr size_t kFrameBytes = kRate / 1000 * kFrameMs * 2;  // 320
constexpr size_t kAacUnitBytes = 4096;
constexpr int kAudioPcm = 3;

std::set<int> Tids() {
    std::set<int> out;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.insert(atoi(e->d_name));
        closedir(d);
    }
    return out;
}

// CPU time and times scheduled of every thread of the process but those in exclude.
struct ThreadsCpu {
    double seconds = 0;
    long slices = 0;
    int threads = 0;
};
ThreadsCpu CpuOfThreads(const std::set<int>& exclude) {
    ThreadsCpu out;
    for (int tid : Tids()) {
        if (exclude.count(tid)) continue;
        char path[64];
        snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
        FILE* f = fopen(path, "r");
        if (!f) continue;
        unsigned long long run = 0, wait = 0, slices = 0;
        if (fscanf(f, "%llu %llu %llu", &run, &wait, &slices) == 3) {
            out.seconds += static_cast<double>(run) / 1e9;
            out.slices += static_cast<long>(slices);
            ++out.threads;
        }
        fclose(f);
    }
    return out;
}

double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A voice-like tone, so that the codecs have something to do.
std::vector<int16_t> Tone(size_t samples) {
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<int16_t>(6000 * std::sin(i * 2 * M_PI * 440 / kRate) + 2000 * std::sin(i * 2 * M_PI * 1230 / kRate));
    return pcm;
}

// For each call, the first arrival at or after it and before the next call (or the end).
std::vector<double> FirstArrivals(const std::vector<Clock::time_point>& calls,
                                  const std::vector<Clock::time_point>& arrivals, Clock::time_point end) {
    std::vector<double> out;
    size_t a = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const Clock::time_point until = i + 1 < calls.size() ? calls[i + 1] : end;
        while (a < arrivals.size() && arrivals[a] < calls[i]) ++a;
        if (a < arrivals.size() && arrivals[a] < until) out.push_back(qxbench::Ms(arrivals[a] - calls[i]));
    }
    return out;
}

struct TalkCase {
    const char* codec;  // the device's answer
    int audioType;      // the talk format of StartTalk
    int mode;           // 0 UDP, 1 control link
    double cpuGoalPct;
};

void BM_Talk(benchmark::State& state, TalkCase k) {
    qxbench::DeviceSession session;
    qxtest::FakeTalk talk(session.device);
    qxtest::TalkAnswer answer;
    answer.codec = k.codec;
    answer.sampleRate = kRate;
    talk.SetAnswer(answer);
    if (!session.device.Start()) return state.SkipWithError("no fake device");
    const std::set<int> notLibrary = Tids();  // this thread, the fake device's and its UDP receiver
    if (!session.Open()) return state.SkipWithError("no logged-in session");
    const bool aac = k.audioType == 1;
    const double windowS = Smoke() ? 1.0 : 4.0;
    const std::vector<int16_t> tone = Tone(static_cast<size_t>((windowS + 1) * kRate));
    const size_t frameSamples = kFrameBytes / 2;

    for (auto _ : state) {
        session.events.Clear();
        if (QX_NETSDK_IPC_StartTalk(k.mode, k.audioType, kRate, 16, 1) != 0 ||
            QX_NETSDK_IPC_AddTalk(session.handle) != 0 || QX_NETSDK_IPC_StartVoiceCom(session.handle, 0, 0, 0, 0) != 0 ||
            !session.events.Wait({LINK_EVENT_TALK_STARTED}, 10000, nullptr, nullptr))
            return state.SkipWithError("no talk");

        // Feeds frames from..to at the pace of real time; notes when each call was made.
        size_t fed = 0;  // samples of the tone fed so far
        auto feed = [&](double seconds, std::vector<Clock::time_point>* calls, std::vector<Clock::time_point>* unitCalls,
                        double* callCpu) {
            const size_t frames = static_cast<size_t>(seconds * 1000 / kFrameMs);
            const Clock::time_point t0 = Clock::now();
            for (size_t i = 0; i < frames; ++i) {
                std::this_thread::sleep_until(t0 + std::chrono::milliseconds(kFrameMs * i));
                const size_t at = fed % (tone.size() - frameSamples);
                const Clock::time_point now = Clock::now();
                const double c0 = ThreadCpuSeconds();
                QX_NETSDK_IPC_InputAudioData(kAudioPcm, tone.data() + at, static_cast<int>(kFrameBytes));
                if (callCpu) *callCpu += ThreadCpuSeconds() - c0;
                const bool completesUnit = (fed * 2 + kFrameBytes) / kAacUnitBytes > fed * 2 / kAacUnitBytes;
                fed += frameSamples;
                if (calls) calls->push_back(now);
                if (unitCalls && completesUnit) unitCalls->push_back(now);
            }
        };
        feed(0.5, nullptr, nullptr, nullptr);  // the encoder opens and fills
        std::this_thread::sleep_for(std::chrono::milliseconds(400));

        const size_t udpFrom = talk.Udp().Count();
        const size_t linkFrom = session.device.FrameCount();
        std::vector<Clock::time_point> calls, unitCalls;
        double callCpu = 0;
        const ThreadsCpu cpu0 = CpuOfThreads(notLibrary);
        const Clock::time_point start = Clock::now();
        feed(windowS, &calls, &unitCalls, &callCpu);
        const double window = qxbench::Seconds(Clock::now() - start);
        const ThreadsCpu cpu1 = CpuOfThreads(notLibrary);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the last packets arrive
        const Clock::time_point end = Clock::now();

        std::vector<Clock::time_point> arrivals;
        if (k.mode == 0) {
            const auto times = talk.Udp().ArrivalTimes();
            arrivals.assign(times.begin() + static_cast<long>(std::min(udpFrom, times.size())), times.end());
        } else {
            for (const FakeFrame& f : session.device.Frames(FakeDevice::Match("MEDIA_DATA_MESSAGE", "3")))
                if (f.index >= linkFrom) arrivals.push_back(f.time);
        }
        QX_NETSDK_IPC_StopVoiceCom(session.handle);
        QX_NETSDK_IPC_StopTalk();

        std::vector<double> latencies;
        long lost = 0;
        if (!aac) {
            // One packet for each call, in order.
            lost = static_cast<long>(calls.size()) - static_cast<long>(arrivals.size());
            if (lost == 0)
                for (size_t i = 0; i < calls.size(); ++i) latencies.push_back(qxbench::Ms(arrivals[i] - calls[i]));
            else
                latencies = FirstArrivals(calls, arrivals, end);
        } else {
            latencies = FirstArrivals(unitCalls, arrivals, end);
        }
        if (latencies.empty()) return state.SkipWithError("no talk audio reached the device");
        const double libCpu = cpu1.seconds - cpu0.seconds;
        state.counters["cpu_pct_core"] = (libCpu + callCpu) / window * 100;
        state.counters["wakeups_per_s"] = static_cast<double>(cpu1.slices - cpu0.slices) / window;
        state.counters["library_threads"] = cpu1.threads;
        state.counters["latency_median_ms"] = qxbench::Median(latencies);
        state.counters["latency_max_ms"] = *std::max_element(latencies.begin(), latencies.end());
        state.counters["packets"] = static_cast<double>(arrivals.size());
        if (!aac) state.counters["packets_lost"] = static_cast<double>(lost);
        state.SetIterationTime(window);
    }
    char label[160];
    snprintf(label, sizeof label, "goal: cpu < %g %% of a core; latency < 20 ms frame + 10 ms%s", k.cpuGoalPct,
             aac ? " (from the call completing a unit)" : "");
    state.SetLabel(label);
}

const struct {
    const char* name;
    TalkCase k;
} kCases[] = {
    {"talk/g711/udp", {"G711", 0, 0, 1}},
    {"talk/g711/link", {"G711", 0, 1, 1}},
    {"talk/aac/udp", {"AAC", 1, 0, 5}},
    {"talk/aac/link", {"AAC", 1, 1, 5}},
};

int Register() {
    for (const auto& c : kCases)
        benchmark::RegisterBenchmark(c.name, BM_Talk, c.k)->UseManualTime()->Unit(benchmark::kSecond);
    return 0;
}
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();

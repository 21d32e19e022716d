// Many idle sessions against one fake device on loopback: the time to log them all in, and what
// each costs while it only keeps its link alive (resident memory, threads, CPU, wake-ups).
//
// The fake device runs in a child process, forked before the library starts any thread, so that
// the figures of this process are the library's alone; it serves every connection from its one
// thread. QX_BENCH_SMOKE=1 shrinks the run to 20 sessions and a short idle window.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "FakeDevice.h"
#include "qxnetsdk.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Smoke() {
    const char* v = getenv("QX_BENCH_SMOKE");
    return v && strcmp(v, "1") == 0;
}

// ---- the fake device in its own process ----

pid_t g_devicePid = -1;
int g_devicePipe = -1;  // the child ends when this closes
uint16_t g_devicePort = 0;

void StopDeviceProcess() {
    if (g_devicePid <= 0) return;
    close(g_devicePipe);
    int status = 0;
    waitpid(g_devicePid, &status, 0);
    g_devicePid = -1;
}

// Forks the device; false when it could not be started.
bool StartDeviceProcess() {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return false;
    if (pipe(fromChild) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        uint16_t port = 0;
        {
            qxtest::FakeDevice dev;
            dev.SetRecording(false);
            if (dev.Start()) port = dev.Port();
            ssize_t w = write(fromChild[1], &port, sizeof port);
            (void)w;
            close(fromChild[1]);
            char c;
            while (port != 0 && read(toChild[0], &c, 1) > 0) {
            }
            dev.Stop();
        }
        _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    g_devicePid = pid;
    g_devicePipe = toChild[1];
    uint16_t port = 0;
    const bool ok = read(fromChild[0], &port, sizeof port) == static_cast<ssize_t>(sizeof port) && port != 0;
    close(fromChild[0]);
    g_devicePort = port;
    if (!ok) StopDeviceProcess();
    return ok;
}

// ---- what the process uses ----

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int n = fscanf(f, "%ld %ld", &pages, &resident);
    fclose(f);
    return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

long ThreadCount() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long threads = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "Threads: %ld", &threads) == 1) break;
    fclose(f);
    return threads;
}

long OpenDescriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    long n = 0;
    while (readdir(d)) ++n;
    closedir(d);
    return n;
}

struct Usage {
    double cpuSeconds;
    long contextSwitches;  // voluntary and involuntary: every time a thread gave up the CPU
};

Usage ProcessUsage() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return {cpu, ru.ru_nvcsw + ru.ru_nivcsw};
}

// ---- the host's side: counts the logins and the capability queries sent ----

std::mutex g_mu;
std::condition_variable g_cv;
int g_loggedIn = 0;
int g_queriesSent = 0;

void QX_CALLBACK OnStatus(QX_LONG, int code, void* data, void*) {
    const bool query = code == LINK_EVENT_REQUEST_SENT && data &&
                       strstr(static_cast<const char*>(data), "Msg_code=\"1020\"") != nullptr;
    if (code != LINK_EVENT_LOGIN_OK && !query) return;
    std::lock_guard<std::mutex> g(g_mu);
    if (code == LINK_EVENT_LOGIN_OK) ++g_loggedIn;
    if (query) ++g_queriesSent;
    g_cv.notify_all();
}

bool WaitForCounts(int logins, int queries, int timeoutMs) {
    std::unique_lock<std::mutex> g(g_mu);
    return g_cv.wait_for(g, std::chrono::milliseconds(timeoutMs),
                         [&] { return g_loggedIn >= logins && g_queriesSent >= queries; });
}

long g_threadsAtStart = 1;

void BM_IdleSessions(benchmark::State& state) {
    const int sessions = Smoke() ? 20 : 1000;
    const int idleMs = Smoke() ? 2000 : 10500;  // a full run sees one heartbeat of every session
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < static_cast<rlim_t>(sessions) + 256) {
        state.SkipWithError("the descriptor limit is too low for the sessions");
        return;
    }
    for (auto _ : state) {
        // The threads of an earlier run may still be on their way out.
        const Clock::time_point settle = Clock::now() + std::chrono::seconds(10);
        while (ThreadCount() > g_threadsAtStart && Clock::now() < settle)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            std::lock_guard<std::mutex> g(g_mu);
            g_loggedIn = g_queriesSent = 0;
        }
        QX_NETSDK_IPC_Init();
        QX_NETSDK_IPC_SetStatusEventCallBack(OnStatus, nullptr);
        const long rss0 = ResidentKiB();
        const long threads0 = ThreadCount();
        const long fds0 = OpenDescriptors();

        const Clock::time_point t0 = Clock::now();
        int started = 0;
        for (int i = 0; i < sessions; ++i)
            if (QX_NETSDK_IPC_Login("127.0.0.1", g_devicePort, "admin", "admin") != 0) ++started;
        const bool allIn = started == sessions && WaitForCounts(sessions, 0, 120000);
        const double loginMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // The login's own traffic (the capability query) is over before the idle window opens.
        const bool settled = allIn && WaitForCounts(sessions, sessions, 60000);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        const long rss1 = ResidentKiB();
        const long threads1 = ThreadCount();
        const long fds1 = OpenDescriptors();
        const Usage u0 = ProcessUsage();
        const Clock::time_point w0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
        const Usage u1 = ProcessUsage();
        const double window = std::chrono::duration<double>(Clock::now() - w0).count();

        QX_NETSDK_IPC_LogoutAll();
        QX_NETSDK_IPC_Cleanup();
        // What the sessions freed goes back to the system, so that the next run's sessions are
        // measured on fresh memory too.
        malloc_trim(0);
        if (!allIn || !settled) {
            state.SkipWithError("not every session logged in");
            return;
        }
        state.counters["sessions"] = sessions;
        state.counters["login_all_ms"] = loginMs;
        state.counters["rss_kib_per_session"] = static_cast<double>(rss1 - rss0) / sessions;
        state.counters["threads_per_session"] = static_cast<double>(threads1 - threads0) / sessions;
        state.counters["fds_per_session"] = static_cast<double>(fds1 - fds0) / sessions;
        state.counters["cpu_us_per_session_s"] = (u1.cpuSeconds - u0.cpuSeconds) * 1e6 / sessions / window;
        state.counters["wakeups_per_session_s"] =
            static_cast<double>(u1.contextSwitches - u0.contextSwitches) / sessions / window;
    }
    state.SetLabel("goal: rss < 1024 KiB per idle session, no busy waiting (CPU and wake-ups per session flat)");
}
BENCHMARK(BM_IdleSessions)->Name("sessions/idle")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Sessions open many sockets, here and in the device.
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    signal(SIGPIPE, SIG_IGN);
    if (!StartDeviceProcess()) {
        fprintf(stderr, "sessions_bench: the fake device did not start\n");
        return 1;
    }
    g_threadsAtStart = ThreadCount();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopDeviceProcess();
    return 0;
}

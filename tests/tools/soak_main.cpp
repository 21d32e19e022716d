// The soak: many sessions against the fake device on loopback for a long time, with heartbeats,
// periodic requests and alarms, through the public interface of the shared library. It records
// the resident memory and the open descriptors once the first minute has passed and again at the
// end, and fails when the memory grew by more than 5 %, when the descriptor count changed, or when
// a request or an alarm went unanswered or undelivered.
//
//   qx_soak [--seconds N] [--sessions N] [--warmup N]     (defaults 600, 200, 60)
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FakeDevice.h"
#include "test_util.h"
#include "qxnetsdk.h"

namespace {

using Clock = std::chrono::steady_clock;

// Atomic, so that the callbacks can count on whatever thread they are called while main reads the
// totals.
std::atomic<long> g_logins{0}, g_alarms{0}, g_replies{0}, g_sendFailed{0}, g_heartbeats{0}, g_linkErrors{0};

void QX_CALLBACK OnStatus(QX_LONG, int code, void*, void*) {
    switch (code) {
        case LINK_EVENT_LOGIN_OK: ++g_logins; break;
        case LINK_EVENT_ALARM: ++g_alarms; break;
        case LINK_EVENT_SEND_FAILED: ++g_sendFailed; break;
        case LINK_EVENT_CHANNEL_STATUS: ++g_heartbeats; break;
        case LINK_EVENT_SOCKET_ERROR:
        case LINK_EVENT_CONNECT_FAILED: ++g_linkErrors; break;
        default: break;
    }
}

void QX_CALLBACK OnAux(QX_LONG, int code, const char*, void*) {
    // The range matches the codes main requests, 1500 to 1599, so responses with other codes do
    // not enter the balance of requests and answers.
    if (code >= 1500 && code < 1600) ++g_replies;
}

long ResidentKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    // Without a VmRSS line the result is -1, which the final check treats as a failure when it is
    // the warm-up figure.
    return -1;
}

// The first match wins. A name in last place has no value after it and is ignored, and text that
// is not a number gives 0 through atoi.
int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], name) == 0) return atoi(argv[i + 1]);
    return fallback;
}

bool WaitUntil(const std::function<bool()>& cond, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = Arg(argc, argv, "--seconds", 600);
    const int sessions = Arg(argc, argv, "--sessions", 200);
    // Short runs take the warm-up figure halfway: 100 seconds gives 50, while the default 600
    // gives 60.
    const int warmup = Arg(argc, argv, "--warmup", seconds >= 120 ? 60 : seconds / 2);
    rlimit rl{};
    // The device and the library share this process, so each session uses a descriptor at both
    // ends, at least 400 for the default 200 sessions. The soft limit is raised to 4096, or to the
    // hard limit where that is lower.
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 4096 && rl.rlim_max > rl.rlim_cur) {
        rl.rlim_cur = rl.rlim_max < 4096 ? rl.rlim_max : 4096;
        setrlimit(RLIMIT_NOFILE, &rl);
    }

    qxtest::FakeDevice device;
    // Anything the device kept for each frame would count as growth here, since its memory belongs
    // to the process being measured.
    device.SetRecording(false);
    qxtest::FakeMessage answer;
    answer.body = "<RESPONSE_PARAM Value=\"soak\" />";
    for (const char* type : {"SYSTEM_CONFIG_GET_MESSAGE", "SYSTEM_CONTROL_MESSAGE"}) device.OnRequest(type, "", answer);
    if (!device.Start()) {
        fprintf(stderr, "soak: the fake device does not start\n");
        return 2;
    }
    QX_NETSDK_IPC_Init();
    QX_NETSDK_IPC_SetStatusEventCallBack(OnStatus, nullptr);
    QX_NETSDK_IPC_SetAUXResponseCallBack(OnAux, nullptr);
    // Taken after the device and the library have started but before any login, so the count after
    // the logout can be held against it.
    const size_t fdsIdle = qxtest::OpenDescriptorCount();

    std::vector<QX_LONG> handles;
    for (int i = 0; i < sessions; ++i) handles.push_back(QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin"));
    if (!WaitUntil([&] { return g_logins.load() >= sessions; }, 120)) {
        fprintf(stderr, "soak: only %ld of %d sessions logged in\n", g_logins.load(), sessions);
        return 2;
    }
    printf("soak: %d sessions logged in; running %d s (figures after %d s and at the end)\n", sessions, seconds, warmup);
    fflush(stdout);

    long requests = 0, alarmsSent = 0, rssWarm = -1;
    size_t fdsWarm = 0;
    const auto start = Clock::now();
    for (long second = 0;; ++second) {
        // Sleeping until a time counted from the fixed start keeps the rounds from drifting by the
        // time the work takes.
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        if (second >= seconds) break;
        // Every session asks something every 5 s, the sessions spread over the seconds.
        for (size_t i = static_cast<size_t>(second % 5); i < handles.size(); i += 5) {
            // In second 7 the loop starts at session 2 and takes 7, 12 and so on. Session 12 then
            // asks for code 1500 + 19 = 1519.
            const int code = 1500 + static_cast<int>((second + static_cast<long>(i)) % 100);
            // A session's turns are five seconds apart, so the sum changes between odd and even
            // each time and the session alternates between the two kinds of request.
            const QX_LONG rc = (i + static_cast<size_t>(second)) % 2 ? QX_NETSDK_IPC_GetDeviceConfig(handles[i], code)
                                                                     : QX_NETSDK_IPC_SystemControl(handles[i], code, 0, "<R/>");
            // Only requests the library accepted are counted, as only these can be expected to
            // bring a reply or a send failure.
            if (rc == 0) ++requests;
        }
        // An alarm to every session every 2 s.
        if (second % 2 == 0) {
            qxtest::FakeAlarm a;
            a.code = 3;
            a.data = "soak " + std::to_string(second);
            alarmsSent += device.SendToLoggedIn(qxtest::AlarmReport({a}));
        }
        // This is reached only when warmup is less than seconds. Otherwise rssWarm stays -1 and
        // the run fails.
        if (second == warmup) {
            rssWarm = ResidentKiB();
            fdsWarm = qxtest::OpenDescriptorCount();
            printf("soak: after %d s: resident %ld KiB, %zu descriptors\n", warmup, rssWarm, fdsWarm);
            fflush(stdout);
        }
    }
    // The last answers and alarms come in.
    WaitUntil([&] { return g_replies.load() + g_sendFailed.load() >= requests && g_alarms.load() >= alarmsSent; }, 30);
    // Both end figures are read before the logout, so they compare with the warm-up figures while
    // the same sessions are open.
    const long rssEnd = ResidentKiB();
    const size_t fdsEnd = qxtest::OpenDescriptorCount();

    QX_NETSDK_IPC_LogoutAll();
    // The device's ends of the connections are descriptors of this process too, so they must be
    // closed before the count is taken.
    WaitUntil([&] { return device.OpenConnections().empty(); }, 30);
    const size_t fdsAfterLogout = qxtest::OpenDescriptorCount();
    QX_NETSDK_IPC_Cleanup();
    device.Stop();

    const double growth = rssWarm > 0 ? 100.0 * (rssEnd - rssWarm) / rssWarm : 0.0;
    printf("soak: %d sessions, %d s\n", sessions, seconds);
    printf("  resident memory after %d s: %ld KiB; at the end: %ld KiB (%+.2f %%, limit +5 %%)\n", warmup, rssWarm,
           rssEnd, growth);
    printf("  open descriptors after %d s: %zu; at the end: %zu; idle before the logins and after the logout: %zu, %zu\n",
           warmup, fdsWarm, fdsEnd, fdsIdle, fdsAfterLogout);
    printf("  requests %ld, answered %ld, reported not sent %ld; alarms sent %ld, delivered %ld; heartbeat answers %ld; "
           "link errors %ld\n",
           requests, g_replies.load(), g_sendFailed.load(), alarmsSent, g_alarms.load(), g_heartbeats.load(),
           g_linkErrors.load());
    bool ok = true;
    auto fail = [&](const char* what) {
        printf("  FAIL: %s\n", what);
        ok = false;
    };
    // The limit uses whole KiB: from 20000 KiB at warm-up, up to 21000 passes. Shrinking passes as
    // well.
    if (rssWarm <= 0 || rssEnd > rssWarm + rssWarm / 20) fail("resident memory grew by more than 5 %");
    if (fdsEnd != fdsWarm) fail("the number of open descriptors changed");
    if (fdsAfterLogout != fdsIdle) fail("descriptors left open after the logout");
    // Equality also catches a surplus, such as a request that was both answered and reported as
    // not sent.
    if (g_replies.load() + g_sendFailed.load() != requests) fail("a request was neither answered nor reported");
    if (g_alarms.load() != alarmsSent) fail("an alarm was not delivered");
    if (g_linkErrors.load() != 0) fail("a link failed");
    printf("soak: %s\n", ok ? "PASS" : "FAIL");
    // A failed check gives 1, while a run that could not get going has already returned 2.
    return ok ? 0 : 1;
}

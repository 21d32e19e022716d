// The fake device as a program, for trying the example host against something that answers:
//   qx_fake_device [--port N] [--user NAME] [--password TEXT] [--seconds N]
// Listens on 127.0.0.1 (port 0, the default, picks a free one and prints it), accepts plain logins
// with the given user and password (admin/admin by default), answers heartbeats and time queries,
// sends one alarm after each login, answers a talk start with G.711 over the control link, counts
// the talk audio it receives and runs until killed or for the given number of seconds.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "FakeDevice.h"
#include "FakeTalk.h"

namespace {

void Usage() {
    fprintf(stderr, "usage: qx_fake_device [--port N] [--user NAME] [--password TEXT] [--seconds N]\n");
}

bool ParseNumber(const char* text, long lo, long hi, long* out) {
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

qxtest::FakeAlarm AlarmNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    qxtest::FakeAlarm a;
    a.year = tm.tm_year + 1900;
    a.month = tm.tm_mon + 1;
    a.day = tm.tm_mday;
    a.wday = tm.tm_wday;
    a.hour = tm.tm_hour;
    a.minute = tm.tm_min;
    a.second = tm.tm_sec;
    a.code = 1;
    a.flag = 1;
    a.level = 1;
    a.data = "fake device alarm";
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 0, seconds = 0;
    qxtest::LoginConfig login;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            Usage();
            return 2;
        }
        ++i;
        if (arg == "--port") {
            if (!ParseNumber(value, 0, 65535, &port)) return Usage(), 2;
        } else if (arg == "--seconds") {
            if (!ParseNumber(value, 0, 86400 * 365, &seconds)) return Usage(), 2;
        } else if (arg == "--user") {
            login.user = value;
        } else if (arg == "--password") {
            login.password = value;
        } else {
            Usage();
            return 2;
        }
    }

    // The signals are taken by sigtimedwait below; blocked before the device thread starts, so
    // that thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    qxtest::FakeDevice dev;
    dev.SetLogin(login);
    dev.SetLog([](const std::string& line) {
        printf("%s\n", line.c_str());
        fflush(stdout);
    });
    dev.OnLogin([](qxtest::FakeDevice& d, int conn) { d.Send(conn, qxtest::AlarmReport({AlarmNow()})); });
    qxtest::FakeTalk talk(dev);
    qxtest::TalkAnswer answer;
    answer.codec = "G711";
    answer.recvPort = 0;
    talk.SetAnswer(answer);
    if (!dev.Start(static_cast<uint16_t>(port))) {
        fprintf(stderr, "qx_fake_device: cannot listen on 127.0.0.1:%ld\n", port);
        return 1;
    }
    printf("listening on 127.0.0.1:%u\n", dev.Port());
    fflush(stdout);

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        timespec slice{1, 0};
        if (sigtimedwait(&stopSignals, nullptr, &slice) > 0) break;
        if (seconds > 0 && std::chrono::steady_clock::now() >= end) break;
    }
    const std::vector<qxtest::TalkPacket> audio = talk.LinkPackets();
    size_t audioBytes = 0;
    for (const auto& p : audio) audioBytes += p.payload.size();
    dev.Stop();
    printf("stopped after %zu connections, %zu logins, %zu talk starts, %zu talk packets (%zu bytes)\n",
           dev.AcceptedCount(), dev.LoginsAccepted(), talk.StartRequests().size(), audio.size(), audioBytes);
    return 0;
}

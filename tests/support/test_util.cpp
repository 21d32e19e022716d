/*
 * Waits, scoped settings and file and process helpers that tests build on. The scoped types do
 * their work in the constructor and undo it in the destructor, so leaving a test early still
 * cleans up after it. A HangGuard runs its own watcher thread, which shares a heap-allocated state
 * with the owner and ends the process unless the destructor signals it first. The remaining
 * functions are independent of one another.
 */
#include "test_util.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qxtest {

TempDir::TempDir() {
    char tmpl[] = "/tmp/qxtest.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::string cmd = "rm -rf '" + m_path + "'";
    if (system(cmd.c_str()) != 0) {
    }
}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> out;
    DIR* d = opendir(m_path.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned. A variable that was set but empty still counts as had, so it comes back as empty
    // and not as unset.
    if (const char* old = getenv(name)) {
        m_had = true;
        m_old = old;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
}

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check after the deadline catches a condition that came true during the final sleep,
    // and means cond runs at least once even with a timeout of 0.
    return cond();
}

size_t OpenDescriptorCount() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n > 0 ? n - 1 : 0;  // less the descriptor of the listing itself
}

struct HangGuard::State {
    std::string what;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

HangGuard::HangGuard(std::string what, int timeoutMs) : m_state(new State) {
    m_state->what = std::move(what);
    State* s = m_state;
    s->thread = std::thread([s, timeoutMs] {
        std::unique_lock<std::mutex> g(s->mu);
        // The predicate covers spurious wakeups, and also a destructor that sets done before this
        // thread starts to wait.
        if (!s->cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [s] { return s->done; })) {
            fprintf(stderr, "HANG: %s did not end within %d ms\n", s->what.c_str(), timeoutMs);
            fflush(stderr);
            abort();
        }
    });
}

HangGuard::~HangGuard() {
    {
        std::lock_guard<std::mutex> g(m_state->mu);
        m_state->done = true;
    }
    m_state->cv.notify_all();
    // The join must come before the delete, because the watcher still uses the mutex and the
    // condition variable while it wakes.
    m_state->thread.join();
    delete m_state;
}

}  // namespace qxtest

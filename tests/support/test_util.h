// Small fixtures shared by the tests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qxtest {

// A fresh directory under /tmp, removed with its content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> List() const;

private:
    std::string m_path;
};

// Sets an environment variable for the object's lifetime, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// Polls cond every few milliseconds until it holds or timeoutMs passes; true when it held.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 10000);

// The number of descriptors the process has open (entries of /proc/self/fd).
size_t OpenDescriptorCount();

// Aborts the process with a message naming what hung when it is not destroyed within timeoutMs,
// so that a test that hangs fails at once and says where, instead of at the runner's time-out.
class HangGuard {
public:
    HangGuard(std::string what, int timeoutMs);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    struct State;
    State* m_state;
};

}  // namespace qxtest

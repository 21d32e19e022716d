/*
 * Runs a test body in a forked child that has moved into network namespaces of its own, and turns
 * the child's end into a gtest result in the parent. The child records the namespace it began in,
 * unshares, builds the veth link with the ip tool, waits for it to come up and only then calls the
 * body. A pipe carries the reason when the setup fails, and the exit status carries everything
 * else. The recorded device and inode numbers are shared state: the later checks compare against
 * them, so they must be taken before the first unshare.
 */
#include "NetLab.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace qxtest {

namespace {

// Tells the parent that the setup failed and the pipe holds the reason; it must differ from the
// other statuses the child uses, 0, 1 and 3.
constexpr int kSkipStatus = 77;
// unshare and setns move only the calling thread, so the path goes through thread-self; /proc/self
// would show the main thread's namespace.
constexpr const char* kThreadNs = "/proc/thread-self/ns/net";

// Device and inode number together identify a namespace, so two equal pairs mean the same one. The
// outputs stay untouched on failure.
bool NamespaceId(const char* path, uint64_t* dev, uint64_t* ino) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

bool NamespaceIdOfFd(int fd, uint64_t* dev, uint64_t* ino) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel takes an id map in a single write, so a short write counts as failure and is not
    // continued.
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Reads errno, so call it before anything else can change it.
std::string Errno(const std::string& what) { return std::string(what) + ": " + strerror(errno); }

// Enters a new network namespace, with a user namespace of its own when that is what it takes.
std::string UnshareNetwork() {
    // Keeps the reason of root's failed attempt, so that the final message shows both failures.
    std::string asRoot;
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNET) == 0) return "";
        asRoot = Errno("unshare(CLONE_NEWNET)") + "; ";
    }
    // Read before unshare: inside the new user namespace the ids are unmapped until the maps are
    // written.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return asRoot + Errno("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
    // The order matters: without privileges the kernel refuses gid_map until setgroups is denied.
    // For uid 1000 the map is "0 1000 1", which makes that user 0 inside.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return Errno("writing the user namespace's maps");
    return "";
}

bool InterfaceRunning(const char* name) {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool running = false;
    for (struct ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next)
        if (ifa->ifa_name && strcmp(ifa->ifa_name, name) == 0 && (ifa->ifa_flags & IFF_RUNNING)) running = true;
    freeifaddrs(list);
    return running;
}

}  // namespace

bool NetLab::Isolated() const {
    uint64_t dev = 0, ino = 0;
    // An inode of 0 means Build has recorded nothing yet. That case and an unreadable namespace
    // both count as not isolated.
    if (m_originIno == 0 || !NamespaceId(kThreadNs, &dev, &ino)) return false;
    return !(dev == m_originDev && ino == m_originIno);
}

bool NetLab::Ip(bool inDevice, const std::vector<std::string>& args) const {
    // The child does the setns, so the caller's own namespace never changes.
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (inDevice && setns(m_deviceNs, CLONE_NEWNET) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("ip"));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("ip", argv.data());
        // Reached only when execvp failed, for instance because PATH lacks the sbin directories.
        for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) execv(path, argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int NetLab::DeviceUdpSocket(uint16_t port) const {
    uint64_t dev = 0, ino = 0;
    // With no device namespace open the descriptor is -1, fstat fails and no socket is made.
    if (!NamespaceIdOfFd(m_deviceNs, &dev, &ino) || (dev == m_originDev && ino == m_originIno)) return -1;
    if (setns(m_deviceNs, CLONE_NEWNET) != 0) return -1;
    // A socket stays in the namespace it was created in, so the bind below acts in the device's
    // even after the thread has switched back.
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (setns(m_pcNs, CLONE_NEWNET) != 0) abort();  // never go on in the wrong namespace
    if (s < 0) return -1;
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

bool NetLab::AllowPingSockets(bool allow) const {
    const char* path = "/proc/sys/net/ipv4/ping_group_range";
    const long gid = static_cast<long>(getegid());
    if (!allow) {  // a new namespace allows nobody; in a user namespace "1 0" may not be writable
        // An empty range, low above high, stands for nobody; it is also assumed when the file
        // cannot be read.
        long low = 1, high = 0;
        if (FILE* f = fopen(path, "re")) {
            if (fscanf(f, "%ld %ld", &low, &high) != 2) low = 1, high = 0;
            fclose(f);
        }
        // Already outside the range, so nothing needs writing: group 0 against "1 0" gives 0 < 1.
        if (gid < low || gid > high) return true;
        return WriteProcFile(path, "1 0");
    }
    return WriteProcFile(path, std::to_string(gid) + " " + std::to_string(gid));
}

std::string NetLab::Build(const NetLabOptions& options) {
    if (!NamespaceId(kThreadNs, &m_originDev, &m_originIno)) return Errno(std::string("reading ") + kThreadNs);
    std::string why = UnshareNetwork();
    if (!why.empty()) return why;
    m_pcNs = open(kThreadNs, O_RDONLY | O_CLOEXEC);
    if (m_pcNs < 0) return Errno("opening the PC's namespace");
    // Moves this thread out of the PC's namespace, which the descriptor opened above keeps
    // reachable for the setns back.
    if (unshare(CLONE_NEWNET) != 0) return Errno("unshare(CLONE_NEWNET) for the device");
    m_deviceNs = open(kThreadNs, O_RDONLY);  // inherited by ip, which moves the veth end here
    if (m_deviceNs < 0) return Errno("opening the device's namespace");
    if (setns(m_pcNs, CLONE_NEWNET) != 0) return Errno("setns back to the PC's namespace");
    uint64_t dev = 0, ino = 0;
    if (!Isolated() || !NamespaceIdOfFd(m_deviceNs, &dev, &ino) || (dev == m_originDev && ino == m_originIno))
        return "the namespaces were not left";

    // The ip process resolves this path itself, where the inherited descriptor has the same
    // number.
    const std::string deviceNsPath = "/proc/self/fd/" + std::to_string(m_deviceNs);
    if (!Ip(false, {"link", "add", kPcInterface, "type", "veth", "peer", "name", kDeviceInterface, "netns",
                    deviceNsPath}))
        return "ip could not make the veth pair (is iproute2 installed?)";
    bool ok = Ip(false, {"link", "set", "lo", "up"}) &&
              Ip(false, {"addr", "add", std::string(kPcAddress) + "/24", "dev", kPcInterface}) &&
              Ip(true, {"link", "set", "lo", "up"}) &&
              Ip(true, {"addr", "add", std::string(kDeviceAddress) + "/24", "dev", kDeviceInterface});
    for (const std::string& a : options.deviceAddresses)
        ok = ok && Ip(true, {"addr", "add", a + "/24", "dev", kDeviceInterface});
    ok = ok && Ip(true, {"link", "set", kDeviceInterface, "up"}) && Ip(false, {"link", "set", kPcInterface, "up"});
    // Comes after both ends are up, since the kernel refuses a gateway it cannot reach through a
    // running interface.
    if (ok && options.defaultRoute) ok = Ip(false, {"route", "add", "default", "via", kDeviceAddress});
    if (!ok) return "ip could not configure the namespaces";
    // Polls for up to 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !InterfaceRunning(kPcInterface); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!InterfaceRunning(kPcInterface)) return "the veth pair did not come up";
    return "";
}

namespace {

// Threads of this process (its entries in /proc/self/task).
int ThreadCount() {
    // Stays 0 when the directory cannot be opened, which the caller's test for exactly one thread
    // also rejects.
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// A skip with the reason, or under CI (CI=true) a failure.
void SkipOrFail(const std::string& why) {
    // The gtest skip returns from this function only, so callers must return themselves.
    const char* ci = getenv("CI");
    if (ci && strcmp(ci, "true") == 0)
        ADD_FAILURE() << "CI=true: this test did not run: " << why;
    else
        GTEST_SKIP() << why;
}

}  // namespace

void RunInNetLab(const NetLabOptions& options, const std::function<void(NetLab&)>& body) {
    // The child copies the library's state; with other threads running it would copy the state of
    // threads that do not exist there.
    const int threads = ThreadCount();
    if (threads != 1) {
        SkipOrFail("the test process runs " + std::to_string(threads) +
                   " threads; run this test in a process of its own (ctest runs each test alone)");
        return;
    }
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    // Text still buffered at the fork would be printed by both processes.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << strerror(errno);
    if (pid == 0) {
        close(pipeFds[0]);
        NetLab lab;
        const std::string why = lab.Build(options);
        int status = 0;
        if (!why.empty()) {
            if (write(pipeFds[1], why.data(), why.size()) < 0) {
            }
            status = kSkipStatus;
        } else if (!lab.Isolated()) {
            status = 3;  // never run the body in the machine's own namespace
        } else {
            body(lab);
            // Failures recorded in the child's copy of gtest don't reach the parent, so the exit
            // status has to carry them.
            status = ::testing::Test::HasFailure() ? 1 : 0;
#if defined(__SANITIZE_ADDRESS__)
            // Asked for explicitly because _exit skips the leak check that runs at normal exit.
            if (__lsan_do_recoverable_leak_check() != 0) status = 1;
#endif
        }
        fflush(stdout);
        fflush(stderr);
        // Ends the child here, so it never returns into gtest and runs the remaining tests a
        // second time.
        _exit(status);
    }
    // While the parent held a write end, the read loop below would never see the end of the pipe.
    close(pipeFds[1]);
    std::string why;
    char buf[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) why.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipStatus) {
        SkipOrFail("the network namespaces could not be made, nothing was sent: " + why);
        return;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test's child " << (WIFEXITED(status) ? "exited with " : "was ended by signal ")
        << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) << " (its failures are shown above)";
}

}  // namespace qxtest

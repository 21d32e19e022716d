/*
 * Runs a scripted transfer peer on a loopback port, with one thread that accepts a single
 * connection and plays the script's mode on it. Start() copies the script before the thread
 * exists, so Run() reads it without a lock; results go back under m_lock, and progress through
 * atomic flags. Waits on the sockets are cut into 50 ms polls, so Stop() can end the thread at
 * nearly any point. Nothing clears the stop or done flag again, so an object serves one script.
 */
#include "FakeTransfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace qxtest {

bool FakeTransfer::Start(const Script& script) {
    m_script = script;
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    if (m_listen < 0) return false;
    // The zeroed port lets the system choose a free one, which getsockname reads back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listen, 4) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return false;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void FakeTransfer::Stop() {
    m_stop = true;
    // Joined before the listener is closed, since Run() may still be polling it.
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
}

// True means that the script has run its course, not that the transfer succeeded: a stream that
// breaks off ends in m_done too. Read the results to tell the two apart.
bool FakeTransfer::WaitDone(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_done.load()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string FakeTransfer::Received() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
}

uint32_t FakeTransfer::ReceivedLength() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_length;
}

std::string FakeTransfer::Answer() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_answer;
}

// TCP may deliver the bytes in pieces of any size, so this loops until len are in. False means a
// stop, a close or an error, with buf perhaps partly filled; a length of 0 succeeds at once.
bool FakeTransfer::ReadAll(int s, void* buf, size_t len) {
    size_t got = 0;
    while (got < len) {
        pollfd p{s, POLLIN, 0};
        if (m_stop.load()) return false;
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(s, static_cast<char*>(buf) + got, len - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool FakeTransfer::WriteAll(int s, const void* buf, size_t len) {
    size_t done = 0;
    while (done < len) {
        pollfd p{s, POLLOUT, 0};
        if (m_stop.load()) return false;
        if (poll(&p, 1, 50) <= 0) continue;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the test process.
        const ssize_t n = send(s, static_cast<const char*>(buf) + done, len - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void FakeTransfer::Run() {
    int s = -1;
    while (!m_stop.load() && s < 0) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) s = accept(m_listen, nullptr, nullptr);
    }
    // Stopped before anyone connected; m_done stays false.
    if (s < 0) return;
    m_accepted = true;
    const Script& sc = m_script;
    if (sc.mode == Mode::Receive) {
        unsigned char head[8];
        if (ReadAll(s, head, 8)) {
            uint32_t length;
            // The length follows the four marker bytes and is taken in the host's byte order.
            memcpy(&length, head + 4, 4);
            {
                // Stored before the data is read, so a test can see the announced length even when
                // the upload breaks off.
                std::lock_guard<std::mutex> g(m_lock);
                m_length = length;
            }
            std::string data(length, '\0');
            if (ReadAll(s, &data[0], length)) {
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_received = data;
                }
                // An 18-byte reply with endPiece 5 goes out as 5, 5, 5 and 3 bytes, with pauses
                // that make it likely to arrive split. endPiece must be at least 1 or the loop
                // does not advance; an empty reply sends nothing.
                for (size_t i = 0; i < sc.endReply.size(); i += sc.endPiece) {
                    WriteAll(s, sc.endReply.data() + i, std::min(sc.endPiece, sc.endReply.size() - i));
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                if (sc.closeAfterReply) {
                    close(s);
                    m_done = true;
                    return;
                }
            }
        }
    } else if (sc.mode == Mode::Send) {
        unsigned char head[8];
        const uint32_t length = static_cast<uint32_t>(sc.data.size());
        memcpy(head, &sc.marker, 4);
        memcpy(head + 4, &length, 4);
        // The header announces the full size whatever the limit. With 1000 bytes and a limit of
        // 300, the library is told 1000, gets 300, and no answer is awaited.
        const size_t send = std::min(sc.sendLimit, sc.data.size());
        if (WriteAll(s, head, 8) && WriteAll(s, sc.data.data(), send) && send == sc.data.size()) {
            char answer[18];
            if (ReadAll(s, answer, sizeof answer)) {
                std::lock_guard<std::mutex> g(m_lock);
                m_answer.assign(answer, sizeof answer);
            }
            if (sc.closeAfterAnswer) {
                close(s);
                m_done = true;
                return;
            }
        }
    }
    // Set before the wait below, so WaitDone() returns while the connection is still open.
    m_done = true;
    // Hold the connection open (silent) until the library closes it or the test stops.
    while (!m_stop.load()) {
        pollfd p{s, POLLIN, 0};
        // A silent peer does not look at the socket, so it holds the connection until Stop(). The
        // other modes discard what still arrives and leave once the library closes.
        if (sc.mode != Mode::Silent && poll(&p, 1, 50) > 0) {
            char b[256];
            if (recv(s, b, sizeof b, 0) <= 0) break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    close(s);
}

}  // namespace qxtest

// The device's side of the separate transfer connection, for tests: a listener on 127.0.0.1 that
// takes one connection and either receives an upload stream (marker, 32-bit length, bytes) and
// answers with the end message, or sends a download stream and reads the end message back. It
// can also accept and then stay silent, or stop sending part way.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace qxtest {

class FakeTransfer {
public:
    enum class Mode {
        Receive,  // the library uploads
        Send,     // the library downloads
        Silent,   // accept, then neither read nor write
    };
    struct Script {
        Mode mode = Mode::Receive;
        std::string data;                            // Send: the file's bytes
        uint32_t marker = 0x31589518u;               // Send: the stream's marker
        size_t sendLimit = std::string::npos;        // Send: stop sending after this many data bytes
        std::string endReply = "FILE TRANSPORT OK!";  // Receive: the answer, sent in pieces of endPiece
        size_t endPiece = 18;
        bool closeAfterReply = false;                // Receive: close (FIN) once the answer (maybe none) is out
        bool closeAfterAnswer = false;               // Send: close (FIN) once the library's answer is in
    };

    FakeTransfer() = default;
    ~FakeTransfer() { Stop(); }
    FakeTransfer(const FakeTransfer&) = delete;
    FakeTransfer& operator=(const FakeTransfer&) = delete;

    bool Start(const Script& script);
    uint16_t Port() const { return m_port; }
    void Stop();

    // Receive: the stream's length word and the bytes received; Send: what the library answered.
    bool WaitDone(int timeoutMs = 20000);
    std::string Received();
    uint32_t ReceivedLength();
    std::string Answer();
    bool Accepted() const { return m_accepted.load(); }

private:
    void Run();
    bool ReadAll(int s, void* buf, size_t len);
    bool WriteAll(int s, const void* buf, size_t len);

    Script m_script;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_done{false}, m_accepted{false};
    std::mutex m_lock;
    std::string m_received, m_answer;
    uint32_t m_length = 0;
};

}  // namespace qxtest

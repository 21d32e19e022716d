// The file-transfer thread of a connection: one transfer per start over the second TCP
// connection the device names in its answer to an upload or download request. The stream is a
// marker, a 32-bit length and the file's bytes; the receiving side answers with the 18-byte end
// message. Progress and the result are reported as link events on this thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net.h"
#include "sdk/ThreadClass.h"

class CPTZControlClass;

// The marker that begins a transfer stream and the receiver's end message.
constexpr uint32_t kFileTransportMarker = 0x31589518u;
constexpr char kFileTransportEnd[] = "FILE TRANSPORT OK!";
constexpr int kFileTransportEndLen = 18;

// The longest the thread waits for the device's end message after an upload, in ms (a device
// may check or write a firmware image before it answers). Ten minutes unless set.
void SetFileTransportEndWaitMs(int ms);
int FileTransportEndWaitMs();
// The step at which the thread looks for the device's port while it waits for it: 20 ms unless a
// test (one that starts and stops transfers thousands of times) sets a shorter one; at least 1 ms.
void SetFileTransportPortStepMsForTesting(int ms);

class CFileTransportThread : public CThreadClass {
public:
    explicit CFileTransportThread(CPTZControlClass* owner);
    ~CFileTransportThread() override = default;

    int Thread() override;
    // Sends all bytes, waiting while the socket is full; the length, or 0 on a failure or a
    // stop request.
    int SendAll(plat::Socket s, const char* data, int length);
    // The names of the transfer the next start performs (set before Start).
    void SetNames(const std::string& local, const std::string& remote);
    // The count of transfer stops when the next start is made (FileUploadParam::m_nStops).
    void SetStopCount(uint32_t stops) { m_nStopsAtStart = stops; }

private:
    enum class Outcome { Failed, Succeeded };
    enum class IoWait { Ready, Again, Leave };
    // One wait of up to a second for the socket, counting the waits in a row without progress.
    IoWait WaitIo(plat::Socket s, bool forWrite, int* timeouts);
    // Waits for the device's port, re-asking every 5000 ms; false on a stop request.
    bool WaitForPort(bool upload);
    // Socket options and a connect in stop-aware slices; the socket, or plat::kInvalidSocket.
    plat::Socket OpenConnection(bool upload);
    Outcome Download(plat::Socket s);
    Outcome Upload(plat::Socket s);
    // Receives exactly len bytes, waiting in slices; the bytes received, or <= 0.
    long RecvExact(plat::Socket s, void* buf, size_t len);
    void PostProgress(int code);
    void PostEnd(bool upload, bool ok, bool oneLine);

    CPTZControlClass* m_pOwner;
    std::string m_local, m_remote;
    std::string m_eventLocal, m_eventRemote;  // the names as event texts carry them
    int m_nFileType = 0;                      // the file type of this run's upload
    uint32_t m_nStopsAtStart = 0;
};

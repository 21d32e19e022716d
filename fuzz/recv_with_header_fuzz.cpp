// Feeds the input as the peer's side of a control link and reads frames from it until the link
// fails, as the link thread does.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qxnetsdk/qx_errors.h"
#include "session/PTZControlClass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small enough to sit in the socket pair's buffer whole, so that it is written before the reads.
    if (size > 64 * 1024) size = 64 * 1024;
    int fd[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd[1], data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd[1]);  // the peer is gone once its bytes are read

    CPTZControlClass conn(nullptr, 0);
    conn.SetLabel("fuzz:1");
    for (;;) {
        char* payload = nullptr;
        const int r = conn.recv_with_header(fd[0], &payload, 5000);
        if (r > 0) {
            if (!payload || r > kLinkFrameMaxLength) abort();
            payload[r] = 0;  // the caller's terminating zero
        } else if (r != -4 && r != -5 && r != 0 && r != ERR_SOCKET_ERROR) {
            abort();
        }
        delete[] payload;
        if (r == 0 || r == ERR_SOCKET_ERROR) break;
    }
    close(fd[0]);
    return 0;
}

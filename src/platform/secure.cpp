/*
 * Fills buffers with random bytes from the kernel, looping until the full length is reached, and
 * wipes memory.
 */
#include "platform/secure.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace plat {

bool RandomBytes(void* buffer, size_t length) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t n = getrandom(p + done, length - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Wipes from the start, so bytes already drawn in earlier rounds go too.
            memset(p, 0, length);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void SecureZero(void* buffer, size_t length) {
    if (buffer && length) explicit_bzero(buffer, length);
}

}  // namespace plat

// The system's random source and memory wiping, for secrets.
#pragma once

#include <cstddef>

namespace plat {

// Fills the buffer from the kernel's random source (getrandom), retrying on EINTR and short reads.
// Returns false only when the kernel refuses (the buffer is then zero-filled).
bool RandomBytes(void* buffer, size_t length);

// Overwrites the buffer with zeros in a way the compiler does not remove.
void SecureZero(void* buffer, size_t length);

}  // namespace plat

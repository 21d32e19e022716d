// Operating-system threads as the worker base needs them: create with a known identifier,
// an exit code that reads "still active" while the thread runs, and per-thread CPU times.
#pragma once

#include <cstdint>
#include <cstddef>

namespace plat {

// Exit code reported for a thread that has not ended yet.
constexpr uint32_t kThreadStillActive = 259;

struct OsThread;  // reference-counted: the creator's handle and the running thread each hold one
using ThreadProc = uint32_t (*)(void* arg);

// Starts proc(arg) on a new detached thread. Returns the handle (nullptr on failure) and stores the
// new thread's identifier in *threadId before returning. stackSize 0 takes the default stack.
OsThread* CreateOsThread(size_t stackSize, ThreadProc proc, void* arg, uint32_t* threadId);
// Drops the caller's handle; the thread itself goes on. Safe from any thread, the thread itself included.
void CloseOsThread(OsThread* thread);
// Exit code of the thread, kThreadStillActive while it runs. False for a null handle.
bool GetOsThreadExitCode(OsThread* thread, uint32_t* exitCode);
// Identifier of the thread behind the handle.
uint32_t OsThreadId(OsThread* thread);

// Kernel and user CPU time of a thread, in 100-nanosecond units. False when unknown.
bool GetOsThreadTimes(OsThread* thread, uint64_t* kernelTime, uint64_t* userTime);

// Identifier of the calling thread (the kernel's thread id, nonzero).
uint32_t CurrentThreadId();

// Last system error code of the calling thread.
int LastError();

}  // namespace plat

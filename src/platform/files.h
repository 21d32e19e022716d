// Files and directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plat {

// True when the path names an existing directory.
bool PathIsDirectory(const char* path);
// True when the path names an existing entry of any kind (a dangling symbolic link included).
bool PathExists(const char* path);
// Creates one directory level (mode 0700 after the umask). True when it was created.
bool MakeDirectory(const char* path);

// Opens a file for appending in a way that is safe for predictable names: a symbolic link is
// not followed, a new file is created with mode 0600, and a file owned by another user or that is
// not a regular file is refused. Returns nullptr on refusal or failure.
FILE* OpenPrivateFileForAppend(const char* path);

// ---- descriptor-level file access, for files that are replaced whole.

// Creates a new file for writing, exclusively: it fails when any entry of that name exists (a
// symbolic link included, which is not followed). mode is the new file's permission bits (the
// umask may only take bits away). A descriptor, or -1.
int CreateFileExclusive(const char* path, unsigned mode);
// Opens a file for reading when it is a regular file: a symbolic link is not followed and
// anything else (directory, device, FIFO) is refused without blocking. Stores the file's size.
// A descriptor, or -1.
int OpenRegularFileForRead(const char* path, uint64_t* size);
// Writes all len bytes, going on after short writes and interruptions; false on any failure.
bool WriteAll(int fd, const void* data, size_t len);
// Reads up to len bytes (interruptions retried): the number read, 0 at the end, -1 on failure.
long ReadSome(int fd, void* buf, size_t len);
// Flushes the file's data to the disk (fsync); false on failure.
bool SyncFile(int fd);
// Closes the descriptor; false when the close reported a failure (the descriptor is gone
// either way).
bool CloseFile(int fd);
// Flushes a directory's entries (created, renamed) to the disk; false on failure.
bool SyncDirectory(const char* path);
// Renames from over to, atomically; an entry at to is replaced itself (a symbolic link there is
// not followed). False on failure.
bool RenameFile(const char* from, const char* to);
// Removes a directory entry; false on failure.
bool RemoveFile(const char* path);

// Test seam: after bytes more bytes have gone through WriteAll, every write fails (as a full
// disk would) until the seam is reset with a negative value.
void SetWriteFaultForTesting(long long bytes);
// Opens a regular file for reading in binary mode ("rb"); nullptr when it cannot be opened or is
// a directory or another kind of entry (which "rb" would open here).
FILE* OpenFileForReading(const char* path);

}  // namespace plat

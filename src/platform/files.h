// Files and directories.
#pragma once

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

// Opens a regular file for reading in binary mode ("rb"); nullptr when it cannot be opened or is
// a directory or another kind of entry (which "rb" would open here).
FILE* OpenFileForReading(const char* path);

}  // namespace plat

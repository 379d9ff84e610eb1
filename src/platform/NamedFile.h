#pragma once
// Opening a file that a user or a drive named, for reading. Such a name can stand for a FIFO (the open
// or the first read would wait for a writer for ever), a device that never ends (/dev/zero), a folder
// or a socket: the file is opened without blocking and kept only when it is a regular file; the
// descriptor then blocks again, as the readers expect.
#include <cstdio>
#include <string>

namespace btd {

// The descriptor (close-on-exec), or -1 with errno set: as open(2) sets it, EISDIR for a folder and
// EINVAL for anything else that is not a regular file.
int OpenNamedFileDescriptor(const std::string& nativePath);
// The same as a binary read stream; NULL with errno set.
std::FILE* OpenNamedFile(const std::string& nativePath);
// Whether the path names a regular file that can be opened for reading (without blocking on it).
bool IsReadableRegularFile(const std::string& nativePath);

}  // namespace btd

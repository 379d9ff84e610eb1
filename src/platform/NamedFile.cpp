/*
 * Opens a path read-only and keeps the descriptor only when it is a regular file; the stream and
 * the yes-or-no check are both built on that one function.
 */
#include "platform/NamedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace btd {

int OpenNamedFileDescriptor(const std::string& nativePath) {
  if (nativePath.empty()) {
    errno = ENOENT;
    return -1;
  }
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return -1;
  }
  struct stat st {};
  // The type is read from the open descriptor, so a path replaced after the open cannot change the
  // answer.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::FILE* OpenNamedFile(const std::string& nativePath) {
  const int fd = OpenNamedFileDescriptor(nativePath);
  if (fd < 0) {
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  // A failed fdopen leaves the descriptor with this function, which closes it; on success, closing
  // the stream closes it too.
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

bool IsReadableRegularFile(const std::string& nativePath) {
  const int fd = OpenNamedFileDescriptor(nativePath);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace btd

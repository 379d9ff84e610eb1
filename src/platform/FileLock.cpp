#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace btd {

namespace {

// Whether the path still names the open file: a holder that deleted it has left a lock on nothing.
bool PathNamesFile(const std::string& path, int fd) {
  struct stat byPath {};
  struct stat byFd {};
  return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && byPath.st_dev == byFd.st_dev &&
         byPath.st_ino == byFd.st_ino;
}

}  // namespace

bool FileLock::Lock(const std::string& path, int attempts) { return LockPath(path, attempts, false); }

bool FileLock::LockFolder(const std::string& path, int attempts) { return LockPath(path, attempts, true); }

bool FileLock::LockPath(const std::string& path, int attempts, bool folder) {
  Unlock();
  error_ = 0;
  for (int attempt = 0; attempt < attempts || attempt == 0; ++attempt) {
    if (attempt > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int fd = folder ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      error_ = errno;
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error_ = errno == EINTR ? EWOULDBLOCK : errno;
      ::close(fd);
      continue;
    }
    if (!PathNamesFile(path, fd)) {
      error_ = EWOULDBLOCK;
      ::close(fd);
      continue;
    }
    fd_ = fd;
    error_ = 0;
    return true;
  }
  return false;
}

void FileLock::Unlock() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing drops the lock
    fd_ = -1;
  }
}

bool FileLock::IsHeldElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;  // no lock file: nobody holds it
  }
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also drops the lock this probe may have taken
  return held;
}

}  // namespace btd

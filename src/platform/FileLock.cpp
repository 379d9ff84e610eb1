#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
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
    path_ = path;
    return true;
  }
  return false;
}

void FileLock::Unlock() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing drops the lock
    fd_ = -1;
    path_.clear();
  }
}

bool FileLock::UnlockAndRemoveFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(folder).lexically_normal();
  if (!dir.has_filename()) {
    dir = dir.parent_path();  // "folder/" names the folder itself
  }
  const fs::path lockFile = fs::path(path_).lexically_normal();
  const bool holdsInFolder = fd_ >= 0 && lockFile.parent_path() == dir;
  std::error_code ec;
  int error = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (holdsInFolder && it->path() == lockFile) {
      continue;
    }
    std::error_code removed;
    fs::remove_all(it->path(), removed);  // a link goes itself, never what it names
    if (removed && error == 0) {
      error = removed.value();
    }
  }
  if (ec && ec.value() != ENOENT && error == 0) {
    error = ec.value();
  }
  if (holdsInFolder) {
    const std::string aside = lockFile.string() + ".gone";
    const bool setAside = ::rename(lockFile.c_str(), aside.c_str()) == 0;
    Unlock();
    if (::unlink(setAside ? aside.c_str() : lockFile.c_str()) != 0 && errno != ENOENT && error == 0) {
      error = errno;
    }
  } else {
    Unlock();
  }
  if (::rmdir(dir.c_str()) != 0 && errno != ENOENT) {
    errno = error != 0 ? error : errno;
    return false;
  }
  return true;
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

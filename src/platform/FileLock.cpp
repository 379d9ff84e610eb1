#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/TreeRemoval.h"

namespace btd {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the path still names the open file: a holder that deleted it has left a lock on nothing.
bool PathNamesFile(const std::string& path, int fd) {
  struct stat byPath {};
  struct stat byFd {};
  return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && SameFile(byPath, byFd);
}

// Whether the path names the open folder itself, not a link to it or another folder put in its place.
bool PathNamesFolder(const std::string& path, int dirFd) {
  struct stat byPath {};
  struct stat byFd {};
  return ::lstat(path.c_str(), &byPath) == 0 && S_ISDIR(byPath.st_mode) && ::fstat(dirFd, &byFd) == 0 &&
         SameFile(byPath, byFd);
}

// Whether name in the open folder is the open file itself.
bool NameInFolderIsFile(int dirFd, const std::string& name, int fd) {
  struct stat byName {};
  struct stat byFd {};
  return ::fstatat(dirFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
         SameFile(byName, byFd);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// The folder as written, for comparing two ways of naming it ("a//b/", "a/./b").
std::string ComparableFolder(const std::string& path) {
  return WithoutTrailingSlashes(std::filesystem::path(path).lexically_normal().string());
}

}  // namespace

bool FileLock::Lock(const std::string& path, int attempts) { return LockPath(path, attempts, false); }

bool FileLock::LockFolder(const std::string& path, int attempts) { return LockPath(path, attempts, true); }

bool FileLock::LockPath(const std::string& path, int attempts, bool folder) {
  Unlock();
  error_ = 0;
  const size_t slash = path.rfind('/');
  // Without a trailing '/', which would follow a link in the folder's place.
  const std::string holder = WithoutTrailingSlashes(slash == std::string::npos ? "."
                                                    : slash == 0               ? "/"
                                                                               : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0; attempt < attempts || attempt == 0; ++attempt) {
    if (attempt > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int dirFd = -1;
    int fd = -1;
    if (folder) {
      fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
      // The file goes into the folder's own descriptor, so that no link on the way can take it elsewhere.
      dirFd = ::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dirFd >= 0) {
        fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      } else if (errno == ENOTDIR && IsLink(holder)) {
        errno = ELOOP;  // a link in the folder's place, told as for the file (O_DIRECTORY says ENOTDIR)
      }
    }
    if (fd < 0) {
      error_ = errno;
      if (dirFd >= 0) {
        ::close(dirFd);
      }
      return false;
    }
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked) {
      error_ = errno == EINTR ? EWOULDBLOCK : errno;
    } else if (folder ? !PathNamesFile(path, fd)
                      : !PathNamesFolder(holder, dirFd) || !NameInFolderIsFile(dirFd, name, fd)) {
      error_ = EWOULDBLOCK;
      locked = false;
    }
    if (!locked) {
      ::close(fd);
      if (dirFd >= 0) {
        ::close(dirFd);
      }
      continue;
    }
    fd_ = fd;
    folderFd_ = dirFd;
    error_ = 0;
    if (!folder) {
      folder_ = ComparableFolder(holder);
      name_ = name;
    }
    return true;
  }
  return false;
}

void FileLock::Unlock() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing drops the lock
    fd_ = -1;
  }
  if (folderFd_ >= 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
  folder_.clear();
  name_.clear();
}

bool FileLock::UnlockAndRemoveFolder(const std::string& folder, const char* first) {
  const std::string dir = WithoutTrailingSlashes(folder);
  if (fd_ < 0 || folderFd_ < 0 || ComparableFolder(dir) != folder_) {
    Unlock();
    errno = ENOLCK;
    return false;
  }
  if (!PathNamesFolder(dir, folderFd_)) {
    Unlock();
    errno = ESTALE;
    return false;
  }
  if (first != nullptr && ::unlinkat(folderFd_, first, 0) != 0 && errno != ENOENT && errno != EISDIR) {
    const int error = errno;
    Unlock();
    errno = error;
    return false;
  }
  int error = RemoveFolderEntries(folderFd_, name_.c_str());
  const std::string aside = name_ + ".gone";
  const bool setAside = ::renameat(folderFd_, name_.c_str(), folderFd_, aside.c_str()) == 0;
  ::close(fd_);  // drops the lock
  fd_ = -1;
  if (::unlinkat(folderFd_, setAside ? aside.c_str() : name_.c_str(), 0) != 0 && errno != ENOENT && error == 0) {
    error = errno;
  }
  Unlock();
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

#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/OwnFolderOpen.h"
#include "platform/TreeRemoval.h"

namespace btd {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameOpenFile(int a, int b) {
  struct stat byA {};
  struct stat byB {};
  return ::fstat(a, &byA) == 0 && ::fstat(b, &byB) == 0 && SameFile(byA, byB);
}

// Whether the path still names the open file: a holder that deleted it has left a lock on nothing.
bool PathNamesFile(const std::string& path, int fd) {
  struct stat byPath {};
  struct stat byFd {};
  return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && SameFile(byPath, byFd);
}

// Whether name in the open folder is the open file itself.
bool NameInFolderIsFile(int dirFd, const std::string& name, int fd) {
  struct stat byName {};
  struct stat byFd {};
  return ::fstatat(dirFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
         SameFile(byName, byFd);
}

// The parts of a path between its '/'s; "." parts at its start name nothing more. An absolute path
// begins with "/".
std::vector<std::string> LockPathParts(const std::string& path) {
  std::vector<std::string> parts;
  if (!path.empty() && path.front() == '/') {
    parts.emplace_back("/");
  }
  const size_t leading = parts.size();
  for (std::string& part : SlashParts(path)) {
    if (!(part == "." && parts.size() == leading)) {
      parts.push_back(std::move(part));
    }
  }
  return parts;
}

std::string JoinedLockParts(const std::vector<std::string>& parts, size_t from, size_t to) {
  std::string joined;
  for (size_t i = from; i < to; ++i) {
    if (!joined.empty()) {
      joined += '/';
    }
    joined += parts[i];
  }
  return joined;
}

}  // namespace

bool FileLock::Lock(const std::string& path, int attempts) {
  std::vector<std::string> parts = LockPathParts(path);
  const bool absolute = !parts.empty() && parts.front() == "/";
  const size_t first = absolute ? 1 : 0;
  // The file and the folder that holds it go below the root; the rest is the root, as it stands.
  const size_t rootEnd = parts.size() >= first + 2 ? parts.size() - 2 : first;
  std::string root = JoinedLockParts(parts, first, rootEnd);
  root = absolute ? "/" + root : root.empty() ? "." : root;
  return LockBelow(root, JoinedLockParts(parts, rootEnd, parts.size()), attempts);
}

bool FileLock::LockFolder(const std::string& path, int attempts) { return LockFolderPath(path, attempts); }

bool FileLock::LockBelow(const std::string& root, const std::string& below, int attempts) {
  Unlock();
  error_ = 0;
  std::vector<std::string> parts = LockPathParts(below);
  if (parts.empty() || parts.front() == "/" || HasDotPart(SlashParts(below))) {
    error_ = EINVAL;
    return false;
  }
  const std::string name = parts.back();
  const std::string folder = JoinedLockParts(parts, 0, parts.size() - 1);
  const int rootFd = ::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    error_ = errno;
    return false;
  }
  for (int attempt = 0; attempt < attempts || attempt == 0; ++attempt) {
    if (attempt > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The file goes into the folder's own descriptor, so that nothing on the way can take it elsewhere.
    const int dirFd = OpenOwnFolder(rootFd, folder);
    if (dirFd < 0) {
      error_ = errno;
      break;
    }
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error_ = errno;
      ::close(dirFd);
      break;
    }
    if (!OnOneMount(dirFd, fd)) {
      error_ = EXDEV;  // a file mounted in the lock file's place
      ::close(fd);
      ::close(dirFd);
      break;
    }
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked) {
      error_ = errno == EINTR ? EWOULDBLOCK : errno;
    } else {
      // Still the folder and the file that the path names from the root: not moved, replaced or linked.
      const int again = OpenOwnFolder(rootFd, folder);
      locked = again >= 0 && SameOpenFile(again, dirFd) && NameInFolderIsFile(dirFd, name, fd);
      if (again >= 0) {
        ::close(again);
      }
      error_ = EWOULDBLOCK;
    }
    if (!locked) {
      ::close(fd);
      ::close(dirFd);
      continue;
    }
    fd_ = fd;
    folderFd_ = dirFd;
    rootFd_ = rootFd;
    error_ = 0;
    root_ = root;
    below_ = folder;
    name_ = name;
    return true;
  }
  ::close(rootFd);
  return false;
}

bool FileLock::LockFolderPath(const std::string& path, int attempts) {
  Unlock();
  error_ = 0;
  for (int attempt = 0; attempt < attempts || attempt == 0; ++attempt) {
    if (attempt > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return false;
    }
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked) {
      error_ = errno == EINTR ? EWOULDBLOCK : errno;
    } else if (!PathNamesFile(path, fd)) {
      error_ = EWOULDBLOCK;
      locked = false;
    }
    if (!locked) {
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
  for (int* fd : {&folderFd_, &rootFd_}) {
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  }
  root_.clear();
  below_.clear();
  name_.clear();
}

bool FileLock::UnlockAndRemoveFolder(const std::string& folder, const char* first) {
  std::vector<std::string> expected = LockPathParts(root_);
  const std::vector<std::string> below = LockPathParts(below_);
  expected.insert(expected.end(), below.begin(), below.end());
  if (fd_ < 0 || folderFd_ < 0 || rootFd_ < 0 || below.empty() || LockPathParts(folder) != expected) {
    Unlock();
    errno = ENOLCK;
    return false;
  }
  // The folder and the one above it, opened again from the root as the lock was.
  const std::string parent = JoinedLockParts(below, 0, below.size() - 1);
  const std::string& last = below.back();
  const int again = OpenOwnFolder(rootFd_, below_);
  const bool same = again >= 0 && SameOpenFile(again, folderFd_);
  if (again >= 0) {
    ::close(again);
  }
  const int parentFd = same ? OpenOwnFolder(rootFd_, parent) : -1;
  struct stat byName {};
  struct stat byFd {};
  if (parentFd < 0 || ::fstatat(parentFd, last.c_str(), &byName, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(folderFd_, &byFd) != 0 || !SameFile(byName, byFd)) {
    if (parentFd >= 0) {
      ::close(parentFd);
    }
    Unlock();
    errno = ESTALE;
    return false;
  }
  if (first != nullptr && ::unlinkat(folderFd_, first, 0) != 0 && errno != ENOENT && errno != EISDIR) {
    const int error = errno;
    ::close(parentFd);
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
  // Only the folder the lock was taken in, should another have been put at its name meanwhile.
  const bool stillThere = ::fstatat(parentFd, last.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0;
  const bool removed = stillThere && SameFile(byName, byFd) && ::unlinkat(parentFd, last.c_str(), AT_REMOVEDIR) == 0;
  const int removeError = removed || !stillThere ? 0 : SameFile(byName, byFd) ? errno : ESTALE;
  ::close(parentFd);
  Unlock();
  if (!removed && stillThere) {
    errno = error != 0 ? error : removeError;
    return false;
  }
  return true;
}

bool FileLock::IsHeldElsewhere(const std::string& path) {
  // Without blocking on a FIFO and without following a link put in the lock file's place: neither is
  // a lock the program holds.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;  // no lock file: nobody holds it
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also drops the lock this probe may have taken
  return held;
}

}  // namespace btd

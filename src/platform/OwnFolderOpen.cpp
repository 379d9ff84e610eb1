#include "platform/OwnFolderOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace btd {

namespace {

#ifndef STATX_MNT_ID
constexpr unsigned kStatxMountId = 0x00001000U;
#else
constexpr unsigned kStatxMountId = STATX_MNT_ID;
#endif

std::atomic<bool> g_ownFolderWalkOnly{false};
// Set once the kernel (or a seccomp filter) has refused openat2 as such.
std::atomic<bool> g_openat2Missing{false};

// The parts of a relative path; false for an absolute one or a "." or ".." part.
bool OwnFolderParts(const std::string& below, std::vector<std::string>* parts) {
  if (!below.empty() && below.front() == '/') {
    return false;
  }
  *parts = SlashParts(below);
  return !HasDotPart(*parts);
}

// The mount id of an open file from /proc (Linux 3.15 on), for a kernel whose statx does not tell it.
bool MountIdFromProc(int fd, uint64_t* id) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
  std::FILE* info = std::fopen(path, "re");
  if (info == nullptr) {
    return false;
  }
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, info) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line, "mnt_id: %llu", &value) == 1) {
      *id = value;
      found = true;
    }
  }
  std::fclose(info);
  return found;
}

// The device and mount id of an open file.
bool MountOfOwnFolder(int fd, dev_t* device, uint64_t* id) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return false;
  }
  *device = st.st_dev;
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatxMountId, &sx) == 0 &&
      (sx.stx_mask & kStatxMountId) != 0) {
    *id = sx.stx_mnt_id;
    return true;
  }
  return MountIdFromProc(fd, id);
}

// The kernel's resolution of the whole path: >= 0 opened, -1 refused (errno), -2 not available here.
int OpenOwnFolderByKernel(int rootFd, const std::string& below) {
#if defined(SYS_openat2) && defined(RESOLVE_NO_XDEV)
  if (g_ownFolderWalkOnly.load() || g_openat2Missing.load()) {
    return -2;
  }
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV | RESOLVE_BENEATH;
  const long fd = ::syscall(SYS_openat2, rootFd, below.c_str(), &how, sizeof how);
  if (fd >= 0) {
    return static_cast<int>(fd);
  }
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
    g_openat2Missing = true;  // no openat2, a seccomp filter refusing it, or a kernel that lacks a flag
    return -2;
  }
  if (errno == EAGAIN || errno == ENOTDIR) {
    // A rename met during the resolution, or a file or link (O_NOFOLLOW says ENOTDIR for a link as the
    // last part): the walk tells which.
    return -2;
  }
  return -1;
#else
  (void)rootFd;
  (void)below;
  return -2;
#endif
}

}  // namespace

std::vector<std::string> SlashParts(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    if (end > start) {
      parts.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

bool HasDotPart(const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (part == "." || part == "..") {
      return true;
    }
  }
  return false;
}

bool OnOneMount(int fdA, int fdB) {
  dev_t deviceA = 0;
  dev_t deviceB = 0;
  uint64_t idA = 0;
  uint64_t idB = 0;
  return MountOfOwnFolder(fdA, &deviceA, &idA) && MountOfOwnFolder(fdB, &deviceB, &idB) && deviceA == deviceB &&
         idA == idB;
}

int OpenOwnSubFolder(int dirFd, const char* name) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR) {
      struct stat st {};
      if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;  // O_DIRECTORY tells a link as ENOTDIR
      } else {
        errno = ENOTDIR;
      }
    }
    return -1;
  }
  // Opening a mount point's root reads and changes nothing; what matters is not to go on from it.
  if (!OnOneMount(dirFd, fd)) {
    ::close(fd);
    errno = EXDEV;
    return -1;
  }
  return fd;
}

int OpenOwnFolder(int rootFd, const std::string& below) {
  std::vector<std::string> parts;
  if (!OwnFolderParts(below, &parts)) {
    errno = EINVAL;
    return -1;
  }
  if (parts.empty()) {
    return ::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  const int byKernel = OpenOwnFolderByKernel(rootFd, below);
  if (byKernel != -2) {
    return byKernel;
  }
  int fd = rootFd;
  for (const std::string& part : parts) {
    const int next = OpenOwnSubFolder(fd, part.c_str());
    const int error = errno;
    if (fd != rootFd) {
      ::close(fd);
    }
    if (next < 0) {
      errno = error;
      return -1;
    }
    fd = next;
  }
  return fd;
}

void SetOwnFolderWalkOnlyForTesting(bool walkOnly) { g_ownFolderWalkOnly = walkOnly; }

}  // namespace btd

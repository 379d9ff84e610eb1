#include "platform/TreeRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/OwnFolderOpen.h"

namespace btd {

namespace {

// Deeper trees are not the program's; each level holds one open folder.
constexpr int kMaxRemovalDepth = 1024;
// An entry that keeps changing its kind while it is removed is given up after this many looks.
constexpr int kEntryLooks = 4;

std::vector<std::string> EntryNamesOf(int dirFd, int* error) {
  std::vector<std::string> names;
  // A descriptor of its own, so that reading the folder moves no offset the caller's may share.
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return names;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    *error = errno;
    ::close(fd);
    return names;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        *error = errno;
      }
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  return names;
}

int RemoveEntriesBelow(int dirFd, const char* keep, int depth);

// Removes the entry name of the open folder dirFd: a folder is entered only through a descriptor
// opened without following a link, so that a link put in its place is removed instead.
int RemoveEntryAt(int dirFd, const char* name, int depth) {
  for (int look = 0; look < kEntryLooks; ++look) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) {
        return 0;
      }
      if (errno == EISDIR) {
        continue;  // a folder took its place
      }
      return errno;
    }
    if (depth >= kMaxRemovalDepth) {
      return ELOOP;
    }
    // A mount point (EXDEV) stays as it stands, its contents never entered.
    const int sub = OpenOwnSubFolder(dirFd, name);
    if (sub < 0) {
      if (errno == ENOENT) {
        return 0;
      }
      if (errno == ELOOP || errno == ENOTDIR) {
        continue;  // a link or a file took the folder's place
      }
      return errno;
    }
    const int error = RemoveEntriesBelow(sub, nullptr, depth + 1);
    ::close(sub);
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) {
      return error;
    }
    if (errno == ENOTDIR) {
      continue;  // a link or a file took the emptied folder's place
    }
    return error != 0 ? error : errno;
  }
  return EAGAIN;
}

int RemoveEntriesBelow(int dirFd, const char* keep, int depth) {
  int error = 0;
  for (const std::string& name : EntryNamesOf(dirFd, &error)) {
    if (keep != nullptr && name == keep) {
      continue;
    }
    const int removed = RemoveEntryAt(dirFd, name.c_str(), depth);
    if (removed != 0 && error == 0) {
      error = removed;
    }
  }
  return error;
}

}  // namespace

int RemoveFolderEntries(int dirFd, const char* keep) { return RemoveEntriesBelow(dirFd, keep, 0); }

bool RemoveTree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') {
    p.pop_back();  // "folder/" names the folder itself
  }
  const size_t slash = p.rfind('/');
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (p.empty() || p == "/" || name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return false;
  }
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const int parentFd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) {
    return errno == ENOENT;  // nothing stands there
  }
  const int error = RemoveEntryAt(parentFd, name.c_str(), 0);
  ::close(parentFd);
  if (error != 0) {
    errno = error;
    return false;
  }
  return true;
}

bool IsRealFolder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') {
    p.pop_back();  // "link/" would name what the link names
  }
  struct stat st {};
  return !p.empty() && ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace btd

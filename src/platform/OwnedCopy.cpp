/*
 * Copies an open file into a newly created one and returns its path. Both public functions only
 * differ in how they build the n-th candidate name; CopyToFirstFreeName creates the first free one
 * and CopyBytes fills it, trying a clone, then copy_file_range, then read and write. A copy that
 * fails part way is unlinked, and errno keeps the cause.
 */
#include "platform/OwnedCopy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace btd {

namespace {

constexpr int kMaxNames = 100000;

// The whole source after the target's end; false with errno.
bool CopyBytes(int from, int to, OwnedCopyKind* kind) {
  if (::ioctl(to, FICLONE, from) == 0) {
    *kind = OwnedCopyKind::kClone;
    return true;
  }
  off_t in = 0;
  off_t out = 0;
  bool kernel = true;
  for (;;) {
    // With explicit offsets the kernel moves in and out and leaves both descriptors' own positions
    // alone, so the write loop below still starts at the target's byte 0.
    const ssize_t n = ::copy_file_range(from, &in, to, &out, 1 << 30, 0);
    if (n == 0) {
      *kind = OwnedCopyKind::kKernelCopy;
      return true;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Across file systems on older kernels, or where the file system refuses: bytes through here.
      if (in == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        kernel = false;
        break;
      }
      return false;
    }
  }
  if (kernel) {
    return false;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), in);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      *kind = OwnedCopyKind::kReadWrite;
      return true;
    }
    in += got;
    for (ssize_t done = 0; done < got;) {
      // write may take fewer bytes than asked, so the rest of the buffer is offered again.
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) {
        continue;
      }
      if (put <= 0) {
        return false;
      }
      done += put;
    }
  }
}

}  // namespace

namespace {

// The copy under the first name that nameAt(n), n from 1 on, gives and nothing holds yet.
template <typename NameAt>
std::string CopyToFirstFreeName(int sourceFd, const std::string& folder, NameAt nameAt, OwnedCopyKind* kind) {
  OwnedCopyKind how = OwnedCopyKind::kNone;
  if (kind) {
    *kind = how;
  }
  if (sourceFd < 0 || folder.empty()) {
    errno = EINVAL;
    return std::string();
  }
  std::string path;
  int to = -1;
  for (int n = 1; n <= kMaxNames && to < 0; ++n) {
    path = folder + nameAt(n);
    // O_EXCL makes the test for a free name and its creation one step, so two callers cannot get
    // the same file.
    to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (to < 0 && errno != EEXIST) {
      return std::string();
    }
  }
  // Every name up to kMaxNames was taken; errno is still EEXIST from the last open.
  if (to < 0) {
    return std::string();
  }
  const bool copied = CopyBytes(sourceFd, to, &how);
  int error = errno;
  const bool closed = ::close(to) == 0;
  // close can report a write error that was held back, so its failure counts as a failed copy.
  if (copied && !closed) {
    error = errno;
  }
  if (!copied || !closed) {
    ::unlink(path.c_str());
    errno = error;
    return std::string();
  }
  if (kind) {
    *kind = how;
  }
  return path;
}

}  // namespace

std::string CopyToOwnedFile(int sourceFd, const std::string& folder, const std::string& stem,
                            const std::string& extension, OwnedCopyKind* kind) {
  return CopyToFirstFreeName(
      sourceFd, folder, [&](int n) { return stem + std::to_string(n) + extension; }, kind);
}

std::string CopyToFreeName(int sourceFd, const std::string& folder, const std::string& name, OwnedCopyKind* kind) {
  const size_t dot = name.rfind('.');
  // "a.tar.gz" splits into "a.tar" and ".gz", so its second candidate is "a.tar-2.gz"; a leading
  // dot starts no extension, so ".conf" becomes ".conf-2".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = stem.size() == name.size() ? std::string() : name.substr(dot);
  return CopyToFirstFreeName(
      sourceFd, folder, [&](int n) { return n == 1 ? name : stem + "-" + std::to_string(n) + extension; }, kind);
}

}  // namespace btd

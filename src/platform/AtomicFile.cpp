#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <utility>
#include <vector>

namespace btd {
namespace {

constexpr size_t kBufferBytes = size_t{64} << 10;
// Written bytes are handed to the disk in pieces this large while the rest is still being made, so
// that the commit's fsync waits only for the last of them.
constexpr uint64_t kWritebackBytes = uint64_t{4} << 20;
// From this size on a file's buffers are written by a thread: copying into the kernel's cache is then
// not on the caller's time. Smaller files are not worth a thread.
constexpr uint64_t kBehindBytes = uint64_t{1} << 20;
constexpr int kSiblingAttempts = 100;
constexpr std::string_view kSiblingMark = ".tmp-";
// The longest name a folder takes on the file systems met here; a sibling longer than that is made
// of a shortened name.
constexpr size_t kNameMax = 255;
// The longest "<pid>-<n>" a sibling ends with.
constexpr size_t kLongestSiblingNumbers = 10 + 1 + 2;

AtomicWriteHook g_writeHook;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t Umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

mode_t NewFileMode() { return 0666 & ~Umask(); }

bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// A number as the writer writes it (std::to_string of a positive one): digits without a leading zero.
bool ParseNumber(std::string_view text, long long* value) {
  if (text.empty() || text.size() > 18 || text[0] < '1' || text[0] > '9') {
    return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

AtomicWriteHook SetAtomicWriteHook(AtomicWriteHook hook) { return std::exchange(g_writeHook, std::move(hook)); }

bool IsTemporarySiblingName(std::string_view name, pid_t* pid) {
  // ".<name>.tmp-<pid>" or ".<name>.tmp-<pid>-<n>"
  const size_t mark = name.rfind(kSiblingMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 1) {
    return false;
  }
  std::string_view rest = name.substr(mark + kSiblingMark.size());
  const size_t dash = rest.find('-');
  long long number = 0;
  // The writer numbers a taken name's followers from 1 up to its last attempt.
  if (dash != std::string_view::npos && (!ParseNumber(rest.substr(dash + 1), &number) || number >= kSiblingAttempts)) {
    return false;
  }
  long long id = 0;
  if (!ParseNumber(rest.substr(0, dash), &id) || id <= 0 || id > 0x7FFFFFFF) {
    return false;
  }
  if (pid) {
    *pid = static_cast<pid_t>(id);
  }
  return true;
}

namespace {

bool OnLocalFileSystem(int dirFd) {
  struct statfs fs {};
  return fstatfs(dirFd, &fs) == 0 && IsLocalFileSystemType(static_cast<unsigned long>(fs.f_type));
}

// The names a writer of the target may have given its sibling: the target's own, and the shortened
// ones it falls back to when the sibling's name would be too long.
std::vector<std::string> SiblingStems(std::string name) {
  std::vector<std::string> stems{name};
  while (name.size() > 1 && 1 + name.size() + kSiblingMark.size() + kLongestSiblingNumbers > kNameMax) {
    name.resize(name.size() / 2);
    stems.push_back(name);
  }
  return stems;
}

}  // namespace

bool IsLocalFileSystemType(unsigned long type) {
  switch (type) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
    case 0x73757245:  // Coda
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
    case 0x0BD00BD0:  // Lustre
    case 0x19830326:  // OrangeFS
    case 0x65735546:  // FUSE
      return false;
    default:
      return true;
  }
}

void RemoveStaleTemporarySiblings(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) {
    return;
  }
  const int saved = errno;
  const int dirFd = dirfd(dir);
  if (!OnLocalFileSystem(dirFd)) {
    closedir(dir);
    errno = saved;
    return;
  }
  const std::vector<std::string> stems = SiblingStems(name);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    pid_t pid = 0;
    if (!IsTemporarySiblingName(entryName, &pid) || pid == getpid()) {
      continue;
    }
    // Only a sibling of this target: ".<name>.tmp-<pid>", with "-<n>" or not.
    const std::string_view stem = entryName.substr(1, entryName.rfind(kSiblingMark) - 1);
    if (std::find(stems.begin(), stems.end(), stem) == stems.end() || ProcessAlive(pid)) {
      continue;
    }
    struct stat st {};
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
      unlinkat(dirFd, entry->d_name, 0);
    }
  }
  closedir(dir);
  errno = saved;
}

AtomicFileWriter::AtomicFileWriter(std::string target, unsigned mode) : target_(std::move(target)), mode_(mode) {}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Open() {
  Abandon();
  error_ = 0;
  written_ = handedOver_ = 0;
  if (target_.empty() || target_.back() == '/') {
    errno = target_.empty() ? ENOENT : EISDIR;
    return false;
  }
  struct stat st {};
  if (lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(target_.c_str(), nullptr)) {
      target_ = real;
      free(real);
    }
  }
  bool replacing = false;
  if (stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    replacing = true;
  } else if (errno != ENOENT) {
    return false;
  }
  const mode_t mode = mode_ != kTargetMode ? static_cast<mode_t>(mode_)
                      : replacing          ? (st.st_mode & 07777)
                                           : NewFileMode();
  const std::string folder = FolderOf(target_);
  std::string name = NameOf(target_);
  RemoveStaleTemporarySiblings(folder, name);
  const std::string pid = std::to_string(getpid());
  for (int attempt = 0; attempt < kSiblingAttempts;) {
    std::string candidate = (folder == "/" ? std::string() : folder) + "/." + name + std::string(kSiblingMark) + pid;
    if (attempt > 0) {
      candidate += "-" + std::to_string(attempt);
    }
    fd_ = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      temp_ = std::move(candidate);
      break;
    }
    if (errno == ENAMETOOLONG && name.size() > 1) {
      name.resize(name.size() / 2);  // a name near the limit: the sibling's own name is shorter
      continue;
    }
    if (errno != EEXIST) {
      return false;
    }
    ++attempt;
  }
  if (fd_ < 0) {
    return false;
  }
  // A file system without permissions (a FAT logger drive) refuses this; the file then keeps the
  // private 0600, and the contents matter more than the mode.
  (void)fchmod(fd_, mode);
  if (g_writeHook) {
    g_writeHook(temp_, 0);
  }
  return true;
}

bool AtomicFileWriter::WriteOut(const char* data, size_t size, int* error) {
  if (!WriteAll(fd_, data, size)) {
    *error = errno;
    return false;
  }
  written_ += size;
  if (written_ - handedOver_ >= kWritebackBytes) {
    // Only starts the writeback: the fsync of the commit still waits for it and reports its errors.
    (void)sync_file_range(fd_, static_cast<off_t>(handedOver_), static_cast<off_t>(written_ - handedOver_),
                          SYNC_FILE_RANGE_WRITE);
    handedOver_ = written_;
  }
  if (g_writeHook) {
    struct stat st {};
    g_writeHook(temp_, fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0);
  }
  return true;
}

void AtomicFileWriter::WaitBehind() {
  if (!behind_) {
    return;
  }
  while (std::unique_ptr<Chunk> done = behind_->PopOldest()) {
    if (done->error != 0 && error_ == 0) {
      error_ = done->error;
    }
    done->bytes.clear();
    done->error = 0;
    spare_ = std::move(done);
  }
}

void AtomicFileWriter::StopBehind() {
  WaitBehind();
  behind_.reset();
}

bool AtomicFileWriter::FlushBuffer() {
  if (buffer_.empty()) {
    return true;
  }
  if (!behind_ && written_ + buffer_.size() >= kBehindBytes) {
    // One buffer at a time: the next is handed over only once this one is written and its failure
    // known, so that nothing is written after a refusal.
    behind_ = std::make_unique<OrderedPipeline<Chunk>>(
        1, 1, [this](Chunk& chunk) { WriteOut(chunk.bytes.data(), chunk.bytes.size(), &chunk.error); });
  }
  if (behind_) {
    WaitBehind();
    if (error_ != 0) {
      buffer_.clear();
      errno = error_;
      return false;
    }
    std::unique_ptr<Chunk> chunk = spare_ ? std::move(spare_) : std::make_unique<Chunk>();
    chunk->bytes.swap(buffer_);
    behind_->Push(std::move(chunk));
    return true;
  }
  int error = 0;
  const bool ok = WriteOut(buffer_.data(), buffer_.size(), &error);
  buffer_.clear();
  if (!ok) {
    error_ = error;
    errno = error;
  }
  return ok;
}

bool AtomicFileWriter::Write(const char* data, size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (error_ != 0) {
    errno = error_;
    return false;
  }
  if (buffer_.size() + size <= kBufferBytes) {
    buffer_.append(data, size);
    return true;
  }
  if (!FlushBuffer()) {
    return false;
  }
  if (size < kBufferBytes) {
    buffer_.append(data, size);
    return true;
  }
  if (!behind_ && written_ + size < kBehindBytes) {
    // A large piece goes out at once, through the same hook.
    int error = 0;
    if (!WriteOut(data, size, &error)) {
      error_ = errno = error;
      return false;
    }
    return true;
  }
  buffer_.assign(data, size);  // the thread's copy: the caller may reuse its bytes at once
  return FlushBuffer();
}

bool AtomicFileWriter::Flush() {
  if (fd_ < 0 || error_ != 0) {
    return false;
  }
  const bool ok = FlushBuffer();
  WaitBehind();
  if (ok && error_ != 0) {
    errno = error_;
    return false;
  }
  return ok;
}

bool AtomicFileWriter::Commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  bool ok = error_ == 0 && FlushBuffer();
  StopBehind();
  ok = ok && error_ == 0 && fsync(fd_) == 0;
  int saved = error_ != 0 ? error_ : errno;
  if (close(fd_) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  fd_ = -1;
  if (ok && rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp_.c_str());
    temp_.clear();
    errno = saved;
    return false;
  }
  temp_.clear();
  int dirFd = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

void AtomicFileWriter::Abandon() {
  const int saved = errno;
  StopBehind();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
  buffer_.clear();
  errno = saved;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view data, mode_t mode, int* error) {
  auto fail = [error](int code) {
    if (error) {
      *error = code;
    }
    return false;
  };
  struct stat old {};
  const bool replacing = !path.empty() && stat(path.c_str(), &old) == 0;
  AtomicFileWriter file(path, replacing ? AtomicFileWriter::kTargetMode : (mode & ~Umask() & 07777));
  if (!file.Open() || !file.Write(data) || !file.Commit()) {
    return fail(errno);
  }
  return true;
}

}  // namespace btd

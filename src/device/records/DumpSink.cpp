/*
 * Keeps the downloaded bytes in a growing memory buffer or in a file and reads them back by
 * offset. The file variant tracks its own length and passes explicit positions to pwrite and
 * pread, so reading back between writes does not change where the next write lands. Create or
 * CreateNew must succeed before Write or ReadAt can; the first error stays recorded until the next
 * open.
 */
#include "device/records/DumpSink.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace btd {

DumpSink::~DumpSink() = default;

bool MemoryDumpSink::Write(const uint8_t* data, size_t size) {
  bytes_.insert(bytes_.end(), data, data + size);
  return true;
}

bool MemoryDumpSink::ReadAt(uint64_t offset, uint8_t* data, size_t size) const {
  // The offset is checked first, so the subtraction cannot wrap, as offset + size could for huge
  // values.
  if (offset > bytes_.size() || bytes_.size() - offset < size) {
    return false;
  }
  std::memcpy(data, bytes_.data() + offset, size);
  return true;
}

FileDumpSink::~FileDumpSink() { Close(); }

bool FileDumpSink::Create(const std::string& path) { return Open(path, O_TRUNC); }

bool FileDumpSink::CreateNew(const std::string& path) { return Open(path, O_EXCL); }

bool FileDumpSink::Open(const std::string& path, int mode) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | mode, 0644);
  length_ = 0;
  writeError_ = 0;
  path_ = fd_ >= 0 ? path : std::string();
  return fd_ >= 0;
}

bool FileDumpSink::Close() {
  if (fd_ < 0) {
    return true;
  }
  bool ok = ::fsync(fd_) == 0;
  // close runs even after a failed flush, so the descriptor is given up either way.
  ok = ::close(fd_) == 0 && ok;
  if (!ok && writeError_ == 0) {
    writeError_ = errno != 0 ? errno : EIO;
  }
  fd_ = -1;
  return ok;
}

bool FileDumpSink::Write(const uint8_t* data, size_t size) {
  if (fd_ < 0) {
    return false;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(length_ + done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (writeError_ == 0) {
        writeError_ = n < 0 && errno != 0 ? errno : ENOSPC;  // a write that takes nothing: no room
      }
      // Bytes taken before the failure still count, so they stay readable.
      length_ += done;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  length_ += done;
  return true;
}

bool FileDumpSink::ReadAt(uint64_t offset, uint8_t* data, size_t size) const {
  if (fd_ < 0 || offset > length_ || length_ - offset < size) {
    return false;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace btd

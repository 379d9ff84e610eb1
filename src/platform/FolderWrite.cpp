#include "platform/FolderWrite.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace btd {

int FolderWriteError(const std::string& folder) {
  std::string probe = folder;
  if (probe.empty() || probe.back() != '/') {
    probe += '/';
  }
  probe += ".btd-write-XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  // The GNU strerror_r returns its text, which need not be the buffer.
  return std::string(::strerror_r(error, buffer, sizeof buffer));
}

}  // namespace btd

#include "platform/FileStamp.h"

#include <sys/stat.h>

namespace btd {

namespace {

bool FromStat(const struct stat& st, FileStamp* stamp) {
  if (!S_ISREG(st.st_mode) || st.st_size < 0) {
    return false;
  }
  stamp->size = static_cast<uint64_t>(st.st_size);
  stamp->writtenNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace

bool ReadFileStamp(const std::string& nativePath, FileStamp* stamp) {
  struct stat st {};
  return stamp && ::stat(nativePath.c_str(), &st) == 0 && FromStat(st, stamp);
}

bool ReadFileStamp(std::FILE* file, FileStamp* stamp) {
  struct stat st {};
  return stamp && file && ::fstat(fileno(file), &st) == 0 && FromStat(st, stamp);
}

}  // namespace btd

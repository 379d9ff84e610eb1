/*
 * Turns a stat record into a FileStamp, for a file given by path, stream or descriptor; *stamp is
 * written only once FromStat has found a regular file, so a false return leaves it as it was.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>

namespace btd {

namespace {

bool FromStat(const struct stat& st, FileStamp* stamp) {
  if (!S_ISREG(st.st_mode) || st.st_size < 0) {
    return false;
  }
  stamp->size = static_cast<uint64_t>(st.st_size);
  stamp->writtenSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp->writtenNanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
  return true;
}

}  // namespace

bool ReadFileStamp(const std::string& nativePath, FileStamp* stamp) {
  struct stat st {};
  // stat follows symbolic links, so a link gives its target's stamp.
  return stamp && ::stat(nativePath.c_str(), &st) == 0 && FromStat(st, stamp);
}

bool ReadFileStamp(std::FILE* file, FileStamp* stamp) { return file && ReadFileStamp(fileno(file), stamp); }

bool ReadFileStamp(int fd, FileStamp* stamp) {
  struct stat st {};
  return stamp && fd >= 0 && ::fstat(fd, &st) == 0 && FromStat(st, stamp);
}

}  // namespace btd

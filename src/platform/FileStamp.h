#pragma once
// What tells a file on disk from the same path rewritten: its size and the time it was last written.
#include <cstdint>
#include <cstdio>
#include <string>

namespace btd {

struct FileStamp {
  uint64_t size = 0;
  // Last modification since 1970, seconds and nanoseconds apart: a time the file system holds need
  // not fit one 64-bit count of nanoseconds.
  int64_t writtenSeconds = 0;
  int32_t writtenNanoseconds = 0;

  bool operator==(const FileStamp& o) const {
    return size == o.size && writtenSeconds == o.writtenSeconds && writtenNanoseconds == o.writtenNanoseconds;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The stamp of a regular file by its native path, or of an open file; false for anything else.
bool ReadFileStamp(const std::string& nativePath, FileStamp* stamp);
bool ReadFileStamp(std::FILE* file, FileStamp* stamp);
bool ReadFileStamp(int fd, FileStamp* stamp);

}  // namespace btd

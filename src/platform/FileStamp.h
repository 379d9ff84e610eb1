#pragma once
// What tells a file on disk from the same path rewritten: its size and the time it was last written.
#include <cstdint>
#include <cstdio>
#include <string>

namespace btd {

struct FileStamp {
  uint64_t size = 0;
  int64_t writtenNs = 0;  // last modification, nanoseconds since 1970

  bool operator==(const FileStamp& o) const { return size == o.size && writtenNs == o.writtenNs; }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The stamp of a regular file by its native path, or of an open file; false for anything else.
bool ReadFileStamp(const std::string& nativePath, FileStamp* stamp);
bool ReadFileStamp(std::FILE* file, FileStamp* stamp);

}  // namespace btd

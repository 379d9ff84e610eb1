#pragma once
// The lines of a text file, read through a buffer of a fixed size so that a long log is never held
// whole. Lines end at LF (not part of the line); the last line runs to the end of the file, with or
// without a line end, and a file that ends with LF has no empty line after it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace btd {

class NmeaLineStream {
 public:
  static constexpr size_t kDefaultBufferSize = 64 * 1024;

  explicit NmeaLineStream(size_t bufferSize = kDefaultBufferSize);
  ~NmeaLineStream();
  NmeaLineStream(const NmeaLineStream&) = delete;
  NmeaLineStream& operator=(const NmeaLineStream&) = delete;

  // False when the file cannot be opened or its size not told.
  bool Open(const char16_t* path);
  // The file's size when it was opened; no more than that is read.
  uint64_t GetSize() const { return size_; }
  // The next line and the offset just past it (its LF included, at most the size). The line stays
  // valid until the next call. False at the end of the file or when a read fails (Failed).
  bool Next(std::string_view* line, uint64_t* end);
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  size_t position_ = 0;  // next unread byte in the buffer
  size_t filled_ = 0;    // bytes in the buffer
  uint64_t size_ = 0;
  uint64_t read_ = 0;      // bytes read from the file
  uint64_t consumed_ = 0;  // bytes handed out as lines, with their LF
  std::string spanning_;   // a line that runs across the end of the buffer
  bool failed_ = false;
};

}  // namespace btd

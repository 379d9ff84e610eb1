/*
 * Reads a file in buffer-sized blocks and cuts them into lines. Open comes first and measures the
 * size that bounds the reads; Next then returns a view into the buffer, or into spanning_ when a
 * line crosses a refill.
 */
#include "log/NmeaLineStream.h"

#include <cstring>

#include "base/NativePath.h"
#include "platform/NamedFile.h"

namespace btd {

// A size of 0 becomes 1, because Next would loop forever on an empty buffer.
NmeaLineStream::NmeaLineStream(size_t bufferSize) : buffer_(bufferSize > 0 ? bufferSize : 1) {}

NmeaLineStream::~NmeaLineStream() {
  if (file_) {
    std::fclose(file_);
  }
}

bool NmeaLineStream::Open(const char16_t* path) {
  file_ = path ? OpenNamedFile(NativePath(path)) : nullptr;
  if (!file_) {
    return false;
  }
  bool ok = std::fseek(file_, 0, SEEK_END) == 0;
  const long length = ok ? std::ftell(file_) : -1;
  ok = length >= 0 && std::fseek(file_, 0, SEEK_SET) == 0;
  size_ = ok ? static_cast<uint64_t>(length) : 0;
  return ok;
}

bool NmeaLineStream::Next(std::string_view* line, uint64_t* end) {
  if (!file_ || failed_ || consumed_ >= size_) {
    return false;
  }
  spanning_.clear();
  bool spans = false;
  for (;;) {
    if (position_ == filled_) {
      if (read_ >= size_) {
        break;  // the last line, without a line end
      }
      const uint64_t left = size_ - read_;
      const size_t want = left < buffer_.size() ? static_cast<size_t>(left) : buffer_.size();
      // want never exceeds the bytes left, so a short count is a failure, not the normal end.
      if (std::fread(buffer_.data(), 1, want, file_) != want) {
        failed_ = true;
        return false;
      }
      read_ += want;
      position_ = 0;
      filled_ = want;
    }
    const char* start = buffer_.data() + position_;
    const size_t available = filled_ - position_;
    const void* lf = std::memchr(start, '\n', available);
    if (lf) {
      const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - start);
      if (spans) {
        spanning_.append(start, length);
        *line = spanning_;
      } else {
        *line = std::string_view(start, length);
      }
      position_ += length + 1;
      consumed_ += length + 1;
      *end = consumed_;
      return true;
    }
    // Saved before the refill overwrites it: a 4-byte buffer splits "abcdef" into "abcd" here and
    // "ef" after the next read.
    spanning_.append(start, available);
    spans = true;
    position_ = filled_;
    consumed_ += available;
  }
  *line = spanning_;
  *end = consumed_;
  return true;
}

}  // namespace btd

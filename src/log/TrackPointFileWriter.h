#pragma once
// Track point file: comma-separated points under a five-line header, altitude in feet.
#include <cstdint>

#include "base/Utf8TextBuffer.h"

namespace btd {

class TrackPointFileWriter {
 public:
  TrackPointFileWriter() = default;
  ~TrackPointFileWriter();

  // The header and the point count line.
  void Begin(int count);
  void AddPoint(double latitude, double longitude, double altitude, uint32_t timeHigh, uint32_t timeLow);
  // Streams the file from now on (the text so far included); false when it cannot be opened.
  bool Open(const char16_t* path);
  // UTF-8 without a byte-order mark, saved to path or ended in the file Open opened.
  bool Save(const char16_t* path);

  // All the text in memory; only the part not yet written when streaming.
  const Utf8TextBuffer& Text() const { return text_; }

 private:
  Utf8TextBuffer text_;
};

}  // namespace btd

#pragma once
// Track point file: comma-separated points under a five-line header, altitude in feet.
#include <cstdint>

#include "base/TextBuffer.h"

namespace btd {

class TrackPointFileWriter {
 public:
  TrackPointFileWriter() = default;
  ~TrackPointFileWriter();

  // The header and the point count line.
  void Begin(int count);
  void AddPoint(double latitude, double longitude, double altitude, uint32_t timeHigh, uint32_t timeLow);
  // UTF-8 without a byte-order mark.
  bool Save(const char16_t* path) const;

  const TextBuffer& Text() const { return text_; }

 private:
  TextBuffer text_;
};

}  // namespace btd

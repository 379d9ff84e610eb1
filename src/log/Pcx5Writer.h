#pragma once
// PCX5 track file: degrees and decimal minutes, one block per track.
#include <cstdint>

#include "base/TextBuffer.h"

namespace btd {

class Pcx5Writer {
 public:
  // Writes the file header.
  Pcx5Writer();
  ~Pcx5Writer();

  void BeginTrack(const char16_t* name);
  void AddPoint(double latitude, double longitude, double altitude, uint32_t timeHigh, uint32_t timeLow);
  // UTF-8 with a byte-order mark.
  bool Save(const char16_t* path) const;

  const TextBuffer& Text() const { return text_; }

 private:
  TextBuffer text_;
};

}  // namespace btd

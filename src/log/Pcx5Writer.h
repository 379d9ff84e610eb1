#pragma once
// PCX5 track file: degrees and decimal minutes, one block per track.
#include <cstdint>

#include "base/Utf8TextBuffer.h"

namespace btd {

class Pcx5Writer {
 public:
  // Writes the file header.
  Pcx5Writer();
  ~Pcx5Writer();

  void BeginTrack(const char16_t* name);
  void AddPoint(double latitude, double longitude, double altitude, uint32_t timeHigh, uint32_t timeLow);
  // Streams the file from now on (the text so far included); false when it cannot be opened.
  bool Open(const char16_t* path);
  // UTF-8 with a byte-order mark, saved to path or ended in the file Open opened.
  bool Save(const char16_t* path);

  // All the text in memory; only the part not yet written when streaming.
  const Utf8TextBuffer& Text() const { return text_; }

 private:
  Utf8TextBuffer text_;
};

}  // namespace btd

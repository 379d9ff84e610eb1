#pragma once
// CSV track file in one of three column layouts.
#include <cstdint>

#include "base/Utf8TextBuffer.h"

namespace btd {

class CsvTrackWriter {
 public:
  // Local time = UTC + minuteOffset minutes. Mode 1: record reason and fix text per point; mode 2: with
  // track and lap ids, milliseconds, heading and g-sensor values; any other: as mode 2 without the lap id.
  CsvTrackWriter(int minuteOffset, int mode);
  ~CsvTrackWriter();

  // The header of the mode; restarts the index column.
  void Begin();
  void AddPoint(int trackId, int lapId, double latitude, double longitude, double altitude, uint32_t timeHigh,
                uint32_t timeLow, double speed, double heading, int fixValue, double gX, double gY, double gZ,
                int buttonFlag);
  // Streams the file from now on (the text so far included); false when it cannot be opened.
  bool Open(const char16_t* path);
  // UTF-8 without a byte-order mark, saved to path or ended in the file Open opened.
  bool Save(const char16_t* path);

  // All the text in memory; only the part not yet written when streaming.
  const Utf8TextBuffer& Text() const { return text_; }
  int GetLineCount() const { return lineCount_; }

  // "FIXED" for 0 and above; for a negative value the name of its fix bits.
  static const char16_t* FixText(int fixValue);

 private:
  int lineCount_ = 0;
  int minuteOffset_;
  Utf8TextBuffer text_;
  int mode_;
};

}  // namespace btd

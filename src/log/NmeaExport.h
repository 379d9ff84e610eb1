#pragma once
// NMEA 0183 files of project tracks: the four sentences of a track point into a wide string, a
// buffer that collects them for a whole file, and the export of a list of lines.
#include <cstdint>
#include <string>

#include "base/PtrList.h"
#include "base/Utf8TextBuffer.h"
#include "base/WideString.h"

namespace btd {

class krnWayPoint_C;

class NmeaSentenceWriter {
 public:
  // Empties out, then appends the RMC, GGA, GLL and GSA sentences of the point (its position and
  // altitude); no GSA body gives the fixed GSA sentence.
  void WriteNmeaPointSentences(WideString& out, const krnWayPoint_C* point, double speedKmh, double heading,
                               uint32_t timeHigh, uint32_t timeLow, int satellites, const char16_t* gsaBody);
};

// The same through a writer of its own.
void WriteNmeaPointSentences(WideString& out, const krnWayPoint_C* point, double speedKmh, double heading,
                             uint32_t timeHigh, uint32_t timeLow, int satellites, const char16_t* gsaBody);

class NmeaExportState {
 public:
  // 0 satellites in GGA.
  void AddPoint(double latitude, double longitude, double altitude, double speedKmh, double heading, uint32_t timeHigh,
                uint32_t timeLow, const char16_t* gsaBody);
  void AddPointWithSatellites(double latitude, double longitude, double altitude, double speedKmh, double heading,
                              uint32_t timeHigh, uint32_t timeLow, int satellites, const char16_t* gsaBody);
  // Streams the file from now on (the sentences so far included); false when it cannot be opened.
  bool Open(const char16_t* path);
  // UTF-8 without a byte-order mark, saved to path or ended in the file Open opened; the save result.
  bool Save(const char16_t* path);

  // All the sentences in memory; only those not yet written when streaming.
  const Utf8TextBuffer& Text() const { return text_; }

 private:
  Utf8TextBuffer text_;
  std::string sentences_;
};

// The track points with a GPS log of the lines, sorted by start time (the list itself is left as it
// is); heading from the line's previous point. False at once, writing nothing, for an empty list;
// else the save result.
bool ExportNmea(const char16_t* path, const PtrList& lines);

}  // namespace btd

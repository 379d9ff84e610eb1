/*
 * Formats track points as comma-separated rows into one text buffer, in a column layout that the
 * mode picks for the header and for every row. Begin writes the header and AddPoint one row per
 * call, so Begin has to come first for the header to stand on top. Both use the same row counter,
 * which fills the index column. Open can turn the buffer to streaming before Save ends the output.
 */
#include "log/CsvTrackWriter.h"

#include <cmath>

#include "base/Format.h"
#include "base/GpsTime.h"

namespace btd {

CsvTrackWriter::CsvTrackWriter(int minuteOffset, int mode) : minuteOffset_(minuteOffset), mode_(mode) {}

CsvTrackWriter::~CsvTrackWriter() = default;

void CsvTrackWriter::Begin() {
  // The column names here and the formats in AddPoint are parallel lists: a column added to one
  // branch needs its value at the same place in the same branch there.
  if (mode_ == 1) {
    text_.Append(std::string_view(
        "INDEX,RCR,UTC DATE,UTC TIME,LOCAL DATE,LOCAL TIME,VALID,LATITUDE,N/S,LONGITUDE,E/W,HEIGHT,SPEED\r\n"));
  } else if (mode_ == 2) {
    text_.Append(std::string_view(
        "INDEX,TRACK ID,LAP ID,VALID,UTC DATE,UTC TIME,LOCAL DATE,LOCAL TIME,MS,LATITUDE,N/S,LONGITUDE,E/W,"
        "ALTITUDE,SPEED,HEADING,G-X,G-Y,G-Z\r\n"));
  } else {
    text_.Append(
        std::string_view("INDEX,TRACK ID,VALID,UTC DATE,UTC TIME,LOCAL DATE,LOCAL TIME,MS,LATITUDE,N/S,LONGITUDE,E/W,"
                         "ALTITUDE,SPEED,HEADING,G-X,G-Y,G-Z\r\n"));
  }
  // AddPoint counts up before it formats, so the first row after the header gets index 1.
  lineCount_ = 0;
}

const char16_t* CsvTrackWriter::FixText(int fixValue) {
  if (fixValue >= 0) {
    return u"FIXED";
  }
  // Negative values carry the logger's fix bits negated.
  unsigned bits = static_cast<unsigned>(-static_cast<int64_t>(fixValue));
  // The no-fix bit is tested first and wins over the others: -1 gives NO FIX, and so does -3,
  // whose bits are 0x03.
  if (bits & 0x01) {
    return u"NO FIX";
  }
  static const struct {
    unsigned bit;
    const char16_t* text;
  } kNames[] = {{0x02, u"SPS"},
                {0x04, u"DGPS"},
                {0x08, u"PPS"},
                {0x10, u"RTK"},
                {0x20, u"FRTK"},
                {0x40, u"Estimated (dead reckoning)"},
                {0x80, u"Manual Input Mode"},
                {0x100, u"Simulator"}};
  // The lowest listed bit wins: -6 carries 0x02 and 0x04 and reads SPS. Bits above the table, as
  // in -512, fall through to FIXED.
  for (const auto& n : kNames) {
    if (bits & n.bit) {
      return n.text;
    }
  }
  return u"FIXED";
}

void CsvTrackWriter::AddPoint(int trackId, int lapId, double latitude, double longitude, double altitude,
                              uint32_t timeHigh, uint32_t timeLow, double speed, double heading, int fixValue,
                              double gX, double gY, double gZ, int buttonFlag) {
  ++lineCount_;
  // The sign moves into a letter column and the number is written without it: -33.5 becomes 33.5
  // and S. Zero counts as N or E.
  const char* ns = latitude < 0 ? "S" : "N";
  const char* ew = longitude < 0 ? "W" : "E";
  double lat = std::fabs(latitude);
  double lon = std::fabs(longitude);
  GpsTime t(timeHigh, timeLow);
  int uy = 0, umo = 0, ud = 0, uh = 0, umi = 0, us = 0, ms = 0;
  int ly = 0, lmo = 0, ld = 0, lh = 0, lmi = 0, ls = 0;
  t.ToUtcFields(&uy, &umo, &ud, &uh, &umi, &us, 0, &ms);
  // The offset is passed in seconds, so 480 minutes become 28800. Whole minutes leave the
  // milliseconds as they are, so they are not asked for again.
  t.ToUtcFields(&ly, &lmo, &ld, &lh, &lmi, &ls, static_cast<int64_t>(minuteOffset_) * 60, nullptr);
  // The fix names are ASCII.
  char fix[32];
  size_t n = 0;
  // The bound keeps one byte for the terminator; the longest name has 26 characters and fits
  // whole.
  for (const char16_t* c = FixText(fixValue); *c && n + 1 < sizeof fix; ++c) {
    fix[n++] = static_cast<char>(*c);
  }
  fix[n] = 0;
  if (mode_ == 1) {
    text_.AppendFormat("%d,%s,%d/%d/%d,%d:%d:%d,%d/%d/%d,%d:%d:%d,%s,%f,%s,%f,%s,%.3f,%.3f\r\n", lineCount_,
                       buttonFlag == 1 ? "B" : "T", uy, umo, ud, uh, umi, us, ly, lmo, ld, lh, lmi, ls, fix, lat, ns,
                       lon, ew, altitude, speed);
  } else if (mode_ == 2) {
    // This layout gives coordinates ten decimals, where the other two give six.
    text_.AppendFormat("%d,%d,%d,%s,%d/%d/%d,%d:%d:%d,%d/%d/%d,%d:%d:%d,%d,%.10f,%s,%.10f,%s,%f,%f,%f,%f,%f,%f\r\n",
                       lineCount_, trackId, lapId, fix, uy, umo, ud, uh, umi, us, ly, lmo, ld, lh, lmi, ls, ms, lat, ns,
                       lon, ew, altitude, speed, heading, gX, gY, gZ);
  } else {
    text_.AppendFormat("%d,%d,%s,%d/%d/%d,%d:%d:%d,%d/%d/%d,%d:%d:%d,%d,%f,%s,%f,%s,%f,%f,%f,%f,%f,%f\r\n", lineCount_,
                       trackId, fix, uy, umo, ud, uh, umi, us, ly, lmo, ld, lh, lmi, ls, ms, lat, ns, lon, ew, altitude,
                       speed, heading, gX, gY, gZ);
  }
}

bool CsvTrackWriter::Open(const char16_t* path) { return text_.OpenFile(path, false); }

bool CsvTrackWriter::Save(const char16_t* path) { return text_.Finish(path, false); }

}  // namespace btd

/*
 * Collects a track file in one text buffer. The constructor puts in the file header, BeginTrack
 * starts a block with its column titles, and AddPoint adds one line to the block begun last, so
 * BeginTrack has to come before its points. Save ends the file; calling Open earlier streams the
 * text instead of keeping it all in memory.
 */
#include "log/Pcx5Writer.h"

#include <cmath>
#include <string>

#include "base/Format.h"
#include "base/GpsTime.h"

namespace btd {

namespace {

// Hemisphere letter, whole degrees and minutes in an eight-character field; 0 counts as south/west.
std::string DegreesMinutes(double value, char positive, char negative) {
  double a = std::fabs(value);
  // The cast cuts off the fraction, which then becomes minutes: 47.5 north gives "N4730.00000".
  // Minutes below 10 are padded with a space, so 47.0875 gives "N47 5.25000".
  int degrees = static_cast<int>(a);
  double minutes = (a - degrees) * 60.0;
  return FormatNarrow("%c%d%8.5f", value > 0 ? positive : negative, degrees, minutes);
}

}  // namespace

Pcx5Writer::Pcx5Writer() {
  text_.Append(std::string_view("H  SOFTWARE NAME & VERSION\r\n"));
  text_.Append(std::string_view("I  PCX5 2.09\r\n\r\n"));
  text_.Append(
      std::string_view("H  R DATUM                IDX DA            DF            DX            DY            DZ\r\n"));
  text_.Append(std::string_view(
      "M  G WGS 84               121 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00\r\n\r\n"));
  text_.Append(std::string_view("H  COORDINATE SYSTEM\r\n"));
  text_.Append(std::string_view("U  LAT LON DM\r\n\r\n\r\n"));
}

Pcx5Writer::~Pcx5Writer() = default;

void Pcx5Writer::BeginTrack(const char16_t* name) {
  text_.Append(std::string_view("\r\nH  TN "));
  // A null name leaves the title empty.
  text_.Append(std::u16string_view(name ? name : u""));
  text_.Append(std::string_view("\r\nH  LATITUDE    LONGITUDE    DATE      TIME     ALT  ;track\r\n"));
}

void Pcx5Writer::AddPoint(double latitude, double longitude, double altitude, uint32_t timeHigh, uint32_t timeLow) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  GpsTime(timeHigh, timeLow).ToUtcFields(&year, &month, &day, &hour, &minute, &second, 0, nullptr);
  // The range check keeps the index inside the table: month 3 reads entry 2, MAR.
  const char* monthName = month >= 1 && month <= 12 ? kMonths[month - 1] : "JAN";
  // The year is written as its offset from 2000, and the altitude loses its fraction toward zero:
  // 123.9 becomes 123.
  text_.AppendFormat("T  %s %s %02d-%s-%02d %02d:%02d:%02d %d\r\n", DegreesMinutes(latitude, 'N', 'S').c_str(),
                     DegreesMinutes(longitude, 'E', 'W').c_str(), day, monthName, year - 2000, hour, minute, second,
                     static_cast<int>(altitude));
}

bool Pcx5Writer::Open(const char16_t* path) { return text_.OpenFile(path, true); }

bool Pcx5Writer::Save(const char16_t* path) { return text_.Finish(path, true); }

}  // namespace btd

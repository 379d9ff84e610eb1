#include "log/Pcx5Writer.h"

#include <cmath>
#include <string>

#include "base/Format.h"
#include "base/GpsTime.h"

namespace btd {

namespace {

// Hemisphere letter, whole degrees and minutes in an eight-character field; 0 counts as south/west.
std::u16string DegreesMinutes(double value, char16_t positive, char16_t negative) {
  double a = std::fabs(value);
  int degrees = static_cast<int>(a);
  double minutes = (a - degrees) * 60.0;
  return FormatWide(u"%c%d%8.5f", value > 0 ? positive : negative, degrees, minutes);
}

}  // namespace

Pcx5Writer::Pcx5Writer() {
  text_.Append(u"H  SOFTWARE NAME & VERSION\r\n");
  text_.Append(u"I  PCX5 2.09\r\n\r\n");
  text_.Append(u"H  R DATUM                IDX DA            DF            DX            DY            DZ\r\n");
  text_.Append(
      u"M  G WGS 84               121 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00\r\n\r\n");
  text_.Append(u"H  COORDINATE SYSTEM\r\n");
  text_.Append(u"U  LAT LON DM\r\n\r\n\r\n");
}

Pcx5Writer::~Pcx5Writer() { text_.Free(); }

void Pcx5Writer::BeginTrack(const char16_t* name) {
  text_.Append(
      FormatWide(u"\r\nH  TN %s\r\nH  LATITUDE    LONGITUDE    DATE      TIME     ALT  ;track\r\n", name ? name : u""));
}

void Pcx5Writer::AddPoint(double latitude, double longitude, double altitude, uint32_t timeHigh, uint32_t timeLow) {
  static const char16_t* const kMonths[] = {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN",
                                            u"JUL", u"AUG", u"SEP", u"OCT", u"NOV", u"DEC"};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  GpsTime(timeHigh, timeLow).ToUtcFields(&year, &month, &day, &hour, &minute, &second, 0, nullptr);
  const char16_t* monthName = month >= 1 && month <= 12 ? kMonths[month - 1] : u"JAN";
  std::u16string when = FormatWide(u"%02d-%s-%02d %02d:%02d:%02d", day, monthName, year - 2000, hour, minute, second);
  text_.Append(FormatWide(u"T  %s %s %s %d\r\n", DegreesMinutes(latitude, u'N', u'S').c_str(),
                          DegreesMinutes(longitude, u'E', u'W').c_str(), when.c_str(), static_cast<int>(altitude)));
}

bool Pcx5Writer::Save(const char16_t* path) const { return text_.SaveToFile(path, 2); }

}  // namespace btd

#include "log/NmeaSentence.h"

#include <cmath>

namespace btd {
namespace {

constexpr double kKmhPerKnot = 1.852;

// Splits |value| into whole degrees and minutes rounded to 1/10000, carrying a rounded-up minute.
void SplitDegrees(double value, int* degrees, double* minutes) {
  long long tenThousandths = std::llround(std::fabs(value) * 60.0 * 10000.0);
  *degrees = static_cast<int>(tenThousandths / 600000);
  *minutes = static_cast<double>(tenThousandths % 600000) / 10000.0;
}

WideString FormatCoordinate(double value, const char16_t* fmt, char16_t positive, char16_t negative) {
  int degrees = 0;
  double minutes = 0;
  SplitDegrees(value, &degrees, &minutes);
  WideString text;
  text.Format(fmt, degrees, minutes, value < 0 ? negative : positive);
  return text;
}

}  // namespace

bool NmeaChecksum(const WideString& body, WideString& checksum) {
  if (body.IsEmpty()) {
    return false;
  }
  unsigned x = 0;
  for (char16_t c : body.str()) {
    x ^= static_cast<unsigned>(c) & 0xFF;
  }
  static const char16_t kHex[] = u"0123456789ABCDEF";
  checksum.Empty();
  checksum.AppendChar(kHex[(x >> 4) & 0xF]);
  checksum.AppendChar(kHex[x & 0xF]);
  return true;
}

WideString FrameNmeaSentence(const WideString& body) {
  WideString checksum;
  NmeaChecksum(body, checksum);
  WideString s;
  s.Format(u"$%s*%s\r\n", body.GetBuffer(), checksum.GetBuffer());
  return s;
}

WideString FormatNmeaLatitude(double degrees) { return FormatCoordinate(degrees, u"%02d%07.4f,%c", u'N', u'S'); }

WideString FormatNmeaLongitude(double degrees) { return FormatCoordinate(degrees, u"%03d%07.4f,%c", u'E', u'W'); }

void FormatGprmc(WideString& out, int year, int month, int day, int hour, int minute, double seconds, double speedKmh,
                 double heading, const WideString& latitude, const WideString& longitude) {
  double knots = speedKmh == 0 ? 0 : speedKmh / kKmhPerKnot;
  WideString body;
  body.Format(u"GPRMC,%02d%02d%05.2f,A,%s,%s,%f,%f,%02d%02d%02d,,", hour, minute, seconds, latitude.GetBuffer(),
              longitude.GetBuffer(), knots, heading, day, month, year - 2000);
  out = FrameNmeaSentence(body);
}

void FormatGpgga(WideString& out, int hour, int minute, double seconds, double altitude, const WideString& latitude,
                 const WideString& longitude, int satellites) {
  WideString body;
  body.Format(u"GPGGA,%02d%02d%05.2f,%s,%s,1,%02d,0.0,%f,M,0.0,M,,", hour, minute, seconds, latitude.GetBuffer(),
              longitude.GetBuffer(), satellites, altitude);
  out = FrameNmeaSentence(body);
}

void FormatGpgll(WideString& out, int hour, int minute, double seconds, const WideString& latitude,
                 const WideString& longitude) {
  WideString body;
  body.Format(u"GPGLL,%s,%s,%02d%02d%05.2f,A,", latitude.GetBuffer(), longitude.GetBuffer(), hour, minute, seconds);
  out = FrameNmeaSentence(body);
}

void FixedGpgsa(WideString& out) { out = WideString(kFixedGpgsa); }

void AppendNmeaPointSentences(WideString& out, double latitude, double longitude, double altitude, double speedKmh,
                              double heading, GpsTime time, int satellites, const char16_t* gsaBody) {
  // Round to the hundredths the sentences carry, so 59.999 s becomes the next minute, not "60.00".
  constexpr uint64_t kCentisecond = kTicksPerSecond / 100;
  GpsTime rounded;
  rounded.SetTicks((time.Ticks() + kCentisecond / 2) / kCentisecond * kCentisecond);
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
  rounded.ToUtcFields(&year, &month, &day, &hour, &minute, &second, 0, &ms);
  double seconds = second + ms / 1000.0;
  WideString lat = FormatNmeaLatitude(latitude);
  WideString lon = FormatNmeaLongitude(longitude);
  WideString sentence;
  FormatGprmc(sentence, year, month, day, hour, minute, seconds, speedKmh, heading, lat, lon);
  out.Append(sentence);
  FormatGpgga(sentence, hour, minute, seconds, altitude, lat, lon, satellites);
  out.Append(sentence);
  FormatGpgll(sentence, hour, minute, seconds, lat, lon);
  out.Append(sentence);
  if (gsaBody && *gsaBody) {
    out.Append(FrameNmeaSentence(WideString(gsaBody)));
  } else {
    out.AppendText(kFixedGpgsa);
  }
}

}  // namespace btd

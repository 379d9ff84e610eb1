/*
 * Builds sentences as bytes in a std::string: BeginSentence marks where the body starts, the
 * Append helpers add its fields, and EndSentence closes it with the checksum of everything after
 * that mark. The wide Format functions narrow their coordinate text, run the same helpers and
 * widen the result, so both interfaces share one layout. A coordinate text already holds two
 * fields, number and hemisphere. AppendNmeaPositionSentences rounds the time and formats the
 * coordinates once for its three sentences.
 */
#include "log/NmeaSentence.h"

#include <cmath>
#include <string_view>

#include "base/Format.h"

namespace btd {
namespace {

constexpr double kSentenceKmhPerKnot = 1.852;

// Splits |value| into whole degrees and minutes rounded to 1/10000, carrying a rounded-up minute.
void SplitDegrees(double value, int* degrees, double* minutes) {
  // Integer units of 1/10000 minute, 600000 to a degree, make the carry automatic: 12.99999999
  // rounds to 7800000 units, which is 13 degrees and 0 minutes.
  long long tenThousandths = std::llround(std::fabs(value) * 60.0 * 10000.0);
  *degrees = static_cast<int>(tenThousandths / 600000);
  *minutes = static_cast<double>(tenThousandths % 600000) / 10000.0;
}

// "%0<width>d%07.4f,%c" of degrees, minutes and the hemisphere.
void AppendCoordinate(std::string& out, double value, int degreeWidth, char positive, char negative) {
  int degrees = 0;
  double minutes = 0;
  SplitDegrees(value, &degrees, &minutes);
  AppendZeroPadded(out, degrees, degreeWidth);
  AppendFixedZeroPadded(out, minutes, 7, 4);
  out.push_back(',');
  // SplitDegrees drops the sign, so the hemisphere has to come from value itself; 0 takes the
  // positive letter. A latitude of -33.51 gives "3330.6000,S".
  out.push_back(value < 0 ? negative : positive);
}

void AppendLatitude(std::string& out, double degrees) { AppendCoordinate(out, degrees, 2, 'N', 'S'); }

void AppendLongitude(std::string& out, double degrees) { AppendCoordinate(out, degrees, 3, 'E', 'W'); }

// "%02d%02d%05.2f"
void AppendTimeOfDay(std::string& out, int hour, int minute, double seconds) {
  AppendZeroPadded(out, hour, 2);
  AppendZeroPadded(out, minute, 2);
  // Rounding here does not carry into the minute: 59.999 would read "60.00" unless the caller has
  // rounded the time first, as AppendNmeaPositionSentences does.
  AppendFixedZeroPadded(out, seconds, 5, 2);
}

// A sentence is framed in place: "$" first, then the body, then "*hh\r\n" with the checksum of the
// body (the XOR of its bytes).
size_t BeginSentence(std::string& out) {
  out.push_back('$');
  // An offset rather than a pointer, because appending the fields may move the string's storage.
  return out.size();
}

// The checksum of a body: the XOR of its bytes, as two upper-case hex digits.
template <class Char>
void ChecksumDigits(std::basic_string_view<Char> body, Char* digits) {
  unsigned x = 0;
  for (Char c : body) {
    // The mask drops the sign extension of a negative char and the high byte of a char16_t, so x
    // always fits two hex digits.
    x ^= static_cast<unsigned>(c) & 0xFF;
  }
  static const char kHex[] = "0123456789ABCDEF";
  digits[0] = static_cast<Char>(kHex[(x >> 4) & 0xF]);
  digits[1] = static_cast<Char>(kHex[x & 0xF]);
}

void EndSentence(std::string& out, size_t body) {
  char tail[] = {'*', '0', '0', '\r', '\n'};
  // The body is taken to run to the end of out, so the checksum must be computed before the tail
  // is appended. The digits replace the two zeros after the star.
  ChecksumDigits(std::string_view(out).substr(body), tail + 1);
  out.append(tail, sizeof tail);
}

// The two coordinate fields: "ddmm.mmmm,N,dddmm.mmmm,E".
void AppendLatLon(std::string& out, std::string_view latitude, std::string_view longitude) {
  out.append(latitude);
  out.push_back(',');
  out.append(longitude);
}

void AppendGprmc(std::string& out, int year, int month, int day, int hour, int minute, double seconds, double speedKmh,
                 double heading, std::string_view latitude, std::string_view longitude) {
  // 18.52 km/h becomes 10 knots.
  const double knots = speedKmh == 0 ? 0 : speedKmh / kSentenceKmhPerKnot;
  const size_t body = BeginSentence(out);
  out.append("GPRMC,");
  AppendTimeOfDay(out, hour, minute, seconds);
  // The status is always A, a valid fix; no argument can mark a point as void.
  out.append(",A,");
  AppendLatLon(out, latitude, longitude);
  out.push_back(',');
  AppendFixed(out, knots, 6);
  out.push_back(',');
  AppendFixed(out, heading, 6);
  out.push_back(',');
  AppendZeroPadded(out, day, 2);
  AppendZeroPadded(out, month, 2);
  // Two digits hold the years 2000 to 2099: 2024 is written as 24.
  AppendZeroPadded(out, year - 2000, 2);
  // Leaves the magnetic variation and its direction empty.
  out.append(",,");
  EndSentence(out, body);
}

void AppendGpgga(std::string& out, int hour, int minute, double seconds, double altitude, std::string_view latitude,
                 std::string_view longitude, int satellites) {
  const size_t body = BeginSentence(out);
  out.append("GPGGA,");
  AppendTimeOfDay(out, hour, minute, seconds);
  out.push_back(',');
  AppendLatLon(out, latitude, longitude);
  // Fix quality 1, a plain GPS fix, whatever the satellite count.
  out.append(",1,");
  AppendZeroPadded(out, satellites, 2);
  // A constant horizontal dilution, as no measured value is passed in.
  out.append(",0.0,");
  AppendFixed(out, altitude, 6);
  // The altitude is in metres; the geoid separation is written as 0.0, and the age and station of
  // differential data stay empty.
  out.append(",M,0.0,M,,");
  EndSentence(out, body);
}

void AppendGpgll(std::string& out, int hour, int minute, double seconds, std::string_view latitude,
                 std::string_view longitude) {
  const size_t body = BeginSentence(out);
  out.append("GPGLL,");
  // GLL puts the position before the time, the reverse of GGA.
  AppendLatLon(out, latitude, longitude);
  out.push_back(',');
  AppendTimeOfDay(out, hour, minute, seconds);
  out.append(",A,");
  EndSentence(out, body);
}

// The sentences' text is ASCII: widened unit by unit.
WideString Widened(std::string_view s) { return WideString(std::u16string(s.begin(), s.end())); }

// A coordinate field of the wide interface back as bytes (its characters are ASCII).
std::string Narrowed(const WideString& s) { return std::string(s.str().begin(), s.str().end()); }

}  // namespace

bool NmeaChecksum(const WideString& body, WideString& checksum) {
  if (body.IsEmpty()) {
    return false;
  }
  char16_t digits[2];
  ChecksumDigits(std::u16string_view(body.str()), digits);
  // The digits are finished before the old text is cleared, so body and checksum may be the same
  // object.
  checksum.Empty();
  checksum.AppendChar(digits[0]);
  checksum.AppendChar(digits[1]);
  return true;
}

WideString FrameNmeaSentence(const WideString& body) {
  WideString checksum;
  // The result is ignored: for an empty body the checksum stays empty and no digits follow the
  // star.
  NmeaChecksum(body, checksum);
  WideString s;
  s.Format(u"$%s*%s\r\n", body.GetBuffer(), checksum.GetBuffer());
  return s;
}

WideString FormatNmeaLatitude(double degrees) {
  std::string text;
  AppendLatitude(text, degrees);
  return Widened(text);
}

WideString FormatNmeaLongitude(double degrees) {
  std::string text;
  AppendLongitude(text, degrees);
  return Widened(text);
}

void FormatGprmc(WideString& out, int year, int month, int day, int hour, int minute, double seconds, double speedKmh,
                 double heading, const WideString& latitude, const WideString& longitude) {
  std::string text;
  AppendGprmc(text, year, month, day, hour, minute, seconds, speedKmh, heading, Narrowed(latitude),
              Narrowed(longitude));
  // Replaces what out held, unlike AppendNmeaPointSentences, which adds to it.
  out = Widened(text);
}

void FormatGpgga(WideString& out, int hour, int minute, double seconds, double altitude, const WideString& latitude,
                 const WideString& longitude, int satellites) {
  std::string text;
  AppendGpgga(text, hour, minute, seconds, altitude, Narrowed(latitude), Narrowed(longitude), satellites);
  out = Widened(text);
}

void FormatGpgll(WideString& out, int hour, int minute, double seconds, const WideString& latitude,
                 const WideString& longitude) {
  std::string text;
  AppendGpgll(text, hour, minute, seconds, Narrowed(latitude), Narrowed(longitude));
  out = Widened(text);
}

void FixedGpgsa(WideString& out) { out = WideString(kFixedGpgsa); }

void AppendNmeaPositionSentences(std::string& out, double latitude, double longitude, double altitude, double speedKmh,
                                 double heading, GpsTime time, int satellites) {
  // Round to the hundredths the sentences carry, so 59.999 s becomes the next minute, not "60.00".
  constexpr uint64_t kCentisecond = kTicksPerSecond / 100;
  GpsTime rounded;
  // Adding half a unit before the truncating division rounds to the nearest hundredth: 12.347 s
  // becomes 12.35 s.
  rounded.SetTicks((time.Ticks() + kCentisecond / 2) / kCentisecond * kCentisecond);
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
  rounded.ToUtcFields(&year, &month, &day, &hour, &minute, &second, 0, &ms);
  // After the rounding, 7 s and 350 ms give 7.35, which two decimals can hold.
  const double seconds = second + ms / 1000.0;
  std::string field;
  AppendLatitude(field, latitude);
  // Copied because field is cleared and reused for the longitude.
  const std::string latText = field;
  field.clear();
  AppendLongitude(field, longitude);
  AppendGprmc(out, year, month, day, hour, minute, seconds, speedKmh, heading, latText, field);
  AppendGpgga(out, hour, minute, seconds, altitude, latText, field, satellites);
  AppendGpgll(out, hour, minute, seconds, latText, field);
}

void AppendNmeaGsaSentence(std::string& out, std::string_view gsaBody) {
  if (gsaBody.empty()) {
    // This text already has its frame and checksum, so it must not pass through BeginSentence and
    // EndSentence.
    out.append(kFixedGpgsaText);
    return;
  }
  const size_t body = BeginSentence(out);
  out.append(gsaBody);
  EndSentence(out, body);
}

void AppendNmeaPointSentences(WideString& out, double latitude, double longitude, double altitude, double speedKmh,
                              double heading, GpsTime time, int satellites, const char16_t* gsaBody) {
  std::string text;
  AppendNmeaPositionSentences(text, latitude, longitude, altitude, speedKmh, heading, time, satellites);
  out.Append(Widened(text));
  // A null or empty body selects the fixed sentence; any other is given without "$" and checksum,
  // which FrameNmeaSentence adds.
  if (gsaBody && *gsaBody) {
    out.Append(FrameNmeaSentence(WideString(gsaBody)));
  } else {
    out.AppendText(kFixedGpgsa);
  }
}

}  // namespace btd

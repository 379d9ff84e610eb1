#pragma once
// NMEA 0183 sentence text: checksums, coordinate fields and the four sentences written per track point.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/GpsTime.h"
#include "base/WideString.h"

namespace btd {

// The fourth sentence of every point when no GSA body is given; its checksum is correct.
inline constexpr const char16_t* kFixedGpgsa = u"$GPGSA,A,3,,,,,,,,,,,,,0.0,0.0,0.0*32\r\n";
inline constexpr const char* kFixedGpgsaText = "$GPGSA,A,3,,,,,,,,,,,,,0.0,0.0,0.0*32\r\n";

// Two upper-case hex digits of the XOR of the body's characters (low 8 bits). False for an empty body,
// which leaves the checksum text as it was.
bool NmeaChecksum(const WideString& body, WideString& checksum);
// "$body*hh\r\n"
WideString FrameNmeaSentence(const WideString& body);

// "ddmm.mmmm,N" / "dddmm.mmmm,E": the coordinate and its hemisphere, ready to stand for two fields.
// Minutes are rounded to four decimals before degrees and minutes are split, so a value just under a
// whole minute never reads "60.0000".
WideString FormatNmeaLatitude(double degrees);
WideString FormatNmeaLongitude(double degrees);

void FormatGprmc(WideString& out, int year, int month, int day, int hour, int minute, double seconds, double speedKmh,
                 double heading, const WideString& latitude, const WideString& longitude);
void FormatGpgga(WideString& out, int hour, int minute, double seconds, double altitude, const WideString& latitude,
                 const WideString& longitude, int satellites);
void FormatGpgll(WideString& out, int hour, int minute, double seconds, const WideString& latitude,
                 const WideString& longitude);
void FixedGpgsa(WideString& out);

// Appends the RMC, GGA, GLL and GSA sentences of one point. The time is rounded to the written
// hundredths of a second before it is broken down, so seconds never read "60.00".
void AppendNmeaPointSentences(WideString& out, double latitude, double longitude, double altitude, double speedKmh,
                              double heading, GpsTime time, int satellites, const char16_t* gsaBody);

// The same as ASCII bytes, for writers that need no wide text: the RMC, GGA and GLL sentences of the
// point, then a GSA sentence of the given body (ASCII), the fixed one for an empty body.
void AppendNmeaPositionSentences(std::string& out, double latitude, double longitude, double altitude, double speedKmh,
                                 double heading, GpsTime time, int satellites);
void AppendNmeaGsaSentence(std::string& out, std::string_view gsaBody);

}  // namespace btd

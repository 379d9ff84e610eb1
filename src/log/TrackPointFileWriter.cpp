#include "log/TrackPointFileWriter.h"

#include "base/Format.h"
#include "base/GpsTime.h"

namespace btd {

namespace {
constexpr double kFeetPerMetre = 3.2808398950131235;
// Days from 1899-12-30, the file's day zero, to 1970-01-01.
constexpr int kDaysTo1970 = 25569;
}  // namespace

TrackPointFileWriter::~TrackPointFileWriter() = default;

void TrackPointFileWriter::Begin(int count) {
  text_.Append(std::string_view("Halvex-Tech Track Point File Version 1.1.8\r\n"));
  text_.Append(std::string_view("WGS 84\r\n"));
  text_.Append(std::string_view("Altitude is in Feet\r\n"));
  text_.Append(std::string_view("Reserved 3\r\n"));
  text_.Append(std::string_view("0,2,255,My Track,0,0,2,8421376\r\n"));
  text_.AppendFormat("%d\r\n", count);
}

void TrackPointFileWriter::AddPoint(double latitude, double longitude, double altitude, uint32_t timeHigh,
                                    uint32_t timeLow) {
  GpsTime t(timeHigh, timeLow);
  int64_t seconds = 0;
  t.ToTime64(&seconds, nullptr);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  t.ToUtcFields(&year, &month, &day, &hour, &minute, &second, 0, nullptr);
  double days = static_cast<double>(seconds) / 86400.0 + kDaysTo1970;
  text_.AppendFormat("%f,%f,0,%d,%f,%d/%02d/%02d,%02d:%02d:%02d\r\n", latitude, longitude,
                     static_cast<int>(altitude * kFeetPerMetre), days, year, month, day, hour, minute, second);
}

bool TrackPointFileWriter::Open(const char16_t* path) { return text_.OpenFile(path, false); }

bool TrackPointFileWriter::Save(const char16_t* path) { return text_.Finish(path, false); }

}  // namespace btd

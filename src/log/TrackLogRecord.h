#pragma once
// One point of a serial-logger download. Trivially copyable: the texts are pooled copies that live in
// one process-wide pool, so copies may share them.
#include <cstdint>

namespace btd {

class StringPool;

class TrackLogRecord {
 public:
  enum Kind : int32_t { kTrackPoint = 0, kButtonPoint = 1, kWaypointOnly = 2 };

  TrackLogRecord();
  TrackLogRecord(const TrackLogRecord&) = default;
  TrackLogRecord& operator=(const TrackLogRecord&) = default;

  void Clear();
  void SetWaypoint(const char16_t* waypointName, double lat, double lon, double alt, uint16_t value, int64_t t,
                   const char16_t* desc);
  void SetPoint(int64_t t, double lat, double lon, double alt, double spd, bool button, const char16_t* pointName,
                const char16_t* desc);
  void StartSegment(const char16_t* segName, int32_t value);
  void SetText(const char16_t* furtherText);

  bool HasFix() const { return fix != 0; }
  bool HasValidPosition() const {
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
  }
  // An end of 0 or below means no upper bound.
  bool IsInTimeWindow(int64_t start, int64_t end) const {
    return time > start && time != 0xFFFFFFFFLL && (end <= 0 || time < end);
  }
  bool PassesFilter(int64_t start, int64_t end) const {
    return HasFix() && HasValidPosition() && IsInTimeWindow(start, end);
  }

  // The shared pool of record texts, made on first use.
  static StringPool& TextPool();

  int32_t kind;
  int32_t newSegment;
  uint32_t fix;
  int64_t time;  // UTC seconds since 1970, 0 = none
  double latitude;
  double longitude;
  float height;
  float speed;
  float heading;
  float heartRate;
  float rpm;
  float temperature;  // the dump decoder keeps the record-reason bits here
  float pressure;
  uint16_t spare16;
  uint16_t milliseconds;
  int16_t gsensorX;
  int16_t gsensorY;
  int16_t gsensorZ;
  uint16_t spareValue;
  const char16_t* name;
  const char16_t* segmentName;
  const char16_t* description;
  const char16_t* text;
};

}  // namespace btd

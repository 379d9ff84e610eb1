#include "log/TrackLogRecord.h"

#include <cstring>
#include <type_traits>

#include "base/StringPool.h"

namespace btd {

static_assert(std::is_trivially_copyable_v<TrackLogRecord>, "records are copied byte for byte");

namespace {
const char16_t* Pooled(const char16_t* text) { return text ? TrackLogRecord::TextPool().Intern(text) : nullptr; }
}  // namespace

StringPool& TrackLogRecord::TextPool() {
  // Never released: records copied anywhere may still point into it at exit.
  static StringPool* pool = new StringPool(4096);
  return *pool;
}

TrackLogRecord::TrackLogRecord() {
  TextPool();
  Clear();
}

void TrackLogRecord::Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void TrackLogRecord::SetWaypoint(const char16_t* waypointName, double lat, double lon, double alt, uint16_t value,
                                 int64_t t, const char16_t* desc) {
  kind = kWaypointOnly;
  name = Pooled(waypointName);
  latitude = lat;
  longitude = lon;
  height = static_cast<float>(alt);
  spareValue = value;
  time = t;
  description = Pooled(desc);
}

void TrackLogRecord::SetPoint(int64_t t, double lat, double lon, double alt, double spd, bool button,
                              const char16_t* pointName, const char16_t* desc) {
  kind = button ? kButtonPoint : kTrackPoint;
  time = t;
  latitude = lat;
  longitude = lon;
  height = static_cast<float>(alt);
  speed = static_cast<float>(spd);
  name = Pooled(pointName);
  description = Pooled(desc);
}

void TrackLogRecord::StartSegment(const char16_t* segName, int32_t value) {
  newSegment = value != 0 ? value : 1;
  segmentName = Pooled(segName);
}

void TrackLogRecord::SetText(const char16_t* furtherText) { text = Pooled(furtherText); }

}  // namespace btd

#pragma once
// Tracks with real GPS times for the page and export tests: point i is logged stepSeconds after point
// i - 1, the line's start time is its first point's, and the display levels are computed.
#include <cstdint>
#include <vector>

#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "store/ProjectFixture.h"

namespace btd::testing {

inline GpsTime TimeAt(int64_t unixSeconds) {
  GpsTime t;
  t.SetFromTime64(unixSeconds, 0);
  return t;
}

// withLog false: the points have no GPS log rows and the line no start time.
inline krnLine_C* MakeTimedLine(ProjectFixture& f, const char16_t* name, const std::vector<GeoPoint>& points,
                                int64_t startSeconds, int64_t stepSeconds, bool withLog = true) {
  krnLine_C* line = CreateLine(f.project(), name, f.lineType(), nullptr, nullptr);
  if (!line) {
    return nullptr;
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const GpsTime t = TimeAt(startSeconds + static_cast<int64_t>(i) * stepSeconds);
    if (withLog) {
      CreateWaypointWithLog(f.project(), line, GridPoint(), points[i], nullptr, t.high, t.low, 12.5, nullptr, 0, 0, 0,
                            0, -6, 0, 0, 0, 0, 0, 0);
    } else {
      krnLine_C::AddWaypoint(f.project(), line, GridPoint(), points[i], nullptr, nullptr, 0, 0, 0, 0, -6, 0, 0, 0);
    }
  }
  if (withLog && !points.empty()) {
    const GpsTime t = TimeAt(startSeconds);
    line->SetStartTime(t.high, t.low);
  }
  line->Generalize(0);
  return line;
}

}  // namespace btd::testing

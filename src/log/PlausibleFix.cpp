#include "log/PlausibleFix.h"

#include <ctime>

#include "log/TrackLogRecord.h"

namespace btd {

bool IsPlausibleFix(int64_t utc, double lat, double lon, int64_t nowUtc) {
  constexpr int64_t kFirstUtc = 915148800;             // 1999-01-01, before any of these loggers
  constexpr int64_t kYearSeconds = 366LL * 24 * 3600;  // a clock a little ahead is still a clock
  // Written so that NaN fails every comparison.
  return utc >= kFirstUtc && utc <= nowUtc + kYearSeconds && lat >= -90.0 && lat <= 90.0 && lon >= -180.0 &&
         lon <= 180.0;
}

bool IsPlausibleLogRecord(const TrackLogRecord& record, int64_t nowUtc) {
  return IsPlausibleFix(record.time, record.latitude, record.longitude, nowUtc);
}

int64_t PlausibleNowUtc() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace btd

#pragma once
// Whether a decoded point can be a real fix of a logger. One rule for every road a serial dump takes
// (a download from the logger, a saved dump read from file, the time order of a wrapped log), so
// that each gives the same points.
#include <cstdint>

namespace btd {

class TrackLogRecord;

// Its time (UTC seconds since 1970) from 1999 to one year after nowUtc, and its latitude and
// longitude finite and in range. Points of another format read as a dump, and damaged records,
// fail it.
bool IsPlausibleFix(int64_t utc, double latitude, double longitude, int64_t nowUtc);
// The same for a record of a download.
bool IsPlausibleLogRecord(const TrackLogRecord& record, int64_t nowUtc);
// The current time as nowUtc.
int64_t PlausibleNowUtc();

}  // namespace btd

#include "base/GpsTime.h"

#include <chrono>
#include <ctime>

namespace btd {
namespace {

// 1970-01-01 .. 3000-12-31 23:59:59: the range of times broken down into calendar fields.
constexpr int64_t kMaxTime64 = 32535215999LL;

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yy + (*m <= 2));
}

}  // namespace

bool GpsTime::SetFromTime64(int64_t seconds, int milliseconds) {
  // Ticks after 1970 must come back through ToTime64, so they stay within int64; none lie before 1601.
  int64_t sinceEpoch = 0;
  int64_t part = 0;
  if (__builtin_mul_overflow(seconds, int64_t{10000000}, &sinceEpoch) ||
      __builtin_mul_overflow(static_cast<int64_t>(milliseconds), int64_t{10000}, &part) ||
      __builtin_add_overflow(sinceEpoch, part, &sinceEpoch) || sinceEpoch < -static_cast<int64_t>(kUnixEpochTicks)) {
    SetTicks(0);
    return false;
  }
  SetTicks(static_cast<uint64_t>(sinceEpoch) + kUnixEpochTicks);
  return true;
}

void GpsTime::SetNow() { SetFromTime64(Time64Now(), 0); }

bool GpsTime::ToTime64(int64_t* seconds, int* milliseconds) const {
  int64_t d = static_cast<int64_t>(Ticks() - kUnixEpochTicks);
  if (seconds) {
    *seconds = d / 10000000LL;
  }
  if (milliseconds) {
    *milliseconds = static_cast<int>((d / 10000LL) % 1000);
  }
  return true;
}

bool GpsTime::ToUtcFields(int* year, int* month, int* day, int* hour, int* minute, int* second, int64_t offsetSeconds,
                          int* milliseconds) const {
  int64_t s = 0;
  int ms = 0;
  ToTime64(&s, &ms);
  TimeFields tf;
  if (!GmTime64(s + offsetSeconds, &tf)) {
    return false;
  }
  *year = tf.year;
  *month = tf.month;
  *day = tf.day;
  *hour = tf.hour;
  *minute = tf.minute;
  *second = tf.second;
  if (milliseconds) {
    *milliseconds = ms;
  }
  return true;
}

bool GpsTime::ToLocalFields(int* year, int* month, int* day, int* hour, int* minute, int* second) const {
  int64_t s = 0;
  ToTime64(&s, nullptr);
  TimeFields tf;
  if (!LocalTime64(s, &tf)) {
    return false;
  }
  *year = tf.year;
  *month = tf.month;
  *day = tf.day;
  *hour = tf.hour;
  *minute = tf.minute;
  *second = tf.second;
  return true;
}

int CompareGpsTimes(uint32_t high1, uint32_t low1, uint32_t high2, uint32_t low2) {
  if (high1 != high2) {
    return high1 > high2 ? 1 : -1;
  }
  if (low1 != low2) {
    return low1 > low2 ? 1 : -1;
  }
  return 0;
}

bool GmTime64(int64_t seconds, TimeFields* out) {
  if (seconds < 0 || seconds > kMaxTime64) {
    return false;
  }
  int64_t days = seconds / 86400;
  int64_t rem = seconds % 86400;
  CivilFromDays(days, &out->year, &out->month, &out->day);
  out->hour = static_cast<int>(rem / 3600);
  out->minute = static_cast<int>(rem % 3600 / 60);
  out->second = static_cast<int>(rem % 60);
  out->weekday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
  out->yearday = static_cast<int>(days - DaysFromCivil(out->year, 1, 1));
  return true;
}

bool LocalTime64(int64_t seconds, TimeFields* out) {
  if (seconds < 0 || seconds > kMaxTime64) {
    return false;
  }
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (!localtime_r(&t, &tm)) {
    return false;
  }
  out->year = tm.tm_year + 1900;
  out->month = tm.tm_mon + 1;
  out->day = tm.tm_mday;
  out->hour = tm.tm_hour;
  out->minute = tm.tm_min;
  out->second = tm.tm_sec;
  out->weekday = tm.tm_wday;
  out->yearday = tm.tm_yday;
  return true;
}

int64_t Time64Now() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t MakeTime64Utc(int year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600LL +
         minute * 60LL + second;
}

int64_t GetClock64() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace btd

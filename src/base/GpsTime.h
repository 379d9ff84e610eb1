#pragma once
// Time stamp in 100-ns ticks since 1601-01-01 UTC, kept as two 32-bit words, high word first.
#include <cstdint>

namespace btd {

constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
constexpr uint64_t kTicksPerSecond = 10000000ULL;

struct GpsTime {
  uint32_t high = 0;
  uint32_t low = 0;

  GpsTime() = default;
  GpsTime(uint32_t h, uint32_t l) : high(h), low(l) {}

  uint64_t Ticks() const { return (static_cast<uint64_t>(high) << 32) | low; }
  void SetTicks(uint64_t t) {
    high = static_cast<uint32_t>(t >> 32);
    low = static_cast<uint32_t>(t);
  }
  bool IsZero() const { return high == 0 && low == 0; }

  // False, and the stamp zero (no time), when the time lies before 1601 or too far ahead for ToTime64
  // to give it back.
  bool SetFromTime64(int64_t seconds, int milliseconds);
  void SetNow();
  bool ToTime64(int64_t* seconds, int* milliseconds) const;
  // Breaks the time (plus offsetSeconds) down as UTC. False outside 1970-01-01 .. 3000-12-31, the
  // range the callers' time fields and the log files cover; the outputs are then untouched.
  bool ToUtcFields(int* year, int* month, int* day, int* hour, int* minute, int* second, int64_t offsetSeconds,
                   int* milliseconds) const;
  bool ToLocalFields(int* year, int* month, int* day, int* hour, int* minute, int* second) const;
};

int CompareGpsTimes(uint32_t high1, uint32_t low1, uint32_t high2, uint32_t low2);

// Broken-down time of the C run time, 64-bit; false outside 1970 .. 3000.
struct TimeFields {
  int year, month, day, hour, minute, second, weekday, yearday;
};
bool GmTime64(int64_t seconds, TimeFields* out);
bool LocalTime64(int64_t seconds, TimeFields* out);
int64_t Time64Now();
// Inverse of GmTime64 (days from civil); no range check.
int64_t MakeTime64Utc(int year, int month, int day, int hour, int minute, int second);

// Monotonic milliseconds; only differences mean anything.
int64_t GetClock64();

}  // namespace btd

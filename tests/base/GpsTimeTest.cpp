/*
 * Checks a time stamp that counts 100-nanosecond ticks since 1601 in two 32-bit words, together
 * with its conversions to Unix seconds, UTC fields and local fields. Times outside the supported
 * range make a conversion return false. The last test checks a millisecond clock against the
 * steady clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "base/GpsTime.h"

namespace btd {
namespace {

TEST(GpsTime, UnixEpochWords) {
  GpsTime t;
  t.SetFromTime64(0, 0);
  EXPECT_EQ(t.high, 0x019DB1DEu);
  EXPECT_EQ(t.low, 0xD53E8000u);
  // Both start at -1 so that the zeros checked below prove that ToTime64 wrote them.
  int64_t s = -1;
  int ms = -1;
  EXPECT_TRUE(t.ToTime64(&s, &ms));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(ms, 0);
}

// Ticks since 1970 must fit a signed 64-bit number (9223372036854775807, so 922337203685 s and 477 ms at
// most) and no stamp lies before 1601 (11644473600 s before 1970); any other time is no time.
TEST(GpsTime, TimesNoStampCanHoldAreNoTime) {
  struct Case {
    int64_t seconds;
    int milliseconds;
    bool held;
    uint64_t ticks;
  } cases[] = {
      {0, 0, true, 116444736000000000ULL},
      {1000000000000LL, 0, false, 0},
      {922337203685LL, 477, true, 9223372036854770000ULL + 116444736000000000ULL},
      {922337203685LL, 478, false, 0},
      {INT64_MAX, 999, false, 0},
      {INT64_MIN, 0, false, 0},
      {-11644473599LL, 0, true, 10000000ULL},
      {-11644473601LL, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Starts from a nonzero stamp, so a rejected time has to clear the old ticks to 0 and not
    // merely leave them.
    GpsTime t(0x12345678u, 0x9ABCDEF0u);
    EXPECT_EQ(t.SetFromTime64(c.seconds, c.milliseconds), c.held) << c.seconds << " " << c.milliseconds;
    EXPECT_EQ(t.Ticks(), c.ticks) << c.seconds << " " << c.milliseconds;
    if (c.held) {
      int64_t s = 0;
      int ms = -1;
      t.ToTime64(&s, &ms);
      EXPECT_EQ(s, c.seconds);
      EXPECT_EQ(ms, c.milliseconds);
    }
  }
}

TEST(GpsTime, ToTime64DropsBelowAMillisecond) {
  GpsTime t;
  // 12345678909999 ticks are 1234567 s and 890.9999 ms; the fraction is cut off, not rounded to
  // 891.
  t.SetTicks(kUnixEpochTicks + 12345678909999ULL);
  int64_t s = 0;
  int ms = 0;
  t.ToTime64(&s, &ms);
  EXPECT_EQ(s, 1234567);
  EXPECT_EQ(ms, 890);
}

TEST(GpsTime, RoundTripsThroughUtcFields) {
  GpsTime t;
  int64_t when = MakeTime64Utc(2024, 2, 29, 23, 59, 58);
  t.SetFromTime64(when, 250);
  int y, mo, d, h, mi, s, ms;
  ASSERT_TRUE(t.ToUtcFields(&y, &mo, &d, &h, &mi, &s, 0, &ms));
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(mi, 59);
  EXPECT_EQ(s, 58);
  EXPECT_EQ(ms, 250);
  // A positive offset of two seconds crosses into March.
  ASSERT_TRUE(t.ToUtcFields(&y, &mo, &d, &h, &mi, &s, 2, nullptr));
  EXPECT_EQ(mo, 3);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 0);
  GpsTime back;
  // The fields were read with two seconds added, so the same two are taken off to get the original
  // ticks back.
  back.SetFromTime64(MakeTime64Utc(y, mo, d, h, mi, s) - 2, 250);
  EXPECT_EQ(back.Ticks(), t.Ticks());
}

TEST(GpsTime, ZeroTimeAndFarFutureDoNotBreakDown) {
  GpsTime zero;
  int y = 7, mo, d, h, mi, s;
  EXPECT_FALSE(zero.ToUtcFields(&y, &mo, &d, &h, &mi, &s, 0, nullptr));
  // A failed conversion leaves the caller's variable untouched.
  EXPECT_EQ(y, 7);
  EXPECT_FALSE(zero.ToLocalFields(&y, &mo, &d, &h, &mi, &s));
  GpsTime late;
  // The last year with fields is 3000: its final second converts, and the next one, the start of
  // 3001, does not.
  late.SetFromTime64(MakeTime64Utc(3001, 1, 1, 0, 0, 0), 0);
  EXPECT_FALSE(late.ToUtcFields(&y, &mo, &d, &h, &mi, &s, 0, nullptr));
  GpsTime last;
  last.SetFromTime64(MakeTime64Utc(3000, 12, 31, 23, 59, 59), 0);
  EXPECT_TRUE(last.ToUtcFields(&y, &mo, &d, &h, &mi, &s, 0, nullptr));
  EXPECT_EQ(y, 3000);
}

TEST(GpsTime, LocalFieldsFollowTheZone) {
  setenv("TZ", "Asia/Shanghai", 1);
  // tzset makes the C library read the changed TZ. Shanghai is eight hours ahead of UTC, so 10:00
  // becomes 18:00. The zone is process-wide and is therefore set to UTC at the end.
  tzset();
  GpsTime t;
  t.SetFromTime64(MakeTime64Utc(2020, 6, 1, 10, 0, 0), 0);
  int y, mo, d, h, mi, s;
  ASSERT_TRUE(t.ToLocalFields(&y, &mo, &d, &h, &mi, &s));
  EXPECT_EQ(h, 18);
  setenv("TZ", "UTC", 1);
  tzset();
}

TEST(GpsTime, CompareUnsignedHighFirst) {
  EXPECT_EQ(CompareGpsTimes(1, 0, 0, 0xFFFFFFFF), 1);
  EXPECT_EQ(CompareGpsTimes(0, 0xFFFFFFFF, 1, 0), -1);
  EXPECT_EQ(CompareGpsTimes(5, 5, 5, 5), 0);
  // As a signed number 0x80000000 would be negative and compare as less than 1.
  EXPECT_EQ(CompareGpsTimes(0x80000000, 0, 1, 0), 1);
}

// Milliseconds of a clock that goes on with the steady clock: a pause of 30 ms shows as at least
// that (and no more than the steady clock saw pass around it).
TEST(GpsTime, ClockCountsMillisecondsOfTheSteadyClock) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const steady_clock::time_point before = steady_clock::now();
  const int64_t a = GetClock64();
  std::this_thread::sleep_for(milliseconds(30));
  const int64_t b = GetClock64();
  const steady_clock::time_point after = steady_clock::now();
  EXPECT_GE(b - a, 29);  // whole milliseconds of both reads
  // Cutting both reads to whole milliseconds can add one to the difference: 10.9 and 41.4 read as
  // 10 and 41, which is 31 for 30.5 ms elapsed.
  EXPECT_LE(b - a, duration_cast<milliseconds>(after - before).count() + 1);
}

}  // namespace
}  // namespace btd

// The display clock: the Options' zone with its own summer-time rule on each date when the box is
// ticked, standard time all year when it is not; the system's zone plays no part.
#include <gtest/gtest.h>

#include "base/DisplayClock.h"
#include "base/SettingsStore.h"
#include "fakes/PinnedTimeZone.h"
#include "fakes/TempSettingsRoot.h"

namespace btd {
namespace {

constexpr int64_t kHour = 3600;

int64_t At(int year, int month, int day, int hour, int minute = 0, int second = 0) {
  return MakeTime64Utc(year, month, day, hour, minute, second);
}

TEST(DisplayClock, SummerTimeFollowsTheZonesOwnRuleOnEachDate) {
  // Biases as the Options store them: the zone's base bias, plus its daylight bias when ticked.
  const struct {
    const char16_t* zone;
    int bias;
    bool daylight;
    int64_t utc;
    int64_t offset;
  } cases[] = {
      // Berlin: UTC+1 in winter, UTC+2 from the last Sunday of March 01:00 UTC to that of October.
      {u"W. Europe Standard Time", -120, true, At(2023, 1, 15, 12), 1 * kHour},
      {u"W. Europe Standard Time", -120, true, At(2023, 7, 14, 10, 53, 26), 2 * kHour},
      {u"W. Europe Standard Time", -120, true, At(2023, 3, 26, 0, 59, 59), 1 * kHour},
      {u"W. Europe Standard Time", -120, true, At(2023, 3, 26, 1, 0, 0), 2 * kHour},
      {u"W. Europe Standard Time", -120, true, At(2023, 10, 29, 0, 59, 59), 2 * kHour},
      {u"W. Europe Standard Time", -120, true, At(2023, 10, 29, 1, 0, 0), 1 * kHour},
      {u"W. Europe Standard Time", -120, true, At(2008, 1, 27, 13, 3, 22), 1 * kHour},
      // Unticked: standard time on every date.
      {u"W. Europe Standard Time", -60, false, At(2023, 1, 15, 12), 1 * kHour},
      {u"W. Europe Standard Time", -60, false, At(2023, 7, 14, 10, 53, 26), 1 * kHour},
      // Sydney: summer time in January, standard time in July.
      {u"AUS Eastern Standard Time", -660, true, At(2023, 1, 15, 12), 11 * kHour},
      {u"AUS Eastern Standard Time", -660, true, At(2023, 7, 15, 12), 10 * kHour},
      {u"AUS Eastern Standard Time", -600, false, At(2023, 1, 15, 12), 10 * kHour},
      // Lagos keeps UTC+1 all year, ticked or not.
      {u"W. Central Africa Standard Time", -60, true, At(2023, 1, 15, 12), 1 * kHour},
      {u"W. Central Africa Standard Time", -60, true, At(2023, 7, 14, 10, 53, 26), 1 * kHour},
      {u"W. Central Africa Standard Time", -60, false, At(2023, 7, 14, 10, 53, 26), 1 * kHour},
      // Tokyo: no summer time.
      {u"Tokyo Standard Time", -540, true, At(2023, 7, 14, 10), 9 * kHour},
      // A zone the system does not know keeps the stored bias.
      {u"Nowhere Standard Time", -120, true, At(2023, 1, 15, 12), 2 * kHour},
  };
  // The system's zone is in summer time and differs from every case.
  testing::PinnedTimeZone pinned("America/New_York");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::string(c.zone, c.zone + std::char_traits<char16_t>::length(c.zone)) << " "
                                      << c.utc << " daylight " << c.daylight);
    EXPECT_EQ(DisplayClock::ForZone(c.zone, c.bias, c.daylight).OffsetSeconds(c.utc), c.offset);
  }
}

TEST(DisplayClock, FromSettingsReadsTheOptionsZoneAndTheBox) {
  TempSettingsRoot settings;
  testing::PinnedTimeZone pinned("Asia/Tokyo");
  ASSERT_TRUE(SetPresetDispTimeZone(WideString(u"W. Europe Standard Time")));
  ASSERT_TRUE(SetDaylightSaving(true));
  ASSERT_TRUE(SetTimeZoneBias(-120));
  GpsTime winter;
  winter.SetFromTime64(At(2024, 1, 10, 23, 30), 0);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  ASSERT_TRUE(DisplayClock::FromSettings().LocalFields(winter, &y, &mo, &d, &h, &mi, &s));
  EXPECT_EQ((std::vector<int>{2024, 1, 11, 0, 30, 0}), (std::vector<int>{y, mo, d, h, mi, s}));
  ASSERT_TRUE(SetDaylightSaving(false));
  ASSERT_TRUE(SetTimeZoneBias(-60));
  GpsTime summer;
  summer.SetFromTime64(At(2024, 7, 10, 23, 30), 0);
  ASSERT_TRUE(DisplayClock::FromSettings().LocalFields(summer, &y, &mo, &d, &h, &mi, &s));
  EXPECT_EQ((std::vector<int>{2024, 7, 11, 0, 30, 0}), (std::vector<int>{y, mo, d, h, mi, s}));
  // A plain bias: a fixed offset.
  EXPECT_EQ(DisplayClock(-540).OffsetSeconds(At(2024, 7, 1, 0)), 9 * kHour);
}

TEST(DisplayClock, AFreshInstallTakesSummerTimeFromTheSystemsZone) {
  // 2023-08-10 03:29:08 UTC: 05:29:08 on a Berlin wall clock.
  GpsTime august;
  august.SetFromTime64(At(2023, 8, 10, 3, 29, 8), 0);
  const struct {
    const char* zone;
    bool daylight;
    int bias;  // what the start-up stores for that zone and box
    int hour;
  } cases[] = {{"Europe/Berlin", true, -120, 5}, {"Asia/Tokyo", false, -540, 12}, {"UTC", false, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    TempSettingsRoot settings;
    testing::PinnedTimeZone pinned(c.zone);
    EXPECT_EQ(GetDaylightSaving(), c.daylight);
    ASSERT_TRUE(SetTimeZoneBias(c.bias));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    ASSERT_TRUE(DisplayClock::FromSettings().LocalFields(august, &y, &mo, &d, &h, &mi, &s));
    EXPECT_EQ(h, c.hour);
    EXPECT_EQ(mi * 100 + s, 2908);
  }
}

TEST(DisplayClock, AStoredDaylightSavingBoxIsNeverOverruled) {
  for (const bool stored : {false, true}) {
    for (const char* zone : {"Europe/Berlin", "Asia/Tokyo"}) {
      SCOPED_TRACE(::testing::Message() << zone << " stored " << stored);
      TempSettingsRoot settings;
      testing::PinnedTimeZone pinned(zone);
      ASSERT_TRUE(SetDaylightSaving(stored));
      EXPECT_EQ(GetDaylightSaving(), stored);
    }
  }
}

}  // namespace
}  // namespace btd

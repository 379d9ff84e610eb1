/*
 * Checks the records that hold what is known about a device: the parser for logging-criteria text,
 * the dated and weekly entry lists, the EPO validity period, and the DeviceInfo that contains them
 * all. Parsing appends one profile per non-empty text to a LogCriteriaList, and the copy tests
 * change the source afterwards to show that nothing is shared. Values such as modelId use -1 for
 * unknown, while flag bytes use kFlagUnknown. The display-time test changes the process-wide TZ
 * variable and puts it back as its last step.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "device/records/DeviceInfo.h"
#include "device/records/GpsReceiverSettings.h"

namespace btd {
namespace {

struct CriteriaCase {
  const char* text;
  LogCriteria want;
};

// Arguments follow the order of the letters in the full profile text: T, S, D, A, L, H, LT, MT,
// HT, B, V. Pass -1 for a number the text leaves unset and 0 for an unset flag; both speeds are
// given in tenths, so L5 is expected as 50.
LogCriteria RecordsProfile(int t, int s, int d, int a, int l, int h, int lt, int mt, int ht, int b, int v) {
  LogCriteria p;
  p.time = t;
  p.speed = s;
  p.distance = d;
  p.autoFlag = static_cast<uint8_t>(a);
  p.lowSpeed = l;
  p.highSpeed = h;
  p.intervalLow = lt;
  p.intervalMid = mt;
  p.intervalHigh = ht;
  p.buzzerFlag = static_cast<uint8_t>(b);
  p.vibrationFlag = static_cast<uint8_t>(v);
  return p;
}

// A letter selects a target and starts it at 0, and each digit then multiplies it by ten and adds
// itself. In "t5D3,x4" the 5 has no target yet; D takes 3, the comma and x change nothing, and the
// 4 makes it 3 * 10 + 4 = 34.
TEST(ParseLogCriteria, Table) {
  const CriteriaCase cases[] = {
      // The full profile: low and high speed are given in km/h and kept in tenths.
      {"T50S0D0A1L5H60LT10MT5HT1B1V0", RecordsProfile(50, 0, 0, 1, 50, 600, 10, 5, 1, 1, 0)},
      // A letter twice restarts its value.
      {"T5T7", RecordsProfile(7, -1, -1, 0, -1, -1, -1, -1, -1, 0, 0)},
      // M without T leaves the running target: the 3 goes on to the time.
      {"T1MX3", RecordsProfile(13, -1, -1, 0, -1, -1, -1, -1, -1, 0, 0)},
      // A as the last character sets nothing; A2 reads as 0 and the 2 is consumed.
      {"T4A", RecordsProfile(4, -1, -1, 0, -1, -1, -1, -1, -1, 0, 0)},
      {"A2", RecordsProfile(-1, -1, -1, 0, -1, -1, -1, -1, -1, 0, 0)},
      {"T1A23", RecordsProfile(1, -1, -1, 0, -1, -1, -1, -1, -1, 0, 0)},
      // A flag ends the target: digits after it go nowhere.
      {"S12B19", RecordsProfile(-1, 12, -1, 0, -1, -1, -1, -1, -1, 1, 0)},
      {"V1", RecordsProfile(-1, -1, -1, 0, -1, -1, -1, -1, -1, 0, 1)},
      // Lower-case letters and other characters are ignored.
      {"t5D3,x4", RecordsProfile(-1, -1, 34, 0, -1, -1, -1, -1, -1, 0, 0)},
      // LT / HT as the last characters; L and H with no digits are 0.
      {"LT", RecordsProfile(-1, -1, -1, 0, -1, -1, 0, -1, -1, 0, 0)},
      {"LH", RecordsProfile(-1, -1, -1, 0, 0, 0, -1, -1, -1, 0, 0)},
      {"HT9", RecordsProfile(-1, -1, -1, 0, -1, -1, -1, -1, 9, 0, 0)},
      {"12", RecordsProfile(-1, -1, -1, 0, -1, -1, -1, -1, -1, 0, 0)},
  };
  for (const CriteriaCase& c : cases) {
    LogCriteriaList list;
    ParseLogCriteria(list, c.text);
    // Even "12", which sets no value, appends a profile. The check must come before GetAt(0) is
    // dereferenced, since GetAt returns null outside the list; a failure here also ends the
    // remaining rows.
    ASSERT_EQ(list.GetCount(), 1) << c.text;
    const LogCriteria& got = *list.GetAt(0);
    EXPECT_EQ(got.time, c.want.time) << c.text;
    EXPECT_EQ(got.speed, c.want.speed) << c.text;
    EXPECT_EQ(got.distance, c.want.distance) << c.text;
    EXPECT_EQ(got.lowSpeed, c.want.lowSpeed) << c.text;
    EXPECT_EQ(got.highSpeed, c.want.highSpeed) << c.text;
    EXPECT_EQ(got.intervalLow, c.want.intervalLow) << c.text;
    EXPECT_EQ(got.intervalMid, c.want.intervalMid) << c.text;
    EXPECT_EQ(got.intervalHigh, c.want.intervalHigh) << c.text;
    EXPECT_EQ(got.autoFlag, c.want.autoFlag) << c.text;
    EXPECT_EQ(got.buzzerFlag, c.want.buzzerFlag) << c.text;
    EXPECT_EQ(got.vibrationFlag, c.want.vibrationFlag) << c.text;
  }
}

TEST(ParseLogCriteria, EmptyTextAppendsNothingAndProfilesKeepTheirOrder) {
  LogCriteriaList list;
  ParseLogCriteria(list, "");
  EXPECT_EQ(list.GetCount(), 0);
  ParseLogCriteria(list, "T1");
  ParseLogCriteria(list, "T2");
  ParseLogCriteria(list, "T3");
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetAt(0)->time, 1);
  EXPECT_EQ(list.GetAt(2)->time, 3);
  EXPECT_EQ(list.GetAt(3), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(ParseLogCriteria, TextIsReadOnlyWithinItsLength) {
  // A view that ends before the buffer's own end: the digits beyond it are not read.
  const char buffer[] = "T12345";
  // The view covers "T12" only, so the time is 12; reading on to the terminator would give 12345.
  LogCriteriaList list;
  ParseLogCriteria(list, std::string_view(buffer, 3));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetAt(0)->time, 12);
}

// The lists hold at most 3 dated and 21 weekly entries. An add beyond that returns false and
// leaves the stored entries as they are, which the counts taken from the copy confirm.
TEST(DeviceEntryLists, LimitsAndDeepCopy) {
  DeviceEntryLists lists;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(lists.AddDated(1000 + i, i));
  }
  EXPECT_FALSE(lists.AddDated(2000, 9));
  for (int i = 0; i < 21; ++i) {
    // Each entry gets a different hour, and its mask has a single bit that cycles through seven
    // positions. Entry 20 therefore has bit 20 % 7 = 6, a mask of 64, and hour 20.
    EXPECT_TRUE(lists.AddWeekly(static_cast<uint8_t>(1 << (i % 7)), static_cast<uint8_t>(i), 30, i));
  }
  EXPECT_FALSE(lists.AddWeekly(1, 1, 1, 1));
  lists.present = 1;

  DeviceInfo info;
  info.entries.CopyFrom(lists);
  DeviceInfo copy;
  copy.CopyFrom(info);
  info.entries.Clear();  // the copy owns entries of its own
  ASSERT_EQ(copy.entries.GetDatedCount(), 3);
  EXPECT_EQ(copy.entries.present, 1);
  for (int i = 0; i < 3; ++i) {
    int64_t t = 0;
    // Neither starting value matches an expected entry, so a getter that returned true without
    // writing its outputs would be caught.
    int v = -1;
    ASSERT_TRUE(copy.entries.GetDatedAt(i, &t, &v));
    EXPECT_EQ(t, 1000 + i);
    EXPECT_EQ(v, i);
  }
  ASSERT_EQ(copy.entries.GetWeeklyCount(), 21);
  uint8_t mask = 0, hour = 0, minute = 0;
  int value = 0;
  ASSERT_TRUE(copy.entries.GetWeeklyAt(20, &mask, &hour, &minute, &value));
  EXPECT_EQ(mask, 1 << 6);
  EXPECT_EQ(hour, 20);
  EXPECT_EQ(minute, 30);
  EXPECT_EQ(value, 20);
  EXPECT_FALSE(copy.entries.GetWeeklyAt(21, &mask, &hour, &minute, &value));
  EXPECT_EQ(info.entries.GetDatedCount(), 0);
  EXPECT_EQ(info.entries.present, 0);
}

TEST(DeviceInfo, ResetReportsEveryFlagUnknownAndCopyIsDeep) {
  DeviceInfo info;
  info.modelId = 4;
  info.firmware = "V1.2";
  info.deviceName = "Bike";
  info.buzzerFlag = 1;
  info.w5300Flags[3] = 0;
  info.pwqo020Values[1] = 7;
  info.alarms[2].threshold = 1.5;
  info.alarms[2].value = 3;
  info.criteria.present = 1;
  ParseLogCriteria(info.criteria, "T50");
  info.epo.Set(7, 100, 200);
  info.logFormatMask = 0x3F;

  // Uses the copy constructor, where the entry-list test goes through CopyFrom; both have to copy
  // the lists deeply.
  DeviceInfo copy(info);
  EXPECT_EQ(copy.modelId, 4);
  EXPECT_EQ(copy.firmware.str(), "V1.2");
  EXPECT_EQ(copy.buzzerFlag, 1);
  EXPECT_EQ(copy.w5300Flags[3], 0);
  EXPECT_EQ(copy.pwqo020Values[1], 7);
  EXPECT_DOUBLE_EQ(copy.alarms[2].threshold, 1.5);
  EXPECT_EQ(copy.criteria.GetCount(), 1);
  EXPECT_EQ(copy.epo.GetDays(), 7);

  info.Reset();
  // Checked after info was reset, so a criteria list shared between the two objects would show up
  // as empty here.
  EXPECT_EQ(copy.criteria.GetCount(), 1);
  EXPECT_EQ(info.modelId, -1);
  EXPECT_TRUE(info.firmware.IsEmpty());
  EXPECT_TRUE(info.deviceName.IsEmpty());
  EXPECT_EQ(info.comPort, -1);
  EXPECT_EQ(info.memoryUsed, -1);
  EXPECT_EQ(info.logByTime, -1);
  EXPECT_EQ(info.logFormatMask, -1);
  EXPECT_EQ(info.recordCount, -1);
  // These values return to 0 rather than -1, so a 0 in them does not by itself tell an unknown
  // value from a reported zero.
  EXPECT_EQ(info.pwqo020Values[1], 0);
  EXPECT_DOUBLE_EQ(info.alarms[2].threshold, 0.0);
  EXPECT_EQ(info.alarms[2].value, 0);
  EXPECT_EQ(info.criteria.GetCount(), 0);
  EXPECT_EQ(info.criteria.present, 0);
  EXPECT_EQ(info.epo.GetDays(), 0);
  // The flags are listed by hand: a flag added to DeviceInfo is not checked here until it joins
  // this list.
  for (uint8_t f : {info.overwriteFlag, info.heightFlag, info.speedFlag, info.rcrFlag, info.deviceNameFlag,
                    info.smartLogFlag, info.buzzerFlag, info.vibrationFlag, info.chargingVibrationFlag,
                    info.poiButtonFlag, info.fastLogFlag, info.statusFlag, info.rateSwitchFlag, info.pwqo020Flag}) {
    EXPECT_EQ(f, DeviceInfo::kFlagUnknown);
  }
  for (uint8_t f : info.w5300Flags) {
    EXPECT_EQ(f, DeviceInfo::kFlagUnknown);
  }
}

// A failing getter must not touch its output, so out and t start with recognisable values that
// have to survive the calls.
TEST(EpoValidity, GettersFailWithoutDaysAndLeaveOutputs) {
  EpoValidity v;
  int64_t out = 42;
  GpsTime t(1, 2);
  EXPECT_FALSE(v.GetStart(&out));
  EXPECT_FALSE(v.GetEnd(&out));
  EXPECT_FALSE(v.GetStartTime(&t));
  EXPECT_EQ(out, 42);
  EXPECT_EQ(t.high, 1u);
  EXPECT_EQ(t.low, 2u);

  // The two times lie 604800 seconds apart, which is 7 * 86400 and agrees with the day count.
  v.Set(7, 1700000000, 1700604800);
  ASSERT_TRUE(v.GetStart(&out));
  EXPECT_EQ(out, 1700000000);
  ASSERT_TRUE(v.GetEnd(&out));
  EXPECT_EQ(out, 1700604800);
}

TEST(EpoValidity, DisplayTimeIsLocal) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned; afterwards old only
  // tells whether TZ had been set.
  const std::string saved = old ? old : "";
  // In POSIX notation the sign is reversed, so CET-1 is one hour east of UTC. It names no summer
  // time, which makes the offset 3600 seconds on every date.
  setenv("TZ", "CET-1", 1);
  tzset();
  EpoValidity v;
  v.Set(1, 1700000000, 1700086400);
  GpsTime t;
  ASSERT_TRUE(v.GetStartTime(&t));
  int64_t seconds = 0;
  int ms = 0;
  ASSERT_TRUE(t.ToTime64(&seconds, &ms));
  // The GpsTime holds local wall-clock time and converts back without a zone, so the hour stays
  // visible in the result.
  EXPECT_EQ(seconds, 1700000000 + 3600);
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    // A TZ that was not set before is removed again instead of being left as empty text.
    unsetenv("TZ");
  }
  // Makes the C library take up the restored zone, so later tests in this process do not run in
  // CET.
  tzset();
}

}  // namespace
}  // namespace btd

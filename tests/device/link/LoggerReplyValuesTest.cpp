/*
 * Checks the functions that turn reply fields into values and values back into sentence text, with
 * no session or emulator involved. Replies are given as literal text, split at commas where the
 * parser takes fields, and the results are compared with numbers worked out by hand. Several tests
 * format what they parsed, to show what is dropped or normalised on the way. Tests that depend on
 * the time zone pin it with a ZoneScope, because TZ is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "base/GpsTime.h"
#include "device/link/LoggerReplyValues.h"
#include "device/records/DeviceEntryLists.h"
#include "device/records/EpoValidity.h"
#include "device/records/LogCriteria.h"

namespace btd {
namespace {

// Pins a zone with an offset for the scope, so local and UTC times differ.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied before setenv runs, because the pointer from getenv may no longer be valid once the
    // environment changes.
    saved_ = old ? old : "";
    setenv("TZ", zone, 1);
    // Makes the C library take up the new TZ; the destructor needs the same call after restoring
    // it.
    tzset();
  }
  ~ZoneScope() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Tells an unset TZ from one set to an empty text, so the destructor can restore either.
  bool had_;
  std::string saved_;
};

std::vector<NarrowString> SplitValues(const char* text) {
  std::vector<NarrowString> out;
  NarrowString(text).Split(out, ',');
  return out;
}

TEST(LoggerReplyValues, EpoStatusIsUtcFromTheGpsEpoch) {
  // POSIX zone texts count westward, so JST-9 is nine hours ahead of UTC, and a conversion that
  // used local time would be nine hours out.
  ZoneScope zone("JST-9");
  EpoValidity v;
  EXPECT_FALSE(ParseEpoStatusReply(SplitValues("PMTK707,28,2290,0,2291"), &v));
  EXPECT_EQ(v.GetDays(), 0);
  ASSERT_TRUE(ParseEpoStatusReply(SplitValues("PMTK707,29,2290,21600,2291,583200"), &v));
  // The two times lie 13.5 days apart, so 7 is not their distance. It matches 29 quarter days,
  // 7.25, cut to whole days.
  EXPECT_EQ(v.GetDays(), 7);
  int64_t start = 0, end = 0;
  ASSERT_TRUE(v.GetStart(&start));
  ASSERT_TRUE(v.GetEnd(&end));
  // Week 2290 begins on Sunday 2023-11-26 00:00 UTC.
  EXPECT_EQ(start, MakeTime64Utc(2023, 11, 26, 6, 0, 0));
  // 583200 seconds are 6 days and 18 hours, counted from the start of week 2291 on 2023-12-03.
  EXPECT_EQ(end, MakeTime64Utc(2023, 12, 9, 18, 0, 0));
}

TEST(LoggerReplyValues, MemoryFlashAndEndAddress) {
  EXPECT_EQ(MemoryUsedPercent(0x3F8000, kFlash4MB), 100);  // 4161536 of 4161536
  EXPECT_EQ(MemoryUsedPercent(0, kFlash4MB), 0);
  EXPECT_EQ(MemoryUsedPercent(4161536 / 2, kFlash4MB), 50);
  // 41615 * 99 + 5000 = 4124885, which is 99.12 percent of 4161536 and is reported as full.
  // Without the 5000 it is 98.999 percent and reads as 98.
  EXPECT_EQ(MemoryUsedPercent(4161536 / 100 * 99 + 5000, kFlash4MB), 100);  // above 99
  EXPECT_EQ(MemoryUsedPercent(4161536 / 100 * 99, kFlash4MB), 98);          // truncated
  // A size of 0 reads as full instead of being divided by.
  EXPECT_EQ(MemoryUsedPercent(1, 0), 100);

  struct IdCase {
    const char* id;
    uint32_t size;
  };
  // The hex digits at positions 4 and 5, counted from 0, are a power of two: 17 is 23, so 1 << 23
  // is 8 MB. Values outside 10 to 18 hex, such as 0F and 19, and non-hex text fall back to 4 MB.
  for (const IdCase& c : {IdCase{"C2201716", 8u << 20}, IdCase{"C2201618", 4u << 20}, IdCase{"C2201518", 2u << 20},
                          IdCase{"C2201018", 64u << 10}, IdCase{"C2201818", 16u << 20}, IdCase{"C2201918", 4u << 20},
                          IdCase{"C2200F18", 4u << 20}, IdCase{"C220ZZ18", 4u << 20}, IdCase{"c2201518", 2u << 20}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FlashSizeFromId(c.id), c.size);
  }
  EXPECT_EQ(FlashSizeFromId("12317"), kFlash4MB);  // too short for positions 4 and 5
  EXPECT_EQ(FlashSizeFromId(""), kFlash4MB);
  EXPECT_EQ(FlashSizeFromIdVariant2("EF1C2017"), kFlash8MB);
  EXPECT_EQ(FlashSizeFromIdVariant2("x20201710"), kFlash8MB);
  // The same text gives 8 MB in FlashSizeFromId, so the two functions cannot stand in for each
  // other.
  EXPECT_EQ(FlashSizeFromIdVariant2("C2201716"), kFlash4MB);

  EXPECT_EQ(DownloadEndAddress(0, kFlash4MB), 0xFFFFu);
  EXPECT_EQ(DownloadEndAddress(1, kFlash4MB), 0xFFFFu);
  EXPECT_EQ(DownloadEndAddress(2, kFlash4MB), 0x1FFFFu);  // the next sector too
  // Sectors are 0x10000 bytes. This address lies in the second one, ending at 0x1FFFF, and its
  // offset of 2 adds another sector.
  EXPECT_EQ(DownloadEndAddress(0x10002, kFlash4MB), 0x2FFFFu);
  EXPECT_EQ(DownloadEndAddress(0x3F0001, kFlash4MB), 0x3FFFFFu);
  EXPECT_EQ(DownloadEndAddress(0x3F0002, kFlash4MB), 0x3FFFFFu);  // never past the flash
  EXPECT_EQ(DownloadEndAddress(0x3F0002, kFlash8MB), 0x40FFFFu);
}

TEST(LoggerReplyValues, FastDownloadByFirmware) {
  struct Case {
    const char* firmware;
    bool fast;
  } cases[] = {
      {"", false},           {"B-core_1.1", true},   {"B-core_1.0", false}, {"M-core_2.0", true},
      {"M-core_1.9", false}, {"Mcore_2.1", true},    {"Mcore_x", false},    {"PY-290 V1", true},
      {"AXN_1.0", false},    {"XB-core_1.1", false},  // the number is read at position 7 of the text
  };
  // The version limit depends on the prefix: B-core fails at 1.0 and passes at 1.1, M-core fails
  // at 1.9 and passes at 2.0.
  for (const Case& c : cases) {
    EXPECT_EQ(SupportsFastDownload(c.firmware), c.fast) << c.firmware;
  }
}

TEST(LoggerReplyValues, DatedEntriesRoundTripAsLocalTimes) {
  // Has summer time, so the July entry is two hours ahead of UTC and the January one only one
  // hour.
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  DeviceEntryLists lists;
  ParseDatedEntries("3,20230715,083059,5,19991231,120000,6,20240101,000000,7", lists);
  ASSERT_EQ(lists.GetDatedCount(), 2);                                        // the 1999 entry is dropped
  EXPECT_EQ(lists.GetDated()[0].time, MakeTime64Utc(2023, 7, 15, 6, 30, 0));  // CEST, seconds ignored
  EXPECT_EQ(lists.GetDated()[0].value, 5);
  EXPECT_EQ(lists.GetDated()[1].time, MakeTime64Utc(2023, 12, 31, 23, 0, 0));
  // The leading count is that of the entries kept, 2 and not the 3 that was read, and the ignored
  // 59 seconds come back as 00.
  EXPECT_EQ(FormatDatedEntries(lists), "2,20230715,083000,5,20240101,000000,7");

  // The count limits the entries, and so do the items there are.
  DeviceEntryLists few;
  ParseDatedEntries("1,20230715,083059,5,20230716,083059,6", few);
  EXPECT_EQ(few.GetDatedCount(), 1);
  DeviceEntryLists cut;
  ParseDatedEntries("5,20230715,083059", cut);
  // The single entry lacks its value, so it is dropped whole, whatever the count of 5 promises.
  EXPECT_EQ(cut.GetDatedCount(), 0);
  ParseDatedEntries("", cut);
  EXPECT_EQ(FormatDatedEntries(cut), "0");
}

TEST(LoggerReplyValues, WeeklyEntries) {
  DeviceEntryLists lists;
  ParseWeeklyEntries("4,135,0730,2,,0800,3,9,1200,4,06,2359,5", lists);
  ASSERT_EQ(lists.GetWeeklyCount(), 2);           // the empty and the digit-less day texts are dropped
  EXPECT_EQ(lists.GetWeekly()[0].dayMask, 0x2A);  // bits 1, 3, 5
  EXPECT_EQ(lists.GetWeekly()[0].hour, 7);
  EXPECT_EQ(lists.GetWeekly()[0].minute, 30);
  // The day text 06 sets bits 0 and 6: 1 + 64 = 0x41.
  EXPECT_EQ(lists.GetWeekly()[1].dayMask, 0x41);
  // The first field is neither the 4 that was read nor the number of entries, which is 2.
  EXPECT_EQ(FormatWeeklyEntries(lists), "5,135,0730,2,06,2359,5");

  DeviceEntryLists full;
  std::string text = "0";
  for (int i = 0; i < 25; ++i) {
    text += ",1,1000," + std::to_string(i);
  }
  ParseWeeklyEntries(text, full);
  // The list stops at 21 entries and ignores the rest. The leading 0 does not limit them, unlike
  // the count of the dated entries.
  EXPECT_EQ(full.GetWeeklyCount(), 21);
}

TEST(LoggerReplyValues, CriteriaGroups) {
  LogCriteriaList list;
  ParseLogCriteria(list, "T50S0D0A1L5H60LT10MT5HT1B1V0");
  ParseLogCriteria(list, "T10A0");
  // Each parse adds one profile. Output has a fixed order, so S0D0 returns as D0S0, and a
  // criterion absent from the text stays absent, except that B and V are written as 0 when the two
  // flags ask for them.
  EXPECT_EQ(FormatLogCriteriaGroups(list, true, true), ",T50D0S0A1L5H60LT10MT5HT1B1V0,T10A0B0V0");
  EXPECT_EQ(FormatLogCriteriaGroups(list, false, false), ",T50D0S0A1L5H60LT10MT5HT1,T10A0");
  // What the text gives back parses to the same profiles.
  LogCriteriaList again;
  ParseLogCriteria(again, "T50D0S0A1L5H60LT10MT5HT1B1V0");
  EXPECT_EQ(*again.GetAt(0), *list.GetAt(0));
  EXPECT_EQ(FormatLogCriteriaGroups(LogCriteriaList(), true, true), "");
}

TEST(LoggerReplyValues, SentenceValues) {
  EXPECT_TRUE(IsSafeSentenceValue("Bike 1"));
  // Empty text passes here, so a caller that needs a value has to test for that itself.
  EXPECT_TRUE(IsSafeSentenceValue(""));
  // Bytes above 0x7F are accepted. They are negative where char is signed, so a plain comparison
  // with the space character would refuse them.
  EXPECT_TRUE(IsSafeSentenceValue("M\xFCller"));
  for (const char* bad : {"a,b", "a*", "$PMTK182,6,1", "a\r", "a\n", "\x7F", "tab\t"}) {
    EXPECT_FALSE(IsSafeSentenceValue(bad)) << bad;
  }
}

}  // namespace
}  // namespace btd

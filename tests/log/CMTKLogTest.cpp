#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/ConvertUtf.h"
#include "log/CMTKLog.h"
#include "log/MTKLogList.h"

namespace btd {
namespace {

std::string Narrow(const WideString& w) { return Utf16ToUtf8(w.str()); }

CMTKLog TwoSatellitePoint() {
  CMTKLog p;
  p.SetSatId(0, 7 | CMTKLog::kSatUsedInFix);
  p.SetSatElevation(0, 45);
  p.SetSatAzimuth(0, 120);
  p.SetSatSnr(0, 38);
  p.SetSatId(1, 12);
  p.SetSatElevation(1, 10);
  p.SetSatAzimuth(1, 300);
  p.SetSatSnr(1, 22);
  return p;
}

TEST(CMTKLog, FormatRcrLettersInBitOrder) {
  struct Case {
    uint16_t rcr;
    const char* wide;
    const char* narrow;
  };
  const Case cases[] = {{0, "", ""},       {0x0A, "SB", "SB"}, {0x7F, "TSDBRNM", "TSDB"},
                        {0x70, "RNM", ""}, {0x01, "T", "T"},   {0x44, "DM", "D"}};
  for (const Case& c : cases) {
    CMTKLog p;
    p.SetRcr(c.rcr);
    WideString w(u"old");
    EXPECT_EQ(p.FormatRcr(w), c.wide[0] != 0) << c.rcr;
    EXPECT_EQ(Narrow(w), c.wide) << c.rcr;
    NarrowString n("old");
    EXPECT_EQ(p.FormatRcrA(n), c.narrow[0] != 0) << c.rcr;
    EXPECT_EQ(n.str(), c.narrow) << c.rcr;
  }
}

TEST(CMTKLog, FormatSatelliteList) {
  CMTKLog p = TwoSatellitePoint();
  WideString w;
  ASSERT_TRUE(p.FormatSatelliteList(w, true, true, true, true));
  EXPECT_EQ(Narrow(w), "#07-45-120-38;12-10-300-22");
  ASSERT_TRUE(p.FormatSatelliteList(w, true, false, false, true));
  EXPECT_EQ(Narrow(w), "#07-38;12-22");
  ASSERT_TRUE(p.FormatSatelliteIdList(w, true, false, false));
  EXPECT_EQ(Narrow(w), "#07-45;12-10");
  NarrowString n;
  ASSERT_TRUE(p.FormatSatelliteListA(n, true, true, true, true));
  EXPECT_EQ(n.str(), "#07-45-120-38;12-10-300-22");
  ASSERT_TRUE(p.FormatSatelliteIdListA(n, false, true, false));
  EXPECT_EQ(n.str(), "#07-120;12-300");

  CMTKLog three;
  three.SetSatId(0, 3 | CMTKLog::kSatUsedInFix);
  three.SetSatId(2, 9);
  ASSERT_TRUE(three.FormatSatelliteList(w, false, false, false, false));
  EXPECT_EQ(Narrow(w), "#;;");

  CMTKLog none;
  WideString keep(u"keep");
  EXPECT_FALSE(none.FormatSatelliteList(keep, true, true, true, true));
  EXPECT_EQ(Narrow(keep), "keep");
}

TEST(CMTKLog, FormatValidNamesTheLowestBit) {
  struct Case {
    uint16_t valid;
    const char* text;
  };
  const Case cases[] = {{0x0001, "NO FIX"},
                        {0x0002, "SPS"},
                        {0x0006, "SPS"},
                        {0x0004, "DGPS"},
                        {0x0008, "PPS"},
                        {0x0010, "RTK"},
                        {0x0020, "FRTK"},
                        {0x0040, "Estimated (dead reckoning)"},
                        {0x0080, "Manual Input Mode"},
                        {0x0100, "Simulator"}};
  for (const Case& c : cases) {
    CMTKLog p;
    p.SetValid(c.valid);
    WideString w;
    EXPECT_TRUE(p.FormatValid(w));
    EXPECT_EQ(Narrow(w), c.text);
    NarrowString n;
    EXPECT_TRUE(p.FormatValidA(n));
    EXPECT_EQ(n.str(), c.text);
  }
  CMTKLog zero;
  WideString empty;
  EXPECT_FALSE(zero.FormatValid(empty));
  WideString kept(u"x");
  EXPECT_TRUE(zero.FormatValid(kept));
  EXPECT_EQ(Narrow(kept), "x");
}

TEST(CMTKLog, DateTimeLatLonAndNsatTexts) {
  CMTKLog p;
  WideString d, t;
  EXPECT_FALSE(p.FormatUtcDateTime(d, t));
  p.SetUtc(1201439002);  // 2008-01-27 13:03:22 UTC
  ASSERT_TRUE(p.FormatUtcDateTime(d, t));
  EXPECT_EQ(Narrow(d), "2008/01/27");
  EXPECT_EQ(Narrow(t), "13:03:22");
  ASSERT_TRUE(p.FormatLocalDateTime(11 * 60, d, t));
  EXPECT_EQ(Narrow(d), "2008/01/28");
  EXPECT_EQ(Narrow(t), "00:03:22");
  NarrowString nd, nt;
  ASSERT_TRUE(p.FormatLocalDateTimeA(-14 * 60, nd, nt));
  EXPECT_EQ(nd.str(), "2008/01/26");
  EXPECT_EQ(nt.str(), "23:03:22");
  CMTKLog early;
  early.SetUtc(30);
  ASSERT_TRUE(early.FormatLocalDateTimeA(-60, nd, nt));  // before 1970: cannot be broken down
  EXPECT_EQ(nd.str(), "----/--/--");
  EXPECT_EQ(nt.str(), "--:--:--");

  p.SetLatitude(-33.123456789);
  p.SetLongitude(151.5);
  WideString lat, ns, lon, ew;
  ASSERT_TRUE(p.FormatLatLon(lat, ns, lon, ew));
  EXPECT_EQ(Narrow(lat), "33.12345679");
  EXPECT_EQ(Narrow(ns), "S");
  EXPECT_EQ(Narrow(lon), "151.50000000");
  EXPECT_EQ(Narrow(ew), "E");
  p.SetLatitude(12.0);
  p.SetLongitude(-0.25);
  NarrowString a, b, c, e;
  ASSERT_TRUE(p.FormatLatLonA(a, b, c, e));
  EXPECT_EQ(a.str() + b.str() + c.str() + e.str(), "12.00000000N0.25000000W");

  p.SetNsat(0x0709);
  WideString ns2;
  ASSERT_TRUE(p.FormatNsat(ns2));
  EXPECT_EQ(Narrow(ns2), " 7/ 9");
  NarrowString ns3;
  p.SetNsat(0x0C0F);
  ASSERT_TRUE(p.FormatNsatA(ns3));
  EXPECT_EQ(ns3.str(), "12/15");
}

TEST(CMTKLog, GettersKeepStoredWidths) {
  CMTKLog p;
  p.SetPdop(123);
  p.SetHdop(95);
  p.SetVdop(7);
  p.SetNsat(0x0509);
  p.SetGSensorX(-300);
  EXPECT_DOUBLE_EQ(p.GetPdop(), 1.23);
  EXPECT_DOUBLE_EQ(p.GetHdop(), 0.95);
  EXPECT_DOUBLE_EQ(p.GetVdop(), 0.07);
  EXPECT_EQ(p.GetNsatUsed(), 5);
  EXPECT_EQ(p.GetNsatInView(), 9);
  EXPECT_EQ(p.GetGSensorX(), -300);
  EXPECT_EQ(p.IsMarked(), 0);
}

TEST(CMTKLog, SatelliteReservation) {
  CMTKLog p;
  p.SetSatId(0, 1);
  p.SetSatId(1, 2);
  p.SetSatId(5, 6);
  ASSERT_EQ(p.GetSatelliteCount(), 6);
  for (int i = 2; i <= 4; ++i) {
    EXPECT_EQ(p.GetSatellite(i).id, 0);
    EXPECT_EQ(p.GetSatellite(i).snr, 0);
  }
  EXPECT_EQ(p.GetSatellite(1).id, 2);
  EXPECT_EQ(p.GetSatellite(5).id, 6);
  EXPECT_TRUE(p.ReserveSatellites(3));  // never shrinks
  EXPECT_EQ(p.GetSatelliteCount(), 6);

  CMTKLog fresh;
  fresh.SetNsat(0x0508);
  EXPECT_EQ(fresh.GetSatelliteCount(), 8);
  EXPECT_EQ(fresh.GetSatellite(7).id, 0);
  CMTKLog noneInView;
  noneInView.SetNsat(0x0500);
  EXPECT_EQ(noneInView.GetSatelliteCount(), 0);
  EXPECT_EQ(noneInView.GetSatellites(), nullptr);
  p.Clear();
  EXPECT_EQ(p.GetSatelliteCount(), 0);
  EXPECT_EQ(p.GetSatellites(), nullptr);
}

TEST(CMTKLog, CopyIsDeep) {
  CMTKLog src;
  src.SetUtc(42);
  src.SetRcr(0x08);
  src.SetDistance(12.5);
  for (int i = 0; i < 12; ++i) {
    src.SetSatId(i, 100 + i);
    src.SetSatSnr(i, static_cast<int16_t>(i));
  }
  CMTKLog copy;
  copy.SetSatId(20, 1);  // a larger array of its own must not survive the copy
  copy = src;
  const CMTKLog& alias = copy;
  copy = alias;  // onto itself: nothing changes
  src.Clear();
  ASSERT_EQ(copy.GetSatelliteCount(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(copy.GetSatellite(i).id, 100 + i);
    EXPECT_EQ(copy.GetSatellite(i).snr, i);
  }
  EXPECT_EQ(copy.GetUtc(), 42u);
  EXPECT_EQ(copy.GetRcr(), 0x08);
  EXPECT_DOUBLE_EQ(copy.GetDistance(), 12.5);

  CMTKLog plain;
  plain.SetUtc(7);
  copy = plain;
  EXPECT_EQ(copy.GetSatelliteCount(), 0);
  EXPECT_EQ(copy.GetUtc(), 7u);
}

TEST(MTKLogList, GrowsBy8192AndKeepsItems) {
  MTKLogList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 8192);
  CMTKLog p;
  for (int i = 0; i < 8193; ++i) {
    p.Clear();
    p.SetUtc(1000 + i);
    p.SetSatId(i % 3, i);
    ASSERT_TRUE(list.Add(p));
  }
  EXPECT_EQ(list.GetCapacity(), 16384);
  ASSERT_EQ(list.GetCount(), 8193);
  for (int i : {0, 1, 4000, 8191, 8192}) {
    EXPECT_EQ(list.GetAt(i).GetUtc(), 1000u + i);
    ASSERT_EQ(list.GetAt(i).GetSatelliteCount(), i % 3 + 1);
    EXPECT_EQ(list.GetAt(i).GetSatellite(i % 3).id, i);
  }
  EXPECT_EQ(list.GetAt(-1).GetUtc(), 1000u);
  EXPECT_EQ(list.GetAt(8193).GetUtc(), 1000u);
}

TEST(MTKLogList, LoadDumpFileOfEmptyFile) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  MTKLogList list;
  EXPECT_EQ(list.LoadDumpFile(f), 0);
  EXPECT_EQ(list.GetCount(), 0);
  std::fclose(f);
}

}  // namespace
}  // namespace btd

namespace btd {
namespace {

CMTKLog WithSatellites(int n, int base) {
  CMTKLog p;
  p.SetUtc(1000u + static_cast<uint32_t>(base));
  p.SetNsat(static_cast<uint16_t>(n));
  for (int i = 0; i < n; ++i) {
    p.SetSatId(i, (base + i) | (i % 2 ? CMTKLog::kSatUsedInFix : 0));
    p.SetSatElevation(i, static_cast<int16_t>(i + 1));
    p.SetSatAzimuth(i, static_cast<int16_t>(359 - i));
    p.SetSatSnr(i, static_cast<int16_t>(base % 99));
  }
  return p;
}

void ExpectSatellites(const CMTKLog& p, int n, int base) {
  ASSERT_EQ(p.GetSatelliteCount(), n);
  for (int i = 0; i < n; ++i) {
    const MTKSatInfo& s = p.GetSatellite(i);
    EXPECT_EQ(s.id, (base + i) | (i % 2 ? CMTKLog::kSatUsedInFix : 0)) << i;
    EXPECT_EQ(s.elevation, i + 1) << i;
    EXPECT_EQ(s.azimuth, 359 - i) << i;
    EXPECT_EQ(s.snr, base % 99) << i;
  }
}

TEST(CMTKLogArena, RecordsInAnArenaHandTheirSatellitesOutAsOwnCopies) {
  // Satellite entries carry no padding, and the record keeps its size with the arena's bookkeeping.
  EXPECT_EQ(sizeof(MTKSatInfo), 8u);
  EXPECT_LE(sizeof(CMTKLog), 80u);
  CMTKLog copied, movedOut, assignedOver = WithSatellites(3, 7);
  {
    MTKSatArena arena;
    std::vector<CMTKLog> inArena(300);
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(inArena[i].AssignInArena(WithSatellites(i % 33, i), arena));
    }
    for (int i = 0; i < 300; ++i) {
      ExpectSatellites(inArena[i], i % 33, i);
      EXPECT_EQ(inArena[i].GetUtc(), 1000u + i);
    }
    copied = inArena[32];
    movedOut = std::move(inArena[31]);
    EXPECT_EQ(inArena[31].GetSatelliteCount(), 0);
    assignedOver = inArena[30];
    // Growing a record beyond its arena entries gives it an own list with the old entries kept.
    inArena[5].SetSatSnr(40, 12);
    ASSERT_EQ(inArena[5].GetSatelliteCount(), 41);
    EXPECT_EQ(inArena[5].GetSatellite(4).azimuth, 355);
    EXPECT_EQ(inArena[5].GetSatellite(40).snr, 12);
    EXPECT_EQ(inArena[5].GetSatellite(39).snr, 0);
    ExpectSatellites(inArena[6], 6, 6);  // its neighbour in the arena is untouched
  }
  // The arena is gone: the copies are their own (the sanitizer build would see a use after free).
  ExpectSatellites(copied, 32, 32);
  ExpectSatellites(movedOut, 31, 31);
  ExpectSatellites(assignedOver, 30, 30);
  CMTKLog none;
  MTKSatArena arena;
  ASSERT_TRUE(none.AssignInArena(CMTKLog(), arena));
  EXPECT_EQ(none.GetSatellites(), nullptr);
}

TEST(CMTKLogArena, ClearedRecordReusesItsListWithZeroedEntries) {
  CMTKLog p = WithSatellites(12, 3);
  p.Clear();
  EXPECT_EQ(p.GetSatelliteCount(), 0);
  EXPECT_EQ(p.GetSatellites(), nullptr);
  p.SetNsat(0x0304);
  ASSERT_EQ(p.GetSatelliteCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.GetSatellite(i).id, 0);
    EXPECT_EQ(p.GetSatellite(i).snr, 0);
  }
  CMTKLog three = WithSatellites(3, 9);
  p = three;  // fewer than it had: only the source's entries
  ExpectSatellites(p, 3, 9);
}

}  // namespace
}  // namespace btd

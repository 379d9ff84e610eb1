#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "log/RawLogMap.h"
#include "store/ProjectFixture.h"

namespace btd {
namespace {

TEST(RawLogMap, RecordsFollowThePointAndNotItsReusedId) {
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  krnLine_C* line = fx.MakeLine(u"A", 3);
  krnWayPoint_C* first = line->GetFirstWaypoint();
  krnWayPoint_C* last = line->GetLastWaypoint();
  RawLogMap map;
  CMTKLog raw;
  raw.SetHdop(150);
  EXPECT_FALSE(map.Attach(nullptr, raw));
  ASSERT_TRUE(map.Attach(first, raw));
  raw.SetHdop(250);
  ASSERT_TRUE(map.Attach(last, raw));
  ASSERT_TRUE(map.Attach(last, raw));  // replaces
  EXPECT_EQ(2u, map.GetCount());
  ASSERT_NE(nullptr, map.Find(first));
  EXPECT_DOUBLE_EQ(1.5, map.Find(first)->GetHdop());
  EXPECT_DOUBLE_EQ(2.5, map.Find(last)->GetHdop());
  EXPECT_EQ(nullptr, map.Find(first->GetNext()));
  EXPECT_EQ(nullptr, map.Find(first->GetId(), GpsTime(1, 2)));  // another time: another point

  map.EraseLine(line);
  EXPECT_EQ(0u, map.GetCount());

  // A record left behind by a deleted point does not pass to the point that reuses its id.
  for (krnWayPoint_C* p = first; p; p = p->GetNext()) {
    ASSERT_TRUE(map.Attach(p, raw));
  }
  ASSERT_TRUE(line->Delete(true));
  krnLine_C* other = fx.MakeLine(u"B", 1, 9.0, 48.0, 5000);
  const int32_t id = other->GetFirstWaypoint()->GetId();
  ASSERT_LE(id, 3);  // a freed id is reused
  EXPECT_EQ(nullptr, map.Find(other->GetFirstWaypoint()));
  map.Erase(id);
  EXPECT_EQ(2u, map.GetCount());
}

// Entries of ids in several blocks: each finds its own record, an earlier record stays where it was
// while later ones are added, and a moved record brings its satellites along.
TEST(RawLogMap, ManyPointsKeepTheirRecordsInPlace) {
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  krnLine_C* line = fx.MakeLine(u"A", 2500);
  ASSERT_NE(nullptr, line);
  RawLogMap map;
  CMTKLog raw;
  raw.SetSatId(1, 17 | CMTKLog::kSatUsedInFix);
  raw.SetSatSnr(1, 41);
  krnWayPoint_C* first = line->GetFirstWaypoint();
  ASSERT_TRUE(map.Attach(first, raw));
  const CMTKLog* firstRecord = map.Find(first);
  ASSERT_NE(nullptr, firstRecord);
  int n = 0;
  for (krnWayPoint_C* p = first->GetNext(); p; p = p->GetNext(), ++n) {
    CMTKLog r;
    r.SetHdop(static_cast<uint16_t>(n));
    r.SetSatSnr(0, static_cast<int16_t>(n % 100));
    ASSERT_TRUE(map.Attach(p, std::move(r)));
    EXPECT_EQ(0, r.GetSatelliteCount());  // taken over, not copied
  }
  EXPECT_EQ(2500u, map.GetCount());
  EXPECT_EQ(firstRecord, map.Find(first));
  EXPECT_EQ(2, firstRecord->GetSatelliteCount());
  EXPECT_EQ(41, firstRecord->GetSatellite(1).snr);
  n = 0;
  for (krnWayPoint_C* p = first->GetNext(); p; p = p->GetNext(), ++n) {
    const CMTKLog* r = map.Find(p);
    ASSERT_NE(nullptr, r) << n;
    EXPECT_DOUBLE_EQ(n / 100.0, r->GetHdop()) << n;
    ASSERT_EQ(1, r->GetSatelliteCount()) << n;
    EXPECT_EQ(n % 100, r->GetSatellite(0).snr) << n;
  }
  EXPECT_EQ(nullptr, map.Find(0, GpsTime()));
  EXPECT_EQ(nullptr, map.Find(-5, GpsTime()));
  EXPECT_EQ(nullptr, map.Find(1 << 30, GpsTime()));
  map.Erase(1 << 30);  // no entry, nothing changes
  map.Erase(first->GetId());
  map.Erase(first->GetId());
  EXPECT_EQ(2499u, map.GetCount());
  EXPECT_EQ(nullptr, map.Find(first));
  map.Clear();
  EXPECT_EQ(0u, map.GetCount());
  EXPECT_EQ(nullptr, map.Find(line->GetLastWaypoint()));
}

std::vector<krnWayPoint_C*> PointsOf(const krnLine_C* line) {
  std::vector<krnWayPoint_C*> points;
  for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
    points.push_back(p);
  }
  return points;
}

// An import's decoded list is taken over whole: the points' records are the list's own (same
// address, no copy), and the list is freed with the last entry that names it.
TEST(RawLogMap, AdoptedListLendsItsRecordsUntilTheLastEntryGoes) {
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  krnLine_C* line = fx.MakeLine(u"A", 1500);
  const std::vector<krnWayPoint_C*> points = PointsOf(line);
  MTKLogList list;
  for (int i = 0; i < 1600; ++i) {
    CMTKLog r;
    r.SetHdop(static_cast<uint16_t>(i));
    r.SetSatSnr(i % 20, static_cast<int16_t>(i % 90));
    ASSERT_TRUE(list.Add(r));
  }
  std::vector<const CMTKLog*> addresses;
  for (int i = 0; i < list.GetCount(); ++i) {
    addresses.push_back(&list.GetAt(i));
  }
  RawLogMap map;
  EXPECT_EQ(0u, map.Adopt(MTKLogList()));  // nothing to take
  const uint32_t handle = map.Adopt(std::move(list));
  ASSERT_NE(0u, handle);
  EXPECT_EQ(0, list.GetCount());
  EXPECT_FALSE(map.Attach(nullptr, handle, 0));
  EXPECT_FALSE(map.Attach(points[0], handle + 1, 0));
  EXPECT_FALSE(map.Attach(points[0], handle, -1));
  EXPECT_FALSE(map.Attach(points[0], handle, 1600));
  EXPECT_EQ(0u, map.GetCount());
  // Point k gets record k + 100.
  for (size_t k = 0; k < points.size(); ++k) {
    ASSERT_TRUE(map.Attach(points[k], handle, static_cast<int>(k + 100)));
  }
  EXPECT_EQ(1500u, map.GetCount());
  EXPECT_EQ(1u, map.GetAdoptedCount());
  for (size_t k = 0; k < points.size(); ++k) {
    const CMTKLog* r = map.Find(points[k]);
    ASSERT_EQ(addresses[k + 100], r) << k;
    EXPECT_DOUBLE_EQ((k + 100) / 100.0, r->GetHdop()) << k;
    ASSERT_EQ(static_cast<int>((k + 100) % 20) + 1, r->GetSatelliteCount()) << k;
    EXPECT_EQ(static_cast<int>((k + 100) % 90), r->GetSatellite(static_cast<int>((k + 100) % 20)).snr) << k;
  }
  // Attaching another record of the same list to a point that was its only other user keeps it.
  map.EraseLine(line);
  EXPECT_EQ(0u, map.GetCount());
  EXPECT_EQ(0u, map.GetAdoptedCount());  // freed with its last entry
  MTKLogList two;
  CMTKLog a, b;
  a.SetHdop(11);
  b.SetHdop(22);
  ASSERT_TRUE(two.Add(a) && two.Add(b));
  const uint32_t second = map.Adopt(std::move(two));
  ASSERT_NE(0u, second);
  ASSERT_TRUE(map.Attach(points[0], second, 0));
  ASSERT_TRUE(map.Attach(points[0], second, 1));  // replaces: the list had no other entry
  EXPECT_EQ(1u, map.GetAdoptedCount());
  ASSERT_NE(nullptr, map.Find(points[0]));
  EXPECT_DOUBLE_EQ(0.22, map.Find(points[0])->GetHdop());
  // An own record replaces an adopted one and the other way round.
  ASSERT_TRUE(map.Attach(points[0], a));
  EXPECT_EQ(0u, map.GetAdoptedCount());
  EXPECT_DOUBLE_EQ(0.11, map.Find(points[0])->GetHdop());
  EXPECT_EQ(1u, map.GetCount());
  map.Clear();
  EXPECT_EQ(nullptr, map.Find(points[0]));
}

// Own records freed by Erase are reused; a record stays put while others come and go.
TEST(RawLogMap, ErasedOwnRecordsAreReused) {
  testing::ProjectFixture fx;
  ASSERT_TRUE(fx.Open());
  krnLine_C* line = fx.MakeLine(u"A", 3000);
  const std::vector<krnWayPoint_C*> points = PointsOf(line);
  RawLogMap map;
  CMTKLog r;
  r.SetSatId(3, 9);
  for (int round = 0; round < 3; ++round) {
    for (size_t k = 0; k < points.size(); ++k) {
      r.SetHdop(static_cast<uint16_t>(k + round));
      ASSERT_TRUE(map.Attach(points[k], r));
    }
    const CMTKLog* kept = map.Find(points[0]);
    for (size_t k = 1; k < points.size(); ++k) {
      map.Erase(points[k]->GetId());
    }
    EXPECT_EQ(1u, map.GetCount());
    EXPECT_EQ(kept, map.Find(points[0]));
    EXPECT_DOUBLE_EQ(round / 100.0, kept->GetHdop());
    EXPECT_EQ(4, kept->GetSatelliteCount());
  }
}

}  // namespace
}  // namespace btd

#include <gtest/gtest.h>

#include <utility>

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

}  // namespace
}  // namespace btd

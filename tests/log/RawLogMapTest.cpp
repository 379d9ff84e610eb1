#include <gtest/gtest.h>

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

}  // namespace
}  // namespace btd

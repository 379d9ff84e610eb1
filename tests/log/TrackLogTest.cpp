/*
 * Checks the track log record and the growing array that collects records. A record can judge its
 * own fix, position and time; an array made with the filter on refuses records that fail these
 * checks, and one made with it off takes them as they are. Texts set on records go into one shared
 * pool, so records can be copied bytewise and compared by pointer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/GpsTime.h"
#include "base/StringPool.h"
#include "log/TrackLogArray.h"
#include "log/TrackLogRecord.h"

namespace btd {
namespace {

// Has a fix and a valid position, so whether the filter takes it depends on the time alone.
TrackLogRecord GoodRecord(int64_t t) {
  TrackLogRecord r;
  r.fix = 2;
  r.time = t;
  r.latitude = 57.7;
  r.longitude = 11.9;
  return r;
}

TEST(TrackLogRecord, ClearsOnConstruction) {
  TrackLogRecord r;
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.time, 0);
  EXPECT_EQ(r.latitude, 0.0);
  EXPECT_EQ(r.name, nullptr);
  EXPECT_EQ(r.text, nullptr);
  EXPECT_FALSE(r.HasFix());
}

TEST(TrackLogRecord, TimeWindow) {
  struct Case {
    int64_t time, start, end;
    bool in;
  };
  // Both ends are outside the window: with 50 to 100, times 50 and 100 fail while 51 and 99 pass.
  // An end of 0 still shuts out 0xFFFFFFFF, whereas an end of -1 sets no upper limit that
  // 5000000000 would meet.
  const Case cases[] = {
      {100, 50, 0, true},  {0xFFFFFFFFLL, 50, 0, false}, {50, 50, 0, false}, {100, 50, 100, false},
      {99, 50, 100, true}, {5000000000LL, 50, -1, true}, {51, 50, 52, true},
  };
  for (const Case& c : cases) {
    TrackLogRecord r;
    r.time = c.time;
    EXPECT_EQ(r.IsInTimeWindow(c.start, c.end), c.in) << c.time << " " << c.start << " " << c.end;
  }
}

TEST(TrackLogRecord, PositionBoundsIncluded) {
  struct Case {
    double lat, lon;
    bool ok;
  };
  const Case cases[] = {{90, 180, true},         {-90, -180, true},  {90.000001, 0, false},
                        {0, -180.000001, false}, {-90.5, 10, false}, {0, 0, true}};
  for (const Case& c : cases) {
    TrackLogRecord r;
    r.latitude = c.lat;
    r.longitude = c.lon;
    EXPECT_EQ(r.HasValidPosition(), c.ok) << c.lat << " " << c.lon;
  }
}

TEST(TrackLogRecord, SettersPoolTexts) {
  TrackLogRecord a;
  a.SetPoint(1234, 1.5, 2.5, 30.25, 12.5, true, u"P1", nullptr);
  EXPECT_EQ(a.kind, TrackLogRecord::kButtonPoint);
  EXPECT_EQ(a.time, 1234);
  EXPECT_FLOAT_EQ(a.height, 30.25f);
  EXPECT_FLOAT_EQ(a.speed, 12.5f);
  EXPECT_EQ(std::u16string(a.name), u"P1");
  EXPECT_EQ(a.description, nullptr);
  // The text belongs to the pool, not to the record.
  EXPECT_TRUE(TrackLogRecord::TextPool().Owns(a.name));

  TrackLogRecord b;
  b.SetWaypoint(u"P1", 3, 4, 5, 77, 99, u"desc");
  EXPECT_EQ(b.kind, TrackLogRecord::kWaypointOnly);
  EXPECT_EQ(b.spareValue, 77);
  // Compares the pointers, not the characters: an equal text set on another record gives the same
  // address.
  EXPECT_EQ(b.name, a.name);  // one pooled copy
  // A segment number of 0 is stored as 1, so the record still counts as a segment start; other
  // numbers, like 5 below, are kept.
  b.StartSegment(u"seg", 0);
  EXPECT_EQ(b.newSegment, 1);
  b.StartSegment(nullptr, 5);
  EXPECT_EQ(b.newSegment, 5);
  EXPECT_EQ(b.segmentName, nullptr);
  b.SetText(u"more");
  EXPECT_EQ(std::u16string(b.text), u"more");

  TrackLogRecord c = b;  // byte copy shares the pooled texts
  EXPECT_EQ(c.description, b.description);
}

TEST(TrackLogArray, WindowFollowsTheFilter) {
  TrackLogArray off(false);
  EXPECT_EQ(off.GetWindowEnd(), 0);
  EXPECT_EQ(off.GetCapacity(), 8192);
  // Tests run with TZ=UTC, where local 2000-01-01 is 946684800.
  if (const char* tz = std::getenv("TZ"); tz && std::string(tz) == "UTC") {
    EXPECT_EQ(off.GetWindowStart(), 946684800);
  }
  TrackLogArray on(true);
  const int64_t now = Time64Now();
  // The end lies ten days (864000 s) after the array was made. The five seconds either way allow
  // for the clock moving on between the two readings.
  EXPECT_GE(on.GetWindowEnd(), now + 864000 - 5);
  EXPECT_LE(on.GetWindowEnd(), now + 864000 + 5);
}

TEST(TrackLogArray, FilterRejectsImplausibleRecords) {
  // Each bad record differs from a good one in a single point, so each refusal can be put down to
  // one check. The one at the window start is refused because the start itself is outside.
  TrackLogArray on(true);
  const int64_t t = 1201439002;
  TrackLogRecord noFix = GoodRecord(t);
  noFix.fix = 0;
  TrackLogRecord badLat = GoodRecord(t);
  badLat.latitude = 90.000001;
  TrackLogRecord tooEarly = GoodRecord(on.GetWindowStart());
  TrackLogRecord future = GoodRecord(on.GetWindowEnd() + 1);
  EXPECT_FALSE(on.AddFiltered(noFix));
  EXPECT_FALSE(on.AddFiltered(badLat));
  EXPECT_FALSE(on.AddFiltered(tooEarly));
  EXPECT_FALSE(on.AddFiltered(future));
  EXPECT_EQ(on.GetCount(), 0);
  EXPECT_TRUE(on.AddFiltered(GoodRecord(t)));
  EXPECT_EQ(on.GetCount(), 1);

  // The same records go in once the filter is off.
  TrackLogArray off(false);
  EXPECT_TRUE(off.AddFiltered(noFix));
  EXPECT_TRUE(off.AddFiltered(badLat));
  EXPECT_EQ(off.GetCount(), 2);
}

TEST(TrackLogArray, AddPointKindsAndSegments) {
  TrackLogArray a(false);
  TrackLogRecord r = GoodRecord(1000);
  a.AddPoint(r, true, false, false);
  // The same record is added again with other flags, so the kind and the segment mark must come
  // from the flags of the call.
  a.AddPoint(r, true, true, true);
  TrackLogRecord plain = GoodRecord(1001);
  a.AddPoint(plain, false, false, false);
  ASSERT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetAt(0).kind, TrackLogRecord::kButtonPoint);
  EXPECT_EQ(a.GetAt(0).newSegment, 0);
  EXPECT_EQ(a.GetAt(1).kind, TrackLogRecord::kWaypointOnly);  // waypoint wins over button
  EXPECT_EQ(a.GetAt(1).newSegment, 1);
  EXPECT_EQ(a.GetAt(2).kind, TrackLogRecord::kTrackPoint);
}

TEST(TrackLogArray, GrowsInStepsAndKeepsRecords) {
  TrackLogArray a(false);
  // One more than the starting capacity of 8192, which forces a single step to 16384. The times
  // are far before 2000, which works only because the filter is off.
  for (int i = 0; i < 8193; ++i) {
    ASSERT_TRUE(a.AddFiltered(GoodRecord(1000 + i)));
  }
  EXPECT_EQ(a.GetCapacity(), 16384);
  EXPECT_EQ(a.GetCount(), 8193);
  EXPECT_EQ(a.GetAt(0).time, 1000);
  // The last record before the growth and the first after it: neither may be lost or moved.
  EXPECT_EQ(a.GetAt(8191).time, 1000 + 8191);
  EXPECT_EQ(a.GetAt(8192).time, 1000 + 8192);
  // An index below zero or equal to the count gives the first record instead of reading outside
  // the array.
  EXPECT_EQ(a.GetAt(-1).time, 1000);
  EXPECT_EQ(a.GetAt(8193).time, 1000);
  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
  // Emptying keeps the memory, so refilling up to this size needs no new growth.
  EXPECT_EQ(a.GetCapacity(), 16384);
}

}  // namespace
}  // namespace btd

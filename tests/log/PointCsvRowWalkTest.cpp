#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/GeoPoint.h"
#include "base/PtrList.h"
#include "fakes/OpenProject.h"
#include "log/PointGridColumns.h"
#include "log/RawLogMap.h"

namespace btd {
namespace {

uint64_t Bits(double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// The rows' headings and distances are the plain formulas' values bit for bit, on every kind of
// neighbour: repeated, invalid (no position), across the date line, at a pole; and the same when the
// rows are measured in two pieces, split anywhere, as the CSV's batches are.
TEST(PointCsvRowWalkTest, HeadingsAndDistancesEqualThePlainFormulas) {
  testing::OpenProject p;
  ASSERT_TRUE(p.Open());
  const std::vector<testing::TrackPointSpec> specs = {
      {8.5, 47.3, 400, 1700000000}, {8.5, 47.3, 401, 1700000001},   {8.50001, 47.30002, 402, 1700000002},
      {0, 0, 0, 1700000003},        {179.9, -12.5, 10, 1700000004}, {-179.95, -12.49, 11, 1700000005},
      {30, 90, 0, 1700000006},      {-75.25, 39.95, 5, 0},          {-75.2501, 39.9499, 5, 1700000008},
  };
  krnLine_C* track = p.AddTrack(u"t", specs);
  ASSERT_NE(track, nullptr);
  PtrList points;
  track->ListWaypoints(points, false, -1);
  ASSERT_EQ(points.GetCount(), static_cast<int>(specs.size()));

  std::vector<const krnWayPoint_C*> order;
  for (PtrListNode* n = points.GetHeadPosition(); n; n = n->next) {
    order.push_back(static_cast<const krnWayPoint_C*>(n->value));
  }
  std::vector<PointGridRow> walked;
  PointCsvRowWalk walk(points);
  PointGridRow row;
  while (walk.Next(&row)) {
    ASSERT_LT(walked.size(), order.size());
    const krnWayPoint_C* point = order[walked.size()];
    EXPECT_EQ(row.pointId, point->GetId());
    EXPECT_EQ(row.latitude, point->GetLatitude());
    EXPECT_EQ(row.longitude, point->GetLongitude());
    EXPECT_EQ(row.heading, 0.0);
    EXPECT_EQ(row.distanceKm, 0.0);
    walked.push_back(row);
  }
  ASSERT_EQ(walked.size(), order.size());
  EXPECT_FALSE(walk.Next(&row));

  for (const bool heading : {true, false}) {
    for (const bool distance : {true, false}) {
      for (size_t split = 0; split <= walked.size(); ++split) {
        SCOPED_TRACE(::testing::Message() << "heading " << heading << ", distance " << distance << ", split " << split);
        std::vector<PointGridRow> rows = walked;
        PointGridRow* second = rows.data() + split;
        SetRowLegs(rows.data(), split, nullptr, split < rows.size() ? &walked[split] : nullptr, heading, distance);
        SetRowLegs(second, rows.size() - split, split > 0 ? &walked[split - 1] : nullptr, nullptr, heading, distance);
        for (size_t i = 0; i < rows.size(); ++i) {
          const krnWayPoint_C* point = order[i];
          double expectedHeading = 0, expectedKm = 0;
          if (heading && i + 1 < order.size()) {
            expectedHeading = GreatCircleBearing(point->GetLongitude(), point->GetLatitude(),
                                                 order[i + 1]->GetLongitude(), order[i + 1]->GetLatitude());
          }
          if (distance && i > 0) {
            expectedKm = GeoPointDistanceKm(order[i - 1]->GetPosition(), point->GetPosition());
          }
          EXPECT_EQ(Bits(rows[i].heading), Bits(expectedHeading)) << "point " << i;
          EXPECT_EQ(Bits(rows[i].distanceKm), Bits(expectedKm)) << "point " << i;
        }
      }
    }
  }
  // A few values that must not be 0, so the table above tests the formulas at all.
  std::vector<PointGridRow> rows = walked;
  SetRowLegs(rows.data(), rows.size(), nullptr, nullptr, true, true);
  EXPECT_GT(rows[1].heading, 0.0);
  EXPECT_GT(rows[2].distanceKm, 0.002);
}

// The grid and the CSV give a point the same fix mode; one beyond 16 bits has no name ("No Fix"),
// never the name of its low bits.
TEST(PointCsvRowWalkTest, GridAndCsvRowsAgreeOnFixModes) {
  testing::OpenProject p;
  ASSERT_TRUE(p.Open());
  const int32_t storedOrders[] = {0, -6, -(0x10000 + 5), -(0x10000 + 0x10006), 7};
  const uint16_t expected[] = {0, 6, 5, 0, 0};
  std::vector<testing::TrackPointSpec> specs;
  for (size_t i = 0; i < std::size(storedOrders); ++i) {
    specs.push_back({8.5 + 0.001 * static_cast<double>(i), 47.3, 400, 1700000000 + static_cast<int64_t>(i)});
  }
  krnLine_C* track = p.AddTrack(u"t", specs);
  ASSERT_NE(track, nullptr);
  PtrList points;
  track->ListWaypoints(points, false, -1);
  size_t i = 0;
  for (PtrListNode* n = points.GetHeadPosition(); n; n = n->next, ++i) {
    ASSERT_TRUE(static_cast<krnWayPoint_C*>(n->value)->SetOrder(storedOrders[i], true));
  }
  const PointGridFill grid = BuildPointGridRows(track, RawLogMap());
  ASSERT_EQ(grid.rows.size(), std::size(expected));
  PointCsvRowWalk walk(points);
  PointGridRow row;
  for (i = 0; walk.Next(&row); ++i) {
    ASSERT_LT(i, std::size(expected));
    EXPECT_EQ(row.fixMode, expected[i]) << "point " << i;
    EXPECT_EQ(grid.rows[i].fixMode, expected[i]) << "point " << i;
  }
  EXPECT_EQ(FormatFixMode(grid.rows[3].fixMode), FormatFixMode(0));
}

TEST(PointCsvRowWalkTest, NoPointsGiveNoRow) {
  PtrList none;
  PointCsvRowWalk walk(none);
  PointGridRow row;
  EXPECT_FALSE(walk.Next(&row));
}

}  // namespace
}  // namespace btd
